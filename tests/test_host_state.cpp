/*
 * Sends whole plug-in states through getStateInformation and setStateInformation and compares what
 * comes back. A state is a binary blob, a short header followed by XML text, so most tests decode
 * it, damage it or build one by hand, wrap it again and give it to a processor. Sound values must
 * survive, damaged ones must be repaired, and a blob that is refused must leave the processor as
 * it was. The live host values, the route list, the route slots and the state tree all carry parts
 * of the state, so a restore is checked in more than one of them.
 */
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "parameters/StoredXml.h"

#include <map>
#include <thread>

namespace
{
// Adds the header and closing zero that getXmlFromBinary looks for, so an edited tree can go back
// in through setStateInformation.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Null comes back when the saved block does not decode to XML.
std::unique_ptr<juce::XmlElement> stateXml (BrimvolterAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The pointer is used unchecked, so the id must name an existing parameter. The value is in the
// parameter's own units, such as 20000 for a cutoff.
float host (BrimvolterAudioProcessor& p, const char* id) { return p.getHostValuePointer (id)->load(); }
} // namespace

TEST (HostState, SavedTreeHoldsEveryParameterAndTheRoutesLast)
{
    BrimvolterAudioProcessor p;
    p.loadInitPreset();
    p.setParameterValue ("filter_cutoff", 1234.0f);
    p.addModRoute (kv::SourceMacro1, p.getParameterIndex ("filter_cutoff"), -0.5f);
    p.setMacroName (0, "Cut");

    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KELVARIN");
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("id") ? 1 : 0;
    // A fixed count: adding or removing a parameter means changing this number too.
    EXPECT_EQ (params, 350);

    // Looked up by position and not by name, so anything saved after the route list fails here.
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "MODULATION");
    ASSERT_EQ (last->getNumChildElements(), 1);
    EXPECT_EQ (last->getChildElement (0)->getStringAttribute ("target"), "filter_cutoff");
    // Macros are counted from 0 in the calls but from 1 in the stored names: setMacroName (0, ...)
    // ends up in macroName1.
    EXPECT_EQ (xml->getStringAttribute ("macroName1"), "Cut");
}

// The second processor is never set up by hand, so each value checked on it must have come through
// the blob.
TEST (HostState, RoundTripsIntoAFreshInstance)
{
    BrimvolterAudioProcessor a;
    a.loadInitPreset();
    a.setParameterValue ("osc2_semi", 7.0f);
    a.setParameterValue ("fx_delay_time", 9.0f);
    a.setParameterValue ("filter_cutoff", 880.0f);
    a.addModRoute (kv::SourceLfo1 + 2, a.getParameterIndex ("osc2_pos"), 0.3f);
    a.addModRoute (kv::SourceXyX, a.getParameterIndex ("filter_fat"), 1.0f);
    a.setMacroName (4, "Air");
    a.valueTreeState.state.setProperty ("presetName", "Song Lead", nullptr);
    a.valueTreeState.state.setProperty ("presetCategory", "Leads", nullptr);
    a.valueTreeState.state.setProperty ("uiScale", 1.1, nullptr);

    juce::MemoryBlock block;
    a.getStateInformation (block);

    BrimvolterAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    // The tolerance is relative with a small fixed part: about 0.0088 for a cutoff of 880, and
    // still 1e-6 where the value is 0.
    for (size_t j = 0; j < a.hostValues.size(); ++j)
        EXPECT_NEAR (b.hostValues[j]->load(), a.hostValues[j]->load(), std::abs (a.hostValues[j]->load()) * 1e-5f + 1e-6f)
            << a.paramSpecs[j].id;

    const auto routes = b.getModRoutes();
    ASSERT_EQ (routes.size(), 2u);
    EXPECT_EQ (routes[1].source, (int) kv::SourceXyX);
    EXPECT_EQ (routes[1].target, b.getParameterIndex ("filter_fat"));
    // The slots are filled by publishing, not by changing the list, so this fails if a restore
    // rebuilds the list and forgets to publish it.
    EXPECT_EQ (b.routeSlots[0].target.load(), b.getParameterIndex ("osc2_pos"));
    EXPECT_EQ (b.getMacroName (4), "Air");
    EXPECT_EQ (b.getPresetName(), "Song Lead");
    EXPECT_EQ (b.getPresetCategory(), "Leads");
    EXPECT_DOUBLE_EQ ((double) b.valueTreeState.state.getProperty ("uiScale"), 1.1);
}

