// Renders a table of patches through the whole processor at every SIMD width this machine runs and
// prints a hash of each render's samples. Reshaping the engine must not change one sample: record
// the table before the change (--write), check it after (--check).
//
//   brimvolter_render_hashes                      print "<patch> <width> <hash> <rms>" lines
//   brimvolter_render_hashes --write FILE         record the table
//   brimvolter_render_hashes --check FILE         compare with a recorded table (exit 1 on a difference)
//   brimvolter_render_hashes --filter TEXT        only the patches whose name contains TEXT
//   brimvolter_render_hashes --skip TEXT          leave out the patches whose name contains TEXT
#include "engine/processor/PluginProcessor.h"
#include "engine/simd/Dispatch.h"
#include "parameters/EmbeddedResources.h"
#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// The SIMD widths: the lane counts of a float vector the kernels may run at.
std::vector<int> availableWidths()
{
    // The order available() gives is kept, and main depends on it: the first entry is the
    // reference the later widths are compared with, and the last one is left in force at the end.
    std::vector<int> widths;
    for (const kv::simd::Width width : kv::simd::available())
        widths.push_back ((int) width);
    return widths;
}

// Takes a lane count from availableWidths, where it was cast from the same enum, so the cast back
// yields a width that available() listed.
void useWidth (int lanes)
{
    kv::simd::force ((kv::simd::Width) lanes);
}

// The name is half of the key under which a hash is recorded, so changing a spelling here makes
// older tables miss. Any count other than 4 or 8 is called AVX-512.
const char* widthName (int lanes) { return lanes == 4 ? "SSE2" : lanes == 8 ? "AVX2" : "AVX-512"; }

//==============================================================================
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 227; // not a multiple of any width, so every kernel's tail runs too

struct Patch
{
    // Written as the first field of a table line and split on whitespace when read back, so it
    // must contain no spaces. It also has to be unique, since name and width together form the
    // lookup key.
    std::string name;
    // May be empty, which leaves the Init state as it is. It runs once per width, on a new
    // processor each time, so it must not use up or change what it captured.
    std::function<void (BrimvolterAudioProcessor&)> setUp;
    // render starts note k at sample k with velocity 70 + 9k, so these six run from 70 to 115. An
    // eighth note would get 133, past MIDI's limit of 127.
    std::vector<int> notes { 48, 55, 60, 64, 67, 71 };
    // The gap between the two, 0.3 s by default, is the release tail that gets hashed. With a hold
    // as long as the total, no note-off would be sent.
    double holdSeconds = 0.5, totalSeconds = 0.8;
};

// Plain values by parameter id (a choice by its index).
using Values = std::vector<std::pair<juce::String, float>>;

// The list is captured by value, so the returned function can outlive its argument. Values are
// applied in list order.
std::function<void (BrimvolterAudioProcessor&)> withValues (Values values)
{
    return [values] (BrimvolterAudioProcessor& p)
    {
        for (const auto& [id, value] : values)
        {
            if (p.getParameterIndex (id) < 0)
            {
                // An id the processor does not know ends the whole run with code 2, because the
                // patch would otherwise keep its name while rendering another sound. Code 1 stays
                // reserved for differing hashes.
                std::cerr << "unknown parameter " << id << "\n";
                std::exit (2);
            }
            p.setParameterValue (id, value);
        }
    };
}

