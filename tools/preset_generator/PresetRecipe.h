#pragma once

// Recipes of the factory presets: what each preset changes from the Init state (plain parameter
// values by id), its modulation routes and its macro names. The generator builds every file from
// its recipe through the processor itself, so the files are exactly what saving that state writes.

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

namespace kv::presetgen
{
// Modulation source numbers, as the routes store them.
namespace src
{
constexpr int lfo1 = 0, lfo2 = 1, lfo3 = 2, lfo4 = 3;
constexpr int macro1 = 4, macro2 = 5, macro3 = 6, macro4 = 7, macro5 = 8, macro6 = 9, macro7 = 10, macro8 = 11;
constexpr int modEnv = 12, velocity = 13, key = 14, random = 15, modWheel = 16, aftertouch = 17;
constexpr int xyX = 18, xyY = 19, pressure = 20, slide = 21;
} // namespace src

// A value as a recipe states it: a plain number, or the text of a choice.
struct RecipeValue
{
    juce::String id;
    float number = 0.0f;
    juce::String choiceText; // not empty: the choice with exactly this text
    double stored = 0.0;     // with hasStored: the exact value the file stores (see setAsStored)
    bool hasStored = false;
};

struct RecipeRoute
{
    int source = 0;
    juce::String target;
    float depth = 0.0f;
};

// One step of the sequencer lane: a played step (on) with its scale degree, velocity 1..127, gate
// in percent and chord name, or a rest.
struct SeqStep
{
    bool on = false;
    int note = 0;
    int velocity = 100;
    float gate = 80.0f;
    const char* chord = "Note";
};

inline SeqStep step (int note, int velocity = 100, float gate = 80.0f, const char* chord = "Note")
{
    return { true, note, velocity, gate, chord };
}
inline SeqStep rest() { return {}; }

// One step of the arpeggiator lane: type ("Note", "Rest", "Tie", "Chord"), velocity 1..100 %,
// octave -2..2 and length 5..100 %.
struct ArpStep
{
    const char* type = "Note";
    float velocity = 100.0f;
    int octave = 0;
    float length = 100.0f;
};

inline ArpStep note (float velocity = 100.0f, int octave = 0, float length = 100.0f) { return { "Note", velocity, octave, length }; }
inline ArpStep chord (float velocity = 100.0f, int octave = 0, float length = 100.0f) { return { "Chord", velocity, octave, length }; }
inline ArpStep arpRest() { return { "Rest", 100.0f, 0, 100.0f }; }
inline ArpStep tie() { return { "Tie", 100.0f, 0, 100.0f }; }

class Recipe;

// The settings of one oscillator, written into its recipe.
class OscSettings
{
public:
    OscSettings (Recipe& r, int number) : recipe (r), n (number) {}

    OscSettings& on (bool isOn = true);
    OscSettings& grainMode();
    OscSettings& table (const char* tableName);
    OscSettings& pos (float percent);
    OscSettings& oct (int octaves);
    OscSettings& semi (int semitones);
    OscSettings& fine (float cents);
    OscSettings& level (float percent);
    OscSettings& pan (float pan);
    OscSettings& warp (const char* mode, float percent);
    OscSettings& unison (int voices, float detune, float spread);
    OscSettings& direct(); // bypasses the filter
    OscSettings& grain (float sizeMs, float density, float spray, float random);

private:
    OscSettings& put (const char* suffix, float value);
    OscSettings& putChoice (const char* suffix, const char* text);

    Recipe& recipe;
    int n;
};

class Recipe
{
public:
    Recipe() = default;
    Recipe (juce::String presetName, juce::String presetCategory)
        : name (std::move (presetName)), category (std::move (presetCategory)) {}

    juce::String name, category;
    std::vector<RecipeValue> values;    // in the order the recipe states them
    std::vector<RecipeRoute> routes;    // in route-list order
    std::array<juce::String, 8> macroNames;
    juce::StringArray problems;         // mistakes found while the recipe was written

    //==========================================================================
    // Plain values by parameter id. Setting an id twice is a mistake; a value equal to the
    // parameter's default is left out (it changes nothing).
    Recipe& set (const juce::String& id, float plainValue);
    Recipe& set (const juce::String& id, double plainValue) { return set (id, (float) plainValue); }
    Recipe& set (const juce::String& id, int plainValue) { return set (id, (float) plainValue); }
    Recipe& set (const juce::String& id, const char* choiceText);
    // A value carried over exactly from a file made where float arithmetic rounds differently (with
    // fused multiply-adds, the parameter ranges' conversions can land on values that plain float
    // steps cannot reach). The parameter is set to the plain value as usual; the file then stores
    // `storedValue`, which must be a float within two float steps of what the parameter holds.
    Recipe& setAsStored (const juce::String& id, float plainValue, double storedValue);
    Recipe& route (int source, const juce::String& target, float depth);
    Recipe& macro (int number, const juce::String& macroName); // number 1..8

