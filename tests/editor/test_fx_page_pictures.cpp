// The effect pictures: their arithmetic as pure functions, their captions, and their repaints.
#include "EditorHarness.h"

#include "editor/pages/EffectPictures.h"
#include "editor/pages/FxDisplay.h"
#include "engine/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Values by short name, for the pictures' pure functions.
struct Values
{
    // Effect parameters by short name without the effect's prefix, so one set can feed several
    // pictures: "mix" or "rate" is read by whichever effect is drawn.
    std::map<std::string, float> values;

    // The returned reader holds a pointer to this object, not a copy of the map, so the Values
    // must outlive it. In render it is used up within the call.
    kv::FxValueReader reader() const
    {
        return [this] (const char* name)
        {
            // A lookup that adds nothing: a name absent from the map reads as 0, so a test lists
            // just the values it cares about.
            const auto it = values.find (name);
            return it != values.end() ? it->second : 0.0f;
        };
    }

    // Stands in for the processor's choice names. It spells out the name and the rounded index it
    // was asked for, so ("time", 2.6) gives "time#3" and a caption test can see which value
    // reached it.
    static kv::FxChoiceReader choices()
    {
        return [] (const char* name, float value) { return juce::String (name) + "#" + juce::String ((int) std::lround (value)); };
    }
};

// Draws one picture off screen, with no component or processor involved. The default size is that
// of the display inside a real panel, 321 x 102.
juce::Image render (int effectIndex, const Values& v, int w = 321, int h = 102)
{
    // The last argument clears the image to transparent. Without it, pixels the picture leaves
    // untouched would be undefined and two equal pictures could compare as different.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    kv::paintFxPicture (g, effectIndex, w, h, v.reader(), Values::choices());
    return image;
}

// Byte-exact comparison with no tolerance. The stride of the first image is used for both, so the
// two must have the same pixel format.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // The sizes must match first, because the loop below takes its row count and row length from
    // the first image alone.
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Row by row rather than in one block: a line may be padded beyond width times pixel stride,
    // and the padding bytes have no defined content.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

// A processor with every parameter at its default.
struct DefaultProcessor
{
    BrimvolterAudioProcessor processor;
    DefaultProcessor()
    {
        // Both calls work on the normalised 0 to 1 scale, so the default goes across without
        // conversion. The set method below takes plain units instead, for example 4000 for a crush
        // rate.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
    void set (const juce::String& id, float plain) { processor.setParameterValue (id, plain); }
};
} // namespace

//==============================================================================
TEST (FxPictures, PlotAreaOfAPanelsDisplay)
{
    // The margins are 9 px at the sides and 8 px above and below: 321 - 18 = 303 wide, 102 - 16 =
    // 86 high, centre at 8 + 43 = 51. A value of 1 lies 0.42 of the height above the centre, about
    // y = 14.9.
    const auto p = kv::getFxPlotArea (321.0f, 102.0f);
    EXPECT_FLOAT_EQ (p.x, 9.0f);
    EXPECT_FLOAT_EQ (p.y, 8.0f);
    EXPECT_FLOAT_EQ (p.width, 303.0f);
    EXPECT_FLOAT_EQ (p.height, 86.0f);
    EXPECT_FLOAT_EQ (p.centreY, 51.0f);
    EXPECT_FLOAT_EQ (p.amplitude, 0.42f * 86.0f);
    EXPECT_FLOAT_EQ (p.xAt (1.0f), 312.0f);
    EXPECT_FLOAT_EQ (p.yAt (1.0f), 51.0f - 0.42f * 86.0f);

    // The margins alone exceed this size (10 - 18 and 4 - 16 are negative), so both extents must
    // stop at zero instead of going below it.
    const auto tiny = kv::getFxPlotArea (10.0f, 4.0f);
    EXPECT_EQ (tiny.width, 0.0f);
    EXPECT_EQ (tiny.height, 0.0f);
}

