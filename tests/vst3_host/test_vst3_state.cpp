/*
 * Saves, restores and damages the state of the loaded plug-in through JUCE's hosting layer and
 * checks what a host sees afterwards. The plug-in's own state is XML in JUCE's binary form, held
 * as base64 inside the host's XML: componentStateXml unwraps it and hostBlobWithComponentState
 * wraps it, so a test can alter the inner state and leave the outer layer intact. Hostile texts go
 * in by two paths, setStateInformation and a preset file read back from disk, and both are judged
 * by the same expected resonance and the same sanity check. Parameters are reached by position, so
 * index 80 and the count 350 depend on pluginParameters.
 */
#include <gtest/gtest.h>

#include "Vst3Host.h"

namespace
{
// Keeps the instance's own order and leaves out the bypass parameter and whatever cannot be
// automated. A change to this filter can shift the positions the tests rely on.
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
    // The hosting layer finds the component state by the child name IComponent, the same name
    // componentStateXml reads, and expects JUCE's own base64 form as its text.
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

// The plug-in's own state inside the host's blob, as XML.
std::unique_ptr<juce::XmlElement> componentStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlob;
    instance.getStateInformation (hostBlob);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    // Null when the host's blob is no XML or carries no component state; the tests assert on the
    // result before they use it.
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// The framework's binary form around any text, as a host stores the plug-in's state.
juce::MemoryBlock rawStateBlob (const juce::String& text)
{
    // Takes the text unparsed, so that broken or oversized XML can stand behind a proper header.
    // copyXmlToBinary could not make such a blob, as it starts from an XmlElement.
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    // The length includes the closing zero byte: a text of four bytes is stored with length 5.
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return blob;
}

// setStateInformation returns nothing, so a refused state shows only in the parameter values read
// afterwards.
void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    const auto hostBlob = hostBlobWithComponentState (componentState);
    instance.setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
}

// Recursive: an element without child elements counts 1 and text is no level, so a root with plain
// PARAM children has depth 2.
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, depthOf (*child));
    return deepest + 1;
}

// The instance must already be prepared for blocks of 256 samples, the size rendered here. The
// note at sample 0 gives the plug-in something to play, so that a bad parameter value has a chance
// to reach the output. A failed ASSERT leaves only this helper; the calling test goes on.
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
// What a host sees of the instance after a restore: every parameter finite and in range, finite
// audio, and a save that holds no value outside its parameter's range, no nesting beyond the
// format's three levels and no editor scale outside the editor's range.
void expectSaneInstanceAndSave (juce::AudioPluginInstance& instance)
{
    for (auto* p : pluginParameters (instance))
    {
        const float v = p->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << p->getName (100) << " " << v;
        // A finite normalised value can still be shown as text that is not a number, so the text
        // is checked as well.
        EXPECT_FALSE (p->getCurrentValueAsText().containsIgnoreCase ("nan")) << p->getName (100);
    }
    renderABlock (instance);

    // Saving again shows what the plug-in itself kept, which the host's parameter values alone do
    // not.
    const auto saved = componentStateXml (instance);
    ASSERT_NE (saved, nullptr);
    EXPECT_LE (depthOf (*saved), 3);
    int entries = 0;
    for (auto* param : saved->getChildWithTagNameIterator ("PARAM"))
    {
        ++entries;
        const auto text = param->getStringAttribute ("value");
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << param->getStringAttribute ("id");
        // A wide bound instead of each parameter's own range; it is enough to catch a 1e30 that
        // was stored without clamping.
        EXPECT_LT (std::abs (text.getDoubleValue()), 1e6) << param->getStringAttribute ("id");
    }
    // One entry for each parameter: a restored state that listed them all twice must not come back
    // as 700 entries.
    EXPECT_EQ (entries, 350);
    // The attribute may be absent; only a scale that was saved has to lie in the range.
    if (saved->hasAttribute ("uiScale"))
    {
        const double scale = saved->getDoubleAttribute ("uiScale");
        EXPECT_TRUE (scale >= 0.6 && scale <= 1.25) << scale;
    }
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

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // The second save must equal the first byte for byte, so the restore may neither lose nor
    // reorder anything that the save writes.
    EXPECT_EQ (again, state);
}

