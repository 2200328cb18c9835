// The voice's oscillator and filter stages: the oscillator bank and the voice filter are classes of
// their own, wired in here.
#include "Voice.h"
#include "engine/oscillator/Wavetable.h"

namespace kv
{
// Creates and prepares what the stages need for the rate (oversamplers, comb lines, dry buffer).
void Voice::prepareStages (double rate)
{
    filter.prepare (rate);
    // Oscillators: the rate and the four 2x decimators.
    oscillators.setParameters (voiceParameters);
    oscillators.prepare (rate);
}

// Note start: oscillator phases, grain engines and states; filter states, levels and oversampler.
void Voice::startStages()
{
    filter.startNote (FilterSettings::read (*voiceParameters, modulatedReader()));
    // Oscillators: phases (after the note's random value) and grain engines, then every state from
    // its parameters at once.
    oscillators.setParameters (voiceParameters);
    oscillators.resetPhases (random);
    oscillators.startNote (modulatedReader());
}

// Renders the four oscillators into filterBus and directBus (both cleared); returns true when an
// oscillator fed the filter bus in this chunk.
bool Voice::renderOscillators (const VoiceChunk& chunk)
{
    // Oscillators: all four into the buses, with this voice's modulation on every parameter.
    OscillatorChunk oscillatorChunk;
    oscillatorChunk.numSamples = chunk.numSamples;
    oscillatorChunk.pitchRatio = chunk.pitchRatio;
    oscillatorChunk.frequency = chunk.frequency;
    oscillatorChunk.banks = &getWavetableBanks();
    oscillatorChunk.random = &random;
    oscillatorChunk.filterBus[0] = filterBus.getWritePointer (0);
    oscillatorChunk.filterBus[1] = filterBus.getWritePointer (1);
    oscillatorChunk.directBus[0] = directBus.getWritePointer (0);
    oscillatorChunk.directBus[1] = directBus.getWritePointer (1);
    return oscillators.render (oscillatorChunk, modulatedReader());
}

// The filter section's settings and inputs of a chunk (work.sound.filterEnvelope is the filter
// envelope at the chunk's end).
void Voice::prepareFilterSection (ChunkWork& work) const
{
    work.filterInputs.envelope = work.sound.filterEnvelope;
    work.filterInputs.note = soundingNote;
    work.filterInputs.velocity = velocity;
    work.filterInputs.fed = work.fedFilter;
    work.filterSettings = FilterSettings::read (*voiceParameters, modulatedReader());
}

// Filters filterBus in place.
void Voice::processFilterSection (const ChunkWork& work)
{
    filter.process (filterBus.getWritePointer (0), filterBus.getWritePointer (1), work.sound.numSamples,
                    work.filterSettings, work.filterInputs);
}

// Both voices' filter buses, their filters side by side.
void Voice::processFilterSectionPair (Voice& a, const ChunkWork& workA, Voice& b, const ChunkWork& workB)
{
    jassert (workA.sound.numSamples == workB.sound.numSamples);
    VoiceFilter::processPair (a.filter, a.filterBus.getWritePointer (0), a.filterBus.getWritePointer (1),
                              workA.filterSettings, workA.filterInputs,
                              b.filter, b.filterBus.getWritePointer (0), b.filterBus.getWritePointer (1),
                              workB.filterSettings, workB.filterInputs, workA.sound.numSamples);
}
} // namespace kv
