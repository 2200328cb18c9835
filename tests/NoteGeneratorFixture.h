#pragma once

// A fixture that plays the audio callback's part for the sequencer and the arpeggiator: it feeds
// scheduled MIDI block by block, sets the clock members the way the callback does (tempo, host
// playing or stopped, host position, jumps) and records the notes that come out, at absolute
// sample positions.

#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "HostHarness.h"

#include <ostream>
#include <vector>

namespace test
{
struct NoteEvent
{
    std::int64_t position = 0;
    bool on = false;
    int channel = 0;
    int note = 0;
    int velocity = 0;

    bool operator== (const NoteEvent& o) const
    {
        return position == o.position && on == o.on && channel == o.channel && note == o.note
               && velocity == o.velocity;
    }
};

inline NoteEvent on (std::int64_t position, int channel, int note, int velocity) { return { position, true, channel, note, velocity }; }
inline NoteEvent off (std::int64_t position, int channel, int note) { return { position, false, channel, note, 0 }; }

inline std::ostream& operator<< (std::ostream& os, const NoteEvent& e)
{
    return os << (e.on ? "on(" : "off(") << e.position << ", ch " << e.channel << ", " << e.note << ", v "
              << e.velocity << ")";
}

struct NoteGeneratorFixture : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    int blockSize = 512;

    // The host: playing with a position, or stopped. `hostPpq` is its position at the next block.
    bool playing = false;
    double hostPpq = 0.0;

    std::int64_t position = 0;
    std::vector<std::pair<std::int64_t, juce::MidiMessage>> scheduled;
    std::vector<NoteEvent> events;                                     // every note event out
    std::vector<std::pair<std::int64_t, juce::MidiMessage>> otherOut; // everything else out

    void SetUp() override
    {
        processor.prepareToPlay (sampleRate, 4096);
        // Whatever the start-up preset set, the tests begin from the parameter defaults.
        for (const auto& spec : processor.paramSpecs)
            if (spec.id.startsWith ("seq_") || spec.id.startsWith ("arp_") || spec.id.startsWith ("mpe_"))
                set (spec.id, spec.defaultValue);
    }

    // Sets a parameter's host value and its effective value (no modulation in these tests).
    void set (const juce::String& id, float value)
    {
        processor.setParameterValue (id, value);
        const int index = processor.getParameterIndex (id);
        ASSERT_GE (index, 0) << id;
        processor.effectiveValues[(size_t) index].store (processor.hostValues[(size_t) index]->load());
    }

    void setSeqStep (int step, const char* lane, float value) { set (kv::seqStepParamId (step, lane), value); }
    void setArpStep (int step, const char* lane, float value) { set (kv::arpStepParamId (step, lane), value); }

    void at (std::int64_t pos, const juce::MidiMessage& m) { scheduled.emplace_back (pos, m); }
    void keyDown (std::int64_t pos, int note, int velocity = 100) { at (pos, midi::noteOn (1, note, velocity)); }
    void keyUp (std::int64_t pos, int note) { at (pos, midi::noteOff (1, note)); }

    double beatsPerSample() const { return bpm / (sampleRate * 60.0); }

    // One block, as the audio callback runs it: clock members, then the sequencer and the arpeggiator.
    void block (int n)
    {
        juce::MidiBuffer midi;
        for (auto it = scheduled.begin(); it != scheduled.end();)
        {
            if (it->first < position + n)
            {
                midi.addEvent (it->second, (int) juce::jmax<std::int64_t> (0, it->first - position));
                it = scheduled.erase (it);
            }
            else
            {
                ++it;
            }
        }

        auto& p = processor;
        p.currentSampleRate = sampleRate;
        p.currentBpm = bpm;
        if (playing)
            p.blockStartPpq = hostPpq;
        if (p.wasPlaying && ! playing && p.arpKeysDown == 0)
            p.arpNoteCount = 0;
        p.wasPlaying = playing;
        p.hostPlaying = playing;
        p.samplesPerBeat = sampleRate * 60.0 / bpm;

        p.runSequencer (midi, n);
        p.runArpeggiator (midi, n);

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            const auto pos = position + metadata.samplePosition;
            EXPECT_GE (metadata.samplePosition, 0);
            EXPECT_LT (metadata.samplePosition, n);
            if (m.isNoteOn())
                events.push_back (on (pos, m.getChannel(), m.getNoteNumber(), m.getVelocity()));
            else if (m.isNoteOff())
                events.push_back (off (pos, m.getChannel(), m.getNoteNumber()));
            else
                otherOut.emplace_back (pos, m);
        }

        p.blockStartPpq += n * beatsPerSample();
        if (playing)
            hostPpq += n * beatsPerSample();
        position += n;
    }

    // Renders blocks of `blockSize` (the last one shorter) until `end`.
    void runTo (std::int64_t end)
    {
        while (position < end)
            block ((int) std::min<std::int64_t> (blockSize, end - position));
    }

    std::vector<NoteEvent> eventsFrom (std::int64_t from, std::int64_t to = INT64_MAX) const
    {
        std::vector<NoteEvent> r;
        for (const auto& e : events)
            if (e.position >= from && e.position < to)
                r.push_back (e);
        return r;
    }

    // Notes started, in order.
    std::vector<int> notesOn (std::int64_t from = 0, std::int64_t to = INT64_MAX) const
    {
        std::vector<int> r;
        for (const auto& e : eventsFrom (from, to))
            if (e.on)
                r.push_back (e.note);
        return r;
    }

    std::vector<NoteEvent> onsOnly (std::int64_t from = 0) const
    {
        std::vector<NoteEvent> r;
        for (const auto& e : eventsFrom (from))
            if (e.on)
                r.push_back (e);
        return r;
    }
};
} // namespace test
