// The 16-step arpeggiator: the held (or latched) keys, ordered and spread over octaves, played one
// per step or all at once on chord steps, on the host's beat grid or on an own clock.
#include "engine/processor/PluginProcessor.h"

#include <algorithm>
#include <limits>

namespace
{
// A step's type parameter is rounded to one of these. Any other number matches none of the tests
// in runArpeggiator and so plays a single note.
enum ArpStepType
{
    stepNote = 0,
    stepRest = 1,
    stepTie = 2,
    stepChord = 3
};

enum ArpMode
{
    modeUp = 0,
    modeDown = 1,
    modeUpDown = 2,
    modeDownUp = 3,
    modeUpAndDown = 4,
    modeAsPlayed = 5,
    modeRandom = 6,
    modeChord = 7
};

// Caps the pattern array that runArpeggiator keeps on the stack; the loop that fills it stops
// there, so surplus octave copies are left out.
constexpr int maxPatternLength = 128;

struct PatternEntry
{
    int note = 0;
    float velocity = 0.0f;
};
} // namespace

kv::StepClock BrimvolterAudioProcessor::arpClock() noexcept
{
    // runArpeggiator also reads and writes several of these members directly (arpLastStep,
    // arpGateEnd, arpSoundingCount), so the clock and that function must stay in agreement about
    // them.
    return { arpOwnPpq, arpGateEnd, arpRunning, arpLastStepValid, arpLastStep,
             arpSounding, arpSoundingCount, arpOutChannel };
}

void BrimvolterAudioProcessor::flushArpNotes (juce::MidiBuffer& midi, int samplePosition)
{
    arpClock().flush (midi, samplePosition);
}

// Set and count are cleared together because runArpeggiator takes a difference between them as the
// signal to drop the set. The notes in arpNotes stay: a latched chord goes on until the next key,
// which finds the count at 0 and replaces it.
void BrimvolterAudioProcessor::clearArpKeys() noexcept
{
    arpKeySet = {};
    arpKeysDown = 0;
}

