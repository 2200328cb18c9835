/*
 * Checks how a preset travels from the processor to an XML file on disk and back, and what the
 * reader repairs or refuses on the way. The fixture empties the presets folder and loads the init
 * preset before each test, so the tests start from the same values with no files left over. Some
 * tests save with savePreset and load the result, others feed in hand-written XML, either as text
 * or through a file written into the folder. Results are read back from the host values, the
 * modulation routes, the macro names and the properties of the state tree.
 */
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "parameters/DataFolder.h"
#include "parameters/PresetFiles.h"
#include "parameters/StoredXml.h"

namespace
{
struct PresetTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;

    void SetUp() override
    {
        // TearDown does not run after a crash, so the folder is cleared here as well. Loading init
        // then replaces the start-up preset, which can bring routes of its own.
        kv::getPresetsFolder().deleteRecursively();
        processor.loadInitPreset();
    }
    void TearDown() override { kv::getPresetsFolder().deleteRecursively(); }

    float host (const char* id) { return processor.getHostValuePointer (id)->load(); }
    juce::String property (const char* name) { return processor.valueTreeState.state.getProperty (name).toString(); }

    // False means either that the text did not parse or that loadPresetXml refused it, so a test
    // of a refusal needs well-formed text.
    bool load (const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);
        return xml != nullptr && processor.loadPresetXml (*xml);
    }
};

// The pieces are joined without escaping, so callers write character entities themselves. Passing
// attributes replaces the default name and category together.
juce::String presetWith (const juce::String& body, const juce::String& root = "BRIMVOLTER_PRESET",
                         const juce::String& attributes = "name=\"P\" category=\"Leads\"")
{
    return "<" + root + " " + attributes + ">" + body + "</" + root + ">";
}
} // namespace

TEST_F (PresetTest, SavedFileHasTheExactLayout)
{
    processor.setParameterValue ("filter_res", 30.0f);
    processor.addModRoute (kv::SourceLfo1, processor.getParameterIndex ("filter_cutoff"), 0.25f);
    // Macro indices count from zero and the file counts from one, so index 1 is written as name2.
    processor.setMacroName (1, "Bright");

    const auto file = processor.savePreset ("Layout", "Leads");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file, kv::getPresetsFolder().getChildFile ("Leads/Layout.bvpreset"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<BRIMVOLTER_PRESET name=\"Layout\" category=\"Leads\" version=\"1\">\r\n"
                                  "  <PARAMS>\r\n"
                                  "    <PARAM id=\"osc1_on\" value=\"1.0\"/>\r\n"));
    EXPECT_TRUE (text.endsWith ("  <MACROS name2=\"Bright\"/>\r\n</BRIMVOLTER_PRESET>\r\n"));
    // The search stops before the closing quote because the stored float may print further digits
    // after 30.0.
    EXPECT_TRUE (text.contains ("    <PARAM id=\"filter_res\" value=\"30.0"));
    EXPECT_TRUE (text.contains ("  <MODULATION>\r\n    <ROUTE source=\"0\" target=\"filter_cutoff\" depth=\"0.25\"/>\r\n  </MODULATION>\r\n"));

    // CRLF only, and nothing but the framework's line wrap beyond 60 columns of attributes.
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n')
        {
            ASSERT_EQ (text[i - 1], '\r') << "bare LF at " << i;
        }
    // The space in the search text keeps the enclosing PARAMS tag from matching. With no PARAM at
    // all the two sides would be -1 and 3, so the check fails then too.
    EXPECT_EQ (text.indexOf ("<PARAM "), text.indexOf ("    <PARAM ") + 4);
    EXPECT_EQ (property ("presetName"), "Layout");
    EXPECT_EQ (property ("presetCategory"), "Leads");
}

