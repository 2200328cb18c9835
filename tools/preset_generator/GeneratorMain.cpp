// Writes the factory presets and the table of earlier-version hashes from the recipes.
//
//   brimvolter_preset_generator <repository root>           write resources/presets/** and
//                                                            source/parameters/FactoryPresetHashes.cpp
//   brimvolter_preset_generator --check <repository root>    compare only; exit 1 on any difference
//   brimvolter_preset_generator --print "<Category>/<Name>"  write one preset to the standard output
//   brimvolter_preset_generator --report                     list every preset's size and mistakes
//
//   brimvolter_preset_generator --rehash <repository root>   also rewrite a filled hash table that
//                                                            revision one no longer reproduces
//
// Any mistake in a recipe stops the run with a message and exit code 2; nothing is written then.

#include "PresetBuilder.h"

#include "engine/processor/PluginProcessor.h"
#include "parameters/FactoryPresets.h"
#include "parameters/PresetFiles.h"

#include <iostream>

namespace
{
using kv::presetgen::BuiltPreset;

// A missing or unreadable file counts as different, so a run that writes will create it.
bool sameBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock existing;
    return file.existsAsFile() && file.loadFileAsData (existing) && existing == bytes;
}

// Everything is built and checked in memory before the first file is touched. Returns 0 when done,
// 1 when a check found differences and 2 on an error. A failed write ends the run at once, and
// files written before it stay.
int run (const juce::File& root, bool checkOnly, bool rehash)
{
    // The run deletes preset files that no recipe makes, so it first makes sure that the folder
    // looks like the repository.
    if (! root.getChildFile ("CMakeLists.txt").existsAsFile() || ! root.getChildFile ("resources").isDirectory())
    {
        std::cerr << "not a repository root: " << root.getFullPathName() << "\n";
        return 2;
    }

    BrimvolterAudioProcessor processor;

    const auto current = kv::presetgen::currentRecipes();
    // Each step runs only if the ones before it succeeded, so the message printed below belongs to
    // the first failure.
    auto result = kv::presetgen::checkFactoryList (current);
    std::vector<BuiltPreset> built, earlier;
    if (result.wasOk())
        result = kv::presetgen::buildPresets (processor, current, built);
    if (result.wasOk())
        result = kv::presetgen::buildPresets (processor, kv::presetgen::revisionOneRecipes(), earlier);
    if (result.wasOk())
        result = kv::presetgen::checkEarlierRevisions (built, earlier);
    // The loop over the hash table uses one index for both lists; without equal sizes it could
    // read past the end of the built revisions.
    if (result.wasOk() && (int) earlier.size() != kv::numFactoryPresetHashes)
        result = juce::Result::fail (juce::String ((int) earlier.size()) + " earlier revisions instead of "
                                     + juce::String (kv::numFactoryPresetHashes));
    if (result.failed())
    {
        std::cerr << "error: " << result.getErrorMessage() << "\n";
        return 2;
    }

    // The hash table describes files that were shipped: once filled, a change of revision one is
    // a mistake (a current recipe was edited without taking the edit back in its revision-one
    // entry), unless the table is rewritten on purpose.
    bool tableFilled = false, tableMatches = true;
    for (int i = 0; i < kv::numFactoryPresetHashes; ++i)
    {
        // The rows come from the table linked into this program, not from the file under the root,
        // so after a rewrite the tool has to be rebuilt to compare with the new one. Rows are
        // matched by position, so a changed order counts as a mismatch too. An empty table is
        // neither filled nor matching and passes; a partly filled one is stopped.
        const auto& row = kv::factoryPresetHashes[i];
        tableFilled = tableFilled || row.path != nullptr;
        tableMatches = tableMatches && row.path != nullptr && earlier[(size_t) i].relativePath == row.path
                       && earlier[(size_t) i].hash == row.hash;
    }
    // This applies to a check as well, which then ends with 2 instead of 1.
    if (tableFilled && ! tableMatches && ! rehash)
    {
        std::cerr << "error: revision one no longer gives the shipped hash table; take the change back in\n"
                     "RecipesRevision1.cpp, or pass --rehash to rewrite the table on purpose\n";
        return 2;
    }

    const auto presetsFolder = root.getChildFile ("resources/presets");
    const auto hashFile = root.getChildFile ("source/parameters/FactoryPresetHashes.cpp");
    const auto hashSource = kv::presetgen::createHashTableSource (earlier);
    // The byte count leaves out the string's closing zero, so none ends up in the source file.
    juce::MemoryBlock hashBytes (hashSource.toRawUTF8(), hashSource.getNumBytesAsUTF8());

    int differences = 0;
    juce::StringArray wanted;
    for (const auto& preset : built)
    {
        // Noted before the comparison, so that unchanged presets are listed too; otherwise the
        // sweep below would remove them.
        wanted.add (preset.relativePath);
        const auto file = presetsFolder.getChildFile (preset.relativePath);
        if (sameBytes (file, preset.bytes))
            continue;
        ++differences;
        std::cout << (checkOnly ? "differs: " : "writing: ") << preset.relativePath << "\n";
        if (! checkOnly)
        {
            // A preset in a new category needs its folder first.
            file.getParentDirectory().createDirectory();
            if (! file.replaceWithData (preset.bytes.getData(), preset.bytes.getSize()))
            {
                std::cerr << "error: cannot write " << file.getFullPathName() << "\n";
                return 2;
            }
        }
    }

    // Files no recipe makes would be compiled into the program as well.
    for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, true, "*.bvpreset"))
    {
        // The recipes' paths use forward slashes. On Windows the relative path has backslashes,
        // and without the replacement each preset in a category folder would look ungenerated and
        // be removed.
        const auto relative = file.getRelativePathFrom (presetsFolder).replaceCharacter ('\\', '/');
        if (wanted.contains (relative))
            continue;
        ++differences;
        std::cout << (checkOnly ? "not generated: " : "removing: ") << relative << "\n";
        if (! checkOnly)
            file.deleteFile();
    }

    if (! sameBytes (hashFile, hashBytes))
    {
        ++differences;
        std::cout << (checkOnly ? "differs: " : "writing: ") << "source/parameters/FactoryPresetHashes.cpp\n";
        if (! checkOnly && ! hashFile.replaceWithData (hashBytes.getData(), hashBytes.getSize()))
        {
            std::cerr << "error: cannot write " << hashFile.getFullPathName() << "\n";
            return 2;
        }
    }

    std::cout << built.size() << " presets, " << earlier.size() << " earlier revisions, "
              << differences << (checkOnly ? " differences\n" : " files changed\n");
    // Only a check turns differences into a failure; a run that wrote files ends with 0.
    return checkOnly && differences > 0 ? 1 : 0;
}
} // namespace

