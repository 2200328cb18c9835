// The sequencer of the loaded module follows the host's transport: with one step switched on, the
// sound starts where the host's beat grid puts that step, from the song's start and after the
// host moves its position.
#include <gtest/gtest.h>

#include "DisplayTurn.h"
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

//==============================================================================
// The SEQ page of the plug-in's own editor, embedded in a host window, highlights the step the
// host's transport has reached. The page is chosen with a real click on its tab, and the lane is
// read back from the screen.
namespace
{
void pumpFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

struct EmbeddingWindow : juce::Component
{
    explicit EmbeddingWindow (juce::AudioProcessorEditor& view) : editor (view)
    {
        setOpaque (true);
        setSize (editor.getWidth(), editor.getHeight());
        setTopLeftPosition (40, 40);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        addAndMakeVisible (editor);
    }
    ~EmbeddingWindow() override { removeChildComponent (&editor); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    juce::AudioProcessorEditor& editor;
};

void setScale (juce::AudioPluginInstance& instance, double scale)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* component = hostXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("uiScale", scale);
    componentState.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, componentState);
    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());
    blob.reset();
    juce::AudioProcessor::copyXmlToBinary (*hostXml, blob);
    instance.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST (Vst3Sequencer, TheSeqPageHighlightsTheStepTheHostsTransportReached)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    DisplayTurn turn;

    Host host;
    ASSERT_NE (host.instance, nullptr);
    setScale (*host.instance, 1.0); // the editor at its logical size: 1550 x 900
    host.instance->setPlayHead (&host.transport);
    host.instance->prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (host.set ("Sequencer On", 1.0f));
    host.render (blockSize);

    auto* editor = host.instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    {
        EmbeddingWindow window (*editor);
        pumpFor (400);
        ASSERT_EQ (editor->getWidth(), 1550);
        const auto origin = editor->getScreenPosition();

        // The SEQ tab: 80 x 30 at (578, 17) of the header.
        run ({ "xdotool", "mousemove", juce::String (origin.x + 618), juce::String (origin.y + 32) });
        run ({ "xdotool", "click", "1" });
        pumpFor (300);

        // The STEP lane: (22, 200) in the editor, 1506 x 44; which of its cells is lit?
        const auto litColumn = [&]() -> int {
            const auto file = juce::File::createTempFile (".png");
            const juce::Rectangle<int> lane (origin.x + 22, origin.y + 200, 1506, 44);
            if (! run ({ "import", "-window", "root", "-crop",
                         juce::String (lane.getWidth()) + "x" + juce::String (lane.getHeight()) + "+" + juce::String (lane.getX()) + "+"
                             + juce::String (lane.getY()),
                         "+repage", file.getFullPathName() }))
                return -2;
            const auto image = juce::ImageFileFormat::loadFrom (file);
            file.deleteFile();
            if (! image.isValid())
                return -2;
            int best = -1;
            float bestBrightness = 0.0f, secondBrightness = 0.0f;
            for (int i = 0; i < 16; ++i)
            {
                // Just inside the cell's left edge, clear of the step's own glyph and number.
                const int x = 84 + (i * (1506 - 84)) / 16 + 2 + 2;
                const float b = image.getPixelAt (x, 22).getBrightness();
                if (b > bestBrightness)
                {
                    secondBrightness = bestBrightness;
                    bestBrightness = b;
                    best = i;
                }
                else
                    secondBrightness = juce::jmax (secondBrightness, b);
            }
            return bestBrightness > secondBrightness + 0.03f ? best : -1;
        };

        // What the screen shows once the editor's 33 ms refresh has caught up (given time, on a
        // busy machine).
        const auto settledColumn = [&] (int expected) {
            int shown = litColumn();
            for (int attempt = 0; attempt < 30 && shown != expected; ++attempt)
            {
                pumpFor (100);
                shown = litColumn();
            }
            return shown;
        };

        EXPECT_EQ (settledColumn (-1), -1); // the transport is stopped: nothing plays

        host.transport.playing = true;
        host.transport.ppq = 0.0;
        // 1/16 steps at 120 beats per minute: 6000 samples, 12.5 blocks. Stop inside steps 4 and 11.
        for (const int step : { 3, 10 })
        {
            const int samples = (int) ((step * 0.25 + 0.1) * 24000.0) - (int) (host.transport.ppq * 24000.0);
            host.render (samples);
            pumpFor (100);
            EXPECT_EQ (settledColumn (step), step) << "at beat " << host.transport.ppq;
        }

        editor->setVisible (false);
        pumpFor (100);
    }
    pumpFor (100);
    juce::MessageManager::callAsync ([editor] { delete editor; });
    pumpFor (50);
    host.instance->releaseResources();
}
