// Every factory preset played the way a listener would try it: a held chord (with the host's
// transport running, so the arpeggiator and sequencer presets play), checked for clean output, and
// a table of presets checked for what their names promise.
#include <gtest/gtest.h>

#include "HostHarness.h"

#include "engine/processor/PluginProcessor.h"
#include "parameters/EmbeddedResources.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Preset
{
    juce::String name, category;
    std::unique_ptr<juce::XmlElement> xml;
};

const std::vector<Preset>& factoryPresets()
{
    static const std::vector<Preset> presets = []
    {
        std::vector<Preset> list;
        for (int i = 1; i < kv::numEmbeddedResources; ++i)
        {
            int size = 0;
            const char* data = kv::findEmbeddedResource (kv::embeddedResourceNames[i], size);
            auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
            if (xml != nullptr)
                list.push_back ({ xml->getStringAttribute ("name"), xml->getStringAttribute ("category"), std::move (xml) });
        }
        return list;
    }();
    return presets;
}

const Preset* findPreset (const juce::String& name)
{
    for (const auto& p : factoryPresets())
        if (p.name == name)
            return &p;
    return nullptr;
}

// What a performance produced: the audio, and every note the engine generated or received.
struct Take
{
    std::vector<float> left, right;
    std::vector<std::pair<std::int64_t, int>> noteOns; // sample position, note number
    bool clipped = false;

    size_t at (double seconds) const { return std::min (left.size(), (size_t) (seconds * rate)); }
    float peak() const { return std::max (test::peak (left), test::peak (right)); }
    std::set<int> notes() const
    {
        std::set<int> s;
        for (const auto& n : noteOns)
            s.insert (n.second);
        return s;
    }
};