// Takes the category and name without the extension, which is added for the comparison. Current
// recipes come first in the list, so a revision-one recipe is printed only if no current one has
// the same path.
int printOne (const juce::String& relativePath)
{
    BrimvolterAudioProcessor processor;
    auto recipes = kv::presetgen::currentRecipes();
    for (const auto& r : kv::presetgen::revisionOneRecipes())
        recipes.push_back (r);
    for (const auto& recipe : recipes)
    {
        if (kv::presetgen::presetRelativePath (recipe) != relativePath + kv::presetFileExtension)
            continue;
        BuiltPreset built;
        const auto result = kv::presetgen::buildPreset (processor, recipe, built, false);
        if (result.failed())
        {
            std::cerr << "error: " << result.getErrorMessage() << "\n";
            return 2;
        }
        // The preset alone goes to the standard output, so it can be redirected into a file; size
        // and hash go to the error stream.
        std::cout.write (static_cast<const char*> (built.bytes.getData()), (std::streamsize) built.bytes.getSize());
        std::cerr << built.bytes.getSize() << " bytes, " << built.hash << "\n";
        return 0;
    }
    std::cerr << "no recipe for " << relativePath << "\n";
    return 2;
}

// Every preset with its size and the first mistake in its recipe, if any.
int report()
{
    BrimvolterAudioProcessor processor;
    auto recipes = kv::presetgen::currentRecipes();
    const auto earlier = kv::presetgen::revisionOneRecipes();
    // The earlier recipes go behind the current ones, and the label below relies on that: with 10
    // current and 3 earlier ones, indices 10 to 12 are marked as revision 1.
    recipes.insert (recipes.end(), earlier.begin(), earlier.end());
    int failures = 0;
    for (size_t i = 0; i < recipes.size(); ++i)
    {
        BuiltPreset built;
        const auto result = kv::presetgen::buildPreset (processor, recipes[i], built, false);
        std::cout << (i < recipes.size() - earlier.size() ? "" : "revision 1: ")
                  << kv::presetgen::presetRelativePath (recipes[i]) << " " << built.bytes.getSize() << " bytes, "
                  << recipes[i].routes.size() << " routes";
        const auto size = built.bytes.getSize();
        if (result.failed())
            std::cout << "  ERROR " << result.getErrorMessage();
        else if (size < kv::presetgen::minPresetFileSize || size > kv::presetgen::maxPresetFileSize)
            std::cout << "  SIZE";
        // The conditions are joined into one truth value, so a preset adds at most 1 even if it
        // both fails and has a wrong size.
        failures += result.failed() || size < kv::presetgen::minPresetFileSize || size > kv::presetgen::maxPresetFileSize;
        std::cout << "\n";
    }
    return failures > 0 ? 1 : 0;
}

// The report and print modes are recognised only with their exact number of arguments. Otherwise
// their flags reach the loop below, which rejects them: a print without a name shows the usage and
// ends with 2.
int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--report")
    {
        // JUCE has to be initialised before the processor is constructed and until it is gone, so
        // this object lives in main, around the call.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return report();
    }

    if (argc == 3 && juce::String (argv[1]) == "--print")
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return printOne (argv[2]);
    }

    bool checkOnly = false, rehash = false;
    juce::String rootPath;
    // Flags and path may come in any order; a second path or an unknown flag ends the run. Check
    // and rehash together are accepted: the stop on a changed table is skipped, and the table
    // counts as a difference without being written.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--check")
            checkOnly = true;
        else if (arg == "--rehash")
            rehash = true;
        else if (rootPath.isEmpty() && ! arg.startsWith ("-"))
            rootPath = arg;
        else
        {
            std::cerr << "usage: brimvolter_preset_generator [--check] [--rehash] <repository root>\n";
            return 2;
        }
    }
    if (rootPath.isEmpty())
    {
        std::cerr << "usage: brimvolter_preset_generator [--check] [--rehash] <repository root>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative root is taken from the current directory; getChildFile returns an absolute path
    // as it is.
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (rootPath), checkOnly, rehash);
}
