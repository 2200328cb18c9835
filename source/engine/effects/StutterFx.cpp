/*
 * Records the input and loops a short slice of it, with optional pitch shift and decay on the
 * repeats. A trigger, set here by the repeat grid, starts playerA at the current frame; until the
 * first one the input passes through unchanged. While a slice loops, recording halts before it
 * would overwrite that slice. For each frame the order is grid check, recording, slice start,
 * reading and then advancing, and playerB carries the outgoing slice through the crossfade.
 */
#include "StutterFx.h"
#include "BeatTables.h"

#include <cmath>

namespace kv
{
using namespace replay;

namespace
{
    // Chooses the capture level for a read speed. The 0.01 of slack keeps rounding from moving a
    // ratio of 1 or 2 up a level: a pitch of 0 reads level 0, while +5 (about 1.33) and +12 (2.0)
    // read level 1 when the capture has more than one.
    inline int levelForSpeed (const CaptureBuffer& capture, double speed) noexcept
    {
        const double s = std::abs (speed);
        if (capture.getNumLevels() == 1 || s <= 1.01)
            return 0;
        return s <= 2.01 ? 1 : 2;
    }
}

//==============================================================================
StutterFx::StutterFx()
{
    prepare (48000.0);
}

void StutterFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    fadeLength = sampleRate * 0.005;
    // One-pole coefficient with a 2 ms time constant, about 0.0104 at 48 kHz, so the level glides
    // to each repeat's target instead of jumping.
    gainSmoothing = (float) (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));

    // The lead-in covers a slice's loop crossfade (one fade length before its start, plus the
    // interpolator's reach). The hold margin keeps the write position far enough ahead of the
    // looping slice that a new slice can record through the old one's fade-out without touching
    // what the old one still reads.
    const int leadIn = (int) std::ceil (fadeLength) + 4;
    capture.prepare (captureSeconds, sampleRate, true, leadIn);
    // At 48 kHz leadIn is 244 frames and this margin 496.
    holdMargin = 2 * leadIn + 8;
    reset();
}

void StutterFx::reset() noexcept
{
    playerA = {};
    playerB = {};
    fadeCountdown = 0.0;
    trigger = false;
    armed = false;
    lastCell = 0;
}

void StutterFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    capture.push (channels, numChannels, numSamples);
}

void StutterFx::playerFrame (const ReplayPlayer& p, double sliceLength, float pitchRatio, float (&values)[2]) const noexcept
{
    // The first pass runs at normal speed because its frames are still being recorded; a faster
    // read would overtake the write position. The pitch ratio applies from the first repeat on.
    const double speed = p.repeats > 0 ? (double) pitchRatio : 1.0;
    const int level = levelForSpeed (capture, speed);
    capture.readFrame (level, p.start + p.position, values[0], values[1]);
    if (p.position > sliceLength - fadeLength)
    {
        // The end of the slice fades into the audio that led into its beginning.
        float b[2];
        // With a slice of 12000 frames and a fade of 240, position 11880 mixes equal parts of
        // start + 11880 and start - 120. At the wrap only the lead-in is left, and it runs
        // straight into the slice's first frame.
        capture.readFrame (level, p.start + p.position - sliceLength, b[0], b[1]);
        const float f = (float) juce::jlimit (0.0, 1.0, (sliceLength - p.position) / fadeLength);
        for (int c = 0; c < 2; ++c)
            values[c] = b[c] * (1.0f - f) + values[c] * f;
    }
    for (auto& v : values)
        v *= p.gain;
}

void StutterFx::advance (ReplayPlayer& p, double sliceLength, float pitchRatio, float decayFactor, float smoothing) noexcept
{
    const double speed = p.repeats > 0 ? (double) pitchRatio : 1.0;
    p.gain += (p.targetGain - p.gain) * smoothing;
    p.position += speed;
    if (p.position >= sliceLength)
    {
        // fmod also covers a slice length that shrank between blocks: position 20000 with a new
        // length of 6000 lands on 2000 and counts as one repeat.
        p.position = std::fmod (p.position - sliceLength, sliceLength);
        if (p.repeats < std::numeric_limits<int>::max())
            ++p.repeats;
        p.targetGain *= decayFactor;
    }
}