// One instance goes through all the cases in turn, so damage left by one blob would also show in
// the later ones.
TEST (Vst3State, BrokenStateLeavesTheInstanceUnchangedAndRunning)
{
    auto instance = Vst3Host::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    auto params = pluginParameters (*instance);
    params[80]->setValueNotifyingHost (0.42f); // filter resonance
    // Read back from the parameter rather than written as 0.42, so the comparison starts from what
    // the host really holds.
    const float expected = params[80]->getValue();

    // An intact blob with an empty root element, from which the short, bad magic and wrong length
    // cases are cut or altered.
    juce::MemoryBlock good;
    {
        juce::XmlElement xml ("KELVARIN");
        juce::AudioProcessor::copyXmlToBinary (xml, good);
    }

    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[0] ^= 0x55;
    juce::MemoryBlock wrongLength (good);
    // Bytes 4 to 7 hold the length, after the four bytes of the magic number; all ones read as -1
    // in a signed int.
    std::memset (static_cast<char*> (wrongLength.getData()) + 4, 0xff, 4);
    juce::MemoryBlock wrongRoot;
    // Header and XML are intact here; only the name of the root element tells the plug-in that the
    // state is not its own.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("BRIMVOLTER_PRESET"), wrongRoot);
    juce::MemoryBlock malformed;
    {
        // The stream trims the block to the written size when it is destroyed, so this scope has
        // to end before the block is copied into the cases.
        juce::MemoryOutputStream out (malformed, false);
        out.writeInt (0x21324356);
        out.writeInt (30);
        // The header is right, but the PARAM tag is never closed, so the failure comes from the
        // XML parser.
        out << "<KELVARIN><PARAM id=\"x\"";
        out.writeByte (0);
    }
    juce::MemoryBlock noise (2048);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        { "short", juce::MemoryBlock (good.getData(), 6) },
        { "bad magic", badMagic },
        { "wrong length", wrongLength },
        { "wrong root", wrongRoot },
        { "malformed xml", malformed },
        { "random bytes", noise },
    };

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

namespace
{
// resonance: the filter resonance the host sees after the restore (0.77 before it)
struct HostileCase
{
    const char* name;
    // The component state as XML text; rawStateBlob adds the binary header later.
    juce::String text;
    float resonance;
};

// Broken variants of a saved state, with filter resonance 0.42 in it.
std::vector<HostileCase> hostileStates (const juce::XmlElement& saved)
{
    // Every parameter listed twice: the saved copy, then one with a broken value.
    auto everyParameterTwice = [&] (const char* brokenValue) {
        // The copy keeps the root's attributes; its children are then added again one by one, each
        // PARAM followed by its broken twin. The expected 0.1 and 1.0 come from that later entry,
        // not from the 0.42 in the first.
        juce::XmlElement doubled (saved);
        doubled.deleteAllChildElements();
        for (auto* child : saved.getChildIterator())
        {
            doubled.addChildElement (new juce::XmlElement (*child));
            if (child->hasTagName ("PARAM"))
            {
                auto* broken = doubled.createNewChildElement ("PARAM");
                broken->setAttribute ("id", child->getStringAttribute ("id"));
                broken->setAttribute ("value", brokenValue);
            }
        }
        return doubled.toString (juce::XmlElement::TextFormat().singleLine());
    };
    // Only the scale is broken, so the rest of the state must still load: the expected resonance
    // is the saved 0.42, not 0.77.
    auto withScale = [&] (const char* scale) {
        juce::XmlElement copy (saved);
        copy.setAttribute ("uiScale", scale);
        return copy.toString (juce::XmlElement::TextFormat().singleLine());
    };
    // Without the header, the first closing bracket belongs to the root's start tag. The text can
    // then be split into that tag and the children, with junk added before a new end tag. The deep
    // case adds 100,000 x 7 = 700,000 bytes, the flat one 500,000 x 4 = 2,000,000.
    const auto body = saved.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto open = body.upToFirstOccurrenceOf (">", true, false);
    const auto inner = body.fromFirstOccurrenceOf (">", false, false).upToLastOccurrenceOf ("</", false, false);

    return {
        { "every parameter twice, then nan", everyParameterTwice ("nan"), 0.1f },   // the default
        { "every parameter twice, then 1e30", everyParameterTwice ("1e30"), 1.0f }, // clamped
        { "100,000 levels deep", open + inner + juce::String::repeatedString ("<x>", 100000)
                                     + juce::String::repeatedString ("</x>", 100000) + "</KELVARIN>", 0.77f }, // refused
        { "2 MB", open + inner + juce::String::repeatedString ("<x/>", 500000) + "</KELVARIN>", 0.77f },
        { "uiScale 1e30", withScale ("1e30"), 0.42f },
        { "uiScale -1", withScale ("-1"), 0.42f },
        { "uiScale 0", withScale ("0"), 0.42f },
    };
}

// Resonance 0.77 differs from every other expected outcome (0.42, 0.1 and 1.0), so a refused state
// can be told from one that was loaded. Null when the module gives no instance.
std::unique_ptr<juce::AudioPluginInstance> runningInstance()
{
    auto instance = Vst3Host::createInstance();
    if (instance != nullptr)
    {
        instance->prepareToPlay (48000.0, 256);
        pluginParameters (*instance)[80]->setValueNotifyingHost (0.77f);
        renderABlock (*instance);
    }
    return instance;
}

// Uses an instance of its own, so the saved state shares nothing with the instances it is later
// loaded into.
std::unique_ptr<juce::XmlElement> stateWithResonance042()
{
    auto source = Vst3Host::createInstance();
    if (source == nullptr)
        return {};
    pluginParameters (*source)[80]->setValueNotifyingHost (0.42f);
    return componentStateXml (*source);
}

// A host's preset file (.vstpreset) holding the given component state: the header with the
// plug-in's component class id, the state, and the chunk list that points at it.
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState)
{
    // The framework's VST3 layer derives the component's class id from the manufacturer code
    // "Vhek" and the plug-in code "Klvr".
    const char* classId = "ABCDEF019182FAEB5668656B4B6C7672";
    // Magic, version, class id and the offset of the chunk list make 48 bytes. With a state of
    // 1000 bytes the list starts at 1048, and its one entry says offset 48, size 1000.
    const juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId, 32);
    out.writeInt64 (headerSize + (juce::int64) componentState.getSize());
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return file;
}
// Loads a host's preset file into the instance the way a host does, through the instance's VST3
// extensions. False when the instance is no VST3 or refuses the file.
bool loadVstPresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& presetFile)
{
    struct Loader final : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : file (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        const juce::MemoryBlock& file;
        // Stays false when the instance never calls visitVST3Client.
        bool loaded = false;
    };
    Loader loader (presetFile);
    instance.getExtensions (loader);
    return loader.loaded;
}
} // namespace