    // Revisions: change a value an existing recipe states (or add it); a value equal to the
    // default removes it. Changing a value to what it already is, is a mistake.
    Recipe& revise (const juce::String& id, float plainValue);
    Recipe& revise (const juce::String& id, double plainValue) { return revise (id, (float) plainValue); }
    Recipe& revise (const juce::String& id, int plainValue) { return revise (id, (float) plainValue); }
    Recipe& revise (const juce::String& id, const char* choiceText);
    Recipe& reviseRoute (int source, const juce::String& target, float depth);
    Recipe& dropRoute (int source, const juce::String& target);
    Recipe& dropValue (const juce::String& id);

    const RecipeValue* find (const juce::String& id) const;

    //==========================================================================
    // Building blocks
    OscSettings osc (int number) { return OscSettings (*this, number); }

    Recipe& filter (const char* type, float cutoff, float resonance);
    Recipe& filterOff();
    Recipe& character (const char* characterName);
    Recipe& filterDrive (float percent);
    Recipe& fat();
    Recipe& keyTrack (float percent);
    Recipe& filterVelocity (float percent);
    Recipe& filterEnv (float semitones, float attack, float decay, float sustain, float release);
    Recipe& amp (float attack, float decay, float sustain, float release);
    Recipe& ampVelocity (float percent);
    Recipe& modEnv (float attack, float decay, float sustain, float release);
    Recipe& volume (float decibels);
    Recipe& mono (float glideMs = 0.0f);
    Recipe& legato (float glideMs);
    Recipe& voices (int count);
    Recipe& bendRange (int semitones);
    Recipe& transpose (int semitones);

    // LFO n (1..4): shape and synced rate; lfoHz switches the sync off and sets the speed.
    Recipe& lfo (int number, const char* shape, const char* rate, float phase = 0.0f, float smooth = 0.0f);
    Recipe& lfoHz (int number, const char* shape, float hertz, float phase = 0.0f, float smooth = 0.0f);

    // Effects: each switches its slot on.
    Recipe& crush (float bits, float rate, float mix);
    Recipe& drive (const char* type, float amount, float tone, float mix);
    Recipe& chorus (float rate, float depth, float mix);
    Recipe& delay (const char* time, float feedback, float pingPong, float tone, float mix);
    Recipe& reverb (const char* type, float size, float damping, float mix);
    Recipe& stutter (const char* length, const char* repeat, float decay, float pitch, float mix);
    Recipe& flanger (float rate, float depth, float feedback, float mix);
    Recipe& reverse (const char* length, float mix);
    Recipe& grainFx (const char* mode, float size, float density, float pitch, float spray, float feedback, float mix);

    // Sequencer: on, rate, key, scale and the lane (steps past the list are switched off).
    Recipe& sequencer (const char* rate, int length, const char* key, const char* scale);
    Recipe& seqDirection (const char* direction);
    Recipe& seqSwing (float percent);
    Recipe& seqOctave (int octave);
    Recipe& seqSteps (std::initializer_list<SeqStep> steps);

    // Arpeggiator: on, mode, octaves, rate, gate and length; the lane (steps past the list keep
    // their defaults).
    Recipe& arpeggiator (const char* mode, int octaves, const char* rate, float gate, int length);
    Recipe& arpSwing (float percent);
    Recipe& arpLatch();
    Recipe& arpSteps (std::initializer_list<ArpStep> steps);

    Recipe& xy (float x, float y);
    Recipe& macroValue (int number, float percent);

private:
    Recipe& store (RecipeValue value);
    Recipe& storeRevision (RecipeValue value);
};

// Relative path of a preset in the presets folder and in resources/presets: "Arps/Accent Arp.bvpreset".
juce::String presetRelativePath (const Recipe& recipe);

// The 160 factory presets as they ship now, in resource order (category, then name in byte order).
std::vector<Recipe> currentRecipes();

// The first shipped revision of the presets that had one (95 of them), in path order.
std::vector<Recipe> revisionOneRecipes();

// Category recipe lists, one file each.
void addArpRecipes (std::vector<Recipe>&);
void addBassRecipes (std::vector<Recipe>&);
void addChordRecipes (std::vector<Recipe>&);
void addEffectRecipes (std::vector<Recipe>&);
void addLeadRecipes (std::vector<Recipe>&);
void addPadRecipes (std::vector<Recipe>&);
void addSequenceRecipes (std::vector<Recipe>&);
void addTextureRecipes (std::vector<Recipe>&);
} // namespace kv::presetgen
