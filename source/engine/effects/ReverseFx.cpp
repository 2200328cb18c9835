/*
 * Replaces its input with backwards playback of what it has just recorded. Each frame goes into
 * the capture ring first; then a change of grid cell or an arm request starts playerA at that
 * frame, and playerA reads ever older frames until the next start. On a cell change the outgoing
 * slice moves to playerB, which plays on just for the fade. Fade length and ring size depend on
 * the rate, so prepare must run again when the rate changes.
 */
#include "ReverseFx.h"
#include "BeatTables.h"

#include <cmath>

namespace kv
{
using namespace replay;

ReverseFx::ReverseFx()
{
    prepare (48000.0);
}

void ReverseFx::prepare (double newSampleRate)
{
    // The comparison rejects zero, negative rates and NaN, and isfinite rejects infinity; all of
    // these fall back to 48 kHz.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    fadeLength = sampleRate * 0.005;
    capture.prepare (captureSeconds, sampleRate, false);
    reset();
}

void ReverseFx::reset() noexcept
{
    // The capture keeps its audio, so the next slice can still play what was recorded before the
    // reset. With playerA inactive, the next processed frame starts a slice whatever its cell.
    playerA = {};
    playerB = {};
    fadeCountdown = 0.0;
    trigger = false;
    armed = false;
    lastCell = 0;
}

void ReverseFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // process records its own input, so a block passed to both calls would enter the ring twice.
    capture.push (channels, numChannels, numSamples);
}

void ReverseFx::playerFrame (const ReplayPlayer& p, double maxSpan, float (&values)[2]) const noexcept
{
    // Backwards from the moment the slice started, fading out before it reaches the span the
    // capture can still hold.
    const double fade = juce::jlimit (0.0, 1.0, (maxSpan - p.position) / fadeLength);
    if (fade <= 0.0)
    {
        values[0] = values[1] = 0.0f;
        return;
    }
    capture.readFrame (0, p.start - p.position, values[0], values[1]);
    for (auto& v : values)
        v *= (float) fade;
}

void ReverseFx::process (float* const* channels, int numChannels, int n,
                         double samplesPerBeat, double ppqPosition, double lengthBeats) noexcept
{
    if (channels == nullptr || numChannels <= 0 || n <= 0 || capture.getLength() <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const double spb = saneSamplesPerBeat (samplesPerBeat, sampleRate);
    const double ppq = sanePpq (ppqPosition);
    // The shortest choice is a sixteenth note; anything unusable plays in quarter notes.
    const double beats = std::isfinite (lengthBeats) && lengthBeats > 0.0 ? juce::jmax (lengthBeats, 1.0 / 64.0) : 1.0;
    // The read point moves back one frame while the write point moves on one, so their gap grows
    // by two per frame. In a ring of 1000 frames a slice is silent from position 450, where the
    // gap reaches 900.
    const double maxSpan = 0.45 * capture.getLength();

    float* out[2] = { channels[0], numChannels > 1 ? channels[1] : nullptr };
    const int nc = out[1] != nullptr ? 2 : 1;

    for (int i = 0; i < n; ++i)
    {
        // Copied first because the output overwrites the same buffers; mono input feeds both sides
        // of the capture.
        const float in[2] = { out[0][i], nc > 1 ? out[1][i] : out[0][i] };
        const int w = capture.getWriteIndex();
        capture.pushFrame (in[0], in[1]);

        const auto cell = gridCell (i, spb, ppq, beats);
        // Waiting out fadeLength lets the running crossfade end before playerB is replaced.
        // lastCell is updated regardless, so a cell change within that time is skipped, not
        // postponed.
        const bool newCell = cell != lastCell && playerA.position >= fadeLength;

        bool start = false;
        if (trigger && armed)
        {
            // Without playerB the fade below starts from the live input.
            playerB.active = false;
            start = true;
        }
        else if (trigger || newCell)
        {
            if (playerA.active)
                playerB = playerA;
            else
                playerB.active = false;
            start = true;
        }
        else if (! playerA.active)
        {
            playerB.active = false;
            start = true;
        }

        if (start)
        {
            trigger = false;
            armed = false;
            fadeCountdown = fadeLength;
            playerA = {};
            playerA.active = true;
            playerA.start = (double) w;
        }
        lastCell = cell;

        const bool fading = fadeCountdown > 0.0;
        float gainA = 1.0f, gainB = 0.0f;
        if (fading)
        {
            // Equal-power from the slice before, linear from the input when there is none.
            const double c = fadeCountdown / fadeLength;
            if (playerB.active)
            {
                gainA = (float) std::cos (c * halfPi);
                gainB = (float) std::sin (c * halfPi);
            }
            else
            {
                gainA = (float) (1.0 - c);
                gainB = (float) c;
            }
        }

        float valueA[2], valueB[2];
        playerFrame (playerA, maxSpan, valueA);
        if (fading && playerB.active)
            playerFrame (playerB, maxSpan, valueB);
        for (int ch = 0; ch < nc; ++ch)
        {
            float a = valueA[ch];
            if (fading)
            {
                const float v = playerB.active ? valueB[ch] : in[ch];
                a = v * gainB + a * gainA;
            }
            out[ch][i] = a;
        }

        playerA.position += 1.0;
        if (fading)
        {
            fadeCountdown -= 1.0;
            playerB.position += 1.0;
        }
    }
}

void ReverseFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "length" } };
    prepare (newSampleRate);
}

void ReverseFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The cast selects the const overload; without it this method would call itself.
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void ReverseFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept
{
    process (channels, numChannels, numSamples, context.samplesPerBeat, context.ppq,
             beatsForChoice (reverseLengthBeats, params.length.get()));
}
} // namespace kv
