#pragma once

// A host-like harness for engine tests: a scripted play head, MIDI builders, and a renderer that
// drives a processor block by block the way a host does.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace test
{
// A play head whose fields the test sets; absent fields are left out of the position.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;         // false: getPosition returns nothing
    std::optional<double> bpm;       // tempo, absent when empty
    std::optional<double> ppq;       // musical position at the start of the next block
    bool playing = false;
    bool advance = true;             // move ppq on by each rendered block
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }

    void blockRendered (int numSamples)
    {
        if (advance && ppq && playing)
            *ppq += numSamples * bpm.value_or (120.0) / (60.0 * sampleRate);
    }

    void jumpTo (double newPpq) { ppq = newPpq; }
};

namespace midi
{
inline juce::MidiMessage noteOn (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
inline juce::MidiMessage noteOff (int channel, int note, int velocity = 0) { return juce::MidiMessage::noteOff (channel, note, (juce::uint8) velocity); }
inline juce::MidiMessage controller (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }
inline juce::MidiMessage pitchBend (int channel, int value14) { return juce::MidiMessage::pitchWheel (channel, value14); }
inline juce::MidiMessage channelPressure (int channel, int value) { return juce::MidiMessage::channelPressureChange (channel, value); }
inline juce::MidiMessage aftertouch (int channel, int note, int value) { return juce::MidiMessage::aftertouchChange (channel, note, value); }

inline juce::MidiMessage allNotesOff (int channel) { return controller (channel, 123, 0); }
inline juce::MidiMessage allSoundOff (int channel) { return controller (channel, 120, 0); }

// A registered (or, with nonRegistered, a non-registered) parameter selection followed by data
// entry: controllers 101/100 (99/98), 6 and optionally 38. lsbFirst sends the data entry LSB (38)
// before the MSB (6).
inline std::vector<juce::MidiMessage> parameterNumber (int channel, int paramMsb, int paramLsb, int msb,
                                                       std::optional<int> lsb = {}, bool lsbFirst = false,
                                                       bool nonRegistered = false)
{
    std::vector<juce::MidiMessage> m { controller (channel, nonRegistered ? 99 : 101, paramMsb),
                                       controller (channel, nonRegistered ? 98 : 100, paramLsb) };
    if (lsb && lsbFirst)
        m.push_back (controller (channel, 38, *lsb));
    m.push_back (controller (channel, 6, msb));
    if (lsb && ! lsbFirst)
        m.push_back (controller (channel, 38, *lsb));
    return m;
}

// Registered parameter 0 (pitch-bend range).
inline std::vector<juce::MidiMessage> bendRange (int channel, int msb, std::optional<int> lsb = {}, bool lsbFirst = false)
{
    return parameterNumber (channel, 0, 0, msb, lsb, lsbFirst);
}
} // namespace midi

// Drives a processor the way a host does: fixed block size and channel count, MIDI events placed at
// absolute sample positions of the rendered stream, output collected per channel.
struct Renderer
{
    juce::AudioProcessor& processor;
    ScriptedPlayHead playHead;
    int blockSize = 512;
    int numChannels = 2;
    double sampleRate = 48000.0;
    std::int64_t samplePosition = 0;
    std::vector<std::pair<std::int64_t, juce::MidiMessage>> scheduled;
    std::vector<std::vector<float>> output;
    // Called before every block with its start position (to change parameters mid-stream).
    std::function<void (std::int64_t)> beforeBlock;
    // When not empty, render() cycles through these block lengths instead of blockSize; a 0 is a
    // zero-length block that carries the events due at its position.
    std::vector<int> blockPattern;
    size_t patternIndex = 0;

    explicit Renderer (juce::AudioProcessor& p, double rate = 48000.0, int block = 512, int channels = 2)
        : processor (p), blockSize (block), numChannels (channels), sampleRate (rate)
    {
        playHead.sampleRate = rate;
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        output.resize ((size_t) channels);
    }

    ~Renderer() { processor.setPlayHead (nullptr); }

    void at (std::int64_t position, const juce::MidiMessage& m) { scheduled.emplace_back (position, m); }
    void at (std::int64_t position, const std::vector<juce::MidiMessage>& ms)
    {
        for (auto& m : ms)
            at (position, m);
    }

    // Renders one block of the given length (0 allowed) and appends it to `output`.
    void renderBlock (int length)
    {
        if (beforeBlock)
            beforeBlock (samplePosition);

        juce::AudioBuffer<float> buffer (numChannels, juce::jmax (length, 0));
        juce::MidiBuffer midi;
        // A zero-length block carries the events due at its position; a block of n samples those
        // in [position, position + n), each at its offset within the block.
        for (auto it = scheduled.begin(); it != scheduled.end();)
        {
            const bool due = length == 0 ? it->first <= samplePosition : it->first < samplePosition + length;
            if (due)
            {
                midi.addEvent (it->second, (int) juce::jmax<std::int64_t> (0, it->first - samplePosition));
                it = scheduled.erase (it);
            }
            else
            {
                ++it;
            }
        }

        processor.processBlock (buffer, midi);

        for (int c = 0; c < numChannels; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + length);

        playHead.blockRendered (length);
        samplePosition += length;
    }

    // Renders `numSamples` in blocks of `blockSize` or of the block pattern (the last block may
    // be shorter).
    void render (std::int64_t numSamples)
    {
        int zeroRun = 0;
        while (numSamples > 0)
        {
            int length = blockSize;
            if (! blockPattern.empty())
                length = blockPattern[patternIndex++ % blockPattern.size()];
            if (length <= 0)
            {
                // Zero-length blocks between blocks with samples; a pattern of zeros alone cannot advance.
                renderBlock (0);
                if (++zeroRun > (int) blockPattern.size())
                    return;
                continue;
            }
            zeroRun = 0;
            const int n = (int) std::min<std::int64_t> (length, numSamples);
            renderBlock (n);
            numSamples -= n;
        }
    }

    void renderSeconds (double seconds) { render ((std::int64_t) std::llround (seconds * sampleRate)); }

    const std::vector<float>& channel (int c) const { return output[(size_t) c]; }
};

// Analysis helpers for rendered audio.
inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline float rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double s = 0.0;
    size_t n = 0;
    for (size_t i = from; i < std::min (to, x.size()); ++i, ++n)
        s += (double) x[i] * x[i];
    return n == 0 ? 0.0f : (float) std::sqrt (s / (double) n);
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

// Largest sample-to-sample step: a click shows as a step far above the signal's usual slope.
inline float largestStep (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float s = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        s = std::max (s, std::abs (x[i] - x[i - 1]));
    return s;
}

// Frequency of the strongest FFT bin (with parabolic interpolation) of x[from, from + 2^order).
inline double dominantFrequency (const std::vector<float>& x, size_t from, double sampleRate, int order = 15)
{
    const int n = 1 << order;
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n && from + (size_t) i < x.size(); ++i)
    {
        const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (n - 1));
        data[(size_t) i] = x[from + (size_t) i] * w;
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    int best = 1;
    for (int i = 1; i < n / 2; ++i)
        if (data[(size_t) i] > data[(size_t) best])
            best = i;
    const double a = data[(size_t) best - 1], b = data[(size_t) best], c = data[(size_t) best + 1];
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return (best + shift) * sampleRate / n;
}
} // namespace test
