/*
 * Pins down what hosts, the editor side and the audio engine rely on in the processor: parameter
 * lookup, writing of values, the pointer tables built at construction, and the answers to
 * framework queries. Values have two views, the host value and the effective value, and many
 * checks compare addresses to prove which view a table entry reads. The fixture builds a new
 * processor for each test and resets nothing else, so a test starts from the start-up state and
 * loads init itself where it needs the defaults.
 */
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"

#include <limits>

namespace
{
// Counts the gestures and value changes the processor reports to its host.
struct HostListener : juce::AudioProcessorListener
{
    // Begins and ends are counted apart, so a gesture that is opened but not closed shows up.
    int begins = 0, ends = 0, changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

struct ProcessorTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    // An unknown id does not fail here: the lookup falls back to parameter zero, so a misspelt id
    // reads osc1_on.
    float host (const char* id) { return processor.getHostValuePointer (id)->load(); }
};
} // namespace

TEST_F (ProcessorTest, ParameterIndexLooksUpIds)
{
    // The numbers fix the table order. 349 is the last of the 350 entries, so inserting a
    // parameter before either of these breaks the test.
    EXPECT_EQ (processor.getParameterIndex ("filter_cutoff"), 79);
    EXPECT_EQ (processor.getParameterIndex ("mpe_bend_range"), 349);
    EXPECT_EQ (processor.getParameterIndex ("no_such_parameter"), -1);
    EXPECT_EQ (processor.getParameterIndex (""), -1);
}

TEST_F (ProcessorTest, SetParameterValueSnapsClampsAndSendsOneGesture)
{
    // The listener lives on the stack while the processor belongs to the fixture and outlives it,
    // so it must be removed before the test returns.
    HostListener listener;
    processor.addListener (&listener);

    struct Case { const char* id; float value; float stored; };
    // Whole-number parameters round first (3.6 to 4, 0.4 to 0, 7.7 to 8), the others are clamped
    // to their ends (120 to 95, -100 to -60), and 1000 is already valid and must pass unchanged.
    const Case cases[] = {
        { "osc1_unison", 3.6f, 4.0f },      { "fx_delay_feedback", 120.0f, 95.0f },
        { "osc1_on", 0.4f, 0.0f },          { "filter_type", 7.7f, 8.0f },
        { "master_volume", -100.0f, -60.0f }, { "filter_cutoff", 1000.0f, 1000.0f },
    };

    int expectedGestures = 0;
    for (const auto& c : cases)
    {
        processor.setParameterValue (c.id, c.value);
        ++expectedGestures;
        EXPECT_NEAR (host (c.id), c.stored, std::abs (c.stored) * 1e-5f + 1e-5f) << c.id;
        // The counters run on over the cases, so equality after each one proves exactly one begin
        // and one end per call.
        EXPECT_EQ (listener.begins, expectedGestures) << c.id;
        EXPECT_EQ (listener.ends, expectedGestures) << c.id;
    }
    EXPECT_GE (listener.changes, 5);

    // An unknown id, and a value that is not finite, change nothing and send no gesture.
    const int changesBefore = listener.changes;
    processor.setParameterValue ("no_such_parameter", 1.0f);
    // Infinity is refused like NaN and not clamped to the end of the range, so both parameters
    // must keep the values from the table above.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        processor.setParameterValue ("filter_cutoff", bad);
        processor.setParameterValue ("osc1_unison", bad);
    }
    EXPECT_EQ (listener.begins, expectedGestures);
    EXPECT_EQ (listener.ends, expectedGestures);
    EXPECT_EQ (listener.changes, changesBefore);
    EXPECT_FLOAT_EQ (host ("filter_cutoff"), 1000.0f);
    EXPECT_FLOAT_EQ (host ("osc1_unison"), 4.0f);

    processor.removeListener (&listener);
}

