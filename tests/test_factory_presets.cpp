// Factory presets: the committed files are the generator's output, the embedded resources are those
// files, the earlier-version hash table is what the first revision of the recipes gives, and the
// installer copies, keeps and replaces files by its rules.
#include <gtest/gtest.h>

#include "PresetBuilder.h"

#include "engine/processor/PluginProcessor.h"
#include "parameters/EmbeddedResources.h"
#include "parameters/FactoryPresets.h"
#include "parameters/PresetFiles.h"

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace
{
using kv::presetgen::BuiltPreset;
using kv::presetgen::Recipe;

// The path is a macro fixed when the tests are built, so tests that read the committed presets
// need that source tree to be present, at the same place, when they run.
juce::File sourceTree() { return juce::File (BRIMVOLTER_SOURCE_DIR); }

// An unknown resource name gives an empty block instead of an error. Callers compare the result
// with expected bytes, a size or a parsed document, so a missing resource shows up as a failed
// expectation.
juce::MemoryBlock resourceBytes (const juce::String& resourceName)
{
    int size = 0;
    const char* data = kv::findEmbeddedResource (resourceName.toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// The result of the load is not looked at: a file that is missing or unreadable leaves the block
// empty, and the comparison in the calling test then fails against the bytes it expects.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// True when every LF has a CR before it and every CR an LF after it.
bool crLfOnly (const juce::MemoryBlock& b)
{
    const auto* c = static_cast<const char*> (b.getData());
    for (size_t i = 0; i < b.getSize(); ++i)
    {
        // The tests on i come first in both conditions, so neither c[i - 1] at the start nor c[i +
        // 1] at the end reads outside the block. For "a\r\r\n" the CR at index 1 is followed by
        // another CR, so the answer is false. An empty block passes, which is why the tests also
        // compare contents or sizes.
        if (c[i] == '\n' && (i == 0 || c[i - 1] != '\r'))
            return false;
        if (c[i] == '\r' && (i + 1 >= b.getSize() || c[i + 1] != '\n'))
            return false;
    }
    return true;
}

// Drops every CR byte wherever it stands. For bytes that pass crLfOnly this gives the same text
// with LF line ends, which the install test uses to imitate a preset that lost its CRs.
juce::MemoryBlock withoutCr (const juce::MemoryBlock& b)
{
    juce::MemoryOutputStream out;
    const auto* c = static_cast<const char*> (b.getData());
    for (size_t i = 0; i < b.getSize(); ++i)
        if (c[i] != '\r')
            out.writeByte (c[i]);
    return out.getMemoryBlock();
}

// The generator's output, built once for the whole file: the current presets and revision one.
struct Generated
{
    // Both lists are filled by buildPresets and keep the order of their recipes. They can be short
    // or empty when error is set, so a test has to assert that error is empty before it indexes
    // them.
    std::vector<BuiltPreset> current, earlier;
    juce::String error;
};

// The function-local static runs the generator on the first call, and later calls return the same
// object. References and pointers into it therefore stay valid across tests, and the tests can run
// alone or in another order.
const Generated& generated()
{
    static const Generated g = []
    {
        Generated result;
        BrimvolterAudioProcessor processor;
        const auto recipes = kv::presetgen::currentRecipes();
        auto r = kv::presetgen::checkFactoryList (recipes);
        // Each step runs only if the one before succeeded, so r still holds the first failure when
        // it is stored below. A juce::Result that is ok has an empty message, which is what lets
        // an empty error stand for success.
        if (r.wasOk())
            r = kv::presetgen::buildPresets (processor, recipes, result.current);
        if (r.wasOk())
            r = kv::presetgen::buildPresets (processor, kv::presetgen::revisionOneRecipes(), result.earlier);
        if (r.wasOk())
            r = kv::presetgen::checkEarlierRevisions (result.current, result.earlier);
        result.error = r.getErrorMessage();
        return result;
    }();
    return g;
}

// Linear search by the "Category/Name.bvpreset" path. The pointer refers to the static lists and
// must not be deleted; it is null when no current preset has that path.
const BuiltPreset* findCurrent (const juce::String& relativePath)
{
    for (const auto& p : generated().current)
        if (p.relativePath == relativePath)
            return &p;
    return nullptr;
}

// A folder of its own for one test, removed with everything in it when the test ends, also when an
// ASSERT leaves the test early.
struct ScratchFolder
{
    // temp only supplies an unused path; nothing is written to it as a file. It must be declared
    // before folder, because members are initialised in order of declaration and folder takes its
    // path from temp.
    juce::TemporaryFile temp { "presets" };
    juce::File folder = temp.getFile();
    ScratchFolder() { folder.createDirectory(); }
    // The destructor body runs before the members are destroyed, so the folder and its contents
    // are gone by the time the TemporaryFile does its own clean-up.
    ~ScratchFolder() { folder.deleteRecursively(); }
};
} // namespace

//==============================================================================
TEST (FactoryPresetFiles, GeneratorReproducesTheCommittedFilesAndTheEmbeddedResources)
{
    const auto& g = generated();
    ASSERT_TRUE (g.error.isEmpty()) << g.error;
    // These two are ASSERTs because the loop below relies on them: 160 presets mean that i + 1
    // goes no higher than 160, the last of the 161 resource names. Counting the files recursively
    // also catches a stray preset on disk that no recipe makes, which the loop alone would not
    // see.
    ASSERT_EQ (g.current.size(), 160u);

    const auto presets = sourceTree().getChildFile ("resources/presets");
    ASSERT_EQ (presets.findChildFiles (juce::File::findFiles, true, "*.bvpreset").size(), 160);

    for (size_t i = 0; i < g.current.size(); ++i)
    {
        const auto& p = g.current[i];
        SCOPED_TRACE (p.relativePath.toStdString());
        // The generated bytes are compared with the file and with the embedded resource
        // separately, so the failure tells which one is stale: a wrong file needs the script, a
        // right file with a wrong resource needs a rebuild.
        EXPECT_TRUE (fileBytes (presets.getChildFile (p.relativePath)) == p.bytes) << "run scripts/generate_presets.sh";
        // Resource 0 is About_txt, so preset i is resource i + 1. Preset 105, for example, is
        // resource 106, Duv_Ire_Vode_bvpreset.
        EXPECT_EQ (kv::presetgen::resourceNameOf (p.name), juce::String (kv::embeddedResourceNames[i + 1]));
        EXPECT_TRUE (resourceBytes (kv::embeddedResourceNames[i + 1]) == p.bytes) << "rebuild to embed the files";
        // Committed files can have their line ends changed on the way to a build, and a byte
        // comparison alone would not say so. This names the cause.
        EXPECT_TRUE (crLfOnly (p.bytes));
        EXPECT_GE (p.bytes.getSize(), kv::presetgen::minPresetFileSize);
        EXPECT_LE (p.bytes.getSize(), kv::presetgen::maxPresetFileSize);
    }

    // Twenty per category.
    std::map<juce::String, int> perCategory;
    for (const auto& p : g.current)
        ++perCategory[p.category];
    // Looking up a category that has no presets inserts a count of 0, so it fails the comparison
    // like any other wrong count.
    for (const auto& category : kv::presetCategories)
        EXPECT_EQ (perCategory[category], 20) << category;
}

TEST (FactoryPresetFiles, RevisionOneGivesTheHashTable)
{
    const auto& g = generated();
    ASSERT_TRUE (g.error.isEmpty()) << g.error;
    // Rows and revision-one presets are compared by position, so the counts must agree before
    // g.earlier is indexed.
    ASSERT_EQ ((int) g.earlier.size(), kv::numFactoryPresetHashes);

    std::map<juce::String, int> perCategory;
    for (int i = 0; i < kv::numFactoryPresetHashes; ++i)
    {
        const auto& row = kv::factoryPresetHashes[i];
        const auto& e = g.earlier[(size_t) i];
        ASSERT_NE (row.path, nullptr);
        EXPECT_EQ (juce::String (row.path), e.relativePath);
        EXPECT_EQ (juce::String (row.hash), e.hash) << row.path << ": run scripts/generate_presets.sh";
        // The digits are checked for length and case because the hashes are compared as plain
        // text: the same number in capitals would not match.
        EXPECT_EQ (juce::String (row.hash).length(), 64);
        EXPECT_TRUE (juce::String (row.hash).containsOnly ("0123456789abcdef"));
        if (i > 0)
        {
            // Strictly less than, so the paths are in byte order and no path occurs twice. A new
            // row has to go in its sorted place, not at the end.
            EXPECT_LT (std::strcmp (kv::factoryPresetHashes[i - 1].path, row.path), 0);
        }

        const auto* now = findCurrent (row.path);
        ASSERT_NE (now, nullptr) << row.path;
        // The table is for replaced versions only. A row that held the current hash would make the
        // installed current file count as an earlier version, which the install test expects not
        // to happen.
        EXPECT_NE (now->hash, juce::String (row.hash)) << row.path;
        ++perCategory[e.category];
    }

    // The counts add up to 95 rows. Effects is left out on purpose: the maps are compared as a
    // whole, so a single Effects row would add a key and fail the test.
    const std::map<juce::String, int> expected { { "Arps", 15 }, { "Bass", 11 }, { "Chords", 14 }, { "Leads", 13 },
                                                 { "Pads", 15 }, { "Sequences", 14 }, { "Textures", 13 } };
    EXPECT_EQ (perCategory, expected);
}

// Loading a factory preset gives the state it was built from: every value (up to the float steps
// that the skewed ranges' conversions take on each load), the routes and the macro names exactly.
TEST (FactoryPresetFiles, LoadingAFactoryPresetRestoresItsState)
{
    const auto& g = generated();
    ASSERT_TRUE (g.error.isEmpty()) << g.error;

    BrimvolterAudioProcessor processor;
    for (const auto& p : g.current)
    {
        SCOPED_TRACE (p.relativePath.toStdString());
        const auto xml = juce::parseXML (p.bytes.toString());
        ASSERT_NE (xml, nullptr);
        // Going back to the Init state before each load keeps the preset before it in the list
        // from influencing the result, so a failure belongs to the preset named in the trace.
        processor.loadInitPreset();
        ASSERT_TRUE (processor.loadPresetXml (*xml));
        EXPECT_EQ (processor.getPresetName(), p.name);
        EXPECT_EQ (processor.getPresetCategory(), p.category);

        // The state is written out again under the same name and category, so the two documents
        // can be compared part by part. PARAMS children are matched by index, which relies on both
        // being written in the order of paramSpecs.
        const auto again = processor.createPresetXml (p.name, p.category);
        auto* before = xml->getChildByName ("PARAMS");
        auto* after = again->getChildByName ("PARAMS");
        for (int i = 0; i < kv::numParameters; ++i)
        {
            const auto& spec = processor.paramSpecs[(size_t) i];
            // The tolerance grows with the parameter's range: a span of 100 allows a difference of
            // 0.001, a span of 1 only 0.00001. A fixed tolerance would be too strict for wide
            // ranges or too loose for narrow ones.
            EXPECT_NEAR (after->getChildElement (i)->getDoubleAttribute ("value"),
                         before->getChildElement (i)->getDoubleAttribute ("value"),
                         1.0e-5 * (spec.maxValue - spec.minValue)) << spec.id;
        }
        // The argument false means that the order of attributes counts too, so these parts have to
        // come back exactly as written, without the tolerance that the parameter values get.
        EXPECT_TRUE (again->getChildByName ("MODULATION")->isEquivalentTo (xml->getChildByName ("MODULATION"), false));
        EXPECT_TRUE (again->getChildByName ("MACROS")->isEquivalentTo (xml->getChildByName ("MACROS"), false));
    }
}

//==============================================================================
// The generator refuses every mistake in a recipe with a message instead of correcting it.
TEST (PresetGenerator, RefusesMistakesInARecipe)
{
    BrimvolterAudioProcessor processor;

    // One mistake for the recipe: what labels the trace, write puts the mistake into an otherwise
    // plain recipe, and message is a fragment the refusal has to contain.
    struct Case
    {
        const char* what;
        std::function<void (Recipe&)> write;
        const char* message;
    };
    const Case cases[] = {
        { "unknown id", [] (Recipe& r) { r.set ("osc1_wobble", 3.0f); }, "unknown parameter id" },
        { "above the range", [] (Recipe& r) { r.set ("filter_res", 101.0f); }, "outside" },
        { "below the range", [] (Recipe& r) { r.set ("osc1_oct", -4); }, "outside" },
        { "half a step of an Int", [] (Recipe& r) { r.set ("osc1_unison", 3.5f); }, "legal values" },
        { "half a step of a choice", [] (Recipe& r) { r.set ("filter_type", 2.5f); }, "legal values" },
        { "unknown choice text", [] (Recipe& r) { r.set ("filter_type", "High Cut 36"); }, "has no choice" },
        { "text for a number", [] (Recipe& r) { r.set ("filter_cutoff", "High"); }, "not a choice parameter" },
        { "value set twice", [] (Recipe& r) { r.set ("filter_res", 20.0f).set ("filter_res", 30.0f); }, "twice" },
        { "not finite", [] (Recipe& r) { r.set ("filter_res", std::numeric_limits<float>::quiet_NaN()); }, "not finite" },
        { "refused pair", [] (Recipe& r) { r.route (kv::presetgen::src::velocity, "fx_delay_mix", 0.5f); }, "may not modulate" },
        { "refused target", [] (Recipe& r) { r.route (kv::presetgen::src::lfo1, "lfo2_rate", 0.5f); }, "may not modulate" },
        { "unknown target", [] (Recipe& r) { r.route (kv::presetgen::src::lfo1, "filter_wobble", 0.5f); }, "unknown parameter id" },
        { "repeated pair", [] (Recipe& r) { r.route (0, "filter_cutoff", 0.5f).route (0, "filter_cutoff", 0.2f); }, "already routed" },
        { "depth beyond 1", [] (Recipe& r) { r.route (0, "filter_cutoff", 1.5f); }, "outside -1 .. 1" },
        { "macro name cut", [] (Recipe& r) { r.macro (1, "A NAME FAR TOO LONG FOR A MACRO"); }, "would not be stored" },
        { "macro 9", [] (Recipe& r) { r.macro (9, "X"); }, "names macro 9" },
        { "49 routes", [] (Recipe& r)
          {
              // The 49 pairs of source i % 12 and oscillator index i / 12 are all different, from
              // (0, 0) up to (0, 4) at i = 48. A repeated pair would be refused as "already
              // routed" before the limit on the number of routes was put to the test.
              for (int i = 0; i < 49; ++i)
                  r.route (i % 12, kv::oscParamId (i / 12, "level"), 0.1f);
          }, "at most 48" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new recipe for each case, so that a mistake from one case cannot cause the refusal in
        // the next.
        Recipe r ("Test", "Leads");
        c.write (r);
        BuiltPreset built;
        const auto result = kv::presetgen::buildPreset (processor, r, built);
        ASSERT_TRUE (result.failed());
        // That the build failed is not enough: a plain Test recipe is refused for its file size as
        // well, as shown further down. The fragment proves that the intended mistake was found,
        // and that it is reported ahead of the size.
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Leads/Test.bvpreset: "));
    }

    // Names and categories: only the eight categories, only names that are already legal file names.
    for (const auto& [name, category] : { std::pair<const char*, const char*> { "Test", "Leeds" },
                                          { "Bass/Lead", "Leads" }, { " Test", "Leads" }, { "", "Leads" } })
    {
        BuiltPreset built;
        EXPECT_TRUE (kv::presetgen::buildPreset (processor, Recipe (name, category), built).failed()) << name << " " << category;
    }

    // A correct recipe builds, and makes a file as the preset saving would.
    Recipe good ("Test", "Leads");
    good.set ("osc1_unison", 3).set ("filter_type", "Band Pass").route (0, "filter_cutoff", 0.5f).macro (1, "TONE");
    BuiltPreset built;
    // The last argument, false, leaves out the check on the file size. With the default, a small
    // Test recipe like this one is refused, as the build of the bare recipe below shows.
    const auto ok = kv::presetgen::buildPreset (processor, good, built, false);
    EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    // savePreset is given only a name and a category, so it writes the state that buildPreset left
    // in the processor. Nothing that changes the processor may come between the two calls, or the
    // bytes would differ for another reason.
    const auto saved = processor.savePreset ("Test", "Leads");
    EXPECT_TRUE (fileBytes (saved) == built.bytes);
    // The file was written where the processor keeps its presets and not in a scratch folder, so
    // the test has to remove it itself.
    saved.deleteFile();

    // A factory preset that falls outside the size range of complete factory files is refused.
    const auto small = kv::presetgen::buildPreset (processor, Recipe ("Test", "Leads"), built);
    EXPECT_TRUE (small.getErrorMessage().contains ("bytes, outside")) << small.getErrorMessage();

    // A value carried over exactly must be the same float up to two steps of rounding.
    Recipe far ("Test", "Leads");
    // The two arguments are the value as a float and the value as stored. Here they lie 0.5 apart,
    // while neighbouring floats near 12 are about 0.000001 apart, so the pair is far beyond the
    // two steps allowed.
    far.setAsStored ("master_volume", -12.0f, -12.5);
    EXPECT_TRUE (kv::presetgen::buildPreset (processor, far, built, false).getErrorMessage().contains ("two float steps"));
}

TEST (PresetGenerator, RefusesAListThatIsNotTheFactoryList)
{
    auto recipes = kv::presetgen::currentRecipes();
    // The unchanged list must pass first. Each copy below then differs from it in one way only, so
    // its refusal can be put down to that change.
    ASSERT_TRUE (kv::presetgen::checkFactoryList (recipes).wasOk());

    auto wrongCategory = recipes;
    wrongCategory[0].category = "Bass";
    EXPECT_TRUE (kv::presetgen::checkFactoryList (wrongCategory).failed());

    auto wrongName = recipes;
    // Two spaces between the words: the name has to match exactly, not just look the same.
    wrongName[5].name = "Comb  Arp";
    EXPECT_TRUE (kv::presetgen::checkFactoryList (wrongName).failed());

    auto swapped = recipes;
    // The list keeps the same presets here, only in another order. The order matters because
    // presets are matched to resource names by position.
    std::swap (swapped[1], swapped[2]);
    EXPECT_TRUE (kv::presetgen::checkFactoryList (swapped).failed());

    auto missing = recipes;
    missing.pop_back();
    EXPECT_TRUE (kv::presetgen::checkFactoryList (missing).failed());
}

//==============================================================================
TEST (EmbeddedResources, LookupByExactName)
{
    // Starting from -1 lets the checks below tell a size that the function set to 0 from one it
    // never wrote.
    int size = -1;
    const char* duv = kv::findEmbeddedResource ("Duv_Ire_Vode_bvpreset", size);
    ASSERT_NE (duv, nullptr);
    ASSERT_GT (size, 0);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (duv, size));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Duv Ire Vode");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Pads");

    // Near misses: wrong case, an empty name, the suffix left off, and the file name in place of
    // the resource name. Each must give null and also set the size to 0, so a caller that looks
    // only at the size finds nothing to read.
    for (const char* missing : { "duv_ire_vode_bvpreset", "", "Duv_Ire_Vode", "Duv Ire Vode.bvpreset" })
    {
        size = -1;
        EXPECT_EQ (kv::findEmbeddedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }
    size = -1;
    EXPECT_EQ (kv::findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // A name with a resource's hash but other bytes ("Ab" and "BC" add the same to the hash) is
    // not that resource.
    for (const char* name : { "About_txt", "Duv_Ire_Vode_bvpreset", "Wind_Choir_bvpreset" })
    {
        juce::String twin (name);
        // Adding 1 to the first character and taking 31 from the second cancel out in a hash that
        // multiplies by 31 for each character: "Ab" is 65 * 31 + 98 = 2113 and "BC" is 66 * 31 +
        // 67 = 2113. "Duv" becomes "EVv" in the same way.
        twin = juce::String::charToString ((juce::juce_wchar) (twin[0] + 1))
               + juce::String::charToString ((juce::juce_wchar) (twin[1] - 31)) + twin.substring (2);
        // If the hash function changes, the twins may no longer collide and the lookups below
        // would prove nothing. This assertion stops the test in that case.
        ASSERT_EQ (kv::hashResourceName (twin.toRawUTF8()), kv::hashResourceName (name)) << twin;
        size = -1;
        EXPECT_EQ (kv::findEmbeddedResource (twin.toRawUTF8(), size), nullptr) << twin;
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, NamesInResourceOrder)
{
    ASSERT_EQ (kv::numEmbeddedResources, 161);
    EXPECT_STREQ (kv::embeddedResourceNames[0], "About_txt");
    // Place 106 follows from the order: one text, then five categories of twenty (1 + 100 = 101 is
    // the first Pads preset), then five more Pads presets before this one.
    EXPECT_STREQ (kv::embeddedResourceNames[106], "Duv_Ire_Vode_bvpreset");

    const auto about = resourceBytes ("About_txt");
    EXPECT_EQ (about.getSize(), 148u);
    EXPECT_TRUE (about.toString().endsWith ("\r\n"));
    // The text resource is not XML, so it cannot be taken for a preset by code that parses
    // resources.
    EXPECT_EQ (juce::parseXML (about.toString()), nullptr);

    // Every preset resource exists, parses, and is listed by category, then by name in byte order.
    const juce::StringArray order { "Arps", "Bass", "Chords", "Effects", "Leads", "Pads", "Sequences", "Textures" };
    std::set<juce::uint32> hashes;
    juce::String previousCategory, previousName;
    for (int i = 0; i < kv::numEmbeddedResources; ++i)
    {
        const char* name = kv::embeddedResourceNames[i];
        // insert reports false for a hash that is already in the set. Two resources with the same
        // hash would both be named in the table but compete for one hash value. About_txt is
        // included, as the skip comes after this line.
        EXPECT_TRUE (hashes.insert (kv::hashResourceName (name)).second) << name;
        if (i == 0)
            continue;

        SCOPED_TRACE (name);
        const auto bytes = resourceBytes (name);
        const auto xml = juce::parseXML (bytes.toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName (kv::presetRootTag));
        EXPECT_EQ (xml->getStringAttribute ("version"), "1");
        const auto category = xml->getStringAttribute ("category");
        const auto presetName = xml->getStringAttribute ("name");
        EXPECT_EQ (kv::presetgen::resourceNameOf (presetName), juce::String (name));
        // Resources 1 to 20 give index 0 (Arps) and 141 to 160 give 7 (Textures). The 1 taken off
        // accounts for About_txt.
        EXPECT_EQ (category, order[(i - 1) / 20]);
        EXPECT_EQ (xml->getChildByName ("PARAMS")->getNumChildElements(), kv::numParameters);
        // Names are in order only within a category, so the first preset of a category is not
        // compared with the last of the one before. Strictly less than also rules out the same
        // name twice in one category.
        if (category == previousCategory)
        {
            EXPECT_LT (std::strcmp (previousName.toRawUTF8(), presetName.toRawUTF8()), 0);
        }
        previousCategory = category;
        previousName = presetName;
    }
}

//==============================================================================
// The stored texts of Duv Ire Vode where they differ from the parameter defaults; every other
// PARAM has the text the Init state writes.
TEST (FactoryPresetFiles, DuvIreVodeHoldsItsValuesRoutesAndMacroNames)
{
    // The values are compared as text, so this also pins how floats are written. Many are a float
    // step away from the round number because they pass through the parameter's range conversion:
    // 30.00000190734863 is the next float above 30.
    const std::map<juce::String, juce::String> texts {
        { "osc1_pos", "55.0" }, { "osc1_unison", "7.0" }, { "osc1_detune", "30.00000190734863" }, { "osc1_spread", "85.0" },
        { "osc1_grain_size", "79.99999237060547" },
        { "osc2_on", "1.0" }, { "osc2_table", "3.0" }, { "osc2_pos", "20.0" }, { "osc2_level", "60.00000381469727" },
        { "osc2_unison", "3.0" }, { "osc2_detune", "12.0" }, { "osc2_grain_size", "79.99999237060547" },
        { "osc3_on", "1.0" }, { "osc3_mode", "1.0" }, { "osc3_table", "7.0" }, { "osc3_pos", "40.0" }, { "osc3_level", "55.0" },
        { "osc3_spread", "90.0" }, { "osc3_grain_size", "180.0000152587891" }, { "osc3_grain_density", "25.99999809265137" },
        { "osc3_grain_spray", "55.0" }, { "osc3_grain_random", "12.0" },
        { "osc4_on", "1.0" }, { "osc4_oct", "-1.0" }, { "osc4_level", "45.0" }, { "osc4_to_filter", "0.0" },
        { "osc4_grain_size", "79.99999237060547" },
        { "filter_type", "3.0" }, { "filter_cutoff", "949.9999389648438" }, { "filter_res", "25.0" },
        { "filter_drive", "30.00000190734863" }, { "filter_fat", "1.0" }, { "filter_env", "15.99999904632568" },
        { "filter_attack", "2200.0" }, { "filter_decay", "2999.999755859375" }, { "filter_sustain", "60.00000381469727" },
        { "filter_release", "2999.999755859375" },
        { "amp_attack", "1200.000122070312" }, { "amp_decay", "1999.999633789062" }, { "amp_sustain", "90.0" },
        { "amp_release", "2999.999755859375" }, { "amp_velocity", "20.0" },
        { "master_volume", "-12.92469882965088" },
        { "mod_env_attack", "4.999998569488525" }, { "mod_env_decay", "400.0000610351562" }, { "mod_env_release", "299.9999694824219" },
        { "lfo1_shape", "6.0" }, { "lfo1_rate", "0.0" }, { "lfo1_smooth", "50.0" }, { "lfo2_rate", "1.0" },
        { "lfo3_shape", "1.0" }, { "lfo3_rate", "2.0" }, { "lfo3_phase", "25.0" },
        { "fx_chorus_on", "1.0" }, { "fx_delay_on", "1.0" }, { "fx_reverb_on", "1.0" }, { "fx_crush_rate", "11024.9990234375" },
        { "fx_chorus_rate", "0.3500000238418579" }, { "fx_chorus_depth", "45.0" }, { "fx_chorus_mix", "30.00000190734863" },
        { "fx_delay_time", "9.0" }, { "fx_delay_feedback", "45.0" }, { "fx_delay_pingpong", "70.0" },
        { "fx_delay_tone", "60.00000381469727" }, { "fx_delay_mix", "16.0" }, { "fx_reverb_size", "85.0" },
        { "fx_reverb_damping", "45.0" }, { "fx_reverb_mix", "32.0" }, { "fx_flanger_depth", "60.00000381469727" },
        { "fx_grain_density", "15.99999904632568" }, { "fx_grain_spray", "30.00000190734863" },
        // Not a change: the default 0.3, stored as the float nearest to it.
        { "fx_flanger_rate", "0.300000011920929" },
    };

    BrimvolterAudioProcessor processor;
    processor.loadInitPreset();
    // The Init document supplies the expected text for the parameters not listed above, so a
    // changed default shows up here unless the preset file is generated again.
    const auto init = processor.createPresetXml ("Init", "");

    const auto duv = juce::parseXML (resourceBytes ("Duv_Ire_Vode_bvpreset").toString());
    ASSERT_NE (duv, nullptr);
    auto* params = duv->getChildByName ("PARAMS");
    auto* initParams = init->getChildByName ("PARAMS");
    ASSERT_EQ (params->getNumChildElements(), kv::numParameters);
    for (int i = 0; i < kv::numParameters; ++i)
    {
        const auto* p = params->getChildElement (i);
        const auto id = p->getStringAttribute ("id");
        EXPECT_EQ (id, processor.paramSpecs[(size_t) i].id);
        const auto listed = texts.find (id);
        // The fallback takes the Init value at the same index. That is right only while both
        // documents list the parameters in the order of paramSpecs, which the check of the id
        // above confirms for the preset.
        const auto expected = listed != texts.end() ? listed->second : initParams->getChildElement (i)->getStringAttribute ("value");
        EXPECT_EQ (p->getStringAttribute ("value"), expected) << id;
    }

    // Source number, target id and depth as stored. Routes are compared by position, so their
    // order is part of what is fixed here, and the same source may appear more than once with
    // different targets.
    const std::vector<std::tuple<int, const char*, const char*>> routes {
        { 0, "filter_cutoff", "0.2199999988079071" }, { 1, "osc2_pos", "0.6000000238418579" }, { 2, "osc1_pos", "0.300000011920929" },
        { 0, "osc3_pos", "0.4000000059604645" }, { 6, "fx_reverb_mix", "0.2800000011920929" }, { 6, "fx_delay_mix", "0.300000011920929" },
        { 4, "filter_cutoff", "0.300000011920929" }, { 4, "filter_res", "0.1000000014901161" }, { 5, "osc2_pos", "0.4000000059604645" },
        { 5, "osc3_grain_spray", "0.4000000059604645" }, { 7, "osc3_level", "0.449999988079071" },
        { 7, "osc3_grain_density", "0.4000000059604645" }, { 7, "osc1_detune", "0.300000011920929" }, { 20, "filter_cutoff", "0.25" },
        { 21, "osc1_pos", "0.300000011920929" },
    };
    auto* modulation = duv->getChildByName ("MODULATION");
    ASSERT_NE (modulation, nullptr);
    ASSERT_EQ (modulation->getNumChildElements(), (int) routes.size());
    for (size_t i = 0; i < routes.size(); ++i)
    {
        const auto* r = modulation->getChildElement ((int) i);
        EXPECT_EQ (r->getStringAttribute ("source"), juce::String (std::get<0> (routes[i]))) << i;
        EXPECT_EQ (r->getStringAttribute ("target"), juce::String (std::get<1> (routes[i]))) << i;
        EXPECT_EQ (r->getStringAttribute ("depth"), juce::String (std::get<2> (routes[i]))) << i;
    }

    auto* macros = duv->getChildByName ("MACROS");
    ASSERT_NE (macros, nullptr);
    // Exactly four attributes: macros that keep their default name are not written to the file.
    ASSERT_EQ (macros->getNumAttributes(), 4);
    EXPECT_EQ (macros->getStringAttribute ("name1"), "TONE");
    EXPECT_EQ (macros->getStringAttribute ("name2"), "MOTION");
    EXPECT_EQ (macros->getStringAttribute ("name3"), "SPACE");
    EXPECT_EQ (macros->getStringAttribute ("name4"), "TIDE");
}

TEST (FactoryPresetFiles, NewProcessorStartsWithDuvIreVode)
{
    BrimvolterAudioProcessor fresh;
    BrimvolterAudioProcessor loaded;
    const auto duv = juce::parseXML (resourceBytes ("Duv_Ire_Vode_bvpreset").toString());
    ASSERT_NE (duv, nullptr);
    // The second processor is taken to the Init state first, so what it holds afterwards comes
    // from the embedded preset and not from its own start-up.
    loaded.loadInitPreset();
    ASSERT_TRUE (loaded.loadPresetXml (*duv));

    for (const auto& spec : fresh.paramSpecs)
        EXPECT_EQ (fresh.getHostValuePointer (spec.id)->load(), loaded.getHostValuePointer (spec.id)->load()) << spec.id;

    EXPECT_FLOAT_EQ (fresh.getHostValuePointer ("osc1_unison")->load(), 7.0f);
    EXPECT_FLOAT_EQ (fresh.getHostValuePointer ("filter_type")->load(), 3.0f);
    // The stored text is 949.9999389648438, so the value is close to 950 but not equal to it.
    EXPECT_NEAR (fresh.getHostValuePointer ("filter_cutoff")->load(), 950.0f, 0.001f);
    EXPECT_FLOAT_EQ (fresh.getHostValuePointer ("fx_reverb_on")->load(), 1.0f);

    const auto routes = fresh.getModRoutes();
    const std::vector<std::pair<int, const char*>> expected {
        { 0, "filter_cutoff" }, { 1, "osc2_pos" }, { 2, "osc1_pos" }, { 0, "osc3_pos" }, { 6, "fx_reverb_mix" },
        { 6, "fx_delay_mix" }, { 4, "filter_cutoff" }, { 4, "filter_res" }, { 5, "osc2_pos" }, { 5, "osc3_grain_spray" },
        { 7, "osc3_level" }, { 7, "osc3_grain_density" }, { 7, "osc1_detune" }, { 20, "filter_cutoff" }, { 21, "osc1_pos" },
    };
    ASSERT_EQ (routes.size(), expected.size());
    for (size_t i = 0; i < routes.size(); ++i)
    {
        EXPECT_EQ (routes[i].source, expected[i].first) << i;
        // Loaded routes hold the target as a parameter index, not as an id, so the expected id is
        // looked up first.
        EXPECT_EQ (routes[i].target, fresh.getParameterIndex (expected[i].second)) << i;
    }
    EXPECT_FLOAT_EQ (routes[0].depth, 0.22f);
    EXPECT_FLOAT_EQ (routes[13].depth, 0.25f);

    EXPECT_EQ (fresh.getMacroName (0), "TONE");
    EXPECT_EQ (fresh.getMacroName (1), "MOTION");
    EXPECT_EQ (fresh.getMacroName (2), "SPACE");
    EXPECT_EQ (fresh.getMacroName (3), "TIDE");
    // getMacroName counts from 0 while the stored names count from 1, so index 4 is the fifth
    // macro. The preset does not name it: the getter makes up the default text, and no property is
    // stored for it.
    EXPECT_EQ (fresh.getMacroName (4), "MACRO 5");
    EXPECT_FALSE (fresh.valueTreeState.state.hasProperty ("macroName5"));
    EXPECT_EQ (fresh.valueTreeState.state.getProperty ("presetName").toString(), "Duv Ire Vode");
    EXPECT_EQ (fresh.valueTreeState.state.getProperty ("presetCategory").toString(), "Pads");

    // The audio side sees the routes as well.
    for (int i = 0; i < kv::maxModRoutes; ++i)
        EXPECT_EQ (fresh.routeSlots[i].target.load(), i < 15 ? routes[(size_t) i].target : -1) << i;
}

//==============================================================================
TEST (FactoryPresetInstall, EmptyFolderGetsEveryPresetWithCrLfLineEnds)
{
    ScratchFolder scratch;
    kv::installFactoryPresets (scratch.folder);

    for (const auto& category : kv::presetCategories)
    {
        const auto folder = scratch.folder.getChildFile (category);
        EXPECT_TRUE (folder.isDirectory()) << category;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 20) << category;
    }
    // The count per category looks only at files directly inside it, this one at all levels. Since
    // 8 * 20 = 160, together they show that no file lies in the top folder or deeper down.
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, true, "*").size(), 160);
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findDirectories, false, "*").size(), 8);

    for (int i = 1; i < kv::numEmbeddedResources; ++i)
    {
        const auto bytes = resourceBytes (kv::embeddedResourceNames[i]);
        const auto xml = juce::parseXML (bytes.toString());
        ASSERT_NE (xml, nullptr);
        // The place on disk comes from the category and name inside the preset, not from the
        // resource name, which has underscores in place of the spaces.
        const auto file = scratch.folder.getChildFile (xml->getStringAttribute ("category") + "/"
                                                       + xml->getStringAttribute ("name") + ".bvpreset");
        const auto written = fileBytes (file);
        EXPECT_TRUE (written == bytes) << file.getFullPathName();
        EXPECT_TRUE (crLfOnly (written)) << file.getFullPathName();
    }

    // Nothing else was left in the folder (no temporary files).
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*").size(),
               scratch.folder.findChildFiles (juce::File::findFiles, true, "*").size());
}

