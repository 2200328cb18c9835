#include "FactoryPresets.h"
#include "EmbeddedResources.h"
#include "ParamTable.h"
#include "PresetFiles.h"

#include <juce_cryptography/juce_cryptography.h>

namespace kv
{
juce::String hashPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    // Line ends do not count: a copy with LF or CRLF line ends hashes the same.
    juce::MemoryBlock withoutCr (bytes.getSize());
    const auto* in = static_cast<const char*> (bytes.getData());
    auto* out = static_cast<char*> (withoutCr.getData());
    size_t kept = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (in[i] != '\r')
            out[kept++] = in[i];

    return juce::SHA256 (out, kept).toHexString();
}

// Walks the rows of the path; the file is hashed once, at the first row that names the path.
static bool matchesEarlierVersion (const juce::String& relativePath, const juce::File& file)
{
    juce::String fileHash;
    bool hashed = false;
    for (const auto& row : factoryPresetHashes)
    {
        if (row.path == nullptr || relativePath != row.path)
            continue;
        if (! hashed)
        {
            fileHash = hashPresetFile (file);
            hashed = true;
        }
        if (fileHash.isNotEmpty() && fileHash == row.hash)
            return true;
    }
    return false;
}

bool isUnmodifiedFactoryPreset (const juce::String& relativePath, const juce::File& file)
{
    return matchesEarlierVersion (relativePath, file);
}

// Writes the text with every LF that has no CR before it turned into CRLF, through a hidden
// temporary file that then replaces the target; on any failure the target stays as it was.
static void writeWithCrLf (const juce::File& target, const char* data, int size)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    bool ok = false;
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (out.openedOk())
        {
            ok = true;
            for (int i = 0; i < size && ok; ++i)
            {
                if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
                    ok = out.writeByte ('\r');
                if (ok)
                    ok = out.writeByte (data[i]);
            }
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }

    if (ok)
        temp.overwriteTargetFileWithTemporary();
}

void installFactoryPresets (const juce::File& presetsFolder)
{
    if (presetsFolder == juce::File())
        return;

    for (const char* name : embeddedResourceNames)
    {
        int size = 0;
        const char* data = findEmbeddedResource (name, size);
        if (data == nullptr || size <= 0)
            continue;

        const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        if (xml == nullptr || ! xml->hasTagName (presetRootTag))
            continue;

        const auto category = xml->getStringAttribute ("category");
        if (! presetCategories.contains (category))
            continue;

        const auto relativePath = category + "/"
                                  + juce::File::createLegalFileName (xml->getStringAttribute ("name"))
                                  + presetFileExtension;
        const auto target = presetsFolder.getChildFile (relativePath);

        if (! target.existsAsFile())
        {
            target.getParentDirectory().createDirectory();
            writeWithCrLf (target, data, size);
        }
        else if (matchesEarlierVersion (relativePath, target))
        {
            writeWithCrLf (target, data, size);
        }
    }
}
} // namespace kv
