/*
 * Tests saving and restoring through the host's state calls, first with a full round trip between
 * two instances and then with damaged data. The plug-in's own state sits as Base64 text inside the
 * host layer's XML, so hostBlobWithComponentState wraps each damaged blob to get it past that
 * outer layer. After each restore the second test checks one parameter and renders a block on the
 * same instance.
 */
#include <gtest/gtest.h>

#include "Vst3Host.h"

namespace
{
// Keeps the order of getParameters, so the same index means the same parameter in two instances of
// the plug-in.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p->isAutomatable() && p != instance.getBypassParameter())
            result.add (p);
    return result;
}

// The host-side blob that carries `componentState` as the plug-in's component state.
juce::MemoryBlock hostBlobWithComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

// Needs an instance already prepared for blocks of at least 256 samples. An ASSERT failing here
// leaves only this helper; the calling test goes on with its next case.
void renderABlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    instance.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
} // namespace

TEST (Vst3State, RoundTripsIntoAFreshInstance)
{
    auto a = Vst3Host::createInstance();
    ASSERT_NE (a, nullptr);
    auto params = pluginParameters (*a);
    ASSERT_EQ (params.size(), 350);

    // The fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (5);
    for (auto* p : params)
        p->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    a->getStateInformation (state);

    auto b = Vst3Host::createInstance();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    auto restored = pluginParameters (*b);
    // The host keeps the values it sent; the plug-in snaps choices and whole numbers, so compare
    // what a host shows for each parameter.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (restored[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText()) << params[i]->getName (100);

    // Saving the restored instance must give the same bytes again, which also covers state that
    // the parameter texts do not show.
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST (Vst3State, BrokenStateLeavesTheInstanceUnchangedAndRunning)
{
    auto instance = Vst3Host::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    auto params = pluginParameters (*instance);
    params[80]->setValueNotifyingHost (0.42f); // filter resonance
    // Read back instead of taken as 0.42, so any rounding on the way in does not count as a change
    // later.
    const float expected = params[80]->getValue();

    juce::MemoryBlock good;
    {
        juce::XmlElement xml ("KELVARIN");
        juce::AudioProcessor::copyXmlToBinary (xml, good);
    }

    juce::MemoryBlock badMagic (good);
    // Flips bits in the first byte only; the length and the text stay as they were.
    static_cast<char*> (badMagic.getData())[0] ^= 0x55;
    juce::MemoryBlock wrongLength (good);
    // Bytes 4 to 7 hold the text length, which now reads as -1 when taken as a signed 32-bit
    // number.
    std::memset (static_cast<char*> (wrongLength.getData()) + 4, 0xff, 4);
    juce::MemoryBlock wrongRoot;
    // Well formed in every respect but the root tag, so only a check of that tag can reject it.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("BRIMVOLTER_PRESET"), wrongRoot);
    juce::MemoryBlock malformed;
    {
        // Put together by hand because copyXmlToBinary writes complete elements only. The text
        // breaks off inside the PARAM tag, so it is the XML parsing that has to fail.
        juce::MemoryOutputStream out (malformed, false);
        out.writeInt (0x21324356);
        out.writeInt (30);
        out << "<KELVARIN><PARAM id=\"x\"";
        out.writeByte (0);
    }
    juce::MemoryBlock noise (2048);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());

    // The 6 bytes of the short case end in the middle of the length field.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        { "short", juce::MemoryBlock (good.getData(), 6) },
        { "bad magic", badMagic },
        { "wrong length", wrongLength },
        { "wrong root", wrongRoot },
        { "malformed xml", malformed },
        { "random bytes", noise },
    };

    // The instance is not reset between cases, so a value changed by one blob would show in the
    // later cases too.
    for (const auto& [name, blob] : cases)
    {
        const auto hostBlob = hostBlobWithComponentState (blob);
        instance->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
        EXPECT_NEAR (params[80]->getValue(), expected, 1e-5f) << name;
        renderABlock (*instance);
    }

    // Garbage the host layer itself cannot read.
    instance->setStateInformation (noise.getData(), (int) noise.getSize());
    EXPECT_NEAR (params[80]->getValue(), expected, 1e-5f);
    renderABlock (*instance);
}