TEST (Vst3State, HostileStatesLeaveTheInstanceSane)
{
    const auto saved = stateWithResonance042();
    ASSERT_NE (saved, nullptr);

    for (const auto& c : hostileStates (*saved))
    {
        SCOPED_TRACE (c.name);
        // A new instance for each case, so the resonance before the restore is 0.77 every time.
        auto instance = runningInstance();
        ASSERT_NE (instance, nullptr);
        restoreComponentState (*instance, rawStateBlob (c.text));
        EXPECT_NEAR (pluginParameters (*instance)[80]->getValue(), c.resonance, 1e-5f);
        expectSaneInstanceAndSave (*instance);
    }
}

TEST (Vst3State, HostilePresetFilesFromDiskLeaveTheInstanceSane)
{
    const auto saved = stateWithResonance042();
    ASSERT_NE (saved, nullptr);
    // createTempFile only picks an unused name; the folder exists after the next line.
    const auto folder = juce::File::createTempFile ("presets");
    folder.createDirectory();

    // A sound preset file loads: the file layout and the class id are right.
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*saved, state);
        const auto file = folder.getChildFile ("Sound.vstpreset");
        const auto preset = vstPresetFile (state);
        ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        auto instance = runningInstance();
        ASSERT_NE (instance, nullptr);
        // This is the control for the loop below: with a wrong layout or class id every file would
        // be refused, and the cases that expect 0.77 would pass without testing the plug-in.
        EXPECT_TRUE (loadVstPresetFile (*instance, data));
        EXPECT_NEAR (pluginParameters (*instance)[80]->getValue(), 0.42f, 1e-5f);
    }

    int n = 0;
    for (const auto& c : hostileStates (*saved))
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("Hostile " + juce::String (++n) + ".vstpreset");
        const auto preset = vstPresetFile (rawStateBlob (c.text));
        ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));

        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        auto instance = runningInstance();
        ASSERT_NE (instance, nullptr);
        // The result is ignored on purpose: some of these files may load and others may be
        // refused, and the checks below judge the instance in both cases.
        loadVstPresetFile (*instance, data);
        EXPECT_NEAR (pluginParameters (*instance)[80]->getValue(), c.resonance, 1e-5f);
        expectSaneInstanceAndSave (*instance);
    }
    folder.deleteRecursively();
}
