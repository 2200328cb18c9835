// The voice's oscillator and filter stages. The oscillator bank and the voice filter are separate
// classes that are wired in here: until then the oscillator stage renders nothing (the voice is
// silent) and the filter bus passes unfiltered.
#include "Voice.h"

namespace kv
{
// Creates and prepares what the stages need for the rate (oversamplers, comb lines, dry buffer).
void Voice::prepareStages (double rate)
{
    juce::ignoreUnused (rate);
}

// Note start: oscillator phases, grain engines and states; filter states, levels and oversampler.
void Voice::startStages()
{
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
    juce::ignoreUnused (chunk, fedFilter);
}
} // namespace kv
