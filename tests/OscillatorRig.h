#pragma once

// A small rig that drives kv::VoiceOscillators the way a voice does (prepare, note start, chunks of
// at most 32 samples into cleared buses), with its own parameter values, and spectral helpers.

#include "engine/oscillator/VoiceOscillators.h"
#include "engine/oscillator/Wavetable.h"
#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace test
{
// The 109 voice parameter values, at their defaults, and the pointer block into them.
struct VoiceParameterStore
{
    std::vector<std::atomic<float>> values;
    kv::VoiceParameters parameters;

    VoiceParameterStore() : values ((size_t) kv::VoiceParameters::count)
    {
        const auto specs = kv::createParamSpecs();
        const auto ids = kv::VoiceParameters::getParameterIds();
        for (int i = 0; i < kv::VoiceParameters::count; ++i)
        {
            float v = 0.0f;
            for (const auto& spec : specs)
                if (spec.id == ids[i])
                    v = spec.defaultValue;
            values[(size_t) i].store (v);
            parameters.values[(size_t) i] = &values[(size_t) i];
        }
    }

    void set (int oscillator, kv::VoiceParameters::OscOffset offset, float value)
    {
        values[(size_t) kv::VoiceParameters::osc (oscillator, offset)].store (value);
    }
};

struct RenderResult
{
    std::vector<float> left, right;           // filter bus + direct bus
    std::vector<float> filterLeft, directLeft;
    std::vector<bool> fedFilter;              // per chunk
};

struct OscillatorRig
{
    using P = kv::VoiceParameters;

    double sampleRate = 48000.0;
    VoiceParameterStore store;
    kv::VoiceOscillators oscillators;
    juce::Random random { 12345 };
    float frequency = 440.0f;
    float pitchRatio = 1.0f;
    kv::ParameterReader reader;               // raw values unless a test binds its own
    std::function<void (int sampleIndex)> beforeChunk; // parameter changes at chunk boundaries

    explicit OscillatorRig (double rate = 48000.0) : sampleRate (rate)
    {
        oscillators.setParameters (&store.parameters);
        oscillators.prepare (sampleRate);
    }

    void set (int oscillator, kv::VoiceParameters::OscOffset offset, float value) { store.set (oscillator, offset, value); }

    void startNote (float hz)
    {
        frequency = hz;
        oscillators.resetPhases (random);
        oscillators.startNote (reader);
    }

    RenderResult render (int numSamples, int chunkSize = 32)
    {
        RenderResult r;
        r.left.reserve ((size_t) numSamples);
        float bus[4][32];
        for (int done = 0; done < numSamples;)
        {
            if (beforeChunk)
                beforeChunk (done);
            const int n = std::min (chunkSize, numSamples - done);
            std::memset (bus, 0, sizeof (bus));
            kv::OscillatorChunk chunk;
            chunk.numSamples = n;
            chunk.pitchRatio = pitchRatio;
            chunk.frequency = frequency;
            chunk.banks = &kv::getWavetableBanks();
            chunk.random = &random;
            chunk.filterBus[0] = bus[0];
            chunk.filterBus[1] = bus[1];
            chunk.directBus[0] = bus[2];
            chunk.directBus[1] = bus[3];
            r.fedFilter.push_back (oscillators.render (chunk, reader));
            for (int j = 0; j < n; ++j)
            {
                r.left.push_back (bus[0][j] + bus[2][j]);
                r.right.push_back (bus[1][j] + bus[3][j]);
                r.filterLeft.push_back (bus[0][j]);
                r.directLeft.push_back (bus[2][j]);
            }
            done += n;
        }
        return r;
    }
};

inline double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Power spectrum (|X|^2, bins 0..N/2) of x[from, from + 2^order) under a 4-term Blackman-Harris
// window (side lobes below -92 dB), so leakage does not pass for aliasing.
inline std::vector<double> powerSpectrum (const std::vector<float>& x, size_t from, int order)
{
    const int n = 1 << order;
    std::vector<juce::dsp::Complex<float>> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        const size_t k = from + (size_t) i;
        in[(size_t) i] = { (float) (k < x.size() ? x[k] * w : 0.0), 0.0f };
    }
    juce::dsp::FFT fft (order);
    fft.perform (in.data(), out.data(), false);
    std::vector<double> p ((size_t) n / 2 + 1);
    for (int i = 0; i <= n / 2; ++i)
        p[(size_t) i] = std::norm (std::complex<double> (out[(size_t) i].real(), out[(size_t) i].imag()));
    return p;
}

// Frequency of the strongest peak: parabola through the log power of the three top bins.
inline double peakFrequency (const std::vector<float>& x, size_t from, double sampleRate, int order = 17)
{
    const auto p = powerSpectrum (x, from, order);
    size_t best = 1;
    for (size_t i = 1; i + 1 < p.size(); ++i)
        if (p[i] > p[best])
            best = i;
    const double a = std::log (p[best - 1] + 1e-300), b = std::log (p[best] + 1e-300), c = std::log (p[best + 1] + 1e-300);
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return ((double) best + shift) * sampleRate / (double) (1 << order);
}

// Share of the energy that lies away from DC and the harmonics of f0 up to half the rate, in dB.
inline double inharmonicEnergyDb (const std::vector<float>& x, size_t from, double sampleRate, double f0, int order = 15)
{
    const auto p = powerSpectrum (x, from, order);
    const double binHz = sampleRate / (double) (1 << order);
    std::vector<bool> harmonic (p.size(), false);
    for (double f = 0.0; f <= sampleRate / 2; f += f0)
    {
        const int centre = (int) std::lround (f / binHz);
        for (int b = centre - 6; b <= centre + 6; ++b)
            if (b >= 0 && b < (int) p.size())
                harmonic[(size_t) b] = true;
    }
    double total = 0.0, away = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        total += p[i];
        if (! harmonic[i])
            away += p[i];
    }
    return 10.0 * std::log10 ((away + 1e-30) / (total + 1e-30));
}
} // namespace test