TEST (HostState, RestoreRepairsValuesNamesAndScale)
{
    BrimvolterAudioProcessor source;
    auto xml = stateXml (source);
    ASSERT_NE (xml, nullptr);

    // Edits the value text in the XML directly, which gets around the clamping a processor would
    // do. An id that is not found changes nothing and raises no error.
    auto setParam = [&] (const char* id, const char* value) {
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);
    };
    setParam ("osc1_fine", "1e9");
    setParam ("osc1_level", "nan");
    setParam ("osc1_pan", "-1e9");
    // A missing entry is a case of its own: the target processor is set to 300 before the restore
    // and must end at 20000, so a restore does not leave the old value standing.
    if (auto* cutoff = xml->getChildByAttribute ("id", "filter_cutoff"))
        xml->removeChildElement (cutoff, true);

    xml->setAttribute ("presetName", juce::String::repeatedString ("n", 100));
    // The tab is dropped before the cut to 24 characters, which leaves A, B and 22 of the 40 c's.
    xml->setAttribute ("macroName3", juce::String ("A\tB") + juce::String::repeatedString ("c", 40));
    xml->setAttribute ("uiScale", "nan");
    xml->removeAttribute ("presetCategory");

    auto* modulation = xml->getChildByName ("MODULATION");
    ASSERT_NE (modulation, nullptr);
    // r / 6 and r % 6 together give 50 different pairs, so none is dropped as a repeat and only
    // the limit of 48 can shorten the list.
    for (int r = 0; r < 50; ++r)
    {
        auto* route = modulation->createNewChildElement ("ROUTE");
        route->setAttribute ("source", r / 6);
        const char* targets[] = { "osc1_pos", "osc1_fine", "osc1_level", "osc1_pan", "osc1_warp", "osc1_detune" };
        route->setAttribute ("target", targets[r % 6]);
        route->setAttribute ("depth", 0.2);
    }

    BrimvolterAudioProcessor p;
    p.setParameterValue ("filter_cutoff", 300.0f);
    const auto block = blobOf (*xml);
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (host (p, "osc1_fine"), 100.0f);
    EXPECT_FLOAT_EQ (host (p, "osc1_level"), 80.0f);
    EXPECT_FLOAT_EQ (host (p, "osc1_pan"), -100.0f);
    EXPECT_NEAR (host (p, "filter_cutoff"), 20000.0f, 0.5f);
    EXPECT_EQ (p.getPresetName(), juce::String::repeatedString ("n", 64));
    EXPECT_EQ (p.getPresetCategory(), "");
    EXPECT_EQ (p.getMacroName (2), juce::String ("AB") + juce::String::repeatedString ("c", 22));
    // A scale that is not a number has no nearest valid value, so the property goes away instead
    // of being clamped.
    EXPECT_FALSE (p.valueTreeState.state.hasProperty ("uiScale"));
    EXPECT_EQ (p.getModRoutes().size(), 48u);
}

