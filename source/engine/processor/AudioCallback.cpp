// The audio callback: MIDI intake, tempo and transport, the 32-sample sub-block loop, master
// volume, the non-finite-output safety reset and the output meters.
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int subBlockSize = 32;
constexpr int midiEventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

// Events that end notes keep the last quarter of the held-MIDI space for themselves, so a flood
// of other events cannot leave notes hanging.
bool endsNotes (const juce::MidiMessageMetadata& m)
{
    if (m.numBytes < 1)
        return false;
    const auto status = m.data[0] & 0xf0;
    if (status == 0x80 || (status == 0x90 && m.numBytes >= 3 && m.data[2] == 0))
        return true;
    return status == 0xb0 && m.numBytes >= 2 && (m.data[1] == 120 || m.data[1] == 123);
}

bool isFiniteValue (double v) { return std::isfinite (v); }

// Raises a meter to the block's peak. The editor takes the meter by exchanging it with 0 at any
// moment; comparing and storing in one compare-exchange means a peak that arrives right after that
// exchange is never lost to a stale comparison, and no lock is needed.
void raisePeak (std::atomic<float>& meter, float peak) noexcept
{
    auto current = meter.load (std::memory_order_relaxed);
    while (peak > current && ! meter.compare_exchange_weak (current, peak, std::memory_order_relaxed))
    {
    }
}

// System-exclusive and other long messages mean nothing to the engine, and turning them into
// messages would allocate on this thread: they are not taken in.
bool isShortMessage (const juce::MidiMessageMetadata& m)
{
    return m.numBytes >= 1 && m.numBytes <= 3 && m.data[0] != 0xf0;
}
} // namespace

void BrimvolterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    const int n = buffer.getNumSamples();

    // MIDI that comes with a zero-length block waits for the next block with samples. The held
    // buffer never grows past its reserved size: what does not fit is dropped.
    if (n <= 0)
    {
        for (const auto m : hostMidi)
        {
            if (! isShortMessage (m))
                continue;
            const int limit = endsNotes (m) ? pendingMidiCapacity : pendingMidiCapacity * 3 / 4;
            if (pendingMidi.data.size() + midiEventHeaderBytes + m.numBytes <= limit)
                pendingMidi.addEvent (m.data, m.numBytes, 0);
        }
        hostMidi.clear();
        return;
    }

    // Before a positive sample rate reached the voices there is nothing to render.
    if (! (synth.getSampleRate() > 0.0) || ! (currentSampleRate > 0.0))
        return;

    // The block's MIDI is copied into the engine's own reserved buffer (held events first, at 0),
    // so the host's buffer and ours never trade storage. Positions outside the block are pulled
    // in: negative ones to the first sample, late ones to the last, so every event is delivered.
    auto& midi = mergeMidi;
    midi.clear();
    for (const auto m : pendingMidi)
        midi.addEvent (m.data, m.numBytes, 0);
    pendingMidi.clear();
    for (const auto m : hostMidi)
        if (isShortMessage (m))
            midi.addEvent (m.data, m.numBytes, juce::jlimit (0, n - 1, m.samplePosition));

    // Transport: a tempo or position that is missing or not finite counts as absent.
    bool playing = false;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            double bpm = currentBpm;
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && isFiniteValue (*hostBpm))
                bpm = *hostBpm;
            currentBpm = juce::jlimit (20.0, 400.0, bpm);

            if (position->getIsPlaying())
            {
                if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && isFiniteValue (*ppq))
                {
                    playing = true;
                    blockStartPpq = *ppq;
                }
            }
        }
    }

    // Latched arpeggiator notes do not outlast the transport stopping.
    if (wasPlaying && ! playing && arpKeysDown == 0)
        arpNoteCount = 0;
    wasPlaying = playing;
    hostPlaying = playing;

    samplesPerBeat = currentSampleRate * 60.0 / currentBpm;
    const double beatsPerSample = currentBpm / (currentSampleRate * 60.0);
    subBlockPpq = blockStartPpq;

    keyboardState.processNextMidiBuffer (midi, 0, n, true);

    // A change of the voice mode releases every note (not on the first block).
    const int mode = (int) std::nearbyint (masterModeValue->load (std::memory_order_relaxed));
    if (mode != lastVoiceMode)
    {
        if (lastVoiceMode >= 0)
        {
            synth.allNotesOff (0, true);
            synth.expression.heldKeyCount.exchange (0);
            synth.clearHeldNotes();
        }
        lastVoiceMode = mode;
    }

    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        if (m.isController())
        {
            const int number = m.getControllerNumber();
            if (number == 120 || number == 123)
            {
                arpNoteCount = 0;
                arpKeysDown = 0;
                seqHeldKeys.clear();
            }
            if (number == 1)
                modWheelValue = (float) m.getControllerValue() / 127.0f;

            if (const auto range = rpnDetector.process (m.getChannel(), number, m.getControllerValue()))
            {
                auto& target = m.getChannel() == 1 ? synth.expression.rpnBendRangeChannel1
                                                   : synth.expression.rpnBendRangeOther;
                target.exchange (*range);
            }
        }
        else if (m.isChannelPressure())
        {
            aftertouchValue = (float) m.getChannelPressureValue() / 127.0f;
        }
        else if (m.isAftertouch())
        {
            aftertouchValue = (float) m.getAfterTouchValue() / 127.0f;
        }
    }

    // Panic: nothing of this block reaches the synthesiser, every voice stops at once, the
    // sequencer and the arpeggiator start again from empty lists; effect tails ring on.
    if (panicRequested.exchange (false))
    {
        midi.clear();
        synth.allNotesOff (0, false);
        synth.expression.heldKeyCount.exchange (0);
        seqHeldKeys.clear();
        flushSeqNotes (midi, 0);
        flushArpNotes (midi, 0);
        arpNoteCount = 0;
        arpKeysDown = 0;
        midi.clear();
    }

    runSequencer (midi, n);
    runArpeggiator (midi, n);

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 0 ? buffer.getWritePointer (numChannels - 1) : nullptr;

    auto event = midi.cbegin();
    const auto eventsEnd = midi.cend();
    for (int offset = 0; offset < n; offset += subBlockSize)
    {
        const int len = juce::jmin (subBlockSize, n - offset);
        const bool lastSubBlock = offset + len >= n;
        subBlockPpq = blockStartPpq + offset * beatsPerSample;

        updateModulation (len);

        // Events the sequencer or arpeggiator placed outside the block land in the first or last
        // sub-block like the host's own.
        subBlockMidi.clear();
        for (; event != eventsEnd; ++event)
        {
            const auto metadata = *event;
            if (! lastSubBlock && metadata.samplePosition >= offset + len)
                break;
            subBlockMidi.addEvent (metadata.data, metadata.numBytes,
                                   juce::jlimit (offset, offset + len - 1, metadata.samplePosition));
        }

        // With no channel the synthesiser still follows the notes but renders nothing.
        synth.renderNextBlock (buffer, subBlockMidi, offset, len);

        if (numChannels > 0)
            for (int s = 0; s < kv::fxIds.size(); ++s)
                processEffectSlot (s, left + offset, right + offset, numChannels, len);
    }

    blockStartPpq += n * beatsPerSample;

    if (numChannels == 0)
        return;

    const float volume = masterVolumeValue->load (std::memory_order_relaxed);
    masterGain.setTargetValue (volume > -60.0f ? std::pow (10.0f, volume / 20.0f) : 0.0f);

    float peakLeft = 0.0f, peakRight = 0.0f;
    bool finite = true;
    for (int i = 0; i < n; ++i)
    {
        const float g = masterGain.getNextValue();
        const float l = left[i] * g;
        left[i] = l;
        finite = finite && std::isfinite (l);
        peakLeft = juce::jmax (peakLeft, std::abs (l));
        if (numChannels == 2)
        {
            const float r = right[i] * g;
            right[i] = r;
            finite = finite && std::isfinite (r);
            peakRight = juce::jmax (peakRight, std::abs (r));
        }
    }

    if (! finite)
    {
        resetOnInvalidOutput (buffer);
        peakLeft = peakRight = 0.0f;
    }

    if (numChannels == 1)
        peakRight = peakLeft;

    raisePeak (outputPeakLeft, peakLeft);
    raisePeak (outputPeakRight, peakRight);
    if (peakLeft > 1.0f || peakRight > 1.0f)
        outputClipped.exchange (true);
}

void BrimvolterAudioProcessor::resetOnInvalidOutput (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    synth.allNotesOff (0, false);
    // Every effect state and slot; the capture buffers keep their size.
    resetEffects();
}