std::vector<Patch> makePatches()
{
    std::vector<Patch> patches;
    patches.push_back ({ "init", {} });

    // Wavetable oscillators: every warp mode, positions between frames, unison 1, 3 and 7.
    for (int mode = 1; mode < kv::warpModeChoices.size(); ++mode)
        patches.push_back ({ "warp-" + kv::warpModeChoices[mode].toLowerCase().toStdString(),
                             withValues ({ { kv::oscParamId (0, "warp_mode"), (float) mode },
                                           { kv::oscParamId (0, "warp"), 65.0f },
                                           { kv::oscParamId (0, "table"), 2.0f },
                                           { kv::oscParamId (0, "pos"), 37.0f } }) });
    // Each of these sets detune and spread too, including the single-voice case, so the three
    // patches differ in nothing but the voice count.
    for (int unison : { 1, 3, 7 })
        patches.push_back ({ "unison-" + std::to_string (unison),
                             withValues ({ { kv::oscParamId (0, "unison"), (float) unison },
                                           { kv::oscParamId (0, "detune"), 45.0f },
                                           { kv::oscParamId (0, "spread"), 80.0f },
                                           { kv::oscParamId (0, "table"), 1.0f },
                                           { kv::oscParamId (0, "pos"), 60.0f } }) });
    // Oscillator 0 gets no "on" entry and keeps the switch state Init gave it. The others mix
    // warped unison, a path with to_filter off and grain mode, so one voice runs several kinds of
    // oscillator together.
    patches.push_back ({ "four-oscillators-unison-7",
                         withValues ({ { kv::oscParamId (0, "unison"), 7.0f },
                                       { kv::oscParamId (1, "on"), 1.0f }, { kv::oscParamId (1, "table"), 3.0f },
                                       { kv::oscParamId (1, "unison"), 5.0f }, { kv::oscParamId (1, "warp_mode"), 5.0f },
                                       { kv::oscParamId (1, "warp"), 30.0f },
                                       { kv::oscParamId (2, "on"), 1.0f }, { kv::oscParamId (2, "table"), 6.0f },
                                       { kv::oscParamId (2, "oct"), -1.0f }, { kv::oscParamId (2, "to_filter"), 0.0f },
                                       { kv::oscParamId (3, "on"), 1.0f }, { kv::oscParamId (3, "mode"), 1.0f },
                                       { kv::oscParamId (3, "unison"), 2.0f } }) });

    // Grain mode.
    patches.push_back ({ "grain", withValues ({ { kv::oscParamId (0, "mode"), 1.0f } }) });
    patches.push_back ({ "grain-sprayed",
                         withValues ({ { kv::oscParamId (0, "mode"), 1.0f },
                                       { kv::oscParamId (0, "table"), 3.0f },
                                       { kv::oscParamId (0, "grain_size"), 35.0f },
                                       { kv::oscParamId (0, "grain_density"), 70.0f },
                                       { kv::oscParamId (0, "grain_spray"), 60.0f },
                                       { kv::oscParamId (0, "grain_random"), 50.0f },
                                       { kv::oscParamId (0, "unison"), 3.0f } }) });

    // Every filter type and character, plain, with FAT, with DRIVE and with both.
    const char* extras[] = { "plain", "fat", "drive", "fat-drive" };
    // The extra index is read as two bits: bit 0 is FAT and bit 1 is DRIVE, so 0 to 3 must stay in
    // step with the order of the names in extras. For example, 2 gives "drive" with FAT off. The
    // drive amount is set in all four cases; the switch alone decides whether it is on.
    for (int type = 0; type < kv::filterTypeChoices.size(); ++type)
        for (int character = 0; character < kv::filterCharacterChoices.size(); ++character)
            for (int extra = 0; extra < 4; ++extra)
                patches.push_back ({ "filter-" + kv::filterTypeChoices[type].toLowerCase().replace (" ", "").toStdString()
                                         + "-" + kv::filterCharacterChoices[character].toLowerCase().toStdString()
                                         + "-" + extras[extra],
                                     withValues ({ { "filter_type", (float) type },
                                                   { "filter_character", (float) character },
                                                   { "filter_cutoff", 900.0f },
                                                   { "filter_res", 70.0f },
                                                   { "filter_env", 24.0f },
                                                   { "filter_fat", (extra & 1) ? 1.0f : 0.0f },
                                                   { "filter_drive_on", (extra & 2) ? 1.0f : 0.0f },
                                                   { "filter_drive", 65.0f },
                                                   { kv::oscParamId (0, "unison"), 3.0f } }) });

    // The nine effects, each alone, and all of them in the chain.
    Values allEffects;
    for (int k = 0; k < kv::fxIds.size(); ++k)
    {
        patches.push_back ({ "effect-" + kv::fxIds[k].toStdString(), withValues ({ { kv::fxParamId (k, "on"), 1.0f } }) });
        allEffects.push_back ({ kv::fxParamId (k, "on"), 1.0f });
    }
    patches.push_back ({ "effect-all", withValues (allEffects) });
    // Effects are addressed by their place in kv::fxIds: 1 is the drive here and 4 the reverb
    // below. Reordering that list means changing these numbers too, or the patches would set
    // another effect's parameters under the old names.
    for (int type = 0; type < kv::driveTypeChoices.size(); ++type)
        patches.push_back ({ "effect-drive-" + kv::driveTypeChoices[type].toLowerCase().toStdString(),
                             withValues ({ { kv::fxParamId (1, "on"), 1.0f }, { kv::fxParamId (1, "type"), (float) type },
                                           { kv::fxParamId (1, "amount"), 80.0f } }) });
    for (int type = 0; type < kv::reverbTypeChoices.size(); ++type)
        patches.push_back ({ "effect-reverb-" + kv::reverbTypeChoices[type].toLowerCase().toStdString(),
                             withValues ({ { kv::fxParamId (4, "on"), 1.0f }, { kv::fxParamId (4, "type"), (float) type } }) });

    // Every factory preset.
    for (int i = 1; i < kv::numEmbeddedResources; ++i)
    {
        // The loop starts at 1 because entry 0 of the resource list is not a preset;
        // checkFactoryList pairs preset i with entry i + 1 in the same way. The size is filled in
        // by the lookup below.
        int size = 0;
        const char* data = kv::findEmbeddedResource (kv::embeddedResourceNames[i], size);
        // std::function needs a callable that can be copied, which a lambda holding a unique_ptr
        // is not. Shared ownership lets copies of the patch use one parsed tree, kept alive as
        // long as any of them exists.
        auto xml = std::shared_ptr<juce::XmlElement> (juce::parseXML (juce::String::fromUTF8 (data, size)).release());
        if (xml == nullptr || ! xml->hasAttribute ("name"))
            continue;
        // Spaces become underscores to keep the name a single table field: category "Arps" and
        // name "Accent Arp" give "preset-Arps/Accent_Arp".
        const auto name = (xml->getStringAttribute ("category") + "/" + xml->getStringAttribute ("name")).replace (" ", "_");
        patches.push_back ({ "preset-" + name.toStdString(), [xml] (BrimvolterAudioProcessor& p) { p.loadPresetXml (*xml); } });
    }
    return patches;
}

