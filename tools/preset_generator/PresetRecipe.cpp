/*
 * Turns chained calls into a flat description of a preset: parameter values by id, modulation
 * routes and macro names. The setters and building blocks end in Recipe::store, which accepts an
 * id once, while the value revisions go through storeRevision, which replaces an entry or adds it.
 * OscSettings holds no values itself and writes into the recipe it was made from. Mistakes found
 * here don't stop the chain: they are added as text to problems, so whoever uses the recipe has to
 * look there. A revision has to come after the value or route it changes.
 */
#include "PresetRecipe.h"

#include "parameters/ParamSpec.h"
#include "parameters/PresetFiles.h"

namespace kv::presetgen
{
namespace
{
// Recipes count oscillators from 1 and the id function counts from 0, so osc (1) asks for index 0.
juce::String oscId (int n, const char* suffix) { return kv::oscParamId (n - 1, suffix); }
// Joins the parts with underscores: "crush" and "bits" give "fx_crush_bits". A misspelt part gives
// a different id without any complaint here.
juce::String fxId (const char* effect, const char* suffix) { return juce::String ("fx_") + effect + "_" + suffix; }
} // namespace

//==============================================================================
OscSettings& OscSettings::put (const char* suffix, float value)
{
    // The value lands in the recipe at once, so nothing has to be committed at the end of a chain.
    // The object only refers to the recipe, which must outlive it.
    recipe.set (oscId (n, suffix), value);
    return *this;
}

OscSettings& OscSettings::putChoice (const char* suffix, const char* text)
{
    recipe.set (oscId (n, suffix), text);
    return *this;
}

// on (false) also stores a value, so it uses up the id: a later on() for the same oscillator is
// recorded as setting it twice.
OscSettings& OscSettings::on (bool isOn) { return put ("on", isOn ? 1.0f : 0.0f); }
OscSettings& OscSettings::grainMode() { return putChoice ("mode", "Grain"); }
OscSettings& OscSettings::table (const char* tableName) { return putChoice ("table", tableName); }
OscSettings& OscSettings::pos (float percent) { return put ("pos", percent); }
OscSettings& OscSettings::oct (int octaves) { return put ("oct", (float) octaves); }
OscSettings& OscSettings::semi (int semitones) { return put ("semi", (float) semitones); }
OscSettings& OscSettings::fine (float cents) { return put ("fine", cents); }
OscSettings& OscSettings::level (float percent) { return put ("level", percent); }
OscSettings& OscSettings::pan (float value) { return put ("pan", value); }
OscSettings& OscSettings::direct() { return put ("to_filter", 0.0f); }

OscSettings& OscSettings::warp (const char* mode, float percent)
{
    putChoice ("warp_mode", mode);
    return put ("warp", percent);
}

OscSettings& OscSettings::unison (int voices, float detune, float spread)
{
    put ("unison", (float) voices);
    put ("detune", detune);
    return put ("spread", spread);
}

// Stores only the four grain values. The oscillator's mode is a separate id, which grainMode()
// sets.
OscSettings& OscSettings::grain (float sizeMs, float density, float spray, float random)
{
    put ("grain_size", sizeMs);
    put ("grain_density", density);
    put ("grain_spray", spray);
    return put ("grain_random", random);
}

//==============================================================================
const RecipeValue* Recipe::find (const juce::String& id) const
{
    // A linear search that compares ids exactly. The returned pointer points into values, so it
    // must not be kept across a call that adds or removes a value.
    for (const auto& v : values)
        if (v.id == id)
            return &v;
    return nullptr;
}

Recipe& Recipe::store (RecipeValue value)
{
    // The first value wins. Setting "xy_x" to 10 and then to 20 leaves 10 in the list and adds one
    // problem. Building blocks that share an id therefore collide here too.
    if (find (value.id) != nullptr)
        problems.add ("sets " + value.id + " twice");
    else
        values.push_back (std::move (value));
    return *this;
}

// Number and choice text share one struct, and an empty choiceText marks a plain number. A choice
// entry always carries the number 0, so two choices differ only in their text.
Recipe& Recipe::set (const juce::String& id, float plainValue) { return store ({ id, plainValue, {} }); }
Recipe& Recipe::set (const juce::String& id, const char* choiceText) { return store ({ id, 0.0f, choiceText }); }

Recipe& Recipe::setAsStored (const juce::String& id, float plainValue, double storedValue)
{
    // The plain value stays beside the stored one, and the flag is what marks the stored one as
    // present, since 0.0 is also the field's default.
    return store ({ id, plainValue, {}, storedValue, true });
}

Recipe& Recipe::route (int source, const juce::String& target, float depth)
{
    // Routes are appended without a search, so unlike values a repeated source and target pair is
    // not recorded as a problem. The order of the calls is the order of the list.
    routes.push_back ({ source, target, depth });
    return *this;
}

Recipe& Recipe::macro (int number, const juce::String& macroName)
{
    // The range test has to come first, because the next branch indexes the array with number - 1.
    // Macro 8 uses index 7; 0 and 9 are recorded as problems and touch no name.
    if (number < 1 || number > (int) macroNames.size())
        problems.add ("names macro " + juce::String (number));
    else if (macroNames[(size_t) number - 1].isNotEmpty())
        problems.add ("names macro " + juce::String (number) + " twice");
    else
        macroNames[(size_t) number - 1] = macroName;
    return *this;
}

Recipe& Recipe::storeRevision (RecipeValue value)
{
    for (auto& v : values)
    {
        if (v.id != value.id)
            continue;
        // The comparison is exact and covers number and text together. With "xy_x" at 10, revising
        // to 20 passes, and revising to 20 again adds a problem. The message is built before the
        // move below, which may empty value.id.
        if (v.number == value.number && v.choiceText == value.choiceText)
            problems.add ("revises " + value.id + " to the value it has");
        // Replaces the whole entry in its old position. A number thus clears an earlier choice
        // text, and an exact stored value from setAsStored goes too, as hasStored returns to
        // false.
        v = std::move (value);
        return *this;
    }
    // An id the recipe doesn't have yet is simply added at the end and is no mistake, unlike a
    // missing route in reviseRoute.
    values.push_back (std::move (value));
    return *this;
}

Recipe& Recipe::revise (const juce::String& id, float plainValue) { return storeRevision ({ id, plainValue, {} }); }
Recipe& Recipe::revise (const juce::String& id, const char* choiceText) { return storeRevision ({ id, 0.0f, choiceText }); }

Recipe& Recipe::reviseRoute (int source, const juce::String& target, float depth)
{
    for (auto& r : routes)
    {
        // A route is identified by source and target together. If the pair occurs more than once,
        // only the first is changed.
        if (r.source == source && r.target == target)
        {
            if (r.depth == depth)
                problems.add ("revises the route to " + target + " to the depth it has");
            r.depth = depth;
            return *this;
        }
    }
    problems.add ("revises a route to " + target + " that it does not have");
    return *this;
}

Recipe& Recipe::dropRoute (int source, const juce::String& target)
{
    for (auto it = routes.begin(); it != routes.end(); ++it)
    {
        if (it->source == source && it->target == target)
        {
            // Erasing invalidates the iterator, so the loop must be left right away. Later routes
            // move up one place and keep their order.
            routes.erase (it);
            return *this;
        }
    }
    problems.add ("drops a route to " + target + " that it does not have");
    return *this;
}

Recipe& Recipe::dropValue (const juce::String& id)
{
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        if (it->id == id)
        {
            // Once the entry is gone its id is free, so a later set of it is accepted again.
            values.erase (it);
            return *this;
        }
    }
    problems.add ("drops " + id + ", which it does not set");
    return *this;
}