TEST (FactoryPresetInstall, KeepsEditsRestoresDeletionsAndReplacesEarlierVersions)
{
    const auto& g = generated();
    ASSERT_TRUE (g.error.isEmpty()) << g.error;

    ScratchFolder scratch;
    kv::installFactoryPresets (scratch.folder);

    // An edited copy stays as the user left it; a deleted one comes back.
    const auto edited = scratch.folder.getChildFile ("Leads/Acid Lead.bvpreset");
    // Still a preset root element, but with contents that match no known version. The installer
    // has to take it for the user's own work and not for a damaged file to be repaired.
    ASSERT_TRUE (edited.replaceWithText ("<BRIMVOLTER_PRESET name=\"Acid Lead\" category=\"Leads\" version=\"1\"/>\r\n"));
    const auto editedBytes = fileBytes (edited);
    const auto deleted = scratch.folder.getChildFile ("Textures/Sonar.bvpreset");
    ASSERT_TRUE (deleted.deleteFile());

    // Copies of earlier versions, with CRLF and with LF line ends, are replaced by the current one.
    const auto& bendPadEarlier = [&]() -> const BuiltPreset&
    {
        for (const auto& e : g.earlier)
            if (e.relativePath == "Pads/Bend Pad.bvpreset")
                return e;
        return g.earlier.front();
    }();
    ASSERT_EQ (bendPadEarlier.relativePath, "Pads/Bend Pad.bvpreset");
    const auto bendPad = scratch.folder.getChildFile (bendPadEarlier.relativePath);
    ASSERT_TRUE (bendPad.replaceWithData (bendPadEarlier.bytes.getData(), bendPadEarlier.bytes.getSize()));
    // Checked before the second install, so that if the file is not replaced later it is clear
    // whether the recognition or the replacing went wrong.
    EXPECT_TRUE (kv::isUnmodifiedFactoryPreset (bendPadEarlier.relativePath, bendPad));

    const auto& lfEarlier = g.earlier.front();
    const auto lfFile = scratch.folder.getChildFile (lfEarlier.relativePath);
    const auto lfBytes = withoutCr (lfEarlier.bytes);
    ASSERT_TRUE (lfFile.replaceWithData (lfBytes.getData(), lfBytes.getSize()));
    // These bytes differ from the ones the preset was built with, yet they are recognised, so line
    // ends do not count when a file is compared with the table.
    EXPECT_TRUE (kv::isUnmodifiedFactoryPreset (lfEarlier.relativePath, lfFile));
    EXPECT_FALSE (kv::isUnmodifiedFactoryPreset ("Pads/Glacier.bvpreset", lfFile)) << "the path must match as well";

    // An Effects preset has no earlier version: whatever it holds stays, even another preset's
    // earlier version.
    const auto siren = scratch.folder.getChildFile ("Effects/Siren.bvpreset");
    // The bytes are those of a known earlier version, but they stand under a path that has no row.
    // The installer must not go by the hash alone, or it would overwrite this file.
    ASSERT_TRUE (siren.replaceWithData (bendPadEarlier.bytes.getData(), bendPadEarlier.bytes.getSize()));
    EXPECT_FALSE (kv::isUnmodifiedFactoryPreset ("Effects/Siren.bvpreset", siren));

    // The second run meets all the cases at once: an edited file, a deleted one, two earlier
    // versions and a file with foreign contents. The checks below take them one by one.
    kv::installFactoryPresets (scratch.folder);

    EXPECT_TRUE (fileBytes (edited) == editedBytes);
    EXPECT_TRUE (fileBytes (deleted) == findCurrent ("Textures/Sonar.bvpreset")->bytes);
    EXPECT_TRUE (fileBytes (bendPad) == findCurrent (bendPadEarlier.relativePath)->bytes);
    EXPECT_TRUE (fileBytes (lfFile) == findCurrent (lfEarlier.relativePath)->bytes);
    EXPECT_TRUE (fileBytes (siren) == bendPadEarlier.bytes);
    EXPECT_FALSE (kv::isUnmodifiedFactoryPreset (bendPadEarlier.relativePath, bendPad)) << "the current version has no row";

    // Every earlier version on disk is recognised at its own path.
    for (const auto& e : g.earlier)
    {
        // The file has a name that belongs to no preset. The path given to
        // isUnmodifiedFactoryPreset picks the row and the file only supplies the contents, so the
        // two need not agree.
        const auto f = scratch.folder.getChildFile ("check.bvpreset");
        ASSERT_TRUE (f.replaceWithData (e.bytes.getData(), e.bytes.getSize()));
        EXPECT_TRUE (kv::isUnmodifiedFactoryPreset (e.relativePath, f)) << e.relativePath;
        EXPECT_EQ (kv::hashPresetFile (f), e.hash);
    }
    EXPECT_EQ (kv::hashPresetFile (scratch.folder.getChildFile ("missing.bvpreset")), juce::String());
}

