// The oscillator section inside the whole engine: notes through the processor's audio callback,
// the synthesiser and the voices, with the real oscillators in place of the tests' sine source.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineHelpers.h"
#include "OscillatorRig.h"

namespace
{
namespace midi = test::midi;

// The engine of the voice tests with the voices' own oscillators: oscillator 1 a plain sine at
// full level, the others off.
struct OscillatorEngine : test::Engine
{
    OscillatorEngine()
    {
        for (int v = 0; v < processor.synth.getNumVoices(); ++v)
            voice (v).setSource (nullptr);

        const std::pair<const char*, float> oscillator[] = {
            { "on", 1.0f }, { "mode", 0.0f }, { "table", 0.0f }, { "pos", 0.0f }, { "oct", 0.0f },
            { "semi", 0.0f }, { "fine", 0.0f }, { "level", 100.0f }, { "pan", 0.0f }, { "warp_mode", 0.0f },
            { "warp", 0.0f }, { "unison", 1.0f }, { "to_filter", 1.0f },
        };
        for (int o = 0; o < 4; ++o)
        {
            // The table is applied to all four oscillators, which switches each one on for a
            // moment; the line after this loop must stay last, because it turns oscillators 2 to 4
            // off again.
            for (const auto& [suffix, value] : oscillator)
                set (kv::oscParamId (o, suffix), value);
            set (kv::oscParamId (o, "on"), o == 0 ? 1.0f : 0.0f);
        }
    }
};
} // namespace