//==============================================================================
Recipe& Recipe::filter (const char* type, float cutoff, float resonance)
{
    set ("filter_type", type);
    set ("filter_cutoff", cutoff);
    return set ("filter_res", resonance);
}

Recipe& Recipe::filterOff() { return set ("filter_on", 0.0f); }
Recipe& Recipe::character (const char* characterName) { return set ("filter_character", characterName); }

Recipe& Recipe::filterDrive (float percent)
{
    set ("filter_drive_on", 1.0f);
    return set ("filter_drive", percent);
}

Recipe& Recipe::fat() { return set ("filter_fat", 1.0f); }
Recipe& Recipe::keyTrack (float percent) { return set ("filter_key", percent); }
Recipe& Recipe::filterVelocity (float percent) { return set ("filter_velocity", percent); }

Recipe& Recipe::filterEnv (float semitones, float attack, float decay, float sustain, float release)
{
    set ("filter_env", semitones);
    set ("filter_attack", attack);
    set ("filter_decay", decay);
    set ("filter_sustain", sustain);
    return set ("filter_release", release);
}

Recipe& Recipe::amp (float attack, float decay, float sustain, float release)
{
    set ("amp_attack", attack);
    set ("amp_decay", decay);
    set ("amp_sustain", sustain);
    return set ("amp_release", release);
}

Recipe& Recipe::ampVelocity (float percent) { return set ("amp_velocity", percent); }

Recipe& Recipe::modEnv (float attack, float decay, float sustain, float release)
{
    set ("mod_env_attack", attack);
    set ("mod_env_decay", decay);
    set ("mod_env_sustain", sustain);
    return set ("mod_env_release", release);
}