TEST_F (ProcessorTest, UnknownIdsFallBackToParameterZero)
{
    // The fallback means callers get a readable pointer for a wrong id instead of null.
    // getParameterIndex is the call that tells an unknown id apart, with -1.
    EXPECT_EQ (processor.getHostValuePointer ("nope"), processor.hostValues[0]);
    EXPECT_EQ (host ("nope"), 1.0f); // osc1_on defaults to on
    EXPECT_EQ (processor.getEffectiveValuePointer ("nope"), &processor.effectiveValues[0]);
    EXPECT_EQ (processor.getEffectiveValuePointer ("filter_cutoff"), &processor.effectiveValues[79]);
}

TEST_F (ProcessorTest, ValueViewsAndTablesAreResolvedAtConstruction)
{
    // The sizes are asserted because the loops below index these lists side by side.
    ASSERT_EQ (processor.hostValues.size(), 350u);
    ASSERT_EQ (processor.effectiveValues.size(), 350u);
    ASSERT_EQ (processor.paramRanges.size(), 350u);
    for (size_t j = 0; j < processor.paramSpecs.size(); ++j)
    {
        const float d = processor.paramSpecs[j].defaultValue;
        // Compared exactly, because a newly built processor must hold the default itself and not a
        // value that went through the normalised range.
        EXPECT_EQ (processor.effectiveValues[j].load(), d) << j;
    }

    // The effect table: each slot starts with its switch, then its parameters in table order.
    const std::vector<std::vector<const char*>> slotNames = {
        { "on", "bits", "rate", "mix" },
        { "on", "type", "amount", "tone", "mix" },
        { "on", "rate", "depth", "mix" },
        { "on", "time", "feedback", "pingpong", "tone", "mix" },
        { "on", "type", "size", "damping", "mix" },
        { "on", "length", "hold", "decay", "pitch", "mix" },
        { "on", "rate", "depth", "feedback", "mix" },
        { "on", "length", "mix" },
        { "on", "mode", "size", "density", "pitch", "spray", "feedback", "mix" },
    };
    for (int s = 0; s < 9; ++s)
    {
        // The loop runs past the longest list of eight names on purpose: unused entries must hold
        // a null value and an empty name, which lets a reader find the end of a slot.
        for (size_t e = 0; e < 10; ++e)
        {
            const auto& entry = processor.effectParams[s][e];
            if (e < slotNames[(size_t) s].size())
            {
                EXPECT_STREQ (entry.name, slotNames[(size_t) s][e]);
                const auto id = "fx_" + kv::fxIds[s] + "_" + entry.name;
                EXPECT_EQ (entry.value, processor.getEffectiveValuePointer (id));
            }
            else
            {
                EXPECT_EQ (entry.value, nullptr);
                EXPECT_STREQ (entry.name, "");
            }
        }
    }

    const auto voiceIds = kv::VoiceParameters::getParameterIds();
    ASSERT_EQ (voiceIds.size(), 109);
    EXPECT_EQ (processor.voiceParameters.get (kv::VoiceParameters::filterCutoff),
               processor.getEffectiveValuePointer ("filter_cutoff"));
    // Oscillators count from zero in code and from one in ids, so oscillator 3 is osc4. The steps,
    // LFOs and macros below follow the same rule, for example seqSteps[9] and seq_step_10.
    EXPECT_EQ (processor.voiceParameters.get (kv::VoiceParameters::osc (3, kv::VoiceParameters::oscGrainRandom)),
               processor.getEffectiveValuePointer ("osc4_grain_random"));
    // The MPE settings must read the host value, unlike the filter cutoff above, which reads the
    // effective one.
    EXPECT_EQ (processor.voiceParameters.get (kv::VoiceParameters::mpeOn), processor.getHostValuePointer ("mpe_on"));
    EXPECT_EQ (processor.voiceParameters.get (kv::VoiceParameters::mpeBendRange),
               processor.getHostValuePointer ("mpe_bend_range"));

    EXPECT_EQ (processor.seqSteps[9].gate, processor.getHostValuePointer ("seq_step_10_gate"));
    EXPECT_EQ (processor.arpSteps[15].length, processor.getHostValuePointer ("arp_step_16_length"));
    // One group can mix both views: the sequencer takes its length from the effective value and
    // its rate from the host value.
    EXPECT_EQ (processor.seqSettings.length, processor.getEffectiveValuePointer ("seq_length"));
    EXPECT_EQ (processor.seqSettings.rate, processor.getHostValuePointer ("seq_rate"));
    EXPECT_EQ (processor.arpSettings.gate, processor.getEffectiveValuePointer ("arp_gate"));
    EXPECT_EQ (processor.arpSettings.latch, processor.getHostValuePointer ("arp_latch"));
    EXPECT_EQ (processor.lfoParams[3].smooth, processor.getHostValuePointer ("lfo4_smooth"));
    EXPECT_EQ (processor.macroValues[7], processor.getHostValuePointer ("macro_8"));
    EXPECT_EQ (processor.modContext.numSlots, 48);

    // The slots mirror the start-up preset's routes; the rest are empty.
    const auto routes = processor.getModRoutes();
    // A target of -1 marks a free slot, and used slots come first without gaps.
    for (size_t i = 0; i < (size_t) kv::maxModRoutes; ++i)
        EXPECT_EQ (processor.routeSlots[i].target.load(), i < routes.size() ? routes[i].target : -1) << i;

    // Init: skewed ranges round-trip the defaults through the normalised value.
    processor.loadInitPreset();
    for (size_t j = 0; j < processor.paramSpecs.size(); ++j)
    {
        const float d = processor.paramSpecs[j].defaultValue;
        // The tolerance is purely relative, so a default of zero must come back as exactly zero.
        EXPECT_NEAR (processor.hostValues[j]->load(), d, std::abs (d) * 1e-5f) << j;
    }
}