TEST (FxPictures, DelayTapCounts)
{
    // The time is an index into the list of note lengths, not a duration. Feedback and mix are
    // percentages, and the span is the width of the picture in beats.
    struct Case { float time, feedback, mix; int span; int taps; const char* what; };
    const Case cases[] = {
        { 5, 0, 30, 4, 1, "1/8 without feedback: only the first echo" },
        { 5, 40, 30, 4, 4, "1/8 at the defaults: echoes fade below the floor" },
        { 5, 95, 100, 4, 8, "1/8 at full feedback: up to the span's end" },
        { 0, 95, 100, 4, 32, "1/32: 32 echoes fit in four beats" },
        { 8, 95, 100, 4, 4, "1/4 (one beat): still four cells" },
        { 9, 95, 100, 8, 5, "1/4D (1.5 beats): eight cells" },
        { 12, 95, 100, 8, 2, "1 Bar" },
        { 40, 95, 100, 8, 2, "past the list: the last entry" },
        { -3, 0, 100, 4, 1, "below the list: the first entry" },
        { 0, 100, 100, 4, 32, "feedback 100 %: the span still ends it" },
    };
    for (const auto& c : cases)
    {
        // The arguments run time, feedback, ping-pong, tone, mix. Ping-pong and tone stay fixed
        // here, as the table varies just the values that decide the number of echoes.
        const auto d = kv::makeDelayPicture (c.time, c.feedback, 0.0f, 70.0f, c.mix);
        EXPECT_EQ (d.spanBeats, c.span) << c.what;
        EXPECT_EQ ((int) d.taps.size(), c.taps) << c.what;
        // The count function must agree with the picture built from the same values, so a change
        // to the fade-out floor or the span has to reach both.
        EXPECT_EQ (kv::getDelayTapCount (c.time, c.feedback, c.mix), c.taps) << c.what;
        for (const auto& tap : d.taps)
        {
            // Position 0 is the dry signal's place, so the first echo lies after it. The right
            // edge is allowed: at 1/8 the eighth echo falls on 8 x 0.5 / 4 = 1.
            EXPECT_GT (tap.t, 0.0f) << c.what;
            EXPECT_LE (tap.t, 1.0f) << c.what;
        }
    }

    // Ping-pong: odd echoes lean up (left), even ones down (right); the tone sets the bar alpha.
    const auto d = kv::makeDelayPicture (5, 50, 50, 0, 100);
    ASSERT_GE (d.taps.size(), 2u);
    // At 50 % feedback the first two echoes have levels 1 and 0.5. Ping-pong at 50 % halves the
    // weaker side: the first is 1 up and 0.5 down, the second 0.25 up and 0.5 down.
    EXPECT_FLOAT_EQ (d.taps[0].up, 1.0f);
    EXPECT_FLOAT_EQ (d.taps[0].down, 0.5f);
    EXPECT_FLOAT_EQ (d.taps[1].up, 0.25f);
    EXPECT_FLOAT_EQ (d.taps[1].down, 0.5f);
    // Two echoes of half a beat make one beat, a quarter of the four-beat span.
    EXPECT_FLOAT_EQ (d.taps[1].t, 0.25f);
    EXPECT_FLOAT_EQ (d.barAlpha, 0.45f);
}

