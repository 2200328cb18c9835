// The sequencer of the loaded module follows the host's transport: with one step switched on, the
// sound starts where the host's beat grid puts that step, from the song's start and after the
// host moves its position.
#include <gtest/gtest.h>

#include "Vst3Host.h"

#include <cmath>

namespace
{
struct Transport : juce::AudioPlayHead
{
    double ppq = 0.0;
    double bpm = 120.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeInSamples ((juce::int64) std::llround (ppq * 60.0 / bpm * 48000.0));
        info.setIsPlaying (playing);
        return info;
    }
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

constexpr int blockSize = 480;
constexpr double sampleRate = 48000.0;

struct Host
{
    std::unique_ptr<juce::AudioPluginInstance> instance = Vst3Host::createInstance (sampleRate, blockSize);
    Transport transport;
    juce::AudioBuffer<float> buffer { 2, blockSize };

    bool set (const juce::String& name, float normalised)
    {
        auto* p = findParameter (*instance, name);
        if (p == nullptr)
            return false;
        p->setValueNotifyingHost (normalised);
        return true;
    }

    // Renders blocks until `samples` have passed, moving the transport on while it plays. Returns
    // the index of the first sample that sounds, or -1.
    int render (int samples)
    {
        int first = -1;
        for (int done = 0; done < samples; done += blockSize)
        {
            juce::MidiBuffer midi;
            buffer.clear();
            instance->processBlock (buffer, midi);
            for (int i = 0; i < blockSize && first < 0; ++i)
                if (std::abs (buffer.getSample (0, i)) > 1.0e-6f || std::abs (buffer.getSample (1, i)) > 1.0e-6f)
                    first = done + i;
            if (transport.playing)
                transport.ppq += blockSize * transport.bpm / (60.0 * sampleRate);
        }
        return first;
    }
};
} // namespace

namespace
{
// A fresh instance in which only the given step sounds (1/16 steps: 6000 samples at 120 bpm).
std::unique_ptr<Host> hostWithOneStep (int onlyStep)
{
    auto host = std::make_unique<Host>();
    if (host->instance == nullptr)
        return {};
    host->instance->setPlayHead (&host->transport);
    host->instance->prepareToPlay (sampleRate, blockSize);
    for (int step = 1; step <= 16; ++step)
        if (! host->set ("Step " + juce::String (step) + " On", step == onlyStep ? 1.0f : 0.0f))
            return {};
    if (! host->set ("Sequencer On", 1.0f))
        return {};
    return host;
}
} // namespace

TEST (Vst3Sequencer, PlaysItsStepsWhereTheHostsBeatGridPutsThem)
{
    auto host = hostWithOneStep (6);
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (findParameter (*host->instance, "Sequencer Rate")->getCurrentValueAsText(), "1/16");
    EXPECT_EQ (findParameter (*host->instance, "Sequencer Length")->getCurrentValueAsText(), "16");

    // Stopped, with no key held, the sequencer waits: silence.
    EXPECT_EQ (host->render (12000), -1);

    // From the song's start, the sound begins with the sixth step: 5 x 6000 samples in.
    host->transport.playing = true;
    host->transport.ppq = 0.0;
    const int onset = host->render (36000);
    EXPECT_GE (onset, 5 * 6000);
    EXPECT_LT (onset, 5 * 6000 + 64);
    host->instance->releaseResources();
}

TEST (Vst3Sequencer, FollowsTheHostsPositionWhenPlayStartsMidSong)
{
    // Playing from beat 2 (step 9) of bar 3: step 3 comes round 10 steps later.
    auto host = hostWithOneStep (3);
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->render (4800), -1);
    host->transport.ppq = 8.0 + 2.0;
    host->transport.playing = true;
    const int onset = host->render (72000);
    EXPECT_GE (onset, 10 * 6000);
    EXPECT_LT (onset, 10 * 6000 + 64);
    host->instance->releaseResources();
}