void BrimvolterAudioProcessor::runArpeggiator (juce::MidiBuffer& midi, int numSamples)
{
    auto clock = arpClock();

    // The audio callback clears the count on panic and on controllers 120 and 123; the key set
    // follows it.
    if (arpKeysDown != arpKeySet.count)
        clearArpKeys();

    // The sequencer has priority: while it is on, the arpeggiator stops. Keys are forgotten too,
    // so a key held across the switch must be pressed again to count.
    if (kv::readValue (arpSettings.on) <= 0.5f || kv::readValue (seqOnValue) >= 0.5f)
    {
        clock.stop (midi, true);
        arpNoteCount = 0;
        clearArpKeys();
        currentArpStep.exchange (-1);
        return;
    }

    const bool latch = kv::readValue (arpSettings.latch) > 0.5f;

    // Intake: keys go into the pattern and are not played themselves; their note-offs pass on.
    arpScratch.clear();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn())
        {
            const int note = message.getNoteNumber();
            // Tested before this key is counted, so only the first key after all were released
            // discards the latched chord; further keys join it.
            if (latch && arpKeySet.count == 0)
                arpNoteCount = 0; // a new latched chord begins

            if (! arpKeySet.down[note])
            {
                arpKeySet.down[note] = true;
                ++arpKeySet.count;
            }

            // With latch, a released note can still be in the pattern. Pressing it again while
            // another key is down keeps its first velocity and arrival order.
            bool present = false;
            for (int k = 0; k < arpNoteCount; ++k)
                present = present || arpNotes[(size_t) k].note == note;

            // When the list is full the note is left out of the pattern, but its key still counts
            // as down.
            if (! present && arpNoteCount < kv::maxSoundingNotes)
                arpNotes[(size_t) arpNoteCount++] = { note, message.getVelocity() / 127.0f, ++arpArrivalCounter };
            continue;
        }

        if (message.isNoteOff())
        {
            const int note = message.getNoteNumber();
            // A note-off for a key that is not in the set, such as one pressed while the
            // arpeggiator was off, must not lower the count.
            if (arpKeySet.down[note])
            {
                arpKeySet.down[note] = false;
                --arpKeySet.count;
            }

            if (! latch)
            {
                // Closes the gap in place and keeps the remaining notes in their order; kept never
                // passes k, so no unread entry is overwritten.
                int kept = 0;
                for (int k = 0; k < arpNoteCount; ++k)
                    if (arpNotes[(size_t) k].note != note)
                        arpNotes[(size_t) kept++] = arpNotes[(size_t) k];
                arpNoteCount = kept;
            }
        }
        arpScratch.addEvent (message, metadata.samplePosition);
    }
    // Brings the public count back in line with the set; otherwise the check at the start of the
    // next block would clear the keys. With latch off, the next test also drops a chord left over
    // from when latch was on.
    arpKeysDown = arpKeySet.count;
    if (! latch && arpKeysDown == 0)
        arpNoteCount = 0;
    arpScratch.swapWith (midi);

    const double c = kv::beatsPerStep (kv::readValue (arpSettings.rate));

    if (arpNoteCount <= 0)
    {
        clock.stop (midi, true);
        arpStepCounter = 0;
        currentArpStep.exchange (-1);
        return;
    }

    // Unlike the sequencer's, the own clock runs whenever notes are held or latched.
    if (! clock.beginBlock (hostPlaying, blockStartPpq, currentBpm, currentSampleRate, numSamples))
        return;

    if (clock.restartIfJumped (midi, c))
        arpStepCounter = 0;

    // The note pattern: the notes sorted, then spread over the octaves.
    const int mode = kv::nearestInt (kv::readValue (arpSettings.mode), -1000, 1000, 0);
    // Sorting works on a copy, so arpNotes keeps its own order whatever the mode.
    std::array<kv::ArpNote, kv::maxSoundingNotes> sorted;
    const int count = juce::jmin (arpNoteCount, kv::maxSoundingNotes);
    std::copy (arpNotes.begin(), arpNotes.begin() + count, sorted.begin());
    if (mode == modeAsPlayed)
        std::sort (sorted.begin(), sorted.begin() + count, [] (const auto& a, const auto& b) { return a.order < b.order; });
    else
        std::sort (sorted.begin(), sorted.begin() + count, [] (const auto& a, const auto& b) { return a.note < b.note; });

    const int octaves = kv::nearestInt (kv::readValue (arpSettings.octaves), 1, 4, 1);
    PatternEntry pattern[maxPatternLength];
    int l = 0;
    // Keys 60, 64 and 67 over two octaves give 60, 64, 67, 72, 76, 79 and l = 6. At least one note
    // is held here, so l is never 0 and can serve as a divisor below.
    for (int o = 0; o < octaves; ++o)
        for (int k = 0; k < count && l < maxPatternLength; ++k)
            pattern[l++] = { sorted[(size_t) k].note + 12 * o, sorted[(size_t) k].velocity };

    const int length = kv::nearestInt (kv::readValue (arpSettings.length), 1, kv::numSteps, 8);
    const double swing = juce::jlimit (0.0, 1.0, kv::finiteOr (kv::readValue (arpSettings.swing) / 100.0, 0.0));
    const double gate = juce::jlimit (0.05, 1.0, kv::finiteOr (kv::readValue (arpSettings.gate) / 100.0, 1.0));
    const int channel = kv::readValue (mpeOnValue) > 0.5f ? 1 : 15;
    const auto stepType = [this] (std::int64_t index)
    { return kv::nearestInt (kv::readValue (arpSteps[(size_t) index].type), -1000, 1000, stepNote); };

    const auto last = clock.lastCandidate (c);
    for (auto v = clock.firstStep (c); v <= last; ++v)
    {
        const double stepStart = kv::StepClock::stepStart (v, c, swing);
        int p = 0;
        if (! clock.positionInBlock (stepStart, p))
            continue; // a swung step past the block end is taken up by the next block

        arpLastStep = v;
        arpLastStepValid = true;
        const auto i = kv::floorMod (v, length);
        currentArpStep.exchange ((int) i);
        const int type = stepType (i);

        // Leaves before the gate and flush calls, which would end the held note. The step that
        // started the note already counted this tie in its duration.
        if (type == stepTie)
            continue; // whatever sounds goes on sounding

        clock.endGateBefore (midi, stepStart);
        clock.flush (midi, p);

        if (type == stepRest)
            continue;

        // Counts the ties that follow, wrapping at the pattern end: with length 8 and i = 7, ties
        // on steps 0 and 1 give 2. The limit of length - 1 ends the search before it returns to
        // step i.
        int ties = 0;
        while (ties < length - 1 && stepType ((i + ties + 1) % length) == stepTie)
            ++ties;

        const auto& step = arpSteps[(size_t) i];
        const double stepLength = juce::jlimit (0.05, 1.0, kv::finiteOr (kv::readValue (step.length) / 100.0, 1.0));
        const int shift = 12 * kv::nearestInt (kv::readValue (step.octave), -1000, 1000, 0);
        const float factor = (float) kv::finiteOr (kv::readValue (step.velocity) * 0.01, 1.0);

        const auto play = [&] (int note, float noteVelocity)
        {
            // A note shifted out of the MIDI range is dropped, not folded back. A single-note step
            // still uses up its place in the pattern then.
            if (note < 0 || note > 127 || arpSoundingCount >= kv::maxSoundingNotes)
                return;
            // The floor of 0.01 becomes MIDI velocity 1 after scaling (1.27 rounded); a note-on
            // with velocity 0 would mean a note-off.
            const float velocity = juce::jlimit (0.01f, 1.0f, factor * noteVelocity);
            clock.startNote (midi, note, juce::jlimit (0, 127, juce::roundToInt (127.0f * velocity)), p, channel);
        };

        // Chords use the sorted keys without the octave spread and leave arpStepCounter alone, so
        // the next single note continues where the pattern stood.
        if (type == stepChord || mode == modeChord)
        {
            for (int k = 0; k < count; ++k)
                play (sorted[(size_t) k].note + shift, sorted[(size_t) k].velocity);
        }
        else
        {
            const auto j = (std::int64_t) arpStepCounter;
            // Counts played single notes, not grid steps, so rests and ties do not skip pattern
            // notes. It returns to 0 at the top of the range instead of overflowing.
            arpStepCounter = arpStepCounter < std::numeric_limits<int>::max() ? arpStepCounter + 1 : 0;

            const auto len = (std::int64_t) l;
            std::int64_t idx = kv::floorMod (j, len);
            switch (mode)
            {
                case modeDown:
                    idx = len - 1 - kv::floorMod (j, len);
                    break;
                case modeUpDown:
                case modeDownUp:
                {
                    // The end notes are not repeated: three notes give 0, 1, 2, 1, and Down-Up
                    // mirrors this to 2, 1, 0, 1. For one note the period would be 0, so it is
                    // raised to 1.
                    const auto q = kv::floorMod (j, juce::jmax<std::int64_t> (2 * len - 2, 1));
                    idx = q < len ? q : (2 * len - 2) - q;
                    if (mode == modeDownUp)
                        idx = len - 1 - idx;
                    break;
                }
                case modeUpAndDown:
                {
                    // Here both end notes sound twice: three notes give 0, 1, 2, 2, 1, 0.
                    const auto q = kv::floorMod (j, 2 * len);
                    idx = q < len ? q : 2 * len - 1 - q;
                    break;
                }
                case modeRandom:
                    idx = arpRandom.nextInt (l);
                    break;
                default:
                    break; // Up, As Played and unknown modes
            }
            play (pattern[(size_t) idx].note + shift, pattern[(size_t) idx].velocity);
        }

        // Only the first step is shortened; tied steps count in full. With length 0.5, gate 0.8,
        // one tie and c = 0.25 the note lasts (0.4 + 1) * 0.25 = 0.35 beats. From 0.999 of a step
        // upwards no gate end is set, and the note sounds until the next step that is not a tie
        // flushes it.
        const double duration = (stepLength * gate + ties) * c;
        arpGateEnd = duration < (ties + 0.999) * c ? stepStart + duration : kv::noGateEnd;
    }

    clock.endGateInBlock (midi);
}