TEST_F (PresetTest, SaveInitAndLoadGiveBackEveryValueRouteAndName)
{
    // The fixed seed gives the same values on every run.
    juce::Random random (7);
    for (const auto& spec : processor.paramSpecs)
        processor.setParameterValue (spec.id, spec.minValue + random.nextFloat() * (spec.maxValue - spec.minValue));

    const int cutoff = processor.getParameterIndex ("filter_cutoff");
    const int pos = processor.getParameterIndex ("osc2_pos");
    // The list covers a negative depth and two sources on one target, which must stay two separate
    // routes.
    processor.addModRoute (kv::SourceMacro1 + 2, cutoff, -0.4f);
    processor.addModRoute (kv::SourceLfo1 + 1, pos, 0.7f);
    processor.addModRoute (kv::SourceVelocity, pos, 0.1f);
    processor.setMacroName (0, "Tone");
    processor.setMacroName (7, "Space");

    // Read back from the processor rather than kept from the random draw, because setting a value
    // snaps it to its range: a drawn 3.6 for a whole-number parameter is stored as 4.
    std::vector<float> before;
    for (auto* v : processor.hostValues)
        before.push_back (v->load());
    const auto routesBefore = processor.getModRoutes();

    const auto file = processor.savePreset ("Round Trip", "Bass");
    ASSERT_TRUE (file.existsAsFile());

    // Going through init proves that the load restores the values. Without it, a load that did
    // nothing would pass.
    processor.loadInitPreset();
    EXPECT_EQ (property ("presetName"), "Init");
    EXPECT_EQ (property ("presetCategory"), "");
    EXPECT_TRUE (processor.getModRoutes().empty());
    // Resetting removes the property instead of storing an empty name, so that the default macro
    // name applies again.
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("macroName1"));
    EXPECT_EQ (host ("osc1_on"), 1.0f);
    EXPECT_NEAR (host ("filter_cutoff"), 20000.0f, 0.5f);

    ASSERT_TRUE (processor.loadPresetFile (file));
    // The tolerance has a relative and a fixed part: about 0.2 at 20000, and still 0.00001 at
    // zero, where the relative part vanishes.
    for (size_t j = 0; j < before.size(); ++j)
        EXPECT_NEAR (processor.hostValues[j]->load(), before[j], std::abs (before[j]) * 1e-5f + 1e-5f)
            << processor.paramSpecs[j].id;

    const auto routesAfter = processor.getModRoutes();
    // Stops the test on a mismatch, because the loop below indexes both lists by the size of one.
    ASSERT_EQ (routesAfter.size(), routesBefore.size());
    for (size_t r = 0; r < routesAfter.size(); ++r)
    {
        EXPECT_EQ (routesAfter[r].source, routesBefore[r].source);
        EXPECT_EQ (routesAfter[r].target, routesBefore[r].target);
        // Depths are compared exactly, so the file must write enough digits to give back the same
        // float. The order of the routes must survive too.
        EXPECT_EQ (routesAfter[r].depth, routesBefore[r].depth);
    }
    EXPECT_EQ (processor.getMacroName (0), "Tone");
    EXPECT_EQ (processor.getMacroName (7), "Space");
    EXPECT_EQ (property ("presetName"), "Round Trip");
    EXPECT_EQ (property ("presetCategory"), "Bass");
}

TEST_F (PresetTest, NamesAndCategoriesAreNormalisedWhenSaving)
{
    // The first two fields are what the user typed, the last two what must come out on disk.
    struct Case { const char* name; const char* category; const char* file; const char* folder; };
    // The slash goes and the outer spaces are trimmed, a category matches whatever its case, and
    // an unknown one such as Nowhere falls back to Pads.
    const Case cases[] = {
        { "  Bass/Lead  ", "Leads", "BassLead", "Leads" },
        { "Soft", "pads", "Soft", "Pads" },
        { "   ", "Arps", "Untitled", "Arps" },
        { "///", "Nowhere", "Untitled", "Pads" }, // only illegal characters: the fallback comes after cleaning
    };
    for (const auto& c : cases)
    {
        const auto file = processor.savePreset (c.name, c.category);
        EXPECT_EQ (file, kv::getPresetsFolder().getChildFile (c.folder).getChildFile (juce::String (c.file) + ".bvpreset"))
            << c.name;
        EXPECT_EQ (kv::makePresetFileName (c.name), juce::String (c.file));
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        // The file stores the cleaned name and category, not the typed ones, so the attributes
        // agree with the path.
        EXPECT_EQ (xml->getStringAttribute ("name"), juce::String (c.file));
        EXPECT_EQ (xml->getStringAttribute ("category"), juce::String (c.folder));
        EXPECT_EQ (property ("presetName"), juce::String (c.file));
    }
}