void StutterFx::process (float* const* channels, int numChannels, int n,
                         double samplesPerBeat, double ppqPosition,
                         double lengthBeats, double repeatBeats, float decay, float pitch) noexcept
{
    if (channels == nullptr || numChannels <= 0 || n <= 0 || capture.getLength() <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const double spb = saneSamplesPerBeat (samplesPerBeat, sampleRate);
    const double ppq = sanePpq (ppqPosition);
    const double span = juce::jmax (0.0, finiteOr (lengthBeats, 0.0)) * spb;
    // The floor of four fades (960 frames at 48 kHz) limits the loop crossfade to a quarter of the
    // slice, and also serves a length of zero or less.
    const double sliceLength = 4.0 * fadeLength > span ? 4.0 * fadeLength
                                                       : juce::jmin (0.45 * capture.getLength(), span);
    const float pitchRatio = std::pow (2.0f, juce::jlimit (-12.0f, 12.0f, std::isfinite (pitch) ? pitch : 0.0f) / 12.0f);
    // A decay of 100 halves the target gain at each repeat, and 50 multiplies it by 0.75.
    const float decayFactor = 1.0f - juce::jlimit (0.0f, 100.0f, std::isfinite (decay) ? decay : 0.0f) * 0.005f;
    const bool onGrid = std::isfinite (repeatBeats) && repeatBeats > 0.0;

    float* out[2] = { channels[0], numChannels > 1 ? channels[1] : nullptr };
    const int nc = out[1] != nullptr ? 2 : 1;
    const int length = capture.getLength();

    for (int i = 0; i < n; ++i)
    {
        if (onGrid)
        {
            const auto cell = gridCell (i, spb, ppq, repeatBeats);
            // position falls back at each wrap, so repeats > 0 is needed to tell a slice that has
            // looped from one still in its opening crossfade, which must end before playerB is
            // replaced.
            if (playerA.active && cell != lastCell && (playerA.repeats > 0 || playerA.position >= fadeLength))
                trigger = true;
            lastCell = cell;
        }

        const float in[2] = { out[0][i], nc > 1 ? out[1][i] : out[0][i] };
        const int w = capture.getWriteIndex();
        // The grid check has to come first: a new slice needs this frame recorded even if
        // recording was being held back.
        if (trigger || ! playerA.active)
        {
            capture.pushFrame (in[0], in[1]);
        }
        else
        {
            // A looping slice must not be overwritten: recording stops short of it and resumes
            // (with the latest frames restored in front of the write position) at the next slice.
            int stopIndex = (int) playerA.start - holdMargin;
            while (stopIndex < 0)
                stopIndex += length;
            capture.pushFrameUntil (in[0], in[1], stopIndex);
        }

        if (trigger)
        {
            trigger = false;
            // An armed start, or one with no slice playing, takes no fade. This must be worked out
            // before playerA is cleared and armed is reset.
            fadeCountdown = (! armed && playerA.active) ? fadeLength : 0.0;
            playerB = playerA;
            playerA = {};
            playerA.active = true;
            playerA.start = (double) w;
            armed = false;
        }

        if (! playerA.active)
            continue;

        const bool fading = fadeCountdown > 0.0;
        float fadeOut = 0.0f, fadeIn = 1.0f;
        if (fading)
        {
            // Equal-power crossfade from B (or from the input) to A.
            const double x = fadeCountdown / fadeLength * halfPi;
            fadeIn = (float) std::cos (x);
            fadeOut = (float) std::sin (x);
        }

        float valueA[2], valueB[2];
        playerFrame (playerA, sliceLength, pitchRatio, valueA);
        if (fading && playerB.active)
            playerFrame (playerB, sliceLength, pitchRatio, valueB);
        for (int c = 0; c < nc; ++c)
        {
            float a = valueA[c];
            if (fading)
            {
                const float v = playerB.active ? valueB[c] : in[c];
                a = a * fadeIn + v * fadeOut;
            }
            out[c][i] = a;
        }

        advance (playerA, sliceLength, pitchRatio, decayFactor, gainSmoothing);
        if (fading)
        {
            if (playerB.active)
                advance (playerB, sliceLength, pitchRatio, decayFactor, gainSmoothing);
            fadeCountdown -= 1.0;
        }
    }
}

void StutterFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    // The entries are matched to the fields by position, so their order must follow the
    // declaration.
    params = { { parameters, "length" }, { parameters, "hold" }, { parameters, "decay" },
               { parameters, "pitch" } };
    prepare (newSampleRate);
}

void StutterFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void StutterFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept
{
    // The length choice sets how much audio loops, and the hold choice sets the grid on which a
    // fresh slice is taken.
    process (channels, numChannels, numSamples, context.samplesPerBeat, context.ppq,
             beatsForChoice (stutterLengthBeats, params.length.get()),
             beatsForChoice (stutterRepeatBeats, params.hold.get()), params.decay.get(), params.pitch.get());
}
} // namespace kv
