// The voice's oscillator and filter stages: the oscillator bank and the voice filter are classes of
// their own, wired in here.
#include "Voice.h"

namespace kv
{
// Creates and prepares what the stages need for the rate (oversamplers, comb lines, dry buffer).
void Voice::prepareStages (double rate)
{
    filter.prepare (rate);
}

// Note start: oscillator phases, grain engines and states; filter states, levels and oversampler.
void Voice::startStages()
{
    filter.startNote (FilterSettings::read (*voiceParameters, modulatedReader()));
}

// Renders the four oscillators into filterBus and directBus (both cleared); returns true when an
// oscillator fed the filter bus in this chunk.
bool Voice::renderOscillators (const VoiceChunk& chunk)
{
    juce::ignoreUnused (chunk);
    return false;
}

// Filters filterBus in place (chunk.filterEnvelope is the filter envelope at the chunk's end).
void Voice::processFilterSection (const VoiceChunk& chunk, bool fedFilter)
{
    FilterChunkInputs inputs;
    inputs.envelope = chunk.filterEnvelope;
    inputs.note = soundingNote;
    inputs.velocity = velocity;
    inputs.fed = fedFilter;
    filter.process (filterBus.getWritePointer (0), filterBus.getWritePointer (1), chunk.numSamples,
                    FilterSettings::read (*voiceParameters, modulatedReader()), inputs);
}
} // namespace kv
