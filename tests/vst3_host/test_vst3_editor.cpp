// The plug-in's editor as a host sees it: created through the plug-in's view interface, embedded
// in a host window on the virtual display, resized by the host and opened again and again while
// another thread renders audio.
#include <gtest/gtest.h>

#include "DisplayTurn.h"
#include "Vst3Host.h"

#include <atomic>
#include <thread>

namespace
{
// The plug-in's own state tree inside the host's state blob.
std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (hostXml == nullptr)
        return {};
    auto* component = hostXml->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

void setPluginState (juce::AudioPluginInstance& instance, const juce::XmlElement& pluginXml)
{
    juce::MemoryBlock componentState;
    juce::AudioProcessor::copyXmlToBinary (pluginXml, componentState);
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    instance.setStateInformation (blob.getData(), (int) blob.getSize());
}

double storedScale (juce::AudioPluginInstance& instance)
{
    const auto xml = pluginStateXml (instance);
    return xml != nullptr ? xml->getDoubleAttribute ("uiScale", -1.0) : -1.0;
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// The host's side: a desktop window that holds the plug-in's view and follows its size.
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& view) : editor (view)
    {
        setOpaque (true);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        addAndMakeVisible (editor);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

// Audio rendered on a thread of its own, as a host's audio callback does, with notes playing.
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& p) : instance (p)
    {
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; ! stop; ++block)
            {
                midi.clear();
                if (block % 200 == 0)
                    for (int note : { 48, 55, 60, 64 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                if (block % 200 == 150)
                    for (int note : { 48, 55, 60, 64 })
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
                instance.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    finite = finite && std::isfinite (buffer.getMagnitude (c, 0, 256));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (Vst3Editor, OpensAtTheStoredScaleResizesWithinLimitsAndReopensWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    DisplayTurn turn; // its window would cover the editor tests' windows

    auto instance = Vst3Host::createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // A project saved at 100 %.
    auto xml = pluginStateXml (*instance);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("uiScale", 1.0);
    setPluginState (*instance, *xml);

    instance->prepareToPlay (48000.0, 256);
    AudioThread audio (*instance);

    struct Resize
    {
        int askedWidth, askedHeight;
        int minWidth, maxWidth; // what the plug-in's constrainer may give
    };
    const Resize resizes[] = {
        { 4000, 4000, 1938, 1938 }, // beyond the largest size
        { 200, 100, 930, 930 },     // below the smallest
        { 1240, 720, 1240, 1240 },  // a size of the right shape, taken as it is
        { 1400, 1000, 1400, 1400 }, // the wrong shape: the height follows the width
    };

    int expectedWidth = 1550, expectedHeight = 900;
    for (int opening = 0; opening < 10; ++opening)
    {
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << opening;
        auto window = std::make_unique<HostWindow> (*editor);
        pump (80);

        EXPECT_EQ (editor->getWidth(), expectedWidth) << opening;
        EXPECT_EQ (editor->getHeight(), expectedHeight) << opening;

        const auto& r = resizes[opening % (int) std::size (resizes)];
        editor->setSize (r.askedWidth, r.askedHeight);
        pump (80);
        const int w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, r.minWidth) << opening;
        EXPECT_LE (w, r.maxWidth) << opening;
        EXPECT_NEAR ((double) w / (double) h, 1550.0 / 900.0, 0.003) << opening << ": " << w << " x " << h;
        EXPECT_GE (h, 540) << opening;
        EXPECT_LE (h, 1125) << opening;
        EXPECT_NEAR (storedScale (*instance), w / 1550.0, 1e-6) << opening;

        expectedWidth = w;
        expectedHeight = juce::roundToInt (w / 1550.0f * 900.0f);

        // Closing: the host window goes first, then the view, as hosts do. The framework's X
        // embedding (host side) answers a configure event of the plug-in's window with an
        // asynchronous call on itself that it does not cancel when deleted: the events of the
        // closing window are handled before the view is deleted, and the deletion is queued behind
        // the calls they made.
        window.reset();
        pump (100);
        juce::MessageManager::callAsync ([editor] { delete editor; });
        pump (30);
    }

    pump (50);
    EXPECT_GT (audio.blocks.load(), 50);
    EXPECT_TRUE (audio.finite.load());
}