TEST (FxPictures, StutterAndReverseSliceCounts)
{
    // Both values are indices into their tables. The expected count is the repeat grid divided by
    // the slice length, held between 1 and 32.
    struct Case { float length, hold; int slices; };
    const Case stutter[] = {
        { 2, 2, 4 },  // 1/16 repeated every beat
        { 1, 0, 2 },  // 1/32 in a 1/16 grid
        { 3, 1, 1 },  // equal lengths
        { 4, 4, 4 },  // 1/4 in a bar
        { 2, 5, 16 }, // "Free" draws as a bar
        { 0, 4, 32 }, // 64 slices are clamped to 32
        { 0, 5, 32 },
        { 5, 0, 1 },  // a slice longer than the grid: one
        { -2, 99, 32 }, // out of range: clamped to the tables
    };
    for (const auto& c : stutter)
        EXPECT_EQ (kv::getStutterSliceCount (c.length, c.hold), c.slices) << c.length << " " << c.hold;

    const auto slices = kv::makeStutterSlices (2, 2, 100, 0, 100);
    // Four slices of 1/16 fill the beat. The check stops the test here on a wrong count, since the
    // code below indexes the second slice directly.
    ASSERT_EQ (slices.size(), 4u);
    for (size_t i = 0; i < slices.size(); ++i)
    {
        EXPECT_FLOAT_EQ (slices[i].start, (float) i / 4.0f);
        ASSERT_EQ (slices[i].wave.size(), 41u);
        // The 41 points run up to the exact start of the next slice, i = 0 ending at 0.25, so
        // neighbouring waves meet without a gap.
        EXPECT_FLOAT_EQ (slices[i].wave.back().x, (float) (i + 1) / 4.0f);
    }
    // Decay 100: every slice is a fifth of the one before.
    EXPECT_NEAR (slices[1].wave[5].y, slices[0].wave[5].y * 0.2f, 1.0e-6f);

    // The count halves with each index from 16 down to 1. Fractions round to the nearest index,
    // which is why 1.4 gives 8 but 1.5 gives 4, and values outside 0 to 4 take the nearest end.
    struct ReverseCase { float length; int slices; };
    const ReverseCase reverse[] = { { 0, 16 }, { 1, 8 }, { 2, 4 }, { 3, 2 }, { 4, 1 }, { 9, 1 }, { -3, 16 }, { 1.4f, 8 }, { 1.5f, 4 } };
    for (const auto& c : reverse)
        EXPECT_EQ (kv::getReverseSliceCount (c.length), c.slices) << c.length;
    // Index 1 means 8 slices, hence 8 swells. Each is a curve of its own, and the fourth serves as
    // the sample.
    const auto swells = kv::makeReverseSwells (1, 100);
    ASSERT_EQ (swells.size(), 8u);
    EXPECT_EQ (swells[3].size(), 61u);
    EXPECT_FLOAT_EQ (swells[3].front().y, 0.0f); // each swell grows from nothing
}

