// The 16-step sequencer: held keys only choose the root; the steps play scale degrees and chords
// on the host's beat grid while it plays, or on an own clock while keys are held and it is stopped.
#include "engine/processor/PluginProcessor.h"

#include <algorithm>

kv::StepClock BrimvolterAudioProcessor::seqClock() noexcept
{
    // runSequencer also sets seqGateEnd, seqLastStep and seqLastStepValid itself while it uses
    // this clock, and flushSeqNotes builds one from the same members to end the notes.
    return { seqOwnPpq, seqGateEnd, seqRunning, seqLastStepValid, seqLastStep,
             seqSounding, seqSoundingCount, seqOutChannel };
}

void BrimvolterAudioProcessor::flushSeqNotes (juce::MidiBuffer& midi, int samplePosition)
{
    seqClock().flush (midi, samplePosition);
}

namespace
{
void removeKey (std::vector<int>& keys, int note)
{
    keys.erase (std::remove (keys.begin(), keys.end(), note), keys.end());
}
} // namespace

void BrimvolterAudioProcessor::runSequencer (juce::MidiBuffer& midi, int numSamples)
{
    auto clock = seqClock();

    // runArpeggiator tests the same value with >= 0.5, so exactly one side of the threshold
    // belongs to the sequencer. Held keys are forgotten here and count again only when pressed
    // anew.
    if (kv::readValue (seqOnValue) < 0.5f)
    {
        clock.stop (midi, true);
        seqHeldKeys.clear();
        currentSeqStep.exchange (-1);
        return;
    }

    // Intake: keys choose the root and are not played themselves; their note-offs pass on.
    seqScratch.clear();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn() || message.isNoteOff())
        {
            const int note = message.getNoteNumber();
            // Removing the note first, for note-ons too, keeps each number in the list once, so a
            // repeated note-on cannot leave a key behind after its single note-off.
            removeKey (seqHeldKeys, note);
            if (message.isNoteOn())
            {
                // At most 128 distinct note numbers, the capacity reserved by the constructor.
                seqHeldKeys.push_back (note);
                continue;
            }
        }
        seqScratch.addEvent (message, metadata.samplePosition);
    }
    seqScratch.swapWith (midi);

    const double c = kv::beatsPerStep (kv::readValue (seqSettings.rate));

    if (! hostPlaying && seqHeldKeys.empty())
    {
        // The own clock runs only while keys are held: the next key starts again at step 1.
        clock.stop (midi, true);
        currentSeqStep.exchange (-1);
        return;
    }

    if (! clock.beginBlock (hostPlaying, blockStartPpq, currentBpm, currentSampleRate, numSamples))
        return;

    clock.restartIfJumped (midi, c);

    const int length = kv::nearestInt (kv::readValue (seqSettings.length), 1, kv::numSteps, kv::numSteps);
    const int direction = kv::nearestInt (kv::readValue (seqSettings.direction), -1000, 1000, 0);
    const int key = kv::nearestInt (kv::readValue (seqSettings.key), -1000, 1000, 0);
    const int octave = kv::nearestInt (kv::readValue (seqSettings.octave), -1000, 1000, 0);
    // Clamped to the table's range because it is used as an index; the wider limits above belong
    // to values used in sums or comparisons.
    const int scaleIndex = kv::nearestInt (kv::readValue (seqSettings.scale), 0, (int) kv::scaleIntervals.size() - 1, 0);
    const double swing = juce::jlimit (0.0, 1.0, kv::finiteOr (kv::readValue (seqSettings.swing) / 100.0, 0.0));
    // The lowest held key is the root, whatever the order of playing. With the host running and no
    // key held, the root is note 60.
    const int root = seqHeldKeys.empty() ? 60 : *std::min_element (seqHeldKeys.begin(), seqHeldKeys.end());
    const auto& scale = kv::scaleIntervals[(size_t) scaleIndex];
    const auto m = (std::int64_t) scale.size();
    const int channel = kv::readValue (mpeOnValue) > 0.5f ? 1 : 16;

    const auto last = clock.lastCandidate (c);
    for (auto v = clock.firstStep (c); v <= last; ++v)
    {
        const double stepStart = kv::StepClock::stepStart (v, c, swing);
        int p = 0;
        if (! clock.positionInBlock (stepStart, p))
            continue; // a swung step past the block end is taken up by the next block

        // Done before the step is read, so a step that is off still ends the previous notes.
        clock.endGateBefore (midi, stepStart);
        clock.flush (midi, p);

        auto i = kv::floorMod (v, length);
        if (direction == 1)
        {
            i = length - 1 - i;
        }
        else if (direction == 2)
        {
            // A length of 1 would make the period 2 * length - 2 zero, so i stays 0 then. Length 4
            // has period 6 and plays 0, 1, 2, 3, 2, 1.
            if (length > 1)
            {
                const auto q = kv::floorMod (v, 2 * length - 2);
                i = q < length ? q : 2 * length - 2 - q;
            }
        }
        else if (direction == 3)
        {
            i = seqRandom.nextInt (length);
        }

        // Stores the running step number v, not the pattern index i, which repeats and depends on
        // the direction.
        seqLastStep = v;
        seqLastStepValid = true;
        currentSeqStep.exchange ((int) i);

        const auto& step = seqSteps[(size_t) i];
        if (kv::readValue (step.on) < 0.5f)
            continue; // a rest: the notes already ended at its start

        const auto degree = (std::int64_t) kv::nearestInt (kv::readValue (step.note), -1000, 1000, 0);
        // Floor division carries degrees beyond the scale into other octaves, below the root as
        // well. In a seven-note scale, degree 9 gives shift 1 and index 2, and degree -1 gives
        // shift -1 and index 6, so the index stays within the scale.
        const auto octaveShift = kv::floorDiv (degree, m);
        const int semitone = scale[(size_t) (degree - octaveShift * m)];
        const int velocity = kv::nearestInt (kv::readValue (step.velocity), 1, 127, 100);
        const double gate = juce::jlimit (0.05, 1.0, kv::finiteOr (kv::readValue (step.gate) / 100.0, 1.0));
        const auto mask = kv::chordTypes[kv::nearestInt (kv::readValue (step.chord), 0, kv::numChordTypes - 1, 0)].intervalMask;
        // With root 60, key and octave 0, a semitone of 4 and an octave shift of 1, the base is 4
        // + 12 + 60 = 76.
        const auto base = (std::int64_t) semitone + 12 * octave + 12 * octaveShift + root + key;

        // Bit b of the mask adds the note b semitones above the base: bits 0, 4 and 7 make a major
        // triad. The scan runs upwards, so when the sounding list fills up, the highest chord
        // notes are the ones left out.
        for (int b = 0; b < 24 && seqSoundingCount < kv::maxSoundingNotes; ++b)
        {
            const auto note = base + b;
            if (((mask >> b) & 1u) != 0 && note >= 0 && note <= 127)
                clock.startNote (midi, (int) note, velocity, p, channel);
        }

        // A gate of 0.5 with c = 0.25 ends the notes 0.125 beats after the step start. A full gate
        // sets no end, and the next step's flush ends them.
        seqGateEnd = gate < 0.999 ? stepStart + gate * c : kv::noGateEnd;
    }

    clock.endGateInBlock (midi);
}