TEST (FactoryPresetInstall, FolderInTheWayOfAPresetIsLeftAlone)
{
    ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("Bass/Dub Sub.bvpreset");
    // create also makes the missing parent folders, so "Dub Sub.bvpreset" becomes a folder. The
    // file inside means it could not be removed without losing something.
    ASSERT_TRUE (blocker.getChildFile ("inside.txt").create());
    kv::installFactoryPresets (scratch.folder);
    EXPECT_TRUE (blocker.isDirectory());
    // 19 of the 20 Bass presets: the one whose place is taken is passed over, and the install goes
    // on with the others.
    EXPECT_EQ (scratch.folder.getChildFile ("Bass").findChildFiles (juce::File::findFiles, false, "*").size(), 19);
}

TEST (FactoryPresetInstall, WriterTurnsLoneLineFeedsIntoCrLf)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("p.bvpreset");

    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "<a>\n  <b/>\n</a>\n", "<a>\r\n  <b/>\r\n</a>\r\n" },
        { "<a>\r\n  <b/>\r\n</a>\r\n", "<a>\r\n  <b/>\r\n</a>\r\n" },
        { "\nx\r\ny\rz\n", "\r\nx\r\ny\rz\r\n" },
        { "no line end", "no line end" },
    };
    for (const auto& c : cases)
    {
        // The length leaves out the terminating zero, so that byte does not reach the file. Each
        // round writes over the file of the round before.
        ASSERT_TRUE (kv::writePresetWithCrLf (target, c.in, (int) std::strlen (c.in)));
        EXPECT_EQ (fileBytes (target).toString(), juce::String (c.out)) << c.in;
    }

    // A target that cannot be written stays as it was.
    const auto blocked = scratch.folder.getChildFile ("missing-folder/p.bvpreset");
    // The parent folder does not exist. The writer reports failure and does not create the folder
    // or leave a partial file behind.
    EXPECT_FALSE (kv::writePresetWithCrLf (blocked, "x\n", 2));
    EXPECT_FALSE (blocked.exists());
}

