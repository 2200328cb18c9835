/*
 * Runs one voice's stereo filter in chunks of at most maxChunk samples. Each chunk has two halves:
 * beginChunk advances the switch levels, smoothed controls and crossfade and records their start
 * and end values in a ChunkPlan, then the audio half upsamples, saturates, filters, downsamples
 * and mixes into the bus. The plan goes with coefficients and an active slot kept in the object,
 * so both halves belong to the same chunk and run in that order. Two filter states take turns, so
 * that a type change can fade from one to the other. processPair does the same work for two voices
 * and shares the passes when their plans allow it.
 */
#include "engine/filter/VoiceFilter.h"
#include "engine/filter/FilterKernels.h"
#include "engine/EngineMath.h"

namespace kv
{
using namespace filter;

namespace
{
// Choice values are rounded to nearest, ties to even; anything outside the list is clamped.
inline int roundChoice (float v, int maxIndex, int fallback) noexcept
{
    // A NaN would pass through the clamps below, and converting it to int is undefined.
    if (! std::isfinite (v))
        return fallback;
    // The inner clamp keeps a huge value within int range before the cast; the outer one applies
    // the list's bounds. With maxIndex 8, 2.5 gives 2, 3.5 gives 4 and 1e20 gives 64, then 8.
    return juce::jlimit (0, maxIndex, (int) std::nearbyint (juce::jlimit (-1.0f, 64.0f, v)));
}

// Moves value by at most step and lands exactly on target: 0.95 with step 0.13 towards 1 gives 1,
// not 1.08. beginChunk and finishChunk compare the switch level with 0 and 1 and rely on this.
inline float moveLinear (float value, float target, float step) noexcept
{
    return target > value ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

FilterSettings FilterSettings::read (const VoiceParameters& p, const ParameterReader& reader) noexcept
{
    using VP = VoiceParameters;
    // The eleven are neighbours in the parameter list: one read for all of them.
    constexpr int first = VP::filterOn, count = VP::filterEnv - VP::filterOn + 1;
    // Fields are picked by enumerator, so reordering inside the range is harmless. A parameter
    // moved out of the range would index outside v.
    static_assert (count == 11);
    float v[count];
    reader (&p.values[(size_t) first], v, count);
    const auto at = [&v] (int index) { return v[index - first]; };
    FilterSettings s;
    s.on = at (VP::filterOn);
    s.type = at (VP::filterType);
    s.character = at (VP::filterCharacter);
    s.cutoff = at (VP::filterCutoff);
    s.resonance = at (VP::filterRes);
    s.driveOn = at (VP::filterDriveOn);
    s.drive = at (VP::filterDrive);
    s.fat = at (VP::filterFat);
    s.keyTrack = at (VP::filterKey);
    s.velocityAmount = at (VP::filterVelocity);
    s.envAmount = at (VP::filterEnv);
    return s;
}

//==============================================================================
VoiceFilter::VoiceFilter() = default;
VoiceFilter::~VoiceFilter() = default;

// Sizes and clears everything that depends on the rate. The line buffers and the filter design
// allocate, so this belongs off the audio thread. A rate of zero or less leaves the object as it
// was.
void VoiceFilter::prepare (double newRate)
{
    if (newRate <= 0.0)
        return;
    sampleRate = newRate;

    // One period of 20 Hz, the lowest cutoff beginChunk lets through, at four times the base rate,
    // plus 8 spare samples: 48 kHz gives 9600 + 8.
    const auto lineLength = (size_t) std::floor (4.0 * newRate / 20.0) + 8;
    for (auto& state : states)
    {
        for (auto& line : state.combLine)
            line.assign (lineLength, 0.0f);
        state.combWritten = false;
        state.combWriteIndex[0] = state.combWriteIndex[1] = 0;
    }

    // Most blocks can use these cached coefficients instead of four exponentials per chunk.
    // smoothingFor reads sampleRate, so it has to be set first.
    fullChunk = smoothingFor (maxChunk);
    oversampler.prepare();
    // The filter output's DC blocker runs as the frames leave the oversampler.
    oversampler.setOutputDcBlocker (1.0f - 25.0f / (float) sampleRate);
    resetSignalState();
}

// One-pole coefficients for a step of n samples at once. Because of the exponential, two steps of
// 16 towards a fixed target land where one step of 32 does, so chunk size doesn't change the
// timing. At 48 kHz and n = 32, cutoff is 1 - exp(-32 / 576), about 0.054.
VoiceFilter::Smoothing VoiceFilter::smoothingFor (int n) const noexcept
{
    const float r = (float) sampleRate;
    Smoothing c;
    c.cutoff = 1.0f - std::exp (-(float) n / (0.012f * r));
    c.resonance = 1.0f - std::exp (-(float) n / (0.015f * r));
    c.switches = 1.0f - std::exp (-(float) n / (0.005f * r));
    c.drive = 1.0f - std::exp (-(float) n / (0.01f * r));
    return c;
}

// Clears the audio memory alone. Switch levels, smoothed controls, the active slot and the
// crossfade position stay, which lets beginChunk call this in the middle of a note.
void VoiceFilter::resetSignalState() noexcept
{
    for (auto& state : states)
        state.reset();
    oversampler.reset();
}

// Also returns the control state to the start of a note: slot 0 active, no fade running (crossfade
// at 1), no hold left. The smoothed cutoff and resonance are not cleared; firstFilterChunk makes
// the next chunk that runs overwrite them.
void VoiceFilter::reset() noexcept
{
    resetSignalState();
    activeFilter = 0;
    filterCrossfade = 1.0f;
    filterHold = 0;
    firstFilterChunk = true;
    ranLast = false;
}

// Sets the switch levels and drive straight to their targets, so a new note doesn't fade in its
// own settings.
void VoiceFilter::startNote (const FilterSettings& s) noexcept
{
    reset();
    auto& state = states[0];
    // Goes into slot 0, which reset() has just made active. With type and character already in
    // place, a first chunk with the same settings sees no change and starts no crossfade.
    state.type = roundChoice (s.type, 8, 2);
    state.character = roundChoice (s.character, 3, 0);
    filterOnLevel = s.on > 0.5f ? 1.0f : 0.0f;
    fatLevel = s.fat > 0.5f ? 1.0f : 0.0f;
    driveOnLevel = s.driveOn > 0.5f ? 1.0f : 0.0f;
    driveAmount = clampFinite (s.drive / 100.0f, 0.0f, 1.0f);
}

// The types and characters the pair pass handles: every clean state-variable filter.
bool VoiceFilter::isPairable (const FilterState& s) noexcept
{
    // Types 5 and 6 ignore the character, as in processFilterBlock: type 5 with character 3
    // qualifies, type 4 with character 3 does not.
    return s.type >= 0 && s.type <= 6 && (s.type >= 5 || s.character == 0);
}

// Both states must have the same type, which canPair checks beforehand. frames counts oversampled
// stereo frames, as in processFilterBlock.
void VoiceFilter::processFilterBlockPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb,
                                          float* yb, int frames) noexcept
{
    jassert (a.type == b.type && isPairable (a) && isPairable (b));
    frames = std::min (frames, maxFrames);
    if (frames <= 0)
        return;
    cleanPair (a, xa, ya, b, xb, yb, frames);
}

void VoiceFilter::processFilterBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    jassert (frames <= maxFrames);
    frames = std::min (frames, maxFrames);
    // Character applies to types 0 to 4. For 5 and 6 it counts as 0 and leads to the clean kernel,
    // while 7 and above go to the comb whatever it is.
    const int character = st.type < 5 ? st.character : 0;
    if (st.type < 0 || st.type >= 7)
        combBlock (st, x, y, frames);
    else if (character == 1 || character == 2)
        ladderBlock (st, x, y, frames);
    else if (character == 3)
        vintageBlock (st, x, y, frames);
    else
        cleanBlock (st, x, y, frames);
}

//==============================================================================
void VoiceFilter::process (float* left, float* right, int numSamples,
                           const FilterSettings& settings, const FilterChunkInputs& inputs) noexcept
{
    // Settings and inputs are the same for all chunks of the call, but smoothing advances once per
    // chunk, so the controls still move within a long block.
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, maxChunk);
        processChunk (left, right, n, settings, inputs);
        left += n;
        right += n;
        numSamples -= n;
    }
}