Recipe& Recipe::volume (float decibels) { return set ("master_volume", decibels); }

Recipe& Recipe::mono (float glideMs)
{
    set ("master_mode", "Mono");
    // Without a glide time the glide id stays unset, so the recipe can still set it separately.
    // Mono and legato both write "master_mode", so using both in one recipe is recorded as a
    // problem.
    return glideMs > 0.0f ? set ("master_glide", glideMs) : *this;
}

Recipe& Recipe::legato (float glideMs)
{
    set ("master_mode", "Legato");
    set ("master_glide_mode", "Legato");
    return set ("master_glide", glideMs);
}

Recipe& Recipe::voices (int count) { return set ("master_voices", (float) count); }
Recipe& Recipe::bendRange (int semitones) { return set ("master_bend_range", (float) semitones); }
Recipe& Recipe::transpose (int semitones) { return set ("master_transpose", (float) semitones); }

Recipe& Recipe::lfo (int number, const char* shape, const char* rate, float phase, float smooth)
{
    // LFO numbers count from 1, the ids from 0. This form leaves the sync and hz ids alone.
    set (kv::lfoParamId (number - 1, "shape"), shape);
    set (kv::lfoParamId (number - 1, "rate"), rate);
    set (kv::lfoParamId (number - 1, "phase"), phase);
    return set (kv::lfoParamId (number - 1, "smooth"), smooth);
}

Recipe& Recipe::lfoHz (int number, const char* shape, float hertz, float phase, float smooth)
{
    set (kv::lfoParamId (number - 1, "shape"), shape);
    // Sync is switched off here and the synced rate is left unset. After lfo() on the same number,
    // shape, phase and smooth are recorded as set twice and keep their first values, while sync
    // and hz are still added.
    set (kv::lfoParamId (number - 1, "sync"), 0.0f);
    set (kv::lfoParamId (number - 1, "hz"), hertz);
    set (kv::lfoParamId (number - 1, "phase"), phase);
    return set (kv::lfoParamId (number - 1, "smooth"), smooth);
}

//==============================================================================
Recipe& Recipe::crush (float bits, float rate, float mix)
{
    // Each effect block stores its switch along with its settings, so calling one twice records a
    // problem for each id it writes and keeps the first settings.
    set ("fx_crush_on", 1.0f);
    set (fxId ("crush", "bits"), bits);
    set (fxId ("crush", "rate"), rate);
    return set (fxId ("crush", "mix"), mix);
}

Recipe& Recipe::drive (const char* type, float amount, float tone, float mix)
{
    set ("fx_drive_on", 1.0f);
    set (fxId ("drive", "type"), type);
    set (fxId ("drive", "amount"), amount);
    set (fxId ("drive", "tone"), tone);
    return set (fxId ("drive", "mix"), mix);
}

Recipe& Recipe::chorus (float rate, float depth, float mix)
{
    set ("fx_chorus_on", 1.0f);
    set (fxId ("chorus", "rate"), rate);
    set (fxId ("chorus", "depth"), depth);
    return set (fxId ("chorus", "mix"), mix);
}

Recipe& Recipe::delay (const char* time, float feedback, float pingPong, float tone, float mix)
{
    set ("fx_delay_on", 1.0f);
    set (fxId ("delay", "time"), time);
    set (fxId ("delay", "feedback"), feedback);
    set (fxId ("delay", "pingpong"), pingPong);
    set (fxId ("delay", "tone"), tone);
    return set (fxId ("delay", "mix"), mix);
}

Recipe& Recipe::reverb (const char* type, float size, float damping, float mix)
{
    set ("fx_reverb_on", 1.0f);
    set (fxId ("reverb", "type"), type);
    set (fxId ("reverb", "size"), size);
    set (fxId ("reverb", "damping"), damping);
    return set (fxId ("reverb", "mix"), mix);
}

Recipe& Recipe::stutter (const char* length, const char* repeat, float decay, float pitch, float mix)
{
    set ("fx_stutter_on", 1.0f);
    set (fxId ("stutter", "length"), length);
    // The repeat argument goes to the id ending in "hold".
    set (fxId ("stutter", "hold"), repeat);
    set (fxId ("stutter", "decay"), decay);
    set (fxId ("stutter", "pitch"), pitch);
    return set (fxId ("stutter", "mix"), mix);
}

Recipe& Recipe::flanger (float rate, float depth, float feedback, float mix)
{
    set ("fx_flanger_on", 1.0f);
    set (fxId ("flanger", "rate"), rate);
    set (fxId ("flanger", "depth"), depth);
    set (fxId ("flanger", "feedback"), feedback);
    return set (fxId ("flanger", "mix"), mix);
}