TEST (FxPictures, ReverbDecayAndColumns)
{
    EXPECT_FLOAT_EQ (kv::getReverbDecaySeconds (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (kv::getReverbDecaySeconds (1, 100), 11.0f);
    // Half the size gives 1.875 s where full size gives 6 s for this type, so the time does not
    // grow linearly with the size.
    EXPECT_FLOAT_EQ (kv::getReverbDecaySeconds (2, 50), 1.875f);
    EXPECT_FLOAT_EQ (kv::getReverbDecaySeconds (7, 100), 6.0f); // the type is clamped

    // A large hall outlasts the picture's 8 seconds: every column is drawn.
    EXPECT_EQ (kv::makeReverbPicture (1, 100, 0, 100).columns.size(), 261u);
    // A small room stops at the first column whose envelope reached zero.
    const auto room = kv::makeReverbPicture (0, 0, 0, 100);
    // The column that reached zero is kept as the last one: index 9 is zero while index 8 is still
    // above it. Stopping a column earlier or later would break one of the checks.
    ASSERT_EQ (room.columns.size(), 10u);
    EXPECT_EQ (room.columns.back().envelope, 0.0f);
    EXPECT_GT (room.columns[8].envelope, 0.0f);

    // The noise comes from the fixed seed: the same values, the same columns.
    const auto a = kv::makeReverbPicture (1, 60, 40, 25), b = kv::makeReverbPicture (1, 60, 40, 25);
    // Equal lengths are needed before the loop, which indexes both lists by the size of the first.
    ASSERT_EQ (a.columns.size(), b.columns.size());
    for (size_t i = 0; i < a.columns.size(); ++i)
        EXPECT_EQ (a.columns[i].half, b.columns[i].half);
    // Damping of 40 % scales the full darkening of 1.2, giving 0.48.
    EXPECT_FLOAT_EQ (a.darkening, 1.2f * 0.4f);
}

TEST (FxPictures, GrainClouds)
{
    // The density is turned into a number of grains from 1 to 60: 0.4 still shows one, and 90 is
    // cut to 60.
    EXPECT_EQ (kv::getGrainCount (0.4f), 1);
    EXPECT_EQ (kv::getGrainCount (16.0f), 16);
    EXPECT_EQ (kv::getGrainCount (90.0f), 60);

    // Without spray the grains sit exactly on their slots, on one line at the pitch height.
    const auto still = kv::makeGrainCloud (0, 4, 0.0f, 12.0f, kv::grainMainSeed);
    // The arguments are mode, grain count, spray, pitch and seed. A spray of 0 takes the scatter
    // out, so the positions can be calculated by hand.
    ASSERT_EQ (still.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // Each grain sits in the middle of its slot: 0.125, 0.375, 0.625, 0.875. The height is the
        // pitch over 24 semitones, so 12 gives 0.5.
        EXPECT_FLOAT_EQ (still[(size_t) i].x, ((float) i + 0.5f) / 4.0f);
        EXPECT_FLOAT_EQ (still[(size_t) i].value, 0.5f);
        EXPECT_FALSE (still[(size_t) i].reversed);
    }

    // Freeze crowds the middle; Reverse turns every grain, Both every second one.
    const auto frozen = kv::makeGrainCloud (3, 4, 0.0f, 0.0f, kv::grainMainSeed);
    // Freeze keeps 15 % of the distance from the centre: the first slot at 0.125 moves to 0.44375.
    EXPECT_FLOAT_EQ (frozen[0].x, 0.5f + (0.125f - 0.5f) * 0.15f);
    for (const auto& g : kv::makeGrainCloud (1, 5, 30.0f, 0.0f, 1))
        EXPECT_TRUE (g.reversed);
    const auto both = kv::makeGrainCloud (2, 4, 30.0f, 0.0f, 1);
    // Counting starts with a forward grain, so the odd indices are the reversed ones.
    EXPECT_FALSE (both[0].reversed);
    EXPECT_TRUE (both[1].reversed);
    EXPECT_FALSE (both[2].reversed);
    EXPECT_TRUE (both[3].reversed);

    // Full spray stays inside the picture, and the seed decides the scatter.
    const auto a = kv::makeGrainCloud (0, 60, 100.0f, 24.0f, kv::grainMainSeed);
    const auto b = kv::makeGrainCloud (0, 60, 100.0f, 24.0f, kv::grainMainSeed);
    const auto c = kv::makeGrainCloud (0, 60, 100.0f, 24.0f, kv::grainFeedbackSeed);
    // One differing position is enough. Two seeds may place single grains alike, so demanding a
    // difference at each index would be too strict.
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].x, b[i].x);
        EXPECT_EQ (a[i].value, b[i].value);
        // The pitch of 24 already puts the unscattered height at the upper edge of 1, so the spray
        // would push grains out of the picture if they were not held inside.
        EXPECT_GE (a[i].x, 0.0f);
        EXPECT_LE (a[i].x, 1.0f);
        EXPECT_GE (a[i].value, -1.0f);
        EXPECT_LE (a[i].value, 1.0f);
        differs = differs || a[i].x != c[i].x;
    }
    EXPECT_TRUE (differs);
}

TEST (FxPictures, CurvesStayFiniteAtTheRangeEnds)
{
    // An ASSERT inside a lambda leaves just the lambda: a bad curve reports its first bad point
    // and the test carries on with the next curve.
    auto expectFinite = [] (const kv::FxCurve& curve, const char* what)
    {
        for (const auto& p : curve)
        {
            ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << what;
        }
    };
    // The rate of 0 lies below the parameter's low end and must still give a finite curve. The 601
    // points do not depend on the bits or the rate.
    for (float bits : { 1.0f, 16.0f })
        for (float rate : { 200.0f, 48000.0f, 0.0f })
        {
            const auto c = kv::makeCrushCurves (bits, rate, 100.0f);
            expectFinite (c.wet, "crush");
            EXPECT_EQ (c.wet.size(), 601u);
        }
    for (int type = 0; type < 4; ++type)
        for (float amount : { 0.0f, 100.0f })
        {
            const auto curve = kv::makeDriveCurve (type, amount, 100.0f);
            expectFinite (curve, "drive");
            EXPECT_EQ (curve.size(), 201u);
            // The curve may overshoot full scale slightly, up to 1.15, so the limit is wider than
            // 1.
            for (const auto& p : curve)
                EXPECT_LE (std::abs (p.y), 1.15f);
        }
    // Mix 0 draws the straight line whatever the drive does.
    for (const auto& p : kv::makeDriveCurve (2, 100.0f, 0.0f))
        EXPECT_NEAR (p.y, p.x * 2.0f - 1.0f, 1.0e-6f);

    // Depth and feedback are tried in all four combinations of their ends, as feedback could drive
    // the curve out of its limits at one depth and not at another.
    for (float feedback : { 0.0f, 95.0f })
        for (float depth : { 0.0f, 100.0f })
        {
            const auto curve = kv::makeFlangerCurve (depth, feedback, 100.0f);
            expectFinite (curve, "flanger");
            for (const auto& p : curve)
            {
                // The limits are lopsided: the curve may fall to the bottom of the plot but must
                // stay a quarter below its top.
                EXPECT_GE (p.y, -1.0f);
                EXPECT_LE (p.y, 0.75f);
            }
        }
    const auto chorus = kv::makeChorusCurves (5.0f, 100.0f, 100.0f);
    expectFinite (chorus.first, "chorus");
    EXPECT_FLOAT_EQ (chorus.second.front().y, 0.95f); // a quarter cycle ahead: starts at its peak
}