void VoiceFilter::processChunk (float* left, float* right, int n,
                                const FilterSettings& p, const FilterChunkInputs& in) noexcept
{
    ChunkPlan plan;
    // On false the buffers stay untouched, so the dry signal passes through.
    if (beginChunk (n, p, in, plan))
        runChunk (left, right, plan);
}

// Needs the plan beginChunk has just filled. left and right are read by the upsampler and not
// written until finishChunk, which may still need them as the dry signal.
void VoiceFilter::runChunk (float* left, float* right, const ChunkPlan& plan) noexcept
{
    const int n = plan.n;
    oversampler.processUp (left, right, n, upBuffer);
    saturate (plan);
    filterChunk (plan);
    alignas (16) float down[2 * maxChunk + 8];
    oversampler.processDownInterleaved (filtered, n, down);
    finishChunk (left, right, down, plan);
}

// Call it once per chunk: each call moves the control state on by n samples. The switch level and
// hold advance even when it returns false, but cutoff, resonance, drive and crossfade stand still
// until a chunk runs again.
bool VoiceFilter::beginChunk (int n, const FilterSettings& p, const FilterChunkInputs& in, ChunkPlan& plan) noexcept
{
    // Cleared first, so that each early return below reports a chunk that didn't run.
    ranLast = false;
    if (! isPrepared())
        return false;

    const float r = (float) sampleRate;
    const float fs = (float) oversamplingFactor * r;
    plan.n = n;

    // Switch level (5 ms) and the reset when the filter comes back on.
    const float onBefore = filterOnLevel;
    // Linear rather than one-pole, so that it really arrives at 0 or 1. At 48 kHz a chunk of 32
    // moves it by 32 / 240, about 0.133.
    filterOnLevel = moveLinear (filterOnLevel, p.on > 0.5f ? 1.0f : 0.0f, (float) n / (0.005f * r));
    const float onAfter = filterOnLevel;
    if (onBefore <= 0.0f && onAfter > 0.0f)
    {
        // The oversampler and the output DC blocker still hold the signal from when the filter
        // went off; clear them with the states so the fade-in starts from silence.
        resetSignalState();
    }
    plan.onBefore = onBefore;
    plan.onAfter = onAfter;

    // Hold: keep running for 30 ms after the last chunk that fed the bus.
    filterHold = in.fed ? (int) std::floor (0.03f * r) : std::max (filterHold - n, 0);

    // The chunk in which the level falls to 0 still runs, because onBefore is above 0 there;
    // without it the end of the fade would be cut off.
    if (filterHold <= 0 || (onBefore <= 0.0f && onAfter <= 0.0f))
        return false;
    ranLast = true;

    const auto smoothing = n == maxChunk ? fullChunk : smoothingFor (n);

    // Smoothed cutoff (two 12 ms one-poles in log frequency) and resonance (15 ms).
    const float L = std::log (clampFinite (p.cutoff, 20.0f, 20000.0f));
    const float q = clampFinite (p.resonance / 100.0f, 0.0f, 1.0f);
    if (firstFilterChunk)
    {
        // reset() keeps the old values, so without this jump a new note would sweep from the
        // previous note's cutoff.
        logCutoff1 = logCutoff2 = L;
        smoothedResonance = q;
    }
    else
    {
        logCutoff1 += smoothing.cutoff * (L - logCutoff1);
        logCutoff2 += smoothing.cutoff * (logCutoff1 - logCutoff2);
        smoothedResonance += smoothing.resonance * (q - smoothedResonance);
    }
    firstFilterChunk = false;

    // Key and velocity shifts are in semitones: note 72 at 100 % tracking gives +12, and velocity
    // 0.5 at 50 % lowers by 0.5 * 0.5 * 36 = 9. They join after the smoothing, as does the
    // envelope, so the one-poles don't slow them. 1000 Hz with +12 from the envelope ends 15
    // semitones up, at about 2378 Hz.
    const float key = (float) (in.note - 60) * p.keyTrack / 100.0f;
    const float vel = (1.0f - in.velocity) * p.velocityAmount / 100.0f * 36.0f;
    const float cutoff = clampFinite (std::exp (logCutoff2) * std::exp2 ((p.envAmount * in.envelope + key - vel) / 12.0f),
                                      20.0f, 20000.0f);
    lastCutoff = cutoff;

    // Type or character change: the other state takes over after 20 ms of the old one and an 8 ms fade.
    const int type = roundChoice (p.type, 8, 2);
    const int character = roundChoice (p.character, 3, 0);
    // Characters run from 0 to 3, so a factor of 8 keeps the codes apart: type 2 with character 3
    // is 19. From type 5 on the character is left out, so changing it starts no fade.
    const int identity = type * 8 + (type < 5 ? character : 0);
    {
        const auto& active = states[(size_t) activeFilter];
        const int activeIdentity = active.type * 8 + (active.type < 5 ? active.character : 0);
        // A change that arrives during a fade waits until that fade is done, since both slots are
        // in use. The settings current at that point are then taken.
        if (filterCrossfade >= 1.0f && identity != activeIdentity)
        {
            activeFilter ^= 1;
            auto& next = states[(size_t) activeFilter];
            next.reset();
            next.type = type;
            next.character = character;
            // The position rises by 1 per 8 ms and filterChunk clamps it at 0, so 2.5 * 8 = 20 ms
            // pass before the new state is heard. It already runs during that time and can settle
            // from its cleared memory.
            filterCrossfade = -2.5f;
        }
    }
    plan.crossBefore = filterCrossfade;
    filterCrossfade = std::min (filterCrossfade + (float) n / (0.008f * r), 1.0f);
    plan.crossAfter = filterCrossfade;
    // Tested on the start value, so the chunk in which the fade reaches 1 is still mixed.
    plan.crossfading = plan.crossBefore < 1.0f;

    // Saturator switch levels (5 ms) and drive amount (10 ms).
    const float fatBefore = fatLevel, driveOnBefore = driveOnLevel, driveBefore = driveAmount;
    fatLevel += smoothing.switches * ((p.fat > 0.5f ? 1.0f : 0.0f) - fatLevel);
    driveOnLevel += smoothing.switches * ((p.driveOn > 0.5f ? 1.0f : 0.0f) - driveOnLevel);
    driveAmount += smoothing.drive * (clampFinite (p.drive / 100.0f, 0.0f, 1.0f) - driveAmount);
    // A one-pole only approaches 0. Snapping lets fatOn and driveOn below turn false, so that the
    // saturator can be switched off; from full level that takes about 9.2 time constants, or 46
    // ms.
    if (fatLevel < 1.0e-4f)
        fatLevel = 0.0f;
    if (driveOnLevel < 1.0e-4f)
        driveOnLevel = 0.0f;
    const float fatAfter = fatLevel, driveOnAfter = driveOnLevel, driveAfter = driveAmount;

    auto& active = states[(size_t) activeFilter];
    auto& other = states[(size_t) (activeFilter ^ 1)];
    updateFilterCoefficients (active, cutoff, smoothedResonance, fs);
    if (plan.crossfading)
        updateFilterCoefficients (other, cutoff, smoothedResonance, fs);

    // FAT and DRIVE: memoryless, so they run over the whole oversampled chunk, four values at once.
    plan.fatOn = fatBefore > 0.0f || fatAfter > 0.0f;
    plan.driveOn = driveOnBefore > 0.0f || driveOnAfter > 0.0f;
    if (plan.fatOn || plan.driveOn)
    {
        auto& ramps = plan.ramps;
        ramps.fat0 = fatBefore;
        ramps.fat1 = fatAfter;
        ramps.drive0 = driveBefore;
        ramps.drive1 = driveAfter;
        // The make-up gain at the chunk's end is the next chunk's start value.
        ramps.makeup0 = driveBefore == makeupDrive ? makeupGain : makeupFor (driveBefore);
        ramps.makeup1 = driveAfter == driveBefore ? ramps.makeup0 : makeupFor (driveAfter);
        // Remembers which drive makeupGain belongs to. If the drive moved on while both switches
        // were off, the comparison above fails and the start gain is computed afresh.
        makeupDrive = driveAfter;
        makeupGain = ramps.makeup1;
        ramps.on0 = driveOnBefore;
        ramps.on1 = driveOnAfter;
    }
    return true;
}

