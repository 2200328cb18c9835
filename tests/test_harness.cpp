/*
 * Renders a small recording processor through the test harness at several block sizes and checks
 * that MIDI events arrive at the same absolute samples each time.
 */
#include <gtest/gtest.h>

#include "HostHarness.h"
#include "engine/processor/PluginProcessor.h"

// The harness itself: events land at their absolute positions whatever the block size.
TEST (HostHarness, DeliversScheduledEventsAtTheirPositions)
{
    struct Recorder : juce::AudioProcessor
    {
        std::vector<std::int64_t> seen;
        std::int64_t position = 0;
        const juce::String getName() const override { return "r"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
        {
            // Event positions are relative to their block, so the samples of all earlier blocks
            // are added. With blocks of 33, the event at 100 arrives in the fourth block, which
            // starts at 99, with offset 1.
            for (const auto e : m)
                seen.push_back (position + e.samplePosition);
            position += b.getNumSamples();
        }
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } recorder;

    // 1200 is no multiple of 31, 32, 33 or 512, so the end falls inside a block, yet exactly 1200
    // samples must come out.
    for (int block : { 1, 31, 32, 33, 512 })
    {
        recorder.seen.clear();
        recorder.position = 0;
        test::Renderer r (recorder, 48000.0, block);
        r.at (0, test::midi::noteOn (1, 60, 100));
        r.at (100, test::midi::noteOff (1, 60));
        r.at (1000, test::midi::controller (1, 1, 64));
        r.render (1200);
        EXPECT_EQ (recorder.seen, (std::vector<std::int64_t> { 0, 100, 1000 })) << block;
        EXPECT_EQ (r.channel (0).size(), 1200u);
    }
}