TEST (FxPictures, CaptionsAtTheDefaults)
{
    DefaultProcessor d;
    // One caption per effect, in panel order. The stutter's "4 x 1/16" is the slice count followed
    // by the name of the slice length.
    const char* expected[] = { "8.0 BIT   11.025 kHz", "SOFT   40 %", "0.70 Hz", "1/8   FB 40 %", "HALL   4.5 s",
                               "4 x 1/16", "0.30 Hz", "1/8   BACKWARDS", "FORWARD   16 /s" };
    for (int i = 0; i < 9; ++i)
    {
        // The display serves here as the source of values and choice names. It needs no size,
        // because nothing is painted.
        kv::FxDisplay display (d.processor, i);
        const auto caption = kv::makeFxCaption (i, [&display] (const char* n) { return display.getValue (n); },
                                                [&display] (const char* n, float v) { return display.getChoiceName (n, v); });
        EXPECT_EQ (caption, juce::String (expected[i])) << i;
    }

    // Other values: a crush rate under 10 kHz with one decimal, a long hall with its default
    // formatting, "Free" repeats, and the grain density before clamping.
    d.set ("fx_crush_rate", 4000.0f);
    d.set ("fx_crush_bits", 3.3f);
    d.set ("fx_reverb_size", 100.0f);
    // With 1/16 slices a free repeat counts as a bar, so the caption changes from 4 to 16 slices,
    // the same rule as in getStutterSliceCount.
    d.set ("fx_stutter_hold", 5.0f);
    d.set ("fx_grain_mode", 3.0f);
    d.set ("fx_delay_time", 12.0f);
    d.set ("fx_delay_feedback", 95.0f);
    const char* changed[] = { "3.3 BIT   4.0 kHz", nullptr, nullptr, "1 Bar   FB 95 %", "HALL   11 s", "16 x 1/16",
                              nullptr, nullptr, "FREEZE   16 /s" };
    for (int i = 0; i < 9; ++i)
    {
        // A null entry marks an effect whose caption is not checked in this round.
        if (changed[i] == nullptr)
            continue;
        kv::FxDisplay display (d.processor, i);
        const auto caption = kv::makeFxCaption (i, [&display] (const char* n) { return display.getValue (n); },
                                                [&display] (const char* n, float v) { return display.getChoiceName (n, v); });
        EXPECT_EQ (caption, juce::String (changed[i])) << i;
    }
}