void VoiceFilter::saturate (const ChunkPlan& plan) noexcept
{
    const int N = oversamplingFactor * plan.n;
    saturateBlock (upBuffer, N, plan.ramps, plan.fatOn, plan.driveOn);
}

// Writes to filtered rather than in place, because the outgoing state needs the same upBuffer
// input during a crossfade.
void VoiceFilter::filterChunk (const ChunkPlan& plan) noexcept
{
    const int N = oversamplingFactor * plan.n;
    processFilterBlock (states[(size_t) activeFilter], upBuffer, filtered, N);
    if (plan.crossfading)
    {
        // The previous state on the same input, faded out with a smoothstep.
        processFilterBlock (states[(size_t) (activeFilter ^ 1)], upBuffer, fading, N);
        const F4 c0 = F4::set1 (plan.crossBefore), cD = F4::set1 (plan.crossAfter - plan.crossBefore);
        const F4 zero = F4::zero(), one = F4::set1 (1.0f), two = F4::set1 (2.0f), three = F4::set1 (3.0f);
        const F4 frames = F4::set1 ((float) N);
        for (int j = 0; j < N; j += 2)
        {
            // Two frames per step, each time value doubled for left and right. t reaches 1 on the
            // chunk's last frame, where the position equals the next chunk's crossBefore, so the
            // ramp has no jump.
            const F4 t = F4::set ((float) (j + 1), (float) (j + 1), (float) (j + 2), (float) (j + 2)) / frames;
            const F4 v = F4::clamp (c0 + cD * t, zero, one);
            // The weight of the new state: v = 0.25 gives 2.5 * 0.0625, about 0.156, and the old
            // state gets the rest.
            const F4 sm = (three - two * v) * v * v;
            (F4::load (fading + 2 * j) * (one - sm) + F4::load (filtered + 2 * j) * sm).store (filtered + 2 * j);
        }
    }
}