//==============================================================================
// What a name promises, as settings: a word in the name asks for a warp mode, a table, a filter
// type or an effect, and each category for its way of playing.
TEST (FactoryPresetFiles, NamesAndCategoriesMatchTheSettings)
{
    const auto& g = generated();
    ASSERT_TRUE (g.error.isEmpty()) << g.error;

    for (const auto& p : g.current)
    {
        SCOPED_TRACE (p.relativePath.toStdString());
        const auto xml = juce::parseXML (p.bytes.toString());
        ASSERT_NE (xml, nullptr);
        // Reading an id that is not in the map gives 0.0 and adds it, so ids used below must be
        // spelled as in the preset files. This is also why the lambda captures the map as
        // non-const.
        std::map<juce::String, double> v;
        for (auto* param : xml->getChildByName ("PARAMS")->getChildIterator())
            v[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

        const auto anyOscillator = [&v] (const char* suffix, double value)
        {
            for (int n = 1; n <= 4; ++n)
            {
                const auto prefix = "osc" + juce::String (n) + "_";
                // Oscillators that are off do not count, since a setting that is not heard does
                // not keep the promise of the name. The tolerance of 0.01 covers float steps in
                // the stored value but still separates whole-numbered choices.
                if (v[prefix + "on"] > 0.5 && std::abs (v[prefix + suffix] - value) < 0.01)
                    return true;
            }
            return false;
        };
        // Whole words are compared, with case, so "Bend" is not found inside a longer word such as
        // "Bending".
        const auto words = juce::StringArray::fromTokens (p.name, " ", "");
        const auto has = [&words] (const char* w) { return words.contains (w); };

        const std::pair<const char*, double> warps[] = { { "Bend", 1 }, { "Bent", 1 }, { "Sync", 2 }, { "Mirror", 3 },
                                                         { "Pulse", 4 }, { "FM", 5 } };
        // There is no break after a match: a name with two of these words needs both warp modes,
        // which two different oscillators can supply.
        for (const auto& [word, mode] : warps)
            if (has (word))
            {
                EXPECT_TRUE (anyOscillator ("warp_mode", mode)) << word;
            }

        if (has ("Vocal") || has ("Vowel") || has ("Talking") || has ("Choir") || has ("Voice"))
        {
            EXPECT_TRUE (anyOscillator ("table", 3));
        }
        if (has ("PWM"))
        {
            EXPECT_TRUE (anyOscillator ("table", 1));
        }
        if (has ("Spectral"))
        {
            EXPECT_TRUE (anyOscillator ("table", 7));
        }
        if (has ("Organ"))
        {
            EXPECT_TRUE (anyOscillator ("table", 2));
        }
        if (has ("Reso"))
        {
            EXPECT_TRUE (anyOscillator ("table", 6));
        }
        if (has ("Comb"))
        {
            EXPECT_GE (v["filter_type"], 7.0);
        }
        if (has ("Acid"))
        {
            EXPECT_EQ (v["filter_character"], 2.0);
        }
        if (has ("Reverse"))
        {
            EXPECT_EQ (v["fx_reverse_on"], 1.0);
        }
        if (has ("Stutter") || has ("Glitch"))
        {
            EXPECT_EQ (v["fx_stutter_on"], 1.0);
        }
        if (has ("Grain") || has ("Granular"))
        {
            // Either way of making grains will do: an oscillator in mode 1 or the grain effect.
            EXPECT_TRUE (anyOscillator ("mode", 1) || v["fx_grain_on"] == 1.0);
        }
        if (has ("Supersaw"))
        {
            EXPECT_EQ (v["osc1_unison"], 7.0);
        }

        if (p.category == "Arps")
        {
            EXPECT_EQ (v["arp_on"], 1.0);
        }
        if (p.category == "Sequences")
        {
            EXPECT_EQ (v["seq_on"], 1.0);
            // The set keeps one entry for each different pair. Sounding steps (0, 0), (0, 0) and
            // (4, 0) count as two and pass, while one note repeated over all steps counts as one
            // and fails. Only steps below seq_length are looked at, as the others are not part of
            // the pattern.
            std::set<std::pair<double, double>> steps; // (degree, chord) of the steps that play
            for (int s = 0; s < (int) v["seq_length"]; ++s)
                if (v[kv::seqStepParamId (s, "on")] > 0.5)
                    steps.insert ({ v[kv::seqStepParamId (s, "note")], v[kv::seqStepParamId (s, "chord")] });
            EXPECT_GE (steps.size(), 2u) << "a real pattern";
        }
        if (p.category == "Bass")
        {
            EXPECT_GE (v["master_mode"], 1.0) << "one note at a time";
            EXPECT_LE (v["osc1_oct"], -1.0) << "an octave down";
        }
        if (p.category == "Leads")
        {
            EXPECT_GE (v["master_mode"], 1.0) << "one line";
        }
        if (p.category == "Pads")
        {
            EXPECT_GE (v["amp_attack"], 400.0) << "slow";
            EXPECT_GE (v["amp_release"], 1000.0);
            // Two ways to be wide: more than two unison voices, or oscillator 1 in mode 1 with a
            // spread of at least 80. Duv Ire Vode, with 7 voices, passes by the first.
            EXPECT_TRUE (v["osc1_unison"] > 2.0 || (v["osc1_mode"] == 1.0 && v["osc1_spread"] >= 80.0)) << "wide";
            EXPECT_EQ (v["master_mode"], 0.0);
        }
    }

    // The few that promise a setting by name alone.
    const auto value = [] (const char* path, const char* id)
    {
        const auto* p = findCurrent (path);
        const auto xml = juce::parseXML (p->bytes.toString());
        for (auto* param : xml->getChildByName ("PARAMS")->getChildIterator())
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
        return -1.0;
    };
    EXPECT_EQ (value ("Sequences/Dorian Groove.bvpreset", "seq_scale"), 3.0);
    EXPECT_EQ (value ("Sequences/Blues Riff.bvpreset", "seq_scale"), 7.0);
    EXPECT_EQ (value ("Sequences/Minor Progression.bvpreset", "seq_scale"), 2.0);
    EXPECT_EQ (value ("Sequences/Pentatonic Bells.bvpreset", "seq_scale"), 5.0);
    EXPECT_EQ (value ("Sequences/Ping Pong Line.bvpreset", "seq_direction"), 2.0);
    EXPECT_EQ (value ("Sequences/Random Glass.bvpreset", "seq_direction"), 3.0);
    // The stored rate is the index of a choice, so the test looks at the choice's text: a trailing
    // "T" marks a triplet rate. Checking the text keeps the test independent of which triplet rate
    // the preset uses.
    EXPECT_TRUE (kv::syncRateChoices[(int) value ("Sequences/Triplet Pulse.bvpreset", "seq_rate")].endsWith ("T"));
    EXPECT_TRUE (kv::syncRateChoices[(int) value ("Arps/Triplet Run.bvpreset", "arp_rate")].endsWith ("T"));
    EXPECT_EQ (value ("Arps/Sparkle 3 Oct.bvpreset", "arp_octaves"), 3.0);
    EXPECT_EQ (value ("Arps/Down Rain.bvpreset", "arp_mode"), 1.0);
    EXPECT_EQ (value ("Arps/As You Play.bvpreset", "arp_mode"), 5.0);
    EXPECT_EQ (value ("Arps/Random Bells.bvpreset", "arp_mode"), 6.0);
    EXPECT_GT (value ("Arps/Swing Arp.bvpreset", "arp_swing"), 0.0);
    EXPECT_GT (value ("Sequences/Blues Riff.bvpreset", "seq_swing"), 0.0);
    EXPECT_EQ (value ("Leads/Tube Lead.bvpreset", "fx_drive_type"), 3.0);
    EXPECT_EQ (value ("Bass/Folded Bass.bvpreset", "fx_drive_type"), 2.0);
    EXPECT_EQ (value ("Pads/Phase Pad.bvpreset", "fx_flanger_on"), 1.0);
    EXPECT_GT (value ("Leads/Glide Sine.bvpreset", "master_glide"), 100.0);
}