TEST (FxPictures, TheSameValuesGiveTheSamePicture)
{
    Values v;
    // One value per short name has to suit the nine effects. Mid-range settings keep the pictures
    // from collapsing into a flat line, where equality would prove little.
    v.values = { { "mix", 80 }, { "bits", 5 }, { "rate", 3000 }, { "type", 1 }, { "amount", 70 }, { "tone", 40 },
                 { "depth", 60 }, { "time", 3 }, { "feedback", 60 }, { "pingpong", 40 }, { "size", 70 },
                 { "damping", 30 }, { "length", 2 }, { "hold", 3 }, { "decay", 40 }, { "pitch", 7 },
                 { "mode", 2 }, { "density", 30 }, { "spray", 70 } };
    for (int i = 0; i < 9; ++i)
    {
        // Two separate renders from the same values: anything random or carried over from the
        // first drawing would show as a difference.
        const auto a = render (i, v), b = render (i, v);
        EXPECT_TRUE (samePixels (a, b)) << i;
    }
    // The comparison sees a change: another spray scatters the grains elsewhere.
    auto other = v;
    other.values["spray"] = 20;
    EXPECT_FALSE (samePixels (render (8, v), render (8, other)));

    // Two displays on two processors with the same values draw the same picture.
    DefaultProcessor p1, p2;
    for (auto* d : { &p1, &p2 })
    {
        d->set ("fx_grain_feedback", 50.0f);
        d->set ("fx_grain_spray", 80.0f);
        d->set ("fx_reverb_damping", 70.0f);
    }
    // The reverb and the grains are picked because their pictures contain scatter from a seed,
    // which must not depend on the processor or the display instance.
    for (int i : { 4, 8 })
    {
        kv::FxDisplay a (p1.processor, i), b (p2.processor, i);
        // The size has to be set before the snapshot, whose area is taken from the local bounds
        // and would otherwise be empty.
        a.setSize (321, 102);
        b.setSize (321, 102);
        EXPECT_TRUE (samePixels (a.createComponentSnapshot (a.getLocalBounds()),
                                 b.createComponentSnapshot (b.getLocalBounds()))) << i;
    }
}

TEST (FxPictures, PicturesOfEveryEffectSurviveTinyAndBrokenValues)
{
    Values broken;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Names left out, such as "feedback", read as 0, so NaN and zero inputs are mixed within one
    // picture.
    broken.values = { { "mix", nan }, { "bits", nan }, { "rate", 0 }, { "type", nan }, { "time", nan },
                      { "size", nan }, { "length", nan }, { "hold", nan }, { "density", nan }, { "spray", nan } };
    // Index 9 is one past the last effect, so an unknown effect is drawn as well. At 17 x 15 the
    // margins leave no plot area although the image itself has one.
    for (int i = 0; i < 10; ++i)
        for (auto size : { juce::Point<int> (1, 1), juce::Point<int> (17, 15), juce::Point<int> (321, 102) })
            render (i, broken, size.x, size.y); // draws without asserting or hanging
    EXPECT_EQ (kv::getStutterSliceCount (nan, nan), 4); // both choices read as their first entry
    EXPECT_EQ (kv::makeFxCaption (3, broken.reader(), Values::choices()), "time#0   FB 0 %");
}

//==============================================================================
TEST (FxPictures, ADisplayRepaintsOnlyWhenItsValuesChange)
{
    DefaultProcessor d;
    kv::FxDisplay display (d.processor, 3);
    display.setSize (321, 102);
    // The constructor takes no signature, so the first refresh finds a difference and counts as a
    // repaint even with the values at their defaults.
    EXPECT_TRUE (display.getSignature().isEmpty());
    display.refresh();
    // The signature joins the plain values the picture depends on. A refresh compares it with the
    // stored one, which is how it tells a change from an idle tick.
    EXPECT_EQ (display.getSignature(), "0,30,70,5,40,0,"); // on, mix, tone, time, feedback, pingpong
    EXPECT_EQ (display.getRefreshRepaints(), 1);

    for (int i = 0; i < 5; ++i)
        display.refresh();
    EXPECT_EQ (display.getRefreshRepaints(), 1);

    // A parameter of another effect does not concern it.
    d.set ("fx_reverb_size", 10.0f);
    // The reverb size is not part of the delay's signature, so the text stays equal and the count
    // stays at 1.
    display.refresh();
    EXPECT_EQ (display.getRefreshRepaints(), 1);

    // Its own: one repaint, however many ticks follow.
    d.set ("fx_delay_feedback", 80.0f);
    display.refresh();
    display.refresh();
    EXPECT_EQ (display.getRefreshRepaints(), 2);
    EXPECT_EQ (display.getSignature(), "0,30,70,5,80,0,");
    d.set ("fx_delay_on", 1.0f);
    display.refresh();
    // The switch is part of the signature too, so turning the effect on repaints the picture
    // although its curve values are unchanged.
    EXPECT_EQ (display.getRefreshRepaints(), 3);
}