TEST_F (PresetTest, LoadingRepairsWhatItReads)
{
    juce::String routes;
    const char* targets[] = { "osc1_pos", "osc1_fine", "osc1_level", "osc1_pan", "osc1_warp", "osc1_detune" };
    // Twelve sources times six targets make 72 different routes, more than the 48 that a preset
    // can keep.
    for (int source = 0; source < 12; ++source)
        for (auto* target : targets)
            if (routes.length() < 100000)
                routes << "<ROUTE source=\"" << source << "\" target=\"" << target << "\" depth=\"0.1\"/>";

    // One preset carries the damaged input together, and the load must still succeed: bad entries
    // are dropped or corrected one by one and do not reject the file.
    ASSERT_TRUE (load (presetWith (
        "<PARAMS>"
        "<PARAM id=\"osc1_unison\" value=\"3.6\"/>"
        "<PARAM id=\"osc2_unison\" value=\"1e39\"/>"
        "<PARAM id=\"filter_res\" value=\"20\"/><PARAM id=\"filter_res\" value=\"30\"/>"
        "<PARAM id=\"filter_cutoff\" value=\"bright\"/>"
        "<PARAM id=\"fx_delay_feedback\" value=\"120\"/>"
        "<PARAM id=\"no_such_param\" value=\"5\"/><PARAM value=\"5\"/>"
        "</PARAMS>"
        "<MODULATION>"
        "<ROUTE source=\"2\" target=\"no_such_param\" depth=\"0.3\"/>"
        "<ROUTE target=\"osc1_semi\"/>"
        "<ROUTE source=\"0\" target=\"osc1_semi\" depth=\"0.9\"/>"
        "<ROUTE source=\"13\" target=\"fx_delay_mix\" depth=\"0.3\"/>"
        "<ROUTE source=\"1\" target=\"osc1_oct\" depth=\"7\"/>"
        + routes +
        "</MODULATION>"
        "<MACROS name2=\"Wi&#9;de\" name4=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234\"/>",
        "BRIMVOLTER_PRESET", "name=\"Ni&#7;ce  \"")));

    struct Value { const char* id; float expected; };
    // 3.6 rounds to 4, and 120 is clamped to 95. 1e39 is beyond the largest float and gives 1. The
    // word bright reads as zero and ends at 20, not at the default of 20000. The later of the two
    // filter_res entries wins. osc1_level is not in the preset and gets 80.
    const Value values[] = {
        { "osc1_unison", 4.0f },        { "osc2_unison", 1.0f },  { "filter_res", 30.0f },
        { "filter_cutoff", 20.0f },     { "fx_delay_feedback", 95.0f }, { "osc1_level", 80.0f },
    };
    for (const auto& v : values)
        EXPECT_NEAR (host (v.id), v.expected, v.expected * 1e-5f) << v.id;

    const auto routeList = processor.getModRoutes();
    // The osc1_semi and osc1_oct routes come first in the text, so 46 of the 72 generated ones fit
    // before the list is full.
    ASSERT_EQ (routeList.size(), 48u);
    EXPECT_EQ (routeList[0].source, 0); // missing source: LFO 1
    EXPECT_EQ (routeList[0].target, processor.getParameterIndex ("osc1_semi"));
    // Routes and parameters treat repeats differently: the first route of a source and target pair
    // stays, so 0.9 is ignored, while the last value of a parameter counts.
    EXPECT_FLOAT_EQ (routeList[0].depth, 0.5f); // missing depth; the repeated pair after it is skipped
    EXPECT_EQ (routeList[1].target, processor.getParameterIndex ("osc1_oct")); // velocity to an effect is refused
    EXPECT_FLOAT_EQ (routeList[1].depth, 1.0f);

    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("macroName1"));
    // The tab inside the name is removed, not turned into a space.
    EXPECT_EQ (processor.getMacroName (1), "Wide");
    // The name has 30 characters and is cut to 24, which ends at X.
    EXPECT_EQ (processor.getMacroName (3), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ (processor.getMacroName (0), "MACRO 1");
    EXPECT_EQ (property ("presetName"), "Nice");
    EXPECT_EQ (property ("presetCategory"), "");
}

TEST_F (PresetTest, RootTagsAndMissingParts)
{
    processor.setParameterValue ("filter_res", 55.0f);
    // A foreign root is refused before anything is changed, so the 55 set above must still be
    // there.
    EXPECT_FALSE (load (presetWith ("<PARAMS/>", "SOMETHING_ELSE")));
    EXPECT_NEAR (host ("filter_res"), 55.0f, 1e-4f);

    EXPECT_TRUE (load (presetWith ("<PARAMS><PARAM id=\"filter_res\" value=\"70\"/></PARAMS>", "KELVARIN_PRESET")));
    EXPECT_NEAR (host ("filter_res"), 70.0f, 1e-4f);

    // The route and the macro name are set so that the empty root below has something to clear.
    processor.addModRoute (kv::SourceLfo1, processor.getParameterIndex ("filter_cutoff"), 0.5f);
    processor.setMacroName (2, "Gone");
    EXPECT_TRUE (load ("<BRIMVOLTER_PRESET/>"));
    // A missing section means defaults, not "leave as it is": filter_res goes from 70 to its
    // default of 10.
    EXPECT_NEAR (host ("filter_res"), 10.0f, 1e-4f);
    EXPECT_TRUE (processor.getModRoutes().empty());
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("macroName3"));
    EXPECT_EQ (property ("presetName"), "Untitled");

    const auto broken = kv::getPresetsFolder().getChildFile ("broken.bvpreset");
    // SetUp deleted the presets folder, so it must exist again before the file can be written.
    broken.getParentDirectory().createDirectory();
    broken.replaceWithText ("<BRIMVOLTER_PRESET><PARAMS>");
    EXPECT_FALSE (processor.loadPresetFile (broken));
}