void VoiceFilter::finishChunk (float* left, float* right, float* down, const ChunkPlan& plan) noexcept
{
    const int n = plan.n;
    const float onBefore = plan.onBefore, onAfter = plan.onAfter;
    if (onBefore < 1.0f || onAfter < 1.0f)
    {
        // Fading against the unfiltered bus, which the bus still holds.
        float* channels[2] { left, right };
        for (int c = 0; c < 2; ++c)
        {
            float* x = channels[c];
            for (int i = 1; i <= n; ++i)
            {
                // i starts at 1, so the last sample has exactly onAfter, the next chunk's
                // onBefore.
                const float level = smoothstep (onBefore + (onAfter - onBefore) * (float) i / (float) n);
                const float dry = x[i - 1];
                x[i - 1] = dry + level * (down[2 * (i - 1) + c] - dry);
            }
        }
        return;
    }
    // The frames (DC-blocked) split into the two channels.
    int i = 0;
    // down is aligned and advances by eight floats per step, so aligned loads work; left and right
    // may start anywhere, hence the unaligned stores.
    for (; i + 4 <= n; i += 4)
    {
        const F4 a = F4::load (down + 2 * i), b = F4::load (down + 2 * i + 4);
        F4::evenLanes (a, b).storeu (left + i);
        F4::oddLanes (a, b).storeu (right + i);
    }
    // The remaining frames: for n = 30, the last two.
    for (; i < n; ++i)
    {
        left[i] = down[2 * i];
        right[i] = down[2 * i + 1];
    }
}