// One processor takes all the blobs in turn. A change made by any of them would still be there for
// the checks after it.
TEST (HostState, BrokenBlobsChangeNothing)
{
    BrimvolterAudioProcessor p;
    p.loadInitPreset();
    p.setParameterValue ("filter_res", 42.0f);
    p.addModRoute (kv::SourceLfo1, p.getParameterIndex ("filter_cutoff"), 0.5f);

    juce::MemoryBlock good;
    p.getStateInformation (good);

    // Well-formed XML in a correct blob, so the root's name is the only reason to refuse it.
    juce::XmlElement presetRoot ("BRIMVOLTER_PRESET");
    const auto wrongRoot = blobOf (presetRoot);

    // Works on a copy of the good block and overwrites only bytes 4 to 7, the stored text length.
    // The magic number and the text stay valid.
    auto withLength = [&] (int length) {
        juce::MemoryBlock b (good);
        auto* header = static_cast<juce::uint8*> (b.getData());
        // The header is little-endian on every platform, so the bytes are swapped on big-endian
        // machines before the raw copy.
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (header + 4, &le, 4);
        return b;
    };

    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[0] ^= 0x55;

    juce::MemoryBlock malformed;
    {
        // The text breaks off inside the PARAM tag. Its value is 90 and not the current 42, so a
        // parser that kept the half-read entry would be noticed.
        const juce::String text ("<KELVARIN><PARAM id=\"filter_res\" value=\"90\"");
        // The inner scope matters: the stream cuts the block to the length written when it is
        // destroyed, and the block is copied into the table below.
        juce::MemoryOutputStream out (malformed, false);
        out.writeInt (0x21324356);
        out.writeInt (text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
    }

    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (99);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // The first blob is the 8 header bytes alone, a length with no text behind it.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs = {
        { "short", juce::MemoryBlock (good.getData(), 8) },
        { "bad magic", badMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "wrong root", wrongRoot },
        { "malformed xml", malformed },
        { "random bytes", noise },
    };

    for (const auto& [name, blob] : blobs)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (host (p, "filter_res"), 42.0f, 1e-4f) << name;
        EXPECT_EQ (p.getModRoutes().size(), 1u) << name;
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getModRoutes().size(), 1u);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.prepareToPlay (48000.0, 256);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}

// One thread saves and restores like a host while the other edits routes like the editor. What the
// list holds in the end depends on timing, so the checks cover only what must hold for every order
// of events.
TEST (HostState, ConcurrencyOfSaveAndRestoreWithRouteEdits)
{
    BrimvolterAudioProcessor p;
    p.loadInitPreset();
    juce::MemoryBlock block;
    p.getStateInformation (block);

    std::atomic<bool> stop { false };
    // The thread reads the block saved before it started and writes only to its own copy, so the
    // processor is the only thing both sides change.
    std::thread host ([&] {
        while (! stop)
        {
            juce::MemoryBlock b;
            p.getStateInformation (b);
            p.setStateInformation (block.getData(), (int) block.getSize());
        }
    });

    const int targets[] = { p.getParameterIndex ("osc1_pos"), p.getParameterIndex ("filter_cutoff") };
    for (int i = 0; i < 300; ++i)
    {
        // A restore can empty the list between any two of these calls. Index 0 may then be past
        // the end, which the depth and removal calls must put up with.
        p.addModRoute (i % 4, targets[i % 2], 0.3f);
        p.setModRouteDepth (0, 0.1f);
        p.removeModRoute (0);
    }
    // Must come before join, since the thread's loop has no other way to end.
    stop = true;
    host.join();

    const auto routes = p.getModRoutes();
    EXPECT_LE (routes.size(), 48u);
    for (const auto& r : routes)
        EXPECT_TRUE (r.target == targets[0] || r.target == targets[1]);
}