TEST_F (ProcessorTest, FrameworkOverridesDescribeAStereoSynth)
{
    EXPECT_EQ (processor.getName(), "Brimvolter");
    EXPECT_EQ (processor.getTailLengthSeconds(), 6.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 3 lies outside the single program, and the call must still answer with a name.
    EXPECT_EQ (processor.getProgramName (3), "Brimvolter");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    juce::AudioProcessor::BusesLayout stereo, mono, stereoWithInput;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // With a stereo output an extra input bus is accepted, so the verdict here follows the output:
    // mono is refused, stereo passes.
    stereoWithInput.inputBuses.add (juce::AudioChannelSet::mono());
    stereoWithInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (stereo));
    EXPECT_FALSE (processor.isBusesLayoutSupported (mono));
    EXPECT_TRUE (processor.isBusesLayoutSupported (stereoWithInput));
}

TEST_F (ProcessorTest, PrepareToPlaySetsTheClockFromTheRate)
{
    // Before any prepareToPlay the clock assumes 48 kHz. 24000 samples are half a second, which is
    // one beat at 120 beats per minute, so doubling the rate doubles the count.
    EXPECT_EQ (processor.samplesPerBeat, 24000.0);
    EXPECT_EQ (processor.currentSampleRate, 48000.0);

    processor.setParameterValue ("filter_cutoff", 500.0f);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.currentSampleRate, 96000.0);
    EXPECT_EQ (processor.samplesPerBeat, 48000.0);
    // The effective cutoff started at the default of 20000, so 500 shows that preparing brought in
    // the host value without a block being rendered.
    EXPECT_NEAR (processor.effectiveValues[79].load(), 500.0f, 0.01f);
}

TEST (ProcessorInstances, TwoProcessorsLiveSideBySide)
{
    // Held by pointer so that one instance can be destroyed while the other is still in use.
    auto a = std::make_unique<BrimvolterAudioProcessor>();
    auto b = std::make_unique<BrimvolterAudioProcessor>();
    a->setParameterValue ("master_voices", 3.0f);
    EXPECT_EQ (b->getHostValuePointer ("master_voices")->load(), 16.0f);
    a.reset();
    // Setting a value after the first instance is gone shows that the second did not depend on
    // anything it owned.
    b->setParameterValue ("master_voices", 5.0f);
    EXPECT_EQ (b->getHostValuePointer ("master_voices")->load(), 5.0f);
}