// Each bit of lanes selects one lane: 1 type, 2 velocity, 4 octave, 8 length. Lanes whose bit is
// clear keep their values.
void BrimvolterAudioProcessor::randomiseArpSteps (int lanes)
{
    juce::Random random;
    const auto unit = [&random] { return juce::jmin (random.nextFloat(), 0.9999999f); };

    for (int st = 0; st < kv::numSteps; ++st)
    {
        const bool accent = st % 4 == 0; // steps 1, 5, 9 and 13

        if ((lanes & 1) != 0)
        {
            const float u = unit();
            int type = stepNote;
            // The first step stays a plain note. The others become a note in 62% of cases, a rest
            // in 16%, a tie in 12% and a chord in 10%; u = 0.80, for instance, gives a tie.
            if (st != 0)
                type = u < 0.62f ? stepNote : (u < 0.78f ? stepRest : (u < 0.90f ? stepTie : stepChord));
            setParameterValue (kv::arpStepParamId (st, "type"), (float) type);
        }

        if ((lanes & 2) != 0)
        {
            const float u = unit();
            setParameterValue (kv::arpStepParamId (st, "velocity"), accent ? 85.0f + 15.0f * u : 45.0f + 45.0f * u);
        }

        if ((lanes & 4) != 0)
        {
            const float u = unit();
            // 70% stay in place, 15% go up one octave, 10% down one and 5% up two.
            setParameterValue (kv::arpStepParamId (st, "octave"), u < 0.7f ? 0.0f : (u < 0.85f ? 1.0f : (u < 0.95f ? -1.0f : 2.0f)));
        }

        if ((lanes & 8) != 0)
        {
            const float u = unit();
            // The second draw is needed because u is at least 0.3 in this branch; reusing it would
            // leave out the shortest lengths, from 25 up to 43.
            setParameterValue (kv::arpStepParamId (st, "length"), u < 0.3f ? 100.0f : 25.0f + 60.0f * unit());
        }
    }
}