namespace
{
// Every PARAM child of the saved state twice: `first` and then `second` decide each copy's value
// (an empty text keeps the saved one).
juce::MemoryBlock stateWithEveryParameterTwice (BrimvolterAudioProcessor& p, const char* first, const char* second)
{
    auto xml = stateXml (p);
    juce::XmlElement doubled (xml->getTagName());
    // The root's attributes hold the preset name, macro names and scale; without this copy the
    // doubled state would lose them.
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        doubled.setAttribute (xml->getAttributeName (a), xml->getAttributeValue (a));
    for (auto* child : xml->getChildIterator())
    {
        // Both copies are added one after the other, so the one made from the second text is the
        // later entry for that id. Other children, such as the route list, leave the loop after
        // one copy.
        for (auto* value : { first, second })
        {
            // The new element belongs to the doubled tree once it is added, so it is not deleted
            // here.
            auto* copy = new juce::XmlElement (*child);
            if (child->hasTagName ("PARAM") && *value != 0)
                copy->setAttribute ("value", value);
            doubled.addChildElement (copy);
            if (! child->hasTagName ("PARAM"))
                break;
        }
    }
    return blobOf (doubled);
}

// Checks that the saved state holds each parameter once, with a finite value in its range.
void expectOneFiniteEntryPerParameter (BrimvolterAudioProcessor& p)
{
    // An ASSERT in a helper leaves only the helper; the calling test carries on.
    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    std::map<juce::String, int> seen;
    for (auto* child : xml->getChildIterator())
    {
        // Children without a known parameter id, such as the route list, give a negative index and
        // are skipped. One of another type that still carries such an id fails the tag check.
        const auto id = child->getStringAttribute ("id");
        const int index = p.getParameterIndex (id);
        if (index < 0)
            continue;
        EXPECT_TRUE (child->hasTagName ("PARAM")) << child->getTagName();
        ++seen[id];
        const auto& spec = p.paramSpecs[(size_t) index];
        const double value = child->getDoubleAttribute ("value");
        EXPECT_TRUE (std::isfinite (value) && value >= spec.minValue && value <= spec.maxValue) << id << " " << value;
    }
    // The two checks complete each other: the map's size shows a missing parameter but not a
    // double one, and the counts show the double.
    EXPECT_EQ (seen.size(), p.paramSpecs.size());
    for (const auto& [id, count] : seen)
        EXPECT_EQ (count, 1) << id;
    for (size_t j = 0; j < p.hostValues.size(); ++j)
        EXPECT_TRUE (std::isfinite (p.hostValues[j]->load())) << p.paramSpecs[j].id;
}
} // namespace