//==============================================================================
struct PlayHead : juce::AudioPlayHead
{
    // Position in quarter notes at the start of the coming block; render moves it on after each
    // block.
    double ppq = 0.0;

    // Reports a transport that is always playing at 120 BPM, so tempo-synced parts get the same
    // timeline in each render. The tempo must match the 120 in render's position step.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

struct Render
{
    std::uint64_t hash = 14695981039346656037ull; // 64-bit FNV-1a over every sample's bits
    // Taken over both channels together; main uses it to spot silent renders, while --check
    // compares hashes alone.
    double rms = 0.0;
};

// Builds a new processor for each call, so no tail, voice or parameter carries over between
// renders. The width must be forced before the call. The steps run from Init through the patch's
// settings, preparation and seeding to the blocks.
Render render (const Patch& patch)
{
    BrimvolterAudioProcessor processor;
    processor.loadInitPreset();
    // Calling an empty std::function throws, and the "init" patch has one.
    if (patch.setUp)
        patch.setUp (processor);

    PlayHead playHead;
    processor.setPlayHead (&playHead);
    // prepareToPlay does not set the rate and block size that the JUCE base class reports, so they
    // are set separately first.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Everything random in a render is seeded, so a render repeats sample for sample.
    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        processor.synth.getSynthVoice (i)->seedRandom (1000 + i);
    // The seeds are part of what the recorded hashes stand for: changing one changes the hash of
    // any patch that draws on that generator. Voices get 1000 + i so that they do not share one
    // sequence.
    processor.seqRandom.setSeed (7);
    processor.arpRandom.setSeed (11);

    Render result;
    double sum = 0.0;
    // Times become whole samples: the defaults give 38400 in total and a release at 24000.
    const auto total = (std::int64_t) (patch.totalSeconds * sampleRate);
    const auto release = (std::int64_t) (patch.holdSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (std::int64_t start = 0; start < total; start += blockSize)
    {
        // The last block is cut to what remains: 38400 samples are 169 blocks of 227 and one of
        // 37.
        const int n = (int) std::min<std::int64_t> (blockSize, total - start);
        // The final true keeps the existing allocation when the block gets shorter. Clearing
        // matters because the buffer still holds the previous output, which the processor would
        // otherwise receive as input.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        if (start == 0)
            for (size_t k = 0; k < patch.notes.size(); ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, patch.notes[k], (juce::uint8) (70 + 9 * k)), (int) k);
        // The half-open test matches exactly one block. A release at 24000 falls in the block
        // starting at 23835, so the note-offs sit at offset 165.
        if (release >= start && release < start + n)
            for (int note : patch.notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (release - start));

        processor.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float x = buffer.getSample (c, i);
                // The bit pattern is hashed rather than the value, so even 0.0 and -0.0 count as
                // different. memcpy is the defined way to read a float's bits.
                std::uint32_t bits;
                std::memcpy (&bits, &x, sizeof (bits));
                // Bytes are taken from the low end by shifting, so the hash does not depend on the
                // machine's byte order. The order of samples, channels and bytes is fixed by these
                // loops, and altering it invalidates recorded tables.
                for (int b = 0; b < 4; ++b)
                {
                    result.hash ^= (bits >> (8 * b)) & 0xffu;
                    result.hash *= 1099511628211ull;
                }
                sum += (double) x * x;
            }
        // Advanced only after the block, so the processor sees the position of its first sample. A
        // full block adds 227 * 120 / 2880000, about 0.00946 quarter notes.
        playHead.ppq += n * 120.0 / (60.0 * sampleRate);
    }
    // The play head is declared after the processor and so destroyed before it; detaching it keeps
    // the processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);
    result.rms = std::sqrt (sum / (2.0 * (double) total));
    return result;
}