// Valid after both beginChunk calls, which may switch the active slot or start a fade. A
// crossfading voice needs a second filter pass that the pair path doesn't make.
bool VoiceFilter::canPair (const VoiceFilter& a, const ChunkPlan& planA, const VoiceFilter& b, const ChunkPlan& planB) noexcept
{
    if (planA.n != planB.n || planA.crossfading || planB.crossfading)
        return false;
    const auto& sa = a.states[(size_t) a.activeFilter];
    const auto& sb = b.states[(size_t) b.activeFilter];
    return sa.type == sb.type && isPairable (sa) && isPairable (sb);
}

void VoiceFilter::processPair (VoiceFilter& a, float* leftA, float* rightA, const FilterSettings& settingsA,
                               const FilterChunkInputs& inputsA,
                               VoiceFilter& b, float* leftB, float* rightB, const FilterSettings& settingsB,
                               const FilterChunkInputs& inputsB, int n) noexcept
{
    jassert (n <= maxChunk);
    n = std::min (n, (int) maxChunk);
    ChunkPlan planA, planB;
    // Both plans are made before the choice of path, as canPair needs them.
    const bool runA = a.beginChunk (n, settingsA, inputsA, planA);
    const bool runB = b.beginChunk (n, settingsB, inputsB, planB);
    if (runA && runB && canPair (a, planA, b, planB))
    {
        alignas (16) float downA[2 * maxChunk + 8], downB[2 * maxChunk + 8];
        StereoOversampler4x::processUpPair (a.oversampler, leftA, rightA, a.upBuffer, b.oversampler, leftB, rightB, b.upBuffer, n);
        a.saturate (planA);
        b.saturate (planB);
        processFilterBlockPair (a.states[(size_t) a.activeFilter], a.upBuffer, a.filtered,
                                b.states[(size_t) b.activeFilter], b.upBuffer, b.filtered, oversamplingFactor * n);
        StereoOversampler4x::processDownInterleavedPair (a.oversampler, a.filtered, downA, b.oversampler, b.filtered, downB, n);
        a.finishChunk (leftA, rightA, downA, planA);
        b.finishChunk (leftB, rightB, downB, planB);
        return;
    }
    // Uses the plans already made. Going through processChunk here would call beginChunk again and
    // advance the smoothing, hold and fades twice for one chunk.
    if (runA)
        a.runChunk (leftA, rightA, planA);
    if (runB)
        b.runChunk (leftB, rightB, planB);
}
} // namespace kv