Recipe& Recipe::reverse (const char* length, float mix)
{
    set ("fx_reverse_on", 1.0f);
    set (fxId ("reverse", "length"), length);
    return set (fxId ("reverse", "mix"), mix);
}

Recipe& Recipe::grainFx (const char* mode, float size, float density, float pitch, float spray, float feedback, float mix)
{
    set ("fx_grain_on", 1.0f);
    set (fxId ("grain", "mode"), mode);
    // These are the effect's own ids, such as "fx_grain_size", apart from the oscillator's grain
    // settings, which go through oscId.
    set (fxId ("grain", "size"), size);
    set (fxId ("grain", "density"), density);
    set (fxId ("grain", "pitch"), pitch);
    set (fxId ("grain", "spray"), spray);
    set (fxId ("grain", "feedback"), feedback);
    return set (fxId ("grain", "mix"), mix);
}

//==============================================================================
Recipe& Recipe::sequencer (const char* rate, int length, const char* key, const char* scale)
{
    set ("seq_on", 1.0f);
    set ("seq_rate", rate);
    set ("seq_length", (float) length);
    set ("seq_key", key);
    return set ("seq_scale", scale);
}

Recipe& Recipe::seqDirection (const char* direction) { return set ("seq_direction", direction); }
Recipe& Recipe::seqSwing (float percent) { return set ("seq_swing", percent); }
Recipe& Recipe::seqOctave (int octave) { return set ("seq_octave", (float) octave); }

Recipe& Recipe::seqSteps (std::initializer_list<SeqStep> steps)
{
    // Too many steps are recorded as one problem, and the loop below still stores the first 16.
    if (steps.size() > 16)
        problems.add ("has more than 16 sequencer steps");

    int i = 0;
    for (const auto& s : steps)
    {
        if (i >= 16)
            break;
        set (kv::seqStepParamId (i, "on"), s.on ? 1.0f : 0.0f);
        // A rest stores only its switch, so its note, velocity, gate and chord stay out of the
        // recipe.
        if (s.on)
        {
            set (kv::seqStepParamId (i, "note"), (float) s.note);
            set (kv::seqStepParamId (i, "velocity"), (float) s.velocity);
            set (kv::seqStepParamId (i, "gate"), s.gate);
            set (kv::seqStepParamId (i, "chord"), s.chord);
        }
        ++i;
    }
    // Carries on from where the list ended, so all 16 switches are always stored. Three steps with
    // a rest in the middle give 5 + 1 + 5 values, plus 13 switches for the remaining steps: 24 in
    // all. The sequencer's length is not touched.
    for (; i < 16; ++i)
        set (kv::seqStepParamId (i, "on"), 0.0f);
    return *this;
}

Recipe& Recipe::arpeggiator (const char* mode, int octaves, const char* rate, float gate, int length)
{
    set ("arp_on", 1.0f);
    set ("arp_mode", mode);
    set ("arp_octaves", (float) octaves);
    set ("arp_rate", rate);
    set ("arp_gate", gate);
    return set ("arp_length", (float) length);
}

Recipe& Recipe::arpSwing (float percent) { return set ("arp_swing", percent); }
Recipe& Recipe::arpLatch() { return set ("arp_latch", 1.0f); }

Recipe& Recipe::arpSteps (std::initializer_list<ArpStep> steps)
{
    if (steps.size() > 16)
        problems.add ("has more than 16 arpeggiator steps");

    int i = 0;
    for (const auto& s : steps)
    {
        if (i >= 16)
            break;
        // All four values are stored whatever the type, also for rests and ties, so three steps
        // give 12 values. Steps after the list get no entry.
        set (kv::arpStepParamId (i, "type"), s.type);
        set (kv::arpStepParamId (i, "velocity"), s.velocity);
        set (kv::arpStepParamId (i, "octave"), (float) s.octave);
        set (kv::arpStepParamId (i, "length"), s.length);
        ++i;
    }
    return *this;
}

Recipe& Recipe::xy (float x, float y)
{
    set ("xy_x", x);
    return set ("xy_y", y);
}

// Sets the macro's position only; its name comes from macro(). The number isn't range-checked
// here, unlike there.
Recipe& Recipe::macroValue (int number, float percent) { return set (kv::macroParamId (number - 1), percent); }

//==============================================================================
juce::String presetRelativePath (const Recipe& recipe)
{
    // Only the name goes through makePresetFileName. The category is used unchanged as the folder,
    // so it must already be fit for a path. The separator is "/" on every platform.
    return recipe.category + "/" + kv::makePresetFileName (recipe.name) + kv::presetFileExtension;
}
} // namespace kv::presetgen