std::string hex (std::uint64_t h)
{
    // Sixteen zero-padded digits and the terminator. Hashes are compared as text, so this format
    // must stay the same as in recorded tables.
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) h);
    return text;
}

// "<patch> <width>" -> hash, from a recorded table.
std::map<std::string, std::string> readTable (const std::string& path)
{
    // A file that cannot be opened simply yields an empty map, which main reports as having no
    // hashes.
    std::map<std::string, std::string> table;
    std::ifstream in (path);
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string patch, width, hash;
        // The rms field is ignored, and a line with fewer than three fields is dropped. If a key
        // occurs twice, the later line wins.
        if (fields >> patch >> width >> hash)
            table[patch + " " + width] = hash;
    }
    return table;
}
} // namespace

int main (int argc, char* argv[])
{
    // Sets up JUCE's message thread state and must outlive the processors created below.
    juce::ScopedJuceInitialiser_GUI juce;

    std::string writePath, checkPath, filter, skip;
    for (int i = 1; i < argc; ++i)
    {
        // An option given last without its value fails its test and ends in the usage message.
        const std::string arg = argv[i];
        if (arg == "--write" && i + 1 < argc)
            writePath = argv[++i];
        else if (arg == "--check" && i + 1 < argc)
            checkPath = argv[++i];
        else if (arg == "--filter" && i + 1 < argc)
            filter = argv[++i];
        else if (arg == "--skip" && i + 1 < argc)
            skip = argv[++i];
        else
        {
            std::cerr << "usage: " << argv[0] << " [--write FILE | --check FILE] [--filter TEXT] [--skip TEXT]\n";
            return 2;
        }
    }

    const auto widths = availableWidths();
    std::map<std::string, std::string> expected;
    if (! checkPath.empty())
    {
        expected = readTable (checkPath);
        if (expected.empty())
        {
            std::cerr << "no hashes in " << checkPath << "\n";
            return 2;
        }
    }

    // The leading # makes readTable skip this header line.
    std::ostringstream table;
    table << "# patch width hash rms (brimvolter_render_hashes; widths run here:";
    for (int w : widths)
        table << " " << widthName (w);
    table << ")\n";

    int checked = 0, differing = 0, missing = 0, silent = 0, widthsDisagree = 0;
    for (const auto& patch : makePatches())
    {
        if ((! filter.empty() && patch.name.find (filter) == std::string::npos)
            || (! skip.empty() && patch.name.find (skip) != std::string::npos))
            continue;
        std::string firstHash;
        for (int w : widths)
        {
            // Must come before render, which constructs and prepares its processor under the width
            // in force.
            useWidth (w);
            const auto result = render (patch);
            const auto hash = hex (result.hash);
            char rms[32];
            std::snprintf (rms, sizeof (rms), "%.6f", result.rms);
            table << patch.name << " " << widthName (w) << " " << hash << " " << rms << "\n";
            // 1.0e-6 is -120 dB relative to full scale. Silent renders are counted for the summary
            // and do not affect the exit code.
            if (result.rms < 1.0e-6)
                ++silent;
            if (firstHash.empty())
                firstHash = hash;
            else if (hash != firstHash)
                ++widthsDisagree; // grains (and what plays them) differ between widths by rounding

            if (! checkPath.empty())
            {
                const auto it = expected.find (patch.name + " " + widthName (w));
                if (it == expected.end())
                {
                    // A width the recording machine did not have: it is held to the other widths.
                    ++missing;
                    std::cerr << "not recorded: " << patch.name << " " << widthName (w) << "\n";
                }
                else if (it->second != hash)
                {
                    ++differing;
                    std::cerr << "DIFFERENT: " << patch.name << " " << widthName (w) << " was " << it->second
                              << ", now " << hash << "\n";
                }
                else
                    ++checked;
            }
        }
    }
    useWidth (widths.back());

    if (! writePath.empty())
    {
        std::ofstream out (writePath);
        out << table.str();
        if (! out)
        {
            std::cerr << "could not write " << writePath << "\n";
            return 2;
        }
    }
    else if (checkPath.empty())
        std::cout << table.str();

    // The summary goes to stderr so that stdout carries nothing but the table.
    std::cerr << (checkPath.empty() ? "" : std::to_string (checked) + " identical, " + std::to_string (differing)
                                               + " different, " + std::to_string (missing) + " not recorded; ")
              << silent << " silent renders; " << widthsDisagree << " renders differ from the narrowest width's\n";
    // A check that matched nothing also fails, for instance when the filter selects no patch.
    // Unrecorded entries alone do not fail it as long as something was identical.
    if (! checkPath.empty() && (differing > 0 || checked == 0))
        return 1;
    return 0;
}
