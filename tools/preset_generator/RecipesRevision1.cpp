// The first shipped revision of the factory presets that have been revised since. Each entry is
// the current recipe taken back to what that revision held: the values it had then, the routes it
// did not have yet. The generator builds these files exactly like the current ones and writes their
// hashes into source/parameters/FactoryPresetHashes.cpp, so the installer can recognise an
// untouched copy of an earlier revision on a user's disk and replace it with the current version.
// Effects presets were all new in the current revision and have no entry.

#include "PresetRecipe.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kv::presetgen
{
namespace
{
// One entry of the revision table: which current recipe to start from, and the edit that turns a
// copy of it into the earlier revision.
struct Revision
{
    // Category and name together form the lookup key, so both have to be spelled as in the current
    // recipe. The Recipe constructor takes them the other way round, name first.
    const char* category;
    const char* name;
    // Changes the recipe it is given in place. Its calls run in the order written, which matters
    // when a later call builds on an earlier one, as macro() does after unnamedMacros().
    std::function<void (Recipe&)> takeBack;
};

// Small building blocks of the differences between the revisions.
void volume (Recipe& r, float decibels) { r.revise ("master_volume", decibels); }
// Most helpers here are shorthand for a single parameter id. Entries also call revise() with an id
// directly, so a search for what touches a parameter has to cover both the helper and the id
// string.
void cutoff (Recipe& r, float hertz) { r.revise ("filter_cutoff", hertz); }
// Takes whichever route stands last in routes at the moment of the call and drops it by its source
// and target. There must be at least one route, since back() on an empty container is undefined.
// The result depends on the order of routes in the current recipe: putting another route at the
// end there makes this drop the new one and keep the one it was meant to remove. Sync Arp names
// its route outright and does not depend on that order.
void lastRouteAdded (Recipe& r) { r.dropRoute (r.routes.back().source, r.routes.back().target); }
// Clears the names only; routes driven by the macros stay. An entry that wants to keep one name
// has to set it again afterwards.
void unnamedMacros (Recipe& r)
{
    // The reference is needed so that the elements of the recipe are reset and not copies of them.
    for (auto& m : r.macroNames)
        m = {};
}
// The oscillator number becomes part of the parameter id, so 2 gives "osc2_level". It is not
// checked here; the table passes 2 and 3.
void level (Recipe& r, int osc, float percent) { r.revise ("osc" + juce::String (osc) + "_level", percent); }
void reverbMix (Recipe& r, float percent) { r.revise ("fx_reverb_mix", percent); }
void delayMix (Recipe& r, float percent) { r.revise ("fx_delay_mix", percent); }
// Dark Ocean and Gated Pad Seq revise "amp_release" by its id, which is the same edit as calling
// this.
void release (Recipe& r, float ms) { r.revise ("amp_release", ms); }
void attack (Recipe& r, float ms) { r.revise ("amp_attack", ms); }
// Wind Choir revises "filter_res" by its id instead of going through this helper.
void resonance (Recipe& r, float percent) { r.revise ("filter_res", percent); }
// Builds the id as level() does: oscillator 1 gives "osc1_detune".
void detune (Recipe& r, int osc, float cents) { r.revise ("osc" + juce::String (osc) + "_detune", cents); }

// Each entry lists only differences from the current recipe, so whatever it leaves out is
// inherited from there. Changing a value in a current recipe therefore changes its earlier
// revision too, and with it the hash, unless the entry here puts the old value back. A preset that
// is revised for the first time needs a new entry for the same reason.
const std::vector<Revision>& revisions()
{
    // Built on the first call and kept for the life of the program. Deep Chord Seq shows how the
    // edits combine: the feedback is revised to 40, lastRouteAdded() drops the route from macro2
    // to fx_delay_feedback, unnamedMacros() clears both CUTOFF and ECHO, and macro (1, "CUTOFF")
    // restores the first name. Calling macro() before unnamedMacros() would lose that name as
    // well.
    static const std::vector<Revision> list {
        // Arps
        { "Arps", "Accent Arp", [] (Recipe& r) { r.revise ("amp_velocity", 70); lastRouteAdded (r); } },
        { "Arps", "As You Play", [] (Recipe& r) { delayMix (r, 28); volume (r, -10); } },
        { "Arps", "Chord Pulse", [] (Recipe& r) { cutoff (r, 2400); r.revise ("arp_gate", 60); } },
        { "Arps", "Down Rain", [] (Recipe& r) { r.revise ("arp_octaves", 2); reverbMix (r, 22); } },
        { "Arps", "Dub Echo Arp", [] (Recipe& r) { r.revise ("fx_delay_feedback", 60); delayMix (r, 38); } },
        { "Arps", "Octave Bounce", [] (Recipe& r) { level (r, 2, 45); lastRouteAdded (r); } },
        { "Arps", "Slow Glow Arp", [] (Recipe& r) { attack (r, 120); r.revise ("arp_rate", "1/8"); } },
        { "Arps", "String Arp", [] (Recipe& r) { detune (r, 1, 24); volume (r, -14); } },
        { "Arps", "Swing Arp", [] (Recipe& r) { r.revise ("arp_swing", 50); } },
        { "Arps", "Sync Arp", [] (Recipe& r) { r.revise ("osc1_warp", 30); r.dropRoute (src::velocity, "filter_cutoff"); } },
        { "Arps", "Tied Groove", [] (Recipe& r) { resonance (r, 45); cutoff (r, 1100); } },
        { "Arps", "Trance Gate", [] (Recipe& r) { volume (r, -16); reverbMix (r, 22); } },
        { "Arps", "Triplet Run", [] (Recipe& r) { r.revise ("arp_octaves", 2); delayMix (r, 22); } },
        { "Arps", "Up Pluck Arp", [] (Recipe& r) { cutoff (r, 1200); r.revise ("filter_decay", 200); } },
        { "Arps", "Vocal Arp", [] (Recipe& r) { r.reviseRoute (src::lfo1, "osc1_pos", 0.6f); level (r, 2, 35); } },

        // Bass
        { "Bass", "Bent Pick", [] (Recipe& r) { r.revise ("osc1_warp", 35); level (r, 2, 55); } },
        { "Bass", "FM Growl", [] (Recipe& r) { r.revise ("fx_drive_amount", 50); lastRouteAdded (r); } },
        { "Bass", "Folded Bass", [] (Recipe& r) { r.revise ("fx_drive_amount", 60); volume (r, -12); } },
        { "Bass", "Hoover Low", [] (Recipe& r) { detune (r, 1, 35); r.revise ("master_glide", 90); } },
        { "Bass", "Organ Floor", [] (Recipe& r) { r.revise ("fx_chorus_mix", 35); level (r, 2, 60); } },
        { "Bass", "Pulse Sub", [] (Recipe& r) { cutoff (r, 750); lastRouteAdded (r); } },
        { "Bass", "Reese Tide", [] (Recipe& r) { r.revise ("osc2_fine", -10); resonance (r, 20); } },
        { "Bass", "Reso Stab Bass", [] (Recipe& r) { resonance (r, 65); r.revise ("amp_decay", 260); } },
        { "Bass", "Spectral Low", [] (Recipe& r) { r.revise ("osc1_pos", 25); lastRouteAdded (r); } },
        { "Bass", "Sync Snarl", [] (Recipe& r) { r.revise ("osc1_warp", 40); r.revise ("fx_drive_amount", 40); } },
        { "Bass", "Vowel Bass", [] (Recipe& r) { r.revise ("lfo1_rate", "1/4"); volume (r, -9); } },

        // Chords
        { "Chords", "Bent Chord", [] (Recipe& r) { r.revise ("osc1_warp", 25); reverbMix (r, 26); } },
        { "Chords", "Chord Swell", [] (Recipe& r) { attack (r, 1200); cutoff (r, 600); } },
        { "Chords", "Dream Keys", [] (Recipe& r) { delayMix (r, 26); lastRouteAdded (r); unnamedMacros (r); } },
        { "Chords", "Glass Keys", [] (Recipe& r) { level (r, 2, 45); release (r, 800); } },
        { "Chords", "Grain Keys", [] (Recipe& r) { r.revise ("osc2_grain_density", 28); lastRouteAdded (r); } },
        { "Chords", "House Piano", [] (Recipe& r) { r.revise ("amp_decay", 900); cutoff (r, 3400); } },
        { "Chords", "Mirror Chord", [] (Recipe& r) { r.revise ("osc1_warp", 30); volume (r, -15); } },
        { "Chords", "Organ Chord", [] (Recipe& r) { r.revise ("fx_chorus_rate", 1.6f); level (r, 3, 35); } },
        { "Chords", "Reverse Stab", [] (Recipe& r) { r.revise ("fx_reverse_mix", 60); reverbMix (r, 30); } },
        { "Chords", "Spectral Keys", [] (Recipe& r) { r.revise ("osc1_pos", 40); lastRouteAdded (r); } },
        { "Chords", "Sync Chord", [] (Recipe& r) { r.revise ("osc1_warp", 45); release (r, 400); } },
        { "Chords", "Tape Chord", [] (Recipe& r) { r.revise ("fx_crush_mix", 55); r.revise ("fx_chorus_depth", 50); } },
        { "Chords", "Velvet Chord", [] (Recipe& r) { cutoff (r, 1100); attack (r, 60); } },
        { "Chords", "Vocal Chord", [] (Recipe& r) { r.reviseRoute (src::lfo1, "osc1_pos", 0.25f); volume (r, -16); } },

        // Leads
        { "Leads", "Bend Lead", [] (Recipe& r) { r.revise ("osc1_warp", 40); r.revise ("master_bend_range", 7); } },
        { "Leads", "Fifth Lead", [] (Recipe& r) { level (r, 2, 60); cutoff (r, 3000); } },
        { "Leads", "Lighthouse", [] (Recipe& r) { delayMix (r, 34); r.revise ("fx_delay_feedback", 55); } },
        { "Leads", "Mirror Lead", [] (Recipe& r) { r.revise ("osc1_warp", 35); lastRouteAdded (r); } },
        { "Leads", "Pulse Lead", [] (Recipe& r) { r.revise ("osc1_warp", 30); volume (r, -10); } },
        { "Leads", "Reso Sweep Lead", [] (Recipe& r) { resonance (r, 55); r.revise ("filter_env", 18); } },
        { "Leads", "Soft Legato", [] (Recipe& r) { r.revise ("master_glide", 100); attack (r, 40); } },
        { "Leads", "Spectral Lead", [] (Recipe& r) { r.revise ("osc1_pos", 45); lastRouteAdded (r); } },
        { "Leads", "Supersaw Lead", [] (Recipe& r) { detune (r, 1, 22); volume (r, -11); } },
        { "Leads", "Sync Scream", [] (Recipe& r) { r.revise ("osc1_warp", 45); r.revise ("fx_drive_amount", 50); } },
        { "Leads", "Talking Lead", [] (Recipe& r) { r.revise ("lfo1_rate", "1/8"); lastRouteAdded (r); } },
        { "Leads", "Tube Lead", [] (Recipe& r) { r.revise ("fx_drive_amount", 45); r.dropValue ("filter_fat"); } },
        { "Leads", "Wide Twins", [] (Recipe& r) { r.revise ("osc1_pan", -50); r.revise ("osc2_pan", 50); } },

        // Pads
        { "Pads", "Analog Warmth", [] (Recipe& r) { cutoff (r, 1200); lastRouteAdded (r); } },
        { "Pads", "Bend Pad", [] (Recipe& r) { r.revise ("osc1_warp", 20); attack (r, 700); } },
        { "Pads", "Dark Ocean", [] (Recipe& r) { cutoff (r, 360); r.revise ("amp_release", 3000); } },
        { "Pads", "FM Haze", [] (Recipe& r) { r.revise ("osc1_warp", 25); level (r, 2, 50); } },
        { "Pads", "Grain Cloud", [] (Recipe& r) { r.revise ("osc1_grain_density", 24); lastRouteAdded (r); unnamedMacros (r); r.macro (1, "SCATTER"); } },
        { "Pads", "Mirror Pad", [] (Recipe& r) { r.revise ("osc1_warp", 25); reverbMix (r, 26); } },
        { "Pads", "Night Drive", [] (Recipe& r) { delayMix (r, 26); cutoff (r, 950); } },
        { "Pads", "PWM Strings", [] (Recipe& r) { r.revise ("lfo1_rate", "2 Bars"); attack (r, 400); } },
        { "Pads", "Phase Pad", [] (Recipe& r) { r.revise ("fx_flanger_mix", 35); lastRouteAdded (r); } },
        { "Pads", "Reso Motion", [] (Recipe& r) { resonance (r, 25); r.reviseRoute (src::lfo1, "osc1_pos", 0.4f); } },
        { "Pads", "Spectral Drift", [] (Recipe& r) { r.revise ("osc1_pos", 30); volume (r, -17); } },
        { "Pads", "Sync Sweep Pad", [] (Recipe& r) { r.revise ("osc1_warp", 30); release (r, 2000); } },
        { "Pads", "Tidal Swell", [] (Recipe& r) { attack (r, 1600); lastRouteAdded (r); } },
        { "Pads", "Velvet Horizon", [] (Recipe& r) { cutoff (r, 1300); detune (r, 1, 12); } },
        { "Pads", "Vowel Choir", [] (Recipe& r) { r.reviseRoute (src::lfo1, "osc1_pos", 0.35f); reverbMix (r, 30); } },

        // Sequences
        { "Sequences", "Blues Riff", [] (Recipe& r) { r.revise ("seq_swing", 40); r.revise ("fx_drive_amount", 45); } },
        { "Sequences", "Deep Chord Seq", [] (Recipe& r) { r.revise ("fx_delay_feedback", 40); lastRouteAdded (r); unnamedMacros (r); r.macro (1, "CUTOFF"); } },
        { "Sequences", "Dorian Groove", [] (Recipe& r) { r.revise ("seq_swing", 20); cutoff (r, 1200); } },
        { "Sequences", "Dub Techno Stabs", [] (Recipe& r) { r.revise ("fx_delay_feedback", 65); delayMix (r, 38); } },
        { "Sequences", "Five In Sixteen", [] (Recipe& r) { level (r, 2, 30); delayMix (r, 26); } },
        { "Sequences", "Gated Pad Seq", [] (Recipe& r) { volume (r, -18); r.revise ("amp_release", 90); } },
        { "Sequences", "Grain Seq", [] (Recipe& r) { r.revise ("osc1_grain_size", 60); r.revise ("fx_grain_mix", 35); } },
        { "Sequences", "House Bassline", [] (Recipe& r) { cutoff (r, 700); resonance (r, 30); } },
        { "Sequences", "Minimal Pluck", [] (Recipe& r) { delayMix (r, 28); lastRouteAdded (r); } },
        { "Sequences", "Minor Progression", [] (Recipe& r) { attack (r, 30); reverbMix (r, 22); } },
        { "Sequences", "Ping Pong Line", [] (Recipe& r) { r.revise ("fx_delay_feedback", 35); lastRouteAdded (r); } },
        { "Sequences", "Rising Steps", [] (Recipe& r) { r.revise ("seq_rate", "1/8"); cutoff (r, 1100); } },
        { "Sequences", "Sync Sequence", [] (Recipe& r) { r.revise ("osc1_warp", 30); volume (r, -10); } },
        { "Sequences", "Triplet Pulse", [] (Recipe& r) { r.revise ("seq_rate", "1/16T"); delayMix (r, 24); } },

        // Textures
        { "Textures", "Distant Machines", [] (Recipe& r) { r.revise ("fx_crush_mix", 50); lastRouteAdded (r); unnamedMacros (r); } },
        { "Textures", "Drone Floor", [] (Recipe& r) { cutoff (r, 600); level (r, 3, 50); } },
        { "Textures", "Frozen Breath", [] (Recipe& r) { r.revise ("fx_grain_mix", 45); attack (r, 1500); } },
        { "Textures", "Night Tide", [] (Recipe& r) { r.revise ("lfo1_rate", "2 Bars"); delayMix (r, 22); } },
        { "Textures", "Organ Ghost", [] (Recipe& r) { r.revise ("fx_reverse_mix", 55); lastRouteAdded (r); unnamedMacros (r); } },
        { "Textures", "Reverse Bloom", [] (Recipe& r) { r.revise ("fx_reverse_mix", 60); reverbMix (r, 34); } },
        { "Textures", "Spectral Rain", [] (Recipe& r) { r.revise ("osc1_grain_density", 28); volume (r, -15); } },
        { "Textures", "Static Bloom", [] (Recipe& r) { r.revise ("fx_crush_bits", 8); lastRouteAdded (r); unnamedMacros (r); r.macro (1, "STATIC"); } },
        { "Textures", "Tape Memory", [] (Recipe& r) { r.revise ("fx_crush_mix", 30); r.revise ("fx_chorus_depth", 60); } },
        { "Textures", "Underwater Cathedral", [] (Recipe& r) { cutoff (r, 750); reverbMix (r, 40); } },
        { "Textures", "Vocal Fog", [] (Recipe& r) { r.revise ("osc2_grain_density", 18); lastRouteAdded (r); } },
        { "Textures", "Whale Song", [] (Recipe& r) { r.revise ("master_glide", 450); r.reviseRoute (src::lfo1, "osc1_semi", 0.06f); } },
        { "Textures", "Wind Choir", [] (Recipe& r) { r.revise ("filter_res", 35); level (r, 2, 30); } },
    };
    // Handing out a reference is fine because the static list outlives every caller.
    return list;
}
} // namespace

// Rebuilds the earlier recipes by looking up each table entry among the current recipes, copying
// the match, applying takeBack to the copy and sorting the results by path. The list has one
// recipe per table entry, so current presets without an entry do not appear in it.
std::vector<Recipe> revisionOneRecipes()
{
    // Held in a local because the iterators found below point into it. It is const, so taking one
    // recipe back cannot alter the starting point of another.
    const auto now = currentRecipes();
    std::vector<Recipe> earlier;
    for (const auto& revision : revisions())
    {
        // A linear search for each entry, stopping at the first match.
        auto it = std::find_if (now.begin(), now.end(), [&revision] (const Recipe& r)
        {
            // Both parts have to agree. Renaming a current preset or moving it to another category
            // without changing the table ends in the problem recorded below.
            return r.category == revision.category && r.name == revision.name;
        });
        // Copies the current recipe. Without a match, a recipe that has only its name and category
        // takes its place, so the problem has somewhere to be recorded.
        Recipe r = it != now.end() ? *it : Recipe (revision.name, revision.category);
        if (it == now.end())
            r.problems.add ("an earlier revision of a preset that has no current recipe");
        // Runs for matched and unmatched entries alike, after any problem has been noted.
        revision.takeBack (r);
        // r is not used again in this pass, so its contents can be moved instead of copied.
        earlier.push_back (std::move (r));
    }

    // Makes the order of the result depend on the preset paths and not on where an entry sits in
    // the table, so entries can be rearranged freely as long as their paths differ.
    std::sort (earlier.begin(), earlier.end(), [] (const Recipe& a, const Recipe& b)
    {
        // Compares raw UTF-8 bytes, which gives the same order under any locale and places upper
        // case before lower case: "FM Growl" comes ahead of "Folded Bass" because M sorts before
        // o. The strings behind both pointers last until the whole comparison has been evaluated.
        return std::strcmp (presetRelativePath (a).toRawUTF8(), presetRelativePath (b).toRawUTF8()) < 0;
    });
    return earlier;
}
} // namespace kv::presetgen