TEST (HostState, RestoreKeepsOneRepairedEntryPerParameter)
{
    BrimvolterAudioProcessor source;
    source.setParameterValue ("filter_res", 33.0f);
    source.setParameterValue ("master_volume", -7.0f);

    // An empty text keeps the saved value for that copy, so each case puts a sound and a broken
    // entry side by side in a known order.
    struct Case { const char* name; const char* first; const char* second; bool savedValuesWin; };
    const Case cases[] = {
        { "sane, then nan", "", "nan", false },
        { "sane, then 1e30", "", "1e30", false },
        { "nan, then sane", "nan", "", true },
        { "-inf, then sane", "-inf", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrimvolterAudioProcessor p;
        const auto blob = stateWithEveryParameterTwice (source, c.first, c.second);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        expectOneFiniteEntryPerParameter (p);

        // The entry the store uses is the last one: a sane last copy is what the host saved; a
        // broken one is repaired (to the default, or clamped into the range).
        if (c.savedValuesWin)
        {
            EXPECT_FLOAT_EQ (host (p, "filter_res"), 33.0f);
            EXPECT_FLOAT_EQ (host (p, "master_volume"), -7.0f);
        }
        else if (juce::String (c.second) == "nan")
        {
            for (size_t j = 0; j < p.paramSpecs.size(); ++j)
                EXPECT_NEAR (p.hostValues[j]->load(), p.paramSpecs[j].defaultValue, 1e-3f) << p.paramSpecs[j].id;
        }
        else
        {
            EXPECT_FLOAT_EQ (host (p, "master_volume"), p.paramSpecs[(size_t) p.getParameterIndex ("master_volume")].maxValue);
        }
    }

    // A child of another type carrying a parameter's id is no parameter entry: the store must not
    // take its value.
    auto xml = stateXml (source);
    // Added at the end, after the real filter_res entry, so a lookup that takes the last child
    // with this id would pick up the nan.
    auto* junk = xml->createNewChildElement ("JUNK");
    junk->setAttribute ("id", "filter_res");
    junk->setAttribute ("value", "nan");
    junk->setAttribute ("note", "kept");
    BrimvolterAudioProcessor p;
    const auto blob = blobOf (*xml);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (host (p, "filter_res"), 33.0f);
    expectOneFiniteEntryPerParameter (p);
    const auto saved = stateXml (p);
    // Unknown children survive a restore, but the check above also requires that this one no
    // longer carries the parameter's id.
    ASSERT_NE (saved->getChildByName ("JUNK"), nullptr);
    EXPECT_EQ (saved->getChildByName ("JUNK")->getStringAttribute ("note"), "kept");
}

TEST (HostState, RestoreClampsTheEditorScaleIntoItsRange)
{
    BrimvolterAudioProcessor source;
    struct Case { const char* stored; double restored; }; // restored 0: the property is removed
    // The range is 0.6 to 1.25. Finite numbers are clamped, even 1e30, while 1e999 overflows to
    // infinity and is removed. "0" must become 0.6 but "big" and the empty text must be removed,
    // so a plain conversion, which turns all three into 0, cannot tell them apart.
    const Case cases[] = {
        { "1.1", 1.1 }, { "1e30", 1.25 }, { "-1", 0.6 }, { "0", 0.6 }, { "0.3", 0.6 }, { "1.6", 1.25 },
        { "nan", 0 }, { "inf", 0 }, { "1e999", 0 }, { "big", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
    {
        auto xml = stateXml (source);
        xml->setAttribute ("uiScale", c.stored);
        BrimvolterAudioProcessor p;
        const auto blob = blobOf (*xml);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto saved = stateXml (p);
        if (c.restored == 0)
        {
            EXPECT_FALSE (saved->hasAttribute ("uiScale")) << c.stored;
        }
        else
        {
            EXPECT_DOUBLE_EQ (saved->getDoubleAttribute ("uiScale"), c.restored) << c.stored;
        }
    }
}

// Every text carries a filter_res entry of 90 while the processor stands at 42, so taking even
// part of a refused state shows up.
TEST (HostState, StatesTooDeepOrTooLargeAreRefusedBeforeParsing)
{
    BrimvolterAudioProcessor p;
    p.loadInitPreset();
    p.setParameterValue ("filter_res", 42.0f);
    p.addModRoute (kv::SourceLfo1, p.getParameterIndex ("filter_cutoff"), 0.5f);
    p.prepareToPlay (48000.0, 256);

    // Writes the text as given. Going through XmlElement would mean building the very tree that
    // the restore must not build.
    auto rawBlob = [] (const juce::String& text) {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        return b;
    };

    // A state of the right type whose PARAM children would be taken, buried in junk.
    const juce::String entry ("<PARAM id=\"filter_res\" value=\"90\"/>");
    // Correctly nested and closed, so depth is the only thing wrong with it.
    const auto deep = "<KELVARIN>" + entry + juce::String::repeatedString ("<x>", 100000)
                      + juce::String::repeatedString ("</x>", 100000) + "</KELVARIN>";
    const auto large = "<KELVARIN>" + entry + juce::String::repeatedString (" ", kv::maxStoredXmlBytes) + "</KELVARIN>";
    // The nesting sits in the entity's definition, so the document body shows just a short
    // reference.
    const auto entity = "<!DOCTYPE KELVARIN [<!ENTITY e \"<x><x><x></x></x></x>\">]><KELVARIN>" + entry + "&e;</KELVARIN>";
    const auto endless = "<KELVARIN>" + entry + "<?pi?>text</KELVARIN>";

    for (const auto& text : { deep, large, entity, endless })
    {
        const auto blob = rawBlob (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (host (p, "filter_res"), 42.0f, 1e-4f) << text.substring (0, 80);
        EXPECT_EQ (p.getModRoutes().size(), 1u);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // A held note makes the voices run, so the finite check covers sounding audio and not just
        // silence.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }

    // The same text within the limits is read.
    const auto fine = rawBlob ("<KELVARIN>" + entry + juce::String::repeatedString ("<x>", 10)
                               + juce::String::repeatedString ("</x>", 10) + "</KELVARIN>");
    // Shows that the blobs above were refused for their content: the same header and entry with
    // ten levels of nesting do set the value to 90.
    p.setStateInformation (fine.getData(), (int) fine.getSize());
    EXPECT_NEAR (host (p, "filter_res"), 90.0f, 1e-4f);
}
