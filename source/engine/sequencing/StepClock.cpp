/*
 * Maps an audio block onto a window of the beat timeline, then turns step starts and gate ends in
 * that window into sample positions for note events. beginBlock comes first, since positions are
 * measured from blockStart in units of beatsPerSample; restartIfJumped must precede firstStep,
 * which trusts lastStepValid. The caller records lastStep, lastStepValid and gateEnd when a step
 * starts: the code here reads them and only clears the last two.
 */
#include "StepClock.h"

#include <cmath>

namespace kv
{
// Dotted steps last 1.5 times and triplets 2/3 of the plain length: 1/8 is 0.5, 1/8D 0.75, 1/8T
// 1/3. The rate value is the index, so the order is fixed.
const double stepRateBeats[numStepRates] = {
    0.125,       // 1/32
    1.0 / 6.0,   // 1/16T
    0.25,        // 1/16
    0.375,       // 1/16D
    1.0 / 3.0,   // 1/8T
    0.5,         // 1/8
    0.75,        // 1/8D
    2.0 / 3.0,   // 1/4T
    1.0,         // 1/4
    1.5,         // 1/4D
    2.0,         // 1/2
    4.0,         // 1 Bar
};

double beatsPerStep (float rateValue) noexcept
{
    return stepRateBeats[nearestInt (rateValue, 0, numStepRates - 1, 0)];
}


void StepClock::flush (juce::MidiBuffer& midi, int samplePosition)
{
    for (int k = 0; k < soundingCount; ++k)
        midi.addEvent (juce::MidiMessage::noteOff (outChannel, sounding[k], (juce::uint8) 0), samplePosition);
    soundingCount = 0;
    gateEnd = noGateEnd;
}

void StepClock::stop (juce::MidiBuffer& midi, bool rewind)
{
    if (soundingCount > 0 || running)
        flush (midi, 0);
    running = false;
    lastStepValid = false;
    if (rewind)
        ownPpq = 0.0;
}

bool StepClock::beginBlock (bool hostPlaying, double hostPpq, double bpm, double sampleRate, int n)
{
    // Positions are kept well inside the range where step numbers fit a 64-bit integer and a
    // quarter note still has sample resolution; garbage from a host reads as position 0.
    constexpr double maxPosition = 1.0e9;
    const double start = hostPlaying ? hostPpq : ownPpq;
    blockStart = std::isfinite (start) ? juce::jlimit (-maxPosition, maxPosition, start) : 0.0;
    // At 120 bpm and 48000 Hz this is 1/24000 beat per sample, so 480 samples span 0.02 beats.
    beatsPerSample = bpm / (sampleRate * 60.0);
    numSamples = n;

    if (n <= 0 || ! std::isfinite (beatsPerSample) || beatsPerSample <= 0.0)
    {
        blockEnd = blockStart;
        return false;
    }

    blockEnd = blockStart + n * beatsPerSample;
    if (! hostPlaying)
        ownPpq = blockEnd;
    return true;
}

bool StepClock::restartIfJumped (juce::MidiBuffer& midi, double stepBeats)
{
    bool restart = ! running;
    if (lastStepValid)
    {
        const double window = (double) lastStep;
        // With quarter-beat steps and lastStep 8 the block may start from 1.75 to 3.0. A rate
        // change can restart too, because the old step number is scaled by the new step length.
        if (blockStart < (window - 1.0) * stepBeats || blockStart > (window + 4.0) * stepBeats)
            restart = true;
    }

    if (restart)
    {
        flush (midi, 0);
        lastStepValid = false;
    }
    running = true;
    return restart;
}

std::int64_t StepClock::firstStep (double stepBeats) const noexcept
{
    if (lastStepValid)
        return lastStep + 1;
    // The tolerance keeps a step that rounding left just behind: 8.000000001 gives 8, not 9.
    return (std::int64_t) std::ceil (blockStart / stepBeats - 1.0e-8);
}

std::int64_t StepClock::lastCandidate (double stepBeats) const noexcept
{
    return (std::int64_t) std::floor (blockEnd / stepBeats + 1.0e-8);
}

double StepClock::stepStart (std::int64_t v, double stepBeats, double swing) noexcept
{
    double s = (double) v * stepBeats;
    // floorMod finds step -3 odd too, where % would give -1.
    if (floorMod (v, 2) == 1)
        s += swing * stepBeats / 3.0;
    return s;
}

bool StepClock::positionInBlock (double ppq, int& samplePosition) const noexcept
{
    const double x = (ppq - blockStart) / beatsPerSample;
    // Only values near the block are rounded, so a far-off step cannot overflow the conversion.
    if (! (x > -1.0 && x < (double) numSamples))
        return false;
    // In a 512-sample block 511.6 rounds to 512 and is refused; measured from the next block it is
    // -0.4, which maps to sample 0.
    const int p = juce::roundToInt (x);
    if (p < 0 || p >= numSamples)
        return false;
    samplePosition = p;
    return true;
}

int StepClock::clampedPosition (double ppq) const noexcept
{
    const double x = (ppq - blockStart) / beatsPerSample;
    if (! std::isfinite (x))
        return 0;
    return juce::roundToInt (juce::jlimit (0.0, (double) juce::jmax (numSamples - 1, 0), x));
}

void StepClock::endGateBefore (juce::MidiBuffer& midi, double ppq)
{
    if (soundingCount > 0 && gateEnd > noGateEnd && gateEnd < ppq)
        flush (midi, clampedPosition (gateEnd));
}

void StepClock::endGateInBlock (juce::MidiBuffer& midi)
{
    // A gate exactly at blockEnd is left for the next block.
    if (soundingCount > 0 && gateEnd > noGateEnd && gateEnd < blockEnd)
        flush (midi, clampedPosition (gateEnd));
}

bool StepClock::startNote (juce::MidiBuffer& midi, int note, int velocity, int samplePosition, int channel)
{
    if (soundingCount >= maxSoundingNotes || note < 0 || note > 127)
        return false;
    // flush sends its note-offs on this channel, so it stays fixed while anything sounds.
    if (soundingCount == 0)
        outChannel = channel;
    // MIDI reads a note-on with velocity 0 as a note-off, hence the lower limit of 1.
    midi.addEvent (juce::MidiMessage::noteOn (outChannel, note, (juce::uint8) juce::jlimit (1, 127, velocity)),
                   samplePosition);
    sounding[soundingCount++] = note;
    return true;
}
} // namespace kv
