#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The pictures of the nine effects, drawn from parameter values alone: the arithmetic of every
// picture as pure functions (tested as tables), and one painter that draws a picture from them.
// Values are in plain parameter units (percent 0..100, hertz, milliseconds, choice indexes).
namespace kv
{
// Reads an effect parameter's plain value by its short name ("mix", "time", ...).
using FxValueReader = std::function<float (const char* shortName)>;
// The text of a choice parameter's value by its short name (the choice at the rounded value,
// clamped to the list).
using FxChoiceReader = std::function<juce::String (const char* shortName, float value)>;

// The plot area inside a picture of width x height: a 9 px margin left and right, 8 px at the top
// and the bottom; the centre line and the amplitude a signal value of 1 reaches.
struct FxPlotArea
{
    float x = 9.0f, y = 8.0f, width = 0.0f, height = 0.0f;
    float centreY = 8.0f;
    float amplitude = 0.0f;

    float xAt (float t) const noexcept { return x + t * width; }          // t in 0..1 across
    float yAt (float value) const noexcept { return centreY - value * amplitude; } // +1 up, -1 down
};
FxPlotArea getFxPlotArea (float width, float height) noexcept;

// A curve in plot units: x is t in 0..1 across the plot, y a signal value (+1 at the top).
using FxCurve = std::vector<juce::Point<float>>;

// Crush: two cycles of a sine (dry) and the same sine held and quantised as the crusher does
// (wet, mixed by the mix level).
struct CrushCurves
{
    FxCurve dry, wet;
};
CrushCurves makeCrushCurves (float bits, float rate, float mix);

// Drive: the transfer curve of the drive's shaper for a type and amount, mixed with the straight
// line by the mix level.
FxCurve makeDriveCurve (int type, float amount, float mix);

// Chorus: the two modulation waves (the second a quarter cycle later).
struct ChorusCurves
{
    FxCurve first, second;
};
ChorusCurves makeChorusCurves (float rate, float depth, float mix);

// Delay: the echo taps over a span of 4 beats (8 when one echo is longer than a beat).
struct DelayTap
{
    float t = 0.0f;    // position across the span, 0..1
    float up = 0.0f;   // bar height above the centre line (left), in amplitude units
    float down = 0.0f; // below it (right)
};
struct DelayPicture
{
    double beats = 0.0; // one echo's length
    int spanBeats = 4;
    float barAlpha = 1.0f; // from the tone
    std::vector<DelayTap> taps; // the dry bar is not among them
};
DelayPicture makeDelayPicture (float time, float feedback, float pingpong, float tone, float mix);
int getDelayTapCount (float time, float feedback, float mix);

// Reverb: the decay envelope over 8 seconds, as noisy columns under an outline.
struct ReverbColumn
{
    float t = 0.0f;        // 0..1 across (8 seconds)
    float envelope = 0.0f; // 0..1 of the amplitude
    float half = 0.0f;     // half the column's height, in amplitude units
};
struct ReverbPicture
{
    float decaySeconds = 0.0f;
    float darkening = 0.0f; // of the noise colour, from the damping
    std::vector<ReverbColumn> columns;
};
float getReverbDecaySeconds (float type, float size);
ReverbPicture makeReverbPicture (float type, float size, float damping, float mix);
constexpr int reverbPictureSeed = 4 * 7919 + 13; // 31689

// Stutter: the repeated slices, each a decaying wave, quieter by the decay per repeat.
int getStutterSliceCount (float length, float hold);
struct StutterSlice
{
    float start = 0.0f; // 0..1 across
    FxCurve wave;       // 41 points in plot units
};
std::vector<StutterSlice> makeStutterSlices (float length, float hold, float decay, float pitch, float mix);

// Flanger: the comb response from 0 to 6000 Hz, in dB / 24.
FxCurve makeFlangerCurve (float depth, float feedback, float mix);

// Reverse: one swell per slice, growing towards the slice's end.
int getReverseSliceCount (float length);
std::vector<FxCurve> makeReverseSwells (float length, float mix);

// Grain: a cloud of grains across one second.
struct GrainDot
{
    float x = 0.0f;     // 0..1 across
    float value = 0.0f; // -1..1, the pitch height
    bool reversed = false;
};
int getGrainCount (float density);
// The cloud of `count` grains around the pitch offset (semitones / 24 as the height), scattered by
// the spray (0..100) with a generator seeded with `seed`.
std::vector<GrainDot> makeGrainCloud (int mode, int count, float spray, float pitchOffset, juce::int64 seed);
constexpr juce::int64 grainFeedbackSeed = 501;
constexpr juce::int64 grainMainSeed = 307;

// The one-line value caption in the picture's top right corner.
juce::String makeFxCaption (int effectIndex, const FxValueReader& value, const FxChoiceReader& choice);

// Draws the whole picture of an effect (0 crush .. 8 grain; any other index draws the grain) into
// a width x height area at the origin: the well, the centre line, the picture and the caption.
void paintFxPicture (juce::Graphics& g, int effectIndex, int width, int height,
                     const FxValueReader& value, const FxChoiceReader& choice);
} // namespace kv