TEST_F (PresetTest, AFailedSaveReportsFailureAndKeepsTheEarlierFile)
{
    const auto first = processor.savePreset ("Keep", "Pads");
    ASSERT_TRUE (first.existsAsFile());
    const auto original = first.loadFileAsString();

    // A folder with content standing where the file must go makes the final move fail.
    const auto blocked = kv::getPresetsFolder().getChildFile ("Pads/Blocked.bvpreset");
    // Creating the inner file also creates its parents, which makes Blocked.bvpreset a folder that
    // is not empty.
    blocked.getChildFile ("inside").create();
    processor.setParameterValue ("filter_res", 77.0f);
    EXPECT_EQ (processor.savePreset ("Blocked", "Pads"), juce::File());
    // The name in the state may change only after the file is in place, so the failed save leaves
    // the earlier one.
    EXPECT_EQ (property ("presetName"), "Keep");
    EXPECT_EQ (first.loadFileAsString(), original);

    // Nothing is left behind beside the target.
    juce::StringArray names;
    // Only files directly in the folder are listed, so the blocking folder and its content do not
    // count, but a leftover temporary file would.
    for (const auto& f : kv::getPresetsFolder().getChildFile ("Pads").findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ("Keep.bvpreset"));
}

TEST_F (PresetTest, HostileFilesFromDiskAreRepairedOrRefused)
{
    processor.setParameterValue ("filter_res", 42.0f);
    processor.addModRoute (kv::SourceLfo1, processor.getParameterIndex ("filter_cutoff"), 0.5f);
    const auto folder = kv::getPresetsFolder().getChildFile ("Leads");
    folder.createDirectory();
    auto write = [&] (const char* name, const juce::String& text) {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    };

    // Refused before parsing: the processor keeps what it had.
    const juce::String entry ("<PARAMS><PARAM id=\"filter_res\" value=\"90\"/></PARAMS>");
    // The refused files carry filter_res at 90, so one that was read after all would show as 90
    // instead of 42. In the large one the padding alone reaches the limit, and the tags around it
    // push the file over.
    const std::pair<const char*, juce::String> refused[] = {
        { "deep.bvpreset", presetWith (entry + juce::String::repeatedString ("<x>", 100000) + juce::String::repeatedString ("</x>", 100000)) },
        { "large.bvpreset", presetWith (entry + juce::String::repeatedString (" ", kv::maxStoredXmlBytes)) },
        { "entity.bvpreset", "<!DOCTYPE BRIMVOLTER_PRESET [<!ENTITY e \"<x><x></x></x>\">]>" + presetWith (entry + "&e;") },
        { "endless.bvpreset", presetWith (entry + "<?pi?>text") },
    };
    for (const auto& [name, text] : refused)
    {
        EXPECT_FALSE (processor.loadPresetFile (write (name, text))) << name;
        EXPECT_NEAR (host ("filter_res"), 42.0f, 1e-4f) << name;
        // The one route is the one added at the start of the test, since init has none.
        EXPECT_EQ (processor.getModRoutes().size(), 1u) << name;
    }

    // Every value listed twice: the later one counts, and a broken later one gives the default.
    juce::String saneThenBroken, brokenThenSane;
    for (const auto& spec : processor.paramSpecs)
    {
        const auto sane = "<PARAM id=\"" + spec.id + "\" value=\"" + juce::String (spec.maxValue) + "\"/>";
        const auto broken = "<PARAM id=\"" + spec.id + "\" value=\"nan\"/>";
        saneThenBroken << sane << broken;
        brokenThenSane << broken << sane;
    }
    ASSERT_TRUE (processor.loadPresetFile (write ("twice1.bvpreset", presetWith ("<PARAMS>" + saneThenBroken + "</PARAMS>"))));
    for (size_t j = 0; j < processor.paramSpecs.size(); ++j)
        EXPECT_NEAR (processor.hostValues[j]->load(), processor.paramSpecs[j].defaultValue, 1e-3f) << processor.paramSpecs[j].id;
    // The load before this one left the defaults in place, so a maximum found now must come from
    // this file.
    ASSERT_TRUE (processor.loadPresetFile (write ("twice2.bvpreset", presetWith ("<PARAMS>" + brokenThenSane + "</PARAMS>"))));
    for (size_t j = 0; j < processor.paramSpecs.size(); ++j)
        EXPECT_NEAR (processor.hostValues[j]->load(), processor.paramSpecs[j].maxValue,
                     std::abs (processor.paramSpecs[j].maxValue) * 1e-5f + 1e-5f) << processor.paramSpecs[j].id;
}