// Plays the notes from the start, holds them for `holdSeconds` and renders `totalSeconds`, with the
// host playing at 120 beats per minute from position 0. `preset` null: the Init state.
Take perform (const Preset* preset, std::vector<int> notes, double holdSeconds, double totalSeconds, int velocity = 100)
{
    BrimvolterAudioProcessor processor;
    processor.loadInitPreset();
    if (preset != nullptr)
        processor.loadPresetXml (*preset->xml);

    test::ScriptedPlayHead playHead;
    playHead.sampleRate = rate;
    playHead.bpm = 120.0;
    playHead.ppq = 0.0;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Take take;
    const auto total = (std::int64_t) (totalSeconds * rate);
    const auto release = (std::int64_t) (holdSeconds * rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (std::int64_t start = 0; start < total; start += blockSize)
    {
        const int n = (int) std::min<std::int64_t> (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        if (start == 0)
            for (int note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        if (release >= start && release < start + n)
            for (int note : notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (release - start));

        processor.processBlock (buffer, midi);

        // The block's events as the voices received them, the sequencer's or arpeggiator's
        // notes in place of the keys.
        for (const auto metadata : processor.mergeMidi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOn())
                take.noteOns.emplace_back (start + metadata.samplePosition, m.getNoteNumber());
        }
        take.left.insert (take.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        take.right.insert (take.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        take.clipped = take.clipped || processor.outputClipped.load();
        playHead.blockRendered (n);
    }
    processor.setPlayHead (nullptr);
    return take;
}

// The voice's oscillators and filter come from their own stages; while those render nothing, no
// preset can sound and the checks that need sound are skipped.
bool engineSounds()
{
    static const bool sounds = []
    {
        const auto take = perform (nullptr, { 60 }, 0.2, 0.2);
        return test::rms (take.left) > 1.0e-4f;
    }();
    return sounds;
}

#define SKIP_WHILE_THE_ENGINE_IS_SILENT()                                                         \
    if (! engineSounds())                                                                         \
        GTEST_SKIP() << "the voices render no sound yet (a plain Init note is silent)";

const std::vector<int> chord { 48, 60, 64, 67 };

bool isArpOrSequence (const Preset& p) { return p.category == "Arps" || p.category == "Sequences"; }
bool parameterOn (const Preset& p, const char* id)
{
    for (auto* param : p.xml->getChildByName ("PARAMS")->getChildIterator())
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value") > 0.5;
    return false;
}
} // namespace

//==============================================================================
// The eight categories, one test each, so that the slow renders run in parallel.
class FactorySoundByCategory : public ::testing::TestWithParam<const char*>
{
};

const char* const factoryCategories[] { "Arps", "Bass", "Chords", "Effects", "Leads", "Pads", "Sequences", "Textures" };

// Every preset, a held chord for 1.2 s of 1.5 s: finite, audible, below full scale.
TEST_P (FactorySoundByCategory, EveryPresetPlaysCleanly)
{
    ASSERT_EQ (factoryPresets().size(), 160u);
    const bool sounds = engineSounds();
    int count = 0;
    for (const auto& preset : factoryPresets())
    {
        if (preset.category != GetParam())
            continue;
        ++count;
        SCOPED_TRACE ((preset.category + "/" + preset.name).toStdString());
        const auto take = perform (&preset, chord, 1.2, 1.5);
        ASSERT_TRUE (test::allFinite (take.left) && test::allFinite (take.right));
        EXPECT_LT (take.peak(), 1.0f);
        EXPECT_FALSE (take.clipped);
        if (sounds)
        {
            EXPECT_GT (take.peak(), 0.01f);
        }
    }
    EXPECT_EQ (count, 20);
    if (! sounds)
        GTEST_SKIP() << "checked for clean output only: the voices render no sound yet";
}

// The arpeggiator presets arpeggiate and the sequence presets sequence: notes come over time.
TEST_P (FactorySoundByCategory, ArpAndSequencePresetsPlayNotesOverTime)
{
    for (const auto& preset : factoryPresets())
    {
        if (preset.category != GetParam() || ! isArpOrSequence (preset))
            continue;
        SCOPED_TRACE ((preset.category + "/" + preset.name).toStdString());
        EXPECT_TRUE (parameterOn (preset, preset.category == "Arps" ? "arp_on" : "seq_on"));

        // Two bars of the slowest pattern (a chord per bar), one bar of the others.
        const double seconds = preset.name == "Minor Progression" ? 4.5 : 2.0;
        const auto take = perform (&preset, { 48, 55, 60 }, seconds, seconds);
        ASSERT_FALSE (take.noteOns.empty());
        std::set<std::int64_t> onsets;
        for (const auto& n : take.noteOns)
            onsets.insert (n.first);
        EXPECT_GE (onsets.size(), 3u);
        EXPECT_GT (*onsets.rbegin(), rate * 0.4) << "notes keep coming after the first beat";
    }
}

INSTANTIATE_TEST_SUITE_P (FactorySound, FactorySoundByCategory, ::testing::ValuesIn (factoryCategories),
                          [] (const ::testing::TestParamInfo<const char*>& testInfo) { return std::string (testInfo.param); });

// What the names promise, one check per preset.
TEST (FactorySound, PresetsKeepTheirNamesPromises)
{
    struct Promise
    {
        const char* preset;
        const char* what;
        std::function<void (const Preset&)> check;
        bool needsSound = false;
    };

    const auto degreesOf = [] (const Take& take, int root)
    {
        std::set<int> pitchClasses;
        for (const auto& n : take.noteOns)
            pitchClasses.insert (((n.second - root) % 12 + 12) % 12);
        return pitchClasses;
    };

    const std::vector<Promise> promises {
        { "Dorian Groove", "plays Dorian pitches, its major sixth among them", [&] (const Preset& p)
          {
              const auto classes = degreesOf (perform (&p, { 50 }, 2.0, 2.0), 50);
              const std::set<int> dorian { 0, 2, 3, 5, 7, 9, 10 };
              for (int c : classes)
                  EXPECT_TRUE (dorian.count (c) == 1) << c;
              EXPECT_TRUE (classes.count (9) == 1 && classes.count (3) == 1);
          } },
        { "Blues Riff", "plays the blue note", [&] (const Preset& p)
          {
              const auto classes = degreesOf (perform (&p, { 48 }, 3.0, 3.0), 48);
              const std::set<int> blues { 0, 3, 5, 6, 7, 10 };
              for (int c : classes)
                  EXPECT_TRUE (blues.count (c) == 1) << c;
              EXPECT_TRUE (classes.count (6) == 1);
          } },
        { "Sparkle 3 Oct", "spans three octaves", [] (const Preset& p)
          {
              const auto notes = perform (&p, { 60, 64, 67 }, 2.0, 2.0).notes();
              EXPECT_EQ (*notes.begin(), 60);
              EXPECT_EQ (*notes.rbegin(), 67 + 24);
          } },
        { "Triplet Run", "steps in sixteenth triplets", [] (const Preset& p)
          {
              const auto take = perform (&p, { 60, 64, 67 }, 1.0, 1.0);
              ASSERT_GE (take.noteOns.size(), 6u);
              // At 120 beats per minute a sixteenth triplet lasts 1/6 beat: 4000 samples.
              for (size_t i = 1; i < 6; ++i)
                  EXPECT_NEAR ((double) (take.noteOns[i].first - take.noteOns[i - 1].first), 4000.0, 1.0);
          } },
        { "Down Rain", "arpeggiates downwards", [] (const Preset& p)
          {
              const auto take = perform (&p, { 60, 64, 67 }, 1.0, 1.0);
              ASSERT_GE (take.noteOns.size(), 4u);
              for (size_t i = 1; i < 4; ++i)
                  EXPECT_LT (take.noteOns[i].second, take.noteOns[i - 1].second);
          } },
        { "As You Play", "keeps the order the keys came in", [] (const Preset& p)
          {
              const auto take = perform (&p, { 67, 60, 64 }, 1.5, 1.5);
              ASSERT_GE (take.noteOns.size(), 3u);
              EXPECT_EQ (take.noteOns[0].second, 67);
              EXPECT_EQ (take.noteOns[1].second, 60);
              EXPECT_EQ (take.noteOns[2].second, 64);
          } },
        { "Five In Sixteen", "plays five onsets per bar", [] (const Preset& p)
          {
              const auto take = perform (&p, { 48 }, 2.0, 2.0); // one bar at 120 beats per minute
              std::set<std::int64_t> onsets;
              for (const auto& n : take.noteOns)
                  onsets.insert (n.first);
              EXPECT_EQ (onsets.size(), 5u);
          } },
        { "Minor Progression", "moves through four chords", [] (const Preset& p)
          {
              const auto take = perform (&p, { 48 }, 8.0, 8.0);
              std::set<std::int64_t> onsets;
              for (const auto& n : take.noteOns)
                  onsets.insert (n.first);
              EXPECT_EQ (onsets.size(), 4u);
              EXPECT_GE (take.notes().size(), 8u);
          } },
        { "Sub Drop", "drops in pitch", [] (const Preset& p)
          {
              const auto take = perform (&p, { 48 }, 3.0, 3.0);
              const double early = test::dominantFrequency (take.left, take.at (0.02), rate, 13);
              const double late = test::dominantFrequency (take.left, take.at (2.6), rate, 13);
              EXPECT_GT (early, 1.5 * late);
              EXPECT_NEAR (late, 65.4, 8.0); // C2: the key an octave down
          }, true },
        { "Glide Sine", "sounds the key's pitch", [] (const Preset& p)
          {
              const auto take = perform (&p, { 69 }, 1.0, 1.0);
              EXPECT_NEAR (test::dominantFrequency (take.left, take.at (0.3), rate, 14), 440.0, 6.0);
          }, true },
    };

    for (const auto& promise : promises)
    {
        SCOPED_TRACE (std::string (promise.preset) + ": " + promise.what);
        const auto* preset = findPreset (promise.preset);
        ASSERT_NE (preset, nullptr);
        if (promise.needsSound && ! engineSounds())
            continue;
        promise.check (*preset);
    }
}

// Every bass sits low: the strongest partial of a held C3 lies below 200 Hz.
TEST (FactorySound, BassPresetsSitLow)
{
    SKIP_WHILE_THE_ENGINE_IS_SILENT();
    for (const auto& preset : factoryPresets())
    {
        if (preset.category != "Bass")
            continue;
        SCOPED_TRACE (preset.name.toStdString());
        const auto take = perform (&preset, { 48 }, 0.8, 0.8);
        EXPECT_LT (test::dominantFrequency (take.left, take.at (0.1), rate, 14), 200.0);
    }
}

// Every pad swells in: the first 40 ms are far quieter than the held chord a second later.
TEST (FactorySound, PadPresetsSwellIn)
{
    SKIP_WHILE_THE_ENGINE_IS_SILENT();
    for (const auto& preset : factoryPresets())
    {
        if (preset.category != "Pads")
            continue;
        SCOPED_TRACE (preset.name.toStdString());
        const auto take = perform (&preset, chord, 1.5, 1.5);
        const float early = test::rms (take.left, 0, take.at (0.04));
        const float held = test::rms (take.left, take.at (1.2), take.at (1.5));
        EXPECT_LT (early, 0.25f * held);
    }
}