// Bits of lanes: 1 on/off, 2 note, 4 velocity, 8 gate; lanes whose bit is clear are left as they
// are.
void BrimvolterAudioProcessor::randomiseSeqSteps (int lanes)
{
    juce::Random random;
    const auto unit = [&random] { return juce::jmin (random.nextFloat(), 0.9999999f); };

    for (int st = 0; st < kv::numSteps; ++st)
    {
        const bool accent = st % 4 == 0; // steps 1, 5, 9 and 13

        // The first step is on in every case; the other accented steps are on with a chance of
        // 85%, the rest with 60%.
        if ((lanes & 1) != 0)
            setParameterValue (kv::seqStepParamId (st, "on"),
                               st == 0 ? 1.0f : (unit() < (accent ? 0.85f : 0.6f) ? 1.0f : 0.0f));

        if ((lanes & 2) != 0)
        {
            const float u = random.nextFloat();
            int note = 0;
            if (st != 0)
            {
                const int k = random.nextInt (8);
                // k runs from 0 to 7, so 60% of the degrees fall in 0 to 7, 25% in 7 to 14 and 15%
                // in -7 to 0. The first step keeps degree 0.
                note = u < 0.6f ? k : (u < 0.85f ? k + 7 : k - 7);
            }
            setParameterValue (kv::seqStepParamId (st, "note"), (float) note);
        }

        // Accented steps get 96 to 127, the others 60 to 109, as nextInt excludes its upper bound.
        if ((lanes & 4) != 0)
            setParameterValue (kv::seqStepParamId (st, "velocity"),
                               (float) (accent ? 96 + random.nextInt (32) : 60 + random.nextInt (50)));

        if ((lanes & 8) != 0)
        {
            const float u = random.nextFloat();
            // A quarter of the steps get a full gate, which runs into the next step; the others
            // get 20 to 80 percent.
            setParameterValue (kv::seqStepParamId (st, "gate"), u < 0.25f ? 100.0f : 20.0f + 60.0f * random.nextFloat());
        }
    }
}