TEST (OscillatorsInTheEngine, NotesSoundAtTheirPitch)
{
    struct Case { int note; float transpose, tune, semi; double expected; };
    // Each row reaches its pitch by another path: note 57 plus 12 semitones of transpose lands on
    // 69, and 7 semitones less 100 cents of tune leaves 6, about 622.3 Hz.
    const Case cases[] = {
        { 69, 0, 0, 0, 440.0 },
        { 57, 12, 0, 0, 440.0 },
        { 69, 0, -100, 7, 440.0 * std::pow (2.0, 6.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        // A fresh engine for each case keeps notes and parameter values from carrying over into
        // the next one.
        OscillatorEngine e;
        e.set ("master_transpose", c.transpose);
        e.set ("master_tune", c.tune);
        e.set ("osc1_semi", c.semi);
        e.renderer.at (0, midi::noteOn (1, c.note, 127));
        e.renderer.renderSeconds (3.5);

        const auto& out = e.left();
        ASSERT_TRUE (test::allFinite (out));
        EXPECT_GT (test::peak (out, e.samples (0.1), out.size()), 0.1f);
        // The analysis starts 0.2 s in, past the onset of the note.
        const double measured = test::peakFrequency (out, e.samples (0.2), 48000.0);
        // The error is taken in cents, so the tolerance is equally strict at every pitch; 0.1 cent
        // at 440 Hz is about 0.025 Hz.
        EXPECT_NEAR (1200.0 * std::log2 (measured / c.expected), 0.0, 0.1) << "note " << c.note;
    }
}

TEST (OscillatorsInTheEngine, PerVoiceModulationReachesTheOscillators)
{
    // Velocity (a per-voice source) routed to oscillator 1's semitones at depth 0.5: full velocity
    // moves the normalised value from the middle to the top, +12 semitones.
    OscillatorEngine e;
    auto& slot = e.processor.routeSlots[0];
    slot.source.store (kv::SourceVelocity);
    slot.depth.store (0.5f);
    // The route addresses its target by parameter index, not by ID string, so the index is looked
    // up here.
    slot.target.store (e.processor.getParameterIndex ("osc1_semi"));

    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.renderSeconds (3.0);
    const double measured = test::peakFrequency (e.left(), e.samples (0.2), 48000.0);
    // Note 69 is 440 Hz, and 12 semitones up doubles it. A route that never arrived would leave
    // 440 Hz, far outside the 0.5 Hz tolerance.
    EXPECT_NEAR (measured, 880.0, 0.5);
}

TEST (OscillatorsInTheEngine, SixteenWarpedUnisonVoicesStayFiniteAndBounded)
{
    OscillatorEngine e;
    for (int o = 0; o < 4; ++o)
    {
        e.set (kv::oscParamId (o, "on"), 1.0f);
        e.set (kv::oscParamId (o, "unison"), 7.0f);
        // Oscillators 1 to 4 get warp modes 1 to 4 and tables 1, 3, 5 and 7, so one render covers
        // four different combinations.
        e.set (kv::oscParamId (o, "warp_mode"), (float) (1 + o));
        e.set (kv::oscParamId (o, "warp"), 70.0f);
        e.set (kv::oscParamId (o, "table"), (float) (2 * o + 1));
        e.set (kv::oscParamId (o, "level"), 25.0f);
    }
    // Notes 30 to 105 in steps of 5 start 100 samples apart and are never released, so all 16 must
    // still be active at the end.
    for (int n = 0; n < 16; ++n)
        e.renderer.at (n * 100, midi::noteOn (1, 30 + 5 * n, 100));
    e.renderer.renderSeconds (1.0);
    EXPECT_EQ (test::activeVoiceCount (e.processor), 16);
    EXPECT_TRUE (test::allFinite (e.left()));
    EXPECT_GT (test::peak (e.left(), 0, e.left().size()), 0.05f);
    // The limit is loose on purpose: many voices may add up past 1.0, but a runaway signal fails.
    EXPECT_LT (test::peak (e.left(), 0, e.left().size()), 8.0f);
}

TEST (OscillatorsInTheEngine, RenderingNeverTouchesTheHeap)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "a sanitizer or Valgrind owns malloc in this run";

    // Every mode, warp and unison count, switched while notes sound; only processBlock is counted.
    OscillatorEngine e;
    auto& processor = e.processor;
    processor.prepareToPlay (48000.0, 256);
    // Repeated after prepareToPlay, so the counted blocks run on the real oscillators whatever
    // preparing did to the voices.
    for (int v = 0; v < processor.synth.getNumVoices(); ++v)
        e.voice (v).setSource (nullptr);
    juce::AudioBuffer<float> buffer (2, 256);
    // The fixed seed lets a failing run be repeated with the same draws.
    juce::Random random (5);

    long heapCalls = 0;
    float loudest = 0.0f;
    for (int block = 0; block < 600; ++block)
    {
        // The MIDI buffer is filled before the counter starts, so its own allocations are not
        // charged to the processor.
        juce::MidiBuffer midi;
        if (block % 10 == 0)
            midi.addEvent (midi::noteOn (1, 36 + random.nextInt (48), 100), random.nextInt (256));
        if (block % 10 == 5)
            midi.addEvent (midi::noteOff (1, 36 + random.nextInt (48)), 0);
        // Changes come every 7 blocks and notes every 10, so they drift against each other and
        // coincide only every 70 blocks.
        if (block % 7 == 0)
        {
            const int o = random.nextInt (4);
            e.set (kv::oscParamId (o, "on"), random.nextBool() ? 1.0f : 0.0f);
            e.set (kv::oscParamId (o, "mode"), random.nextInt (5) == 0 ? 1.0f : 0.0f);
            e.set (kv::oscParamId (o, "table"), (float) random.nextInt (8));
            e.set (kv::oscParamId (o, "warp_mode"), (float) random.nextInt (6));
            e.set (kv::oscParamId (o, "warp"), random.nextFloat() * 100.0f);
            e.set (kv::oscParamId (o, "unison"), (float) (1 + random.nextInt (7)));
            e.set (kv::oscParamId (o, "pos"), random.nextFloat() * 100.0f);
            e.set (kv::oscParamId (o, "to_filter"), random.nextBool() ? 1.0f : 0.0f);
        }

        {
            // The count is read while the scope is still open, and the braces keep the parameter
            // changes and the level check out of it.
            test::AllocationScope counter;
            processor.processBlock (buffer, midi);
            heapCalls += counter.count();
        }
        // The maximum over all blocks is kept, since single blocks may be silent when the random
        // switches turn oscillators off.
        loudest = std::max (loudest, buffer.getMagnitude (0, 0, 256));
    }
    EXPECT_EQ (heapCalls, 0);
    EXPECT_GT (loudest, 0.01f); // the notes did sound
}
