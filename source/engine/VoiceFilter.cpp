#include "VoiceFilter.h"
#include "engine/simd/Float4.h"
#include "EngineMath.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

namespace kv
{
using simd::F4;

namespace
{
constexpr float pi = 3.14159265358979323846f;

// Clamp that also maps NaN to the lower bound.
inline float clampFinite (float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Choice values are rounded to nearest, ties to even; anything outside the list is clamped.
inline int roundChoice (float v, int maxIndex, int fallback) noexcept
{
    if (! std::isfinite (v))
        return fallback;
    return juce::jlimit (0, maxIndex, (int) std::nearbyint (juce::jlimit (-1.0f, 64.0f, v)));
}

inline float moveLinear (float value, float target, float step) noexcept
{
    return target > value ? std::min (value + step, target) : std::max (value - step, target);
}

inline bool isTwentyFour (int type) noexcept { return type == 1 || type == 3; }

// Output gains of the ladder characters, by type 0..4: numerator and resonance term.
constexpr float ladderN[5] { 1.105f, 1.488f, 1.275f, 1.307f, 0.751f };
constexpr float ladderM[5] { 0.0f, 0.0f, 0.06f, 0.03f, 0.35f };
constexpr float acidN[5] { 1.16f, 0.957f, 1.986f, 2.138f, 1.282f };
constexpr float acidM[5] { 0.0f, 0.1f, 0.0f, 0.0f, 0.35f };
constexpr float vintageGain[5] { 0.908f, 0.954f, 0.989f, 0.997f, 1.138f };

constexpr float vintageFirstHalfDamping = 0.9238729f;

inline float svfStage (float (&s)[2], float x, float g, float k, float& band, float& low) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float e = x - s[1];
    band = a1 * s[0] + a2 * e;
    low = s[1] + a2 * s[0] + a3 * e;
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return x - k * band - low; // high
}

inline float vintageStage (float (&s)[2], float x, float g, float h, int type) noexcept
{
    const float high = (x - (2.0f * h + g) * s[0] - s[1]) / (1.0f + 2.0f * h * g + g * g);
    const float band = softClip (0.35f * (g * high + s[0])) / 0.35f;
    s[0] = 2.0f * band - s[0];
    const float low = s[1] + g * band;
    s[1] = s[1] + 2.0f * g * band;
    if (type <= 1)
        return high;
    if (type <= 3)
        return low;
    return 2.0f * h * band;
}
} // namespace

float softClip (float x) noexcept
{
    x = juce::jlimit (-3.0f, 3.0f, x);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

FilterSettings FilterSettings::read (const VoiceParameters& p, const ParameterReader& reader) noexcept
{
    using VP = VoiceParameters;
    // The eleven are neighbours in the parameter list: one read for all of them.
    constexpr int first = VP::filterOn, count = VP::filterEnv - VP::filterOn + 1;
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
void FilterState::reset() noexcept
{
    for (auto& channel : svfState)
        for (auto& stage : channel)
            stage[0] = stage[1] = 0.0f;
    for (auto& channel : ladderState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    acidHighPass[0] = acidHighPass[1] = 0.0f;
    // The lines are long (a fifth of a second at the filter rate): clear them only when used.
    for (int c = 0; c < 2; ++c)
    {
        if (combWritten)
            std::fill (combLine[c].begin(), combLine[c].end(), 0.0f);
        combWriteIndex[c] = 0;
    }
    combWritten = false;
    firstUpdate = true;
}

//==============================================================================
VoiceFilter::VoiceFilter() = default;
VoiceFilter::~VoiceFilter() = default;

void VoiceFilter::prepare (double newRate)
{
    if (newRate <= 0.0)
        return;
    sampleRate = newRate;

    const auto lineLength = (size_t) std::floor (4.0 * newRate / 20.0) + 8;
    for (auto& state : states)
    {
        for (auto& line : state.combLine)
            line.assign (lineLength, 0.0f);
        state.combWritten = false;
        state.combWriteIndex[0] = state.combWriteIndex[1] = 0;
    }

    fullChunk = smoothingFor (maxChunk);
    oversampler.prepare();
    // The filter output's DC blocker runs as the frames leave the oversampler.
    oversampler.setOutputDcBlocker (1.0f - 25.0f / (float) sampleRate);
    resetSignalState();
}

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

void VoiceFilter::resetSignalState() noexcept
{
    for (auto& state : states)
        state.reset();
    oversampler.reset();
}

void VoiceFilter::reset() noexcept
{
    resetSignalState();
    activeFilter = 0;
    filterCrossfade = 1.0f;
    filterHold = 0;
    firstFilterChunk = true;
    ranLast = false;
}

void VoiceFilter::startNote (const FilterSettings& s) noexcept
{
    reset();
    auto& state = states[0];
    state.type = roundChoice (s.type, 8, 2);
    state.character = roundChoice (s.character, 3, 0);
    filterOnLevel = s.on > 0.5f ? 1.0f : 0.0f;
    fatLevel = s.fat > 0.5f ? 1.0f : 0.0f;
    driveOnLevel = s.driveOn > 0.5f ? 1.0f : 0.0f;
    driveAmount = clampFinite (s.drive / 100.0f, 0.0f, 1.0f);
}

//==============================================================================
void VoiceFilter::updateFilterCoefficients (FilterState& state, float cutoff, float resonance, float fs) noexcept
{
    float g = state.gTarget, k = state.kTarget, delay = state.delayTarget, feedback = state.feedbackTarget;
    const float q = clampFinite (resonance, 0.0f, 1.0f);

    if (state.type <= 6)
    {
        g = std::tan (std::min (cutoff, 0.49f * fs) * pi / fs);

        if (state.type >= 5)
        {
            k = 1.5f - 1.45f * q;
        }
        else
        {
            switch (state.character)
            {
                case 1:
                case 2:
                {
                    k = (state.character == 1 ? 4.15f : 4.8f) * std::sqrt (q);
                    const float t = std::tan (2.0f * pi * 30.0f / fs);
                    state.acidHighPassCoefficient = t / (1.0f + t);
                    break;
                }
                case 3:
                    k = 0.7071f * std::pow (14.14f, q);
                    break;
                default:
                    k = isTwentyFour (state.type) ? 0.765f - 0.715f * q : 1.5f - 1.45f * q;
                    break;
            }
        }
    }
    else
    {
        if (std::isfinite (cutoff) && cutoff > 0.0f)
        {
            const float maxDelay = std::max (2.0f, (float) state.combLine[0].size() - 4.0f);
            delay = juce::jlimit (2.0f, maxDelay, fs / cutoff);
        }
        feedback = 0.2f + 0.78f * q;
        if (state.type == 8)
            feedback = -feedback;
    }

    if (state.firstUpdate)
    {
        state.gPrevious = g;
        state.kPrevious = k;
        state.delayPrevious = delay;
        state.feedbackPrevious = feedback;
        state.firstUpdate = false;
    }
    else
    {
        state.gPrevious = state.gTarget;
        state.kPrevious = state.kTarget;
        state.delayPrevious = state.delayTarget;
        state.feedbackPrevious = state.feedbackTarget;
    }
    state.gTarget = g;
    state.kTarget = k;
    state.delayTarget = delay;
    state.feedbackTarget = feedback;
}

float VoiceFilter::processFilter (FilterState& st, int c, float x, float t) noexcept
{
    const int type = st.type;

    if (type >= 7)
    {
        auto& line = st.combLine[c];
        const int length = (int) line.size();
        if (length == 0)
            return x;
        const float delay = st.delayPrevious + (st.delayTarget - st.delayPrevious) * t;
        const float feedback = st.feedbackPrevious + (st.feedbackTarget - st.feedbackPrevious) * t;
        int& write = st.combWriteIndex[c];
        float p = (float) write - delay;
        if (p < 0.0f)
            p += (float) length;
        int i = (int) std::floor (p);
        const float frac = p - (float) i;
        if (i >= length)
            i -= length;
        if (i < 0)
            i += length;
        const int next = i + 1 < length ? i + 1 : 0;
        const float value = line[(size_t) i] + (line[(size_t) next] - line[(size_t) i]) * frac;
        const float y = value * feedback + x;
        line[(size_t) write] = y;
        st.combWritten = true;
        write = write + 1 < length ? write + 1 : 0;
        return std::min ((1.0f - std::abs (feedback)) * 5.0f, 1.0f) * 0.6f * y;
    }

    const float g = st.gPrevious + (st.gTarget - st.gPrevious) * t;
    const float k = st.kPrevious + (st.kTarget - st.kPrevious) * t;
    const int character = type < 5 ? st.character : 0;

    if (character == 1 || character == 2)
    {
        const bool acid = character == 2;
        auto& s = st.ladderState[c];
        const float G = g / (1.0f + g);
        const float G1 = acid ? 2.0f * g / (1.0f + 2.0f * g) : G;
        const float G2 = G * G, G3 = G2 * G;
        float S = (1.0f - G1) * s[0] * G3 + (1.0f - G) * s[1] * G2 + (1.0f - G) * s[2] * G + (1.0f - G) * s[3];
        float Gt = G1 * G3;
        const float a = st.acidHighPassCoefficient;
        float& h = st.acidHighPass[c];
        if (acid)
        {
            S = (S - h) * (1.0f - a);
            Gt = Gt * (1.0f - a);
        }
        const float u = softClip (0.7f * (x - k * S) / (k * Gt + 1.0f)) / 0.7f;

        auto onePole = [] (float in, float& state, float coefficient)
        {
            const float v = (in - state) * coefficient;
            const float y = state + v;
            state = y + v;
            return y;
        };
        const float y1 = onePole (u, s[0], G1);
        const float y2 = onePole (y1, s[1], G);
        const float y3 = onePole (y2, s[2], G);
        const float y4 = onePole (y3, s[3], G);
        if (acid)
            h += 2.0f * (y4 - h) * a;

        const int ti = juce::jlimit (0, 4, type);
        const float B = acid ? 1.0f : 1.0f + 0.6f * k;
        const float D = acid ? acidN[ti] / (k * k * acidM[ti] + 1.0f) : ladderN[ti] / (k * k * ladderM[ti] + 1.0f);
        switch (ti)
        {
            case 0: return (u - 2.0f * y1 + y2) * D;
            case 1: return (u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4) * D;
            case 2: return y2 * B * D;
            case 3: return y4 * B * D;
            default: return 2.0f * (y1 - y2) * B * D;
        }
    }

    if (character == 3)
    {
        auto& s = st.svfState[c];
        float y;
        if (isTwentyFour (type))
        {
            y = vintageStage (s[0], x, g, vintageFirstHalfDamping, type);
            y = vintageStage (s[1], y, g, 1.0f / (2.0f * (k * 1.3066f / 0.7071f)), type);
        }
        else
        {
            y = vintageStage (s[0], x, g, 1.0f / (2.0f * k), type);
        }
        return y * vintageGain[juce::jlimit (0, 4, type)];
    }

    // Clean state-variable filter (also Notch and Peak in every character).
    auto& s = st.svfState[c];
    float band, low;
    if (isTwentyFour (type))
    {
        const float high1 = svfStage (s[0], x, g, 1.848f, band, low);
        const float in2 = type == 1 ? high1 : low;
        const float high2 = svfStage (s[1], in2, g, k, band, low);
        return type == 1 ? high2 : low;
    }

    const float high = svfStage (s[0], x, g, k, band, low);
    switch (type)
    {
        case 0: return high;
        case 2: return low;
        case 4: return k * band;
        case 5: return x - k * band;
        default: return low - high;
    }
}

// The saturators' settings at the fractions t of a chunk (from + (to - from) t).
struct SaturatorLevels
{
    F4 fat, drive, makeup, driveOn;

    static SaturatorLevels at (const SaturatorRamps& r, F4 t) noexcept
    {
        const auto lerp = [t] (float from, float to) { return F4::set1 (from) + F4::set1 (to - from) * t; };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

// Whether the settings FAT (and DRIVE) use stay put across the chunk: then from + (to - from) t is
// from in every frame (the levels are finite and never -0), and they are lerped once.
template <bool Fat, bool Drive>
inline bool saturatorsHeld (const SaturatorRamps& r) noexcept
{
    return (! Fat || r.fat0 == r.fat1) && (! Drive || (r.drive0 == r.drive1 && r.makeup0 == r.makeup1 && r.on0 == r.on1));
}

// FAT, then DRIVE, on four values with the settings l.
template <bool Fat, bool Drive>
inline F4 saturate4 (F4 v, const SaturatorLevels& l) noexcept
{
    const F4 one = F4::set1 (1.0f);
    if constexpr (Fat)
        v = v + (simd::tanh (F4::set1 (2.5f) * v) * F4::set1 (1.0f / 0.98661429815143f) - v) * l.fat;
    if constexpr (Drive)
    {
        const F4 amount = l.driveOn * F4::min (F4::set1 (4.0f) * l.drive, one);
        v = v + (simd::tanh ((F4::set1 (9.0f) * l.drive + one) * v) * l.makeup - v) * amount;
    }
    return v;
}

// FAT, then DRIVE, on interleaved frames from frame `from` on (an even count), the settings lerped
// per frame (fraction (j + 1) / frames).
template <bool Fat, bool Drive>
void saturateFrames (float* buffer, int from, int frames, const SaturatorRamps& r) noexcept
{
    const F4 perFrame = F4::set1 (1.0f / (float) frames);
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels::at (r, perFrame);
        for (int j = from; j < frames; j += 2)
            saturate4<Fat, Drive> (F4::load (buffer + 2 * j), levels).store (buffer + 2 * j);
        return;
    }
    for (int j = from; j < frames; j += 2)
    {
        const F4 t = F4::set ((float) (j + 1), (float) (j + 1), (float) (j + 2), (float) (j + 2)) * perFrame;
        saturate4<Fat, Drive> (F4::load (buffer + 2 * j), SaturatorLevels::at (r, t)).store (buffer + 2 * j);
    }
}

#if KV_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #define KV_FILTER_AVX 1
#else
 #define KV_FILTER_AVX 0
#endif

#if KV_FILTER_AVX
// The same with eight lanes (four frames) on CPUs with AVX: the same operations in the same order
// (no fused multiply-adds), so the samples are the same as with four lanes.
#define KV_AVX __attribute__ ((target ("avx"))) inline
namespace
{
KV_AVX __m256 c8 (float v) noexcept { return _mm256_set1_ps (v); }
KV_AVX __m256 add (__m256 a, __m256 b) noexcept { return _mm256_add_ps (a, b); }
KV_AVX __m256 sub (__m256 a, __m256 b) noexcept { return _mm256_sub_ps (a, b); }
KV_AVX __m256 mul (__m256 a, __m256 b) noexcept { return _mm256_mul_ps (a, b); }

KV_AVX __m256 tanh8 (__m256 x) noexcept
{
    using namespace simd::tanhRational;
    x = _mm256_min_ps (_mm256_max_ps (x, c8 (-limit)), c8 (limit));
    const __m256 y = mul (x, x), y2 = mul (y, y), y4 = mul (y2, y2);
    const __m256 p01 = add (c8 (p0), mul (c8 (p1), y));
    const __m256 p23 = add (c8 (p2), mul (c8 (p3), y));
    const __m256 p45 = add (c8 (p4), mul (c8 (p5), y));
    const __m256 p = mul (x, add (add (p01, mul (p23, y2)), mul (add (p45, mul (c8 (p6), y2)), y4)));
    const __m256 q01 = add (c8 (q0), mul (c8 (q1), y));
    const __m256 q23 = add (c8 (q2), mul (c8 (q3), y));
    return _mm256_div_ps (p, add (q01, mul (q23, y2)));
}

// The saturators' settings at the fractions t of a chunk, as saturateFrames lerps them.
struct SaturatorLevels8
{
    __m256 fat, drive, makeup, driveOn;

    KV_AVX static SaturatorLevels8 at (const SaturatorRamps& r, __m256 t) noexcept
    {
        const auto lerp = [t] (float from, float to) __attribute__ ((target ("avx"), always_inline))
        {
            return add (c8 (from), mul (c8 (to - from), t));
        };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

// FAT, then DRIVE, on eight lanes with the settings l.
template <bool Fat, bool Drive>
KV_AVX __m256 saturate8 (__m256 v, const SaturatorLevels8& l) noexcept
{
    const __m256 one = c8 (1.0f);
    if constexpr (Fat)
        v = add (v, mul (sub (mul (tanh8 (mul (c8 (2.5f), v)), c8 (1.0f / 0.98661429815143f)), v), l.fat));
    if constexpr (Drive)
    {
        const __m256 amount = mul (l.driveOn, _mm256_min_ps (mul (c8 (4.0f), l.drive), one));
        v = add (v, mul (sub (mul (tanh8 (mul (add (mul (c8 (9.0f), l.drive), one), v)), l.makeup), v), amount));
    }
    return v;
}

template <bool Fat, bool Drive>
__attribute__ ((target ("avx"))) void saturateFramesAvx (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    const __m256 perFrame = c8 (1.0f / (float) frames);
    int j = 0;
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels8::at (r, perFrame);
        for (; j + 4 <= frames; j += 4)
            _mm256_storeu_ps (buffer + 2 * j, saturate8<Fat, Drive> (_mm256_loadu_ps (buffer + 2 * j), levels));
    }
    else
    {
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 4.0f, 4.0f); // frame index + 1
        for (; j + 4 <= frames; j += 4)
        {
            const auto levels = SaturatorLevels8::at (r, mul (count, perFrame));
            count = add (count, c8 (4.0f));
            _mm256_storeu_ps (buffer + 2 * j, saturate8<Fat, Drive> (_mm256_loadu_ps (buffer + 2 * j), levels));
        }
    }
    _mm256_zeroupper();
    if (j < frames)
        saturateFrames<Fat, Drive> (buffer, j, frames, r);
}

// The same again with sixteen lanes (eight frames) on CPUs with AVX-512.
#define KV_AVX512 __attribute__ ((target ("avx512f"))) inline
KV_AVX512 __m512 c16 (float v) noexcept { return _mm512_set1_ps (v); }

KV_AVX512 __m512 tanh16 (__m512 x) noexcept
{
    using namespace simd::tanhRational;
    x = _mm512_min_ps (_mm512_max_ps (x, c16 (-limit)), c16 (limit));
    const __m512 y = _mm512_mul_ps (x, x), y2 = _mm512_mul_ps (y, y), y4 = _mm512_mul_ps (y2, y2);
    const __m512 p01 = _mm512_add_ps (c16 (p0), _mm512_mul_ps (c16 (p1), y));
    const __m512 p23 = _mm512_add_ps (c16 (p2), _mm512_mul_ps (c16 (p3), y));
    const __m512 p45 = _mm512_add_ps (c16 (p4), _mm512_mul_ps (c16 (p5), y));
    const __m512 p = _mm512_mul_ps (x, _mm512_add_ps (_mm512_add_ps (p01, _mm512_mul_ps (p23, y2)),
                                                      _mm512_mul_ps (_mm512_add_ps (p45, _mm512_mul_ps (c16 (p6), y2)), y4)));
    const __m512 q01 = _mm512_add_ps (c16 (q0), _mm512_mul_ps (c16 (q1), y));
    const __m512 q23 = _mm512_add_ps (c16 (q2), _mm512_mul_ps (c16 (q3), y));
    return _mm512_div_ps (p, _mm512_add_ps (q01, _mm512_mul_ps (q23, y2)));
}

struct SaturatorLevels16
{
    __m512 fat, drive, makeup, driveOn;

    KV_AVX512 static SaturatorLevels16 at (const SaturatorRamps& r, __m512 t) noexcept
    {
        const auto lerp = [t] (float from, float to) __attribute__ ((target ("avx512f"), always_inline))
        {
            return _mm512_add_ps (c16 (from), _mm512_mul_ps (c16 (to - from), t));
        };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

template <bool Fat, bool Drive>
KV_AVX512 __m512 saturate16 (__m512 v, const SaturatorLevels16& l) noexcept
{
    const __m512 one = c16 (1.0f);
    if constexpr (Fat)
        v = _mm512_add_ps (v, _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (tanh16 (_mm512_mul_ps (c16 (2.5f), v)),
                                                                           c16 (1.0f / 0.98661429815143f)), v), l.fat));
    if constexpr (Drive)
    {
        const __m512 amount = _mm512_mul_ps (l.driveOn, _mm512_min_ps (_mm512_mul_ps (c16 (4.0f), l.drive), one));
        v = _mm512_add_ps (v, _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (tanh16 (_mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (c16 (9.0f), l.drive), one), v)),
                                                                           l.makeup), v), amount));
    }
    return v;
}

template <bool Fat, bool Drive>
__attribute__ ((target ("avx512f"))) void saturateFramesAvx512 (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    const __m512 perFrame = c16 (1.0f / (float) frames);
    int j = 0;
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels16::at (r, perFrame);
        for (; j + 8 <= frames; j += 8)
            _mm512_storeu_ps (buffer + 2 * j, saturate16<Fat, Drive> (_mm512_loadu_ps (buffer + 2 * j), levels));
    }
    else
    {
        __m512 count = _mm512_setr_ps (1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 4.0f, 4.0f,
                                       5.0f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f, 8.0f, 8.0f); // frame index + 1
        for (; j + 8 <= frames; j += 8)
        {
            const auto levels = SaturatorLevels16::at (r, _mm512_mul_ps (count, perFrame));
            count = _mm512_add_ps (count, c16 (8.0f));
            _mm512_storeu_ps (buffer + 2 * j, saturate16<Fat, Drive> (_mm512_loadu_ps (buffer + 2 * j), levels));
        }
    }
    _mm256_zeroupper();
    if (j < frames)
        saturateFrames<Fat, Drive> (buffer, j, frames, r);
}

const bool cpuHasAvx = []
{
    __builtin_cpu_init(); // this may run before the library's own initialisation
    return __builtin_cpu_supports ("avx") != 0;
}();
const bool cpuHasAvx512 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
}();
std::atomic<bool> avxAllowed { true };
std::atomic<bool> avx512Allowed { true };

inline bool useAvx() noexcept { return cpuHasAvx && avxAllowed.load (std::memory_order_relaxed); }
inline bool useAvx512() noexcept { return cpuHasAvx512 && useAvx() && avx512Allowed.load (std::memory_order_relaxed); }
} // namespace
#endif

template <bool Fat, bool Drive>
void saturateBlock (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
#if KV_FILTER_AVX
    if (useAvx512())
    {
        saturateFramesAvx512<Fat, Drive> (buffer, frames, r);
        return;
    }
    if (useAvx())
    {
        saturateFramesAvx<Fat, Drive> (buffer, frames, r);
        return;
    }
#endif
    saturateFrames<Fat, Drive> (buffer, 0, frames, r);
}

// The DRIVE stage's make-up gain for a drive amount 0..1.
inline float makeupFor (float drive) noexcept { return 1.0f / std::pow (9.0f * drive + 1.0f, 0.6f); }

//==============================================================================
// Block versions of processFilter: the coefficients of every frame are computed first, four frames
// at a time; then the recursion runs once per frame with the left and right channels in lanes 0
// and 1 of one register.
namespace
{
constexpr int maxFrames = VoiceFilter::maxChunk * VoiceFilter::oversamplingFactor;

// out[j] = from + (to - from) * (j + 1) / frames, for j < frames rounded up to four.
inline void fillRamp (float* out, float from, float to, int frames) noexcept
{
    const F4 a = F4::set1 (from), d = F4::set1 (to - from), perFrame = F4::set1 (1.0f / (float) frames), four = F4::set1 (4.0f);
    F4 count = F4::set (1.0f, 2.0f, 3.0f, 4.0f);
    for (int j = 0; j < frames; j += 4)
    {
        (a + d * (count * perFrame)).storeu (out + j);
        count = count + four;
    }
}

inline F4 loadStates (const float& left, const float& right) noexcept { return F4::set (left, right, 0.0f, 0.0f); }

inline void storeStates (F4 v, float& left, float& right) noexcept
{
    alignas (16) float lanes[4];
    v.store (lanes);
    left = lanes[0];
    right = lanes[1];
}

// The state-variable stage of svfStage, written as linear forms of its states so that the
// recursion from one frame to the next is short:
//     e = x - s2
//     s1' = C s1 + P e                 (C = 2 a1 - 1, P = 2 a2)
//     s2' = (s2 + P s1) + R e          (R = 2 a3)
//     out = O0 e + O1 s1 (+ s2 for the low pass, notch and peak outputs)
// This is the same recursion (s1' = 2 band - s1, s2' = 2 low - s2) with every output expanded:
// high = a1 e - (k a1 + a2) s1, low = s2 + a2 s1 + a3 e, k band = k a2 e + k a1 s1,
// notch = s2 + (1 - k a2) e - k a1 s1, peak = low - high.
enum class SvfOutput { high, low, band, notch, peak };

constexpr bool svfOutputAddsS2 (SvfOutput o) noexcept
{
    return o == SvfOutput::low || o == SvfOutput::notch || o == SvfOutput::peak;
}

constexpr SvfOutput svfOutputOf (int type) noexcept
{
    return type <= 1 ? SvfOutput::high
         : type <= 3 ? SvfOutput::low
         : type == 4 ? SvfOutput::band
         : type == 5 ? SvfOutput::notch
                     : SvfOutput::peak;
}

// One frame's coefficients of a stage (or of two stages side by side, one in lanes 0, 1 and the
// other in lanes 2, 3) from its cutoff coefficient g and damping k.
struct SvfFrame
{
    F4 c, p, r, o0, o1;

    template <SvfOutput Output>
    static SvfFrame from (F4 g, F4 k) noexcept
    {
        const F4 one = F4::set1 (1.0f);
        const F4 a1 = one / (one + g * (g + k));
        const F4 a2 = g * a1;
        const F4 a3 = g * a2;
        SvfFrame f;
        f.c = a1 + a1 - one;
        f.p = a2 + a2;
        f.r = a3 + a3;
        if constexpr (Output == SvfOutput::high)
        {
            f.o0 = a1;
            f.o1 = F4::zero() - (k * a1 + a2);
        }
        else if constexpr (Output == SvfOutput::low)
        {
            f.o0 = a3;
            f.o1 = a2;
        }
        else if constexpr (Output == SvfOutput::band)
        {
            f.o0 = k * a2;
            f.o1 = k * a1;
        }
        else if constexpr (Output == SvfOutput::notch)
        {
            f.o0 = one - k * a2;
            f.o1 = F4::zero() - k * a1;
        }
        else
        {
            f.o0 = a3 - a1;
            f.o1 = a2 + a2 + k * a1;
        }
        return f;
    }

    // The lanes where mask is set leave their states as they are.
    void hold (F4 mask) noexcept
    {
        c = F4::select (mask, F4::set1 (1.0f), c);
        p = F4::select (mask, F4::zero(), p);
        r = F4::select (mask, F4::zero(), r);
    }
};

// One frame of a stage (or of two stages side by side); returns the output.
template <SvfOutput Output>
inline F4 svfStep (F4& s1, F4& s2, F4 x, const SvfFrame& f) noexcept
{
    const F4 e = x - s2;
    F4 out = f.o1 * s1;
    if constexpr (svfOutputAddsS2 (Output))
        out = out + s2;
    out = out + f.o0 * e;
    const F4 next2 = (s2 + f.p * s1) + f.r * e;
    s1 = f.c * s1 + f.p * e;
    s2 = next2;
    return out;
}

// The coefficients are computed inside the recursion: they do not depend on it, so they fill the
// time the recursion waits for its previous frame.
// The integrators of both 24 dB stages in two registers, lanes (left first, right first, left
// second, right second): s1 the first integrator of each, s2 the second.
inline void loadStagePairs (const float (&s)[2][2][2], F4& s1, F4& s2) noexcept
{
    s1 = F4::set (s[0][0][0], s[1][0][0], s[0][1][0], s[1][1][0]);
    s2 = F4::set (s[0][0][1], s[1][0][1], s[0][1][1], s[1][1][1]);
}

inline void storeStagePairs (F4 s1, F4 s2, float (&s)[2][2][2]) noexcept
{
    alignas (16) float out[2][4];
    s1.store (out[0]);
    s2.store (out[1]);
    for (int i = 0; i < 2; ++i)
    {
        s[0][0][i] = out[i][0];
        s[1][0][i] = out[i][1];
        s[0][1][i] = out[i][2];
        s[1][1][i] = out[i][3];
    }
}

template <int Type>
void svfBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const F4 one = F4::set1 (1.0f), perFrame = F4::set1 (1.0f / (float) frames);
    const F4 g0 = F4::set1 (st.gPrevious), gD = F4::set1 (st.gTarget - st.gPrevious);
    const float kP = st.kPrevious, kD = st.kTarget - st.kPrevious;
    auto& s = st.svfState;

    if constexpr (Type == 1 || Type == 3)
    {
        // Two stages in one register: lanes 0, 1 run the first stage (left, right) on frame m while
        // lanes 2, 3 run the second stage on frame m - 1, fed with the first stage's output of
        // frame m - 1 from the step before; frames + 1 steps.
        const F4 k0 = F4::set (1.848f, 1.848f, kP, kP), kStep = F4::set (0.0f, 0.0f, kD, kD);
        F4 count = F4::set (1.0f, 1.0f, 0.0f, 0.0f); // per lane, the frame index + 1
        auto frameCoefficients = [&]
        {
            const F4 t = count * perFrame;
            count = count + one;
            return SvfFrame::from<output> (g0 + gD * t, k0 + kStep * t);
        };

        F4 s1, s2;
        loadStagePairs (s, s1, s2);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        // Step 0: the first stage alone.
        SvfFrame f = frameCoefficients();
        f.hold (secondLanes);
        F4 previous = svfStep<output> (s1, s2, F4::loadPair (x), f);
        for (int m = 1; m < frames; ++m)
        {
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), frameCoefficients());
            previous.storeHighPair (y + 2 * (m - 1));
        }
        // The second stage's last frame.
        f = frameCoefficients();
        f.hold (secondLanes ^ F4::allOnes());
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::zero(), previous), f);
        previous.storeHighPair (y + 2 * (frames - 1));

        storeStagePairs (s1, s2, s);
    }
    else
    {
        const F4 k0 = F4::set1 (kP), kStep = F4::set1 (kD);
        F4 count = one;
        F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
        for (int m = 0; m < frames; ++m)
        {
            const F4 t = count * perFrame;
            count = count + one;
            const auto f = SvfFrame::from<output> (g0 + gD * t, k0 + kStep * t);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f).storePair (y + 2 * m);
        }
        storeStates (s1, s[0][0][0], s[1][0][0]);
        storeStates (s2, s[0][0][1], s[1][0][1]);
    }
}

#if KV_FILTER_AVX
// svfBlock with the coefficients of two frames computed at once in eight lanes (frame m in lanes
// 0..3, frame m + 1 in lanes 4..7), the same operations as SvfFrame::from, so the same samples.
template <SvfOutput Output>
__attribute__ ((target ("avx"))) inline void svfFrames8 (__m256 g, __m256 k, SvfFrame& first, SvfFrame& second) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
    const __m256 a1 = _mm256_div_ps (one, _mm256_add_ps (one, _mm256_mul_ps (g, _mm256_add_ps (g, k))));
    const __m256 a2 = _mm256_mul_ps (g, a1);
    const __m256 a3 = _mm256_mul_ps (g, a2);
    const __m256 c = _mm256_sub_ps (_mm256_add_ps (a1, a1), one);
    const __m256 p = _mm256_add_ps (a2, a2);
    const __m256 r = _mm256_add_ps (a3, a3);
    __m256 o0, o1;
    if constexpr (Output == SvfOutput::high)
    {
        o0 = a1;
        o1 = _mm256_sub_ps (zero, _mm256_add_ps (_mm256_mul_ps (k, a1), a2));
    }
    else if constexpr (Output == SvfOutput::low)
    {
        o0 = a3;
        o1 = a2;
    }
    else if constexpr (Output == SvfOutput::band)
    {
        o0 = _mm256_mul_ps (k, a2);
        o1 = _mm256_mul_ps (k, a1);
    }
    else if constexpr (Output == SvfOutput::notch)
    {
        o0 = _mm256_sub_ps (one, _mm256_mul_ps (k, a2));
        o1 = _mm256_sub_ps (zero, _mm256_mul_ps (k, a1));
    }
    else
    {
        o0 = _mm256_sub_ps (a3, a1);
        o1 = _mm256_add_ps (_mm256_add_ps (a2, a2), _mm256_mul_ps (k, a1));
    }
    first.c.v = _mm256_castps256_ps128 (c);
    first.p.v = _mm256_castps256_ps128 (p);
    first.r.v = _mm256_castps256_ps128 (r);
    first.o0.v = _mm256_castps256_ps128 (o0);
    first.o1.v = _mm256_castps256_ps128 (o1);
    second.c.v = _mm256_extractf128_ps (c, 1);
    second.p.v = _mm256_extractf128_ps (p, 1);
    second.r.v = _mm256_extractf128_ps (r, 1);
    second.o0.v = _mm256_extractf128_ps (o0, 1);
    second.o1.v = _mm256_extractf128_ps (o1, 1);
}

template <int Type>
__attribute__ ((target ("avx"))) void svfBlockAvx (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const __m256 perFrame = _mm256_set1_ps (1.0f / (float) frames), two = _mm256_set1_ps (2.0f);
    const __m256 g0 = _mm256_set1_ps (st.gPrevious), gD = _mm256_set1_ps (st.gTarget - st.gPrevious);
    const float kP = st.kPrevious, kD = st.kTarget - st.kPrevious;
    auto& s = st.svfState;
    auto coefficients = [&] (__m256& count, const __m256& k0, const __m256& kStep, SvfFrame& first, SvfFrame& second)
        __attribute__ ((target ("avx")))
    {
        const __m256 t = _mm256_mul_ps (count, perFrame);
        count = _mm256_add_ps (count, two);
        svfFrames8<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)), _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)), first, second);
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, lanes 0, 1 the first stage on frame m, lanes 2, 3 the
        // second stage on frame m - 1.
        if (frames < 2)
        {
            svfBlock<Type> (st, x, y, frames);
            return;
        }
        const __m256 k0 = _mm256_setr_ps (1.848f, 1.848f, kP, kP, 1.848f, 1.848f, kP, kP);
        const __m256 kStep = _mm256_setr_ps (0.0f, 0.0f, kD, kD, 0.0f, 0.0f, kD, kD);
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1.0f);
        F4 s1, s2;
        loadStagePairs (s, s1, s2);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const F4 firstLanes = secondLanes ^ F4::allOnes();
        SvfFrame f0, f1;
        F4 previous = F4::zero();

        coefficients (count, k0, kStep, f0, f1);
        f0.hold (secondLanes);
        previous = svfStep<output> (s1, s2, F4::loadPair (x), f0);
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2), previous), f1);
        previous.storeHighPair (y);
        int m = 2;
        for (; m + 1 < frames; m += 2)
        {
            coefficients (count, k0, kStep, f0, f1);
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), f0);
            previous.storeHighPair (y + 2 * (m - 1));
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m + 2), previous), f1);
            previous.storeHighPair (y + 2 * m);
        }
        // What is left: frame m (if m < frames), then the second stage's last frame.
        coefficients (count, k0, kStep, f0, f1);
        if (m < frames)
        {
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), f0);
            previous.storeHighPair (y + 2 * (m - 1));
            f0 = f1;
        }
        f0.hold (firstLanes);
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::zero(), previous), f0);
        previous.storeHighPair (y + 2 * (frames - 1));

        storeStagePairs (s1, s2, s);
    }
    else
    {
        const __m256 k0 = _mm256_set1_ps (kP), kStep = _mm256_set1_ps (kD);
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
        F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
        SvfFrame f0, f1;
        int m = 0;
        for (; m + 1 < frames; m += 2)
        {
            coefficients (count, k0, kStep, f0, f1);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f0).storePair (y + 2 * m);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m + 2), f1).storePair (y + 2 * m + 2);
        }
        if (m < frames)
        {
            coefficients (count, k0, kStep, f0, f1);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f0).storePair (y + 2 * m);
        }
        storeStates (s1, s[0][0][0], s[1][0][0]);
        storeStates (s2, s[0][0][1], s[1][0][1]);
    }
}
#endif

// The clean state-variable filter with the widest lanes the CPU has.
template <int Type>
void cleanBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
#if KV_FILTER_AVX
    if (useAvx())
    {
        svfBlockAvx<Type> (st, x, y, frames);
        return;
    }
#endif
    svfBlock<Type> (st, x, y, frames);
}

inline F4 broadcast (const float* values, int j) noexcept { return F4::set1 (values[j]); }

// The ladder, rearranged so that the feedback loop from one frame to the next is short. Everything
// between the soft clip of one frame and the feedback sum of the next is linear: in the clipped
// value w and in the four stage states before the frame. So the next frame's clip input is
//     z' = PW w + SC' x' + V1 s1 + V2 s2 + V3 s3 + V4 s4 (+ VH h for Acid)
// with coefficients that depend on the cutoff and resonance alone (computed for all frames first).
// Only the soft clip and one multiply-add remain between consecutive frames; the one-poles still run
// every frame as written, for the outputs and the states.
// The ladder's per-frame coefficients (see ladderBlock) from the ramps in c.Gv and c.Kv, four or
// eight frames at a time (V is F4 or, on CPUs with AVX, F8: the same operations either way).
// The ramps are filled this far beyond the chunk: up to two widths of eight beyond the frames
// rounded up to eight.
constexpr int ladderTail = 7 + 2 * 8;

struct LadderCoefficients
{
    static constexpr int size = maxFrames + ladderTail + 1;
    alignas (16) float Gv[size], Kv[size], GF[size], C1[size], C2[size], C3[size], E[size];
    alignas (16) float SC[size], KS[size], GN[size], PW[size], V1[size], V2[size], V3[size], V4[size];
    alignas (16) float KU[size], K1[size], K2[size], K3[size], K4[size], KH[size];
};

// Always inlined: the eight-lane instantiation must be compiled inside its AVX caller. Called as a
// function of its own from there, it would pass its __m256 values to the AVX operators of F8 under
// the baseline calling convention (in memory, where those expect registers), as unoptimised builds
// do.
template <int Type, bool Acid, typename V>
__attribute__ ((always_inline)) inline void ladderCoefficients (LadderCoefficients& c, float a, int frames) noexcept
{
    // Every loop reads only what the one before it wrote. With the frames rounded up to the width,
    // R: the last loop reads the next-frame terms V1..V4 up to index R and KS up to R + 1; the
    // second loop writes those through R and reads its own next-frame terms up to R + width; the
    // first loop writes those from the ramps, which the caller filled through R + 2 width.
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    const int rounded = (frames + width - 1) / width * width;
    const int padded = rounded + 2 * width;
    const V one = V::set1 (1.0f), two = V::set1 (2.0f);
    const V keep = V::set1 (Acid ? 1.0f - a : 1.0f);
    constexpr float gainN = Acid ? acidN[Type] : ladderN[Type];
    constexpr float gainM = Acid ? acidM[Type] : ladderM[Type];
    for (int j = 0; j < padded; j += width)
    {
        const V g = V::loadu (c.Gv + j), k = V::loadu (c.Kv + j);
        const V G = g / (one + g);
        const V Gf = Acid ? two * g / (one + two * g) : G;
        const V G2 = G * G, G3 = G2 * G;
        const V e = one - G;
        G.storeu (c.Gv + j);
        Gf.storeu (c.GF + j);
        ((one - Gf) * G3).storeu (c.C1 + j);
        (G2 * e).storeu (c.C2 + j);
        (G * e).storeu (c.C3 + j);
        e.storeu (c.E + j);
        const V scale = V::set1 (0.7f) / (k * (Gf * G3 * keep) + one);
        scale.storeu (c.SC + j);
        (k * scale).storeu (c.KS + j);
        const V D = gainM == 0.0f ? V::set1 (gainN) : V::set1 (gainN) / (k * k * V::set1 (gainM) + one);
        (Type <= 1 ? D : (Acid ? D : (one + V::set1 (0.6f) * k) * D)).storeu (c.GN + j);
    }
    const V twoA = V::set1 (2.0f * a), inv07 = V::set1 (1.0f / 0.7f), zero = V::zero();
    const V ninth = V::set1 (1.0f / 9.0f);
    for (int j = 0; j <= rounded; j += width)
    {
        // This frame's one-pole coefficients; the next frame's feedback-sum coefficients (the
        // clipped value's weight PW divided by 9, see the soft clip below).
        const V G = V::loadu (c.Gv + j), Gf = V::loadu (c.GF + j), e = V::loadu (c.E + j), d = one - Gf;
        const V n1 = V::loadu (c.C1 + j + 1), n2 = V::loadu (c.C2 + j + 1), n3 = V::loadu (c.C3 + j + 1), n4 = V::loadu (c.E + j + 1);
        const V G2 = G * G;
        // Stage outputs y_i = alpha_i u + sum_m beta_im s_m; new states s_i' = 2 y_i - s_i.
        const V alpha1 = Gf, alpha2 = G * Gf, alpha3 = G2 * Gf, alpha4 = G2 * G * Gf;
        const V b11 = d, b21 = G * d, b31 = G2 * d, b41 = G2 * G * d;
        const V b22 = e, b32 = G * e, b42 = G2 * e;
        const V b33 = e, b43 = G * e;
        const V b44 = e;
        V slope = two * (n1 * alpha1 + n2 * alpha2 + n3 * alpha3 + n4 * alpha4);
        V w1 = n1 * (two * b11 - one) + two * (n2 * b21 + n3 * b31 + n4 * b41);
        V w2 = n2 * (two * b22 - one) + two * (n3 * b32 + n4 * b42);
        V w3 = n3 * (two * b33 - one) + two * n4 * b43;
        V w4 = n4 * (two * b44 - one);
        if constexpr (Acid)
        {
            slope = keep * (slope - twoA * alpha4);
            w1 = keep * (w1 - twoA * b41);
            w2 = keep * (w2 - twoA * b42);
            w3 = keep * (w3 - twoA * b43);
            w4 = keep * (w4 - twoA * b44);
        }
        const V ks = V::loadu (c.KS + j + 1);
        (zero - ks * slope * inv07 * ninth).storeu (c.PW + j);
        (zero - ks * w1).storeu (c.V1 + j);
        (zero - ks * w2).storeu (c.V2 + j);
        (zero - ks * w3).storeu (c.V3 + j);
        (zero - ks * w4).storeu (c.V4 + j);
    }

    // The feedback sum of frame j + 1 from the states before frame j and frame j's one-pole input:
    // V(j + 1) . s(j + 1) with s(j + 1) = M(j) s(j) + U(j) u(j) (and, for Acid, the high-pass state
    // after frame j). So the next clip input but one is ready soon after this frame's clip; the
    // chain of four one-poles only feeds the outputs and the states of the frame after.
    const V hWeight = V::set1 (Acid ? 1.0f - 2.0f * a : 0.0f) * keep;
    for (int j = 0; j < frames; j += width)
    {
        const V G = V::loadu (c.Gv + j), Gf = V::loadu (c.GF + j), e = V::loadu (c.E + j), d = one - Gf;
        const V G2 = G * G;
        const V v1 = V::loadu (c.V1 + j + 1), v2 = V::loadu (c.V2 + j + 1), v3 = V::loadu (c.V3 + j + 1), v4 = V::loadu (c.V4 + j + 1);
        const V alpha4 = G2 * G * Gf;
        const V b41 = G2 * G * d, b42 = G2 * e, b43 = G * e, b44 = e;
        const V u1 = two * Gf, u2 = two * G * Gf, u3 = two * G2 * Gf, u4 = two * alpha4;
        const V m11 = two * d - one, m21 = two * G * d, m31 = two * G2 * d, m41 = two * b41;
        const V m22 = two * e - one, m32 = two * G * e, m42 = two * b42;
        const V m43 = two * b43;
        V ku = (v1 * u1 + v2 * u2) + (v3 * u3 + v4 * u4);
        V k1 = (v1 * m11 + v2 * m21) + (v3 * m31 + v4 * m41);
        V k2 = v2 * m22 + (v3 * m32 + v4 * m42);
        V k3 = v3 * m22 + v4 * m43;
        V k4 = v4 * m22;
        if constexpr (Acid)
        {
            // h(j + 1) = (1 - 2a) h(j) + 2a y4(j), y4 = alpha4 u + sum b4m s_m
            const V hw = V::loadu (c.KS + j + 2) * hWeight;
            const V hy = hw * twoA;
            ku = ku + hy * alpha4;
            k1 = k1 + hy * b41;
            k2 = k2 + hy * b42;
            k3 = k3 + hy * b43;
            k4 = k4 + hy * b44;
            (hw * V::set1 (1.0f - 2.0f * a)).storeu (c.KH + j);
        }
        ku.storeu (c.KU + j);
        k1.storeu (c.K1 + j);
        k2.storeu (c.K2 + j);
        k3.storeu (c.K3 + j);
        k4.storeu (c.K4 + j);
    }

}

#if KV_FILTER_AVX
// Eight lanes of AVX, only what ladderCoefficients needs.
struct F8
{
    __m256 v;

    KV_AVX static F8 set1 (float x) noexcept { return { _mm256_set1_ps (x) }; }
    KV_AVX static F8 zero() noexcept { return { _mm256_setzero_ps() }; }
    KV_AVX static F8 loadu (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    KV_AVX void storeu (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    KV_AVX friend F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    KV_AVX friend F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    KV_AVX friend F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    KV_AVX friend F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
};

template <int Type, bool Acid>
__attribute__ ((target ("avx"), flatten)) void ladderCoefficientsAvx (LadderCoefficients& c, float a, int frames) noexcept
{
    ladderCoefficients<Type, Acid, F8> (c, a, frames);
}
#endif

template <int Type, bool Acid>
void ladderBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    LadderCoefficients c;
    // Frames inside the chunk get exactly their fractions; those beyond (as far as the eight-lane
    // coefficients read, see ladderCoefficients) only need to be finite.
    fillRamp (c.Gv + frames, st.gTarget, st.gTarget, ladderTail);
    fillRamp (c.Kv + frames, st.kTarget, st.kTarget, ladderTail);
    fillRamp (c.Gv, st.gPrevious, st.gTarget, frames);
    fillRamp (c.Kv, st.kPrevious, st.kTarget, frames);
    const float a = st.acidHighPassCoefficient;
#if KV_FILTER_AVX
    if (useAvx())
        ladderCoefficientsAvx<Type, Acid> (c, a, frames);
    else
#endif
        ladderCoefficients<Type, Acid, F4> (c, a, frames);
    const float* const Gv = c.Gv;
    const float* const GF = c.GF;
    const float* const C1 = c.C1;
    const float* const C2 = c.C2;
    const float* const C3 = c.C3;
    const float* const E = c.E;
    const float* const SC = c.SC;
    const float* const KS = c.KS;
    const float* const GN = c.GN;
    const float* const PW = c.PW;
    const float* const V1 = c.V1;
    const float* const V2 = c.V2;
    const float* const V3 = c.V3;
    const float* const V4 = c.V4;
    const float* const KU = c.KU;
    const float* const K1 = c.K1;
    const float* const K2 = c.K2;
    const float* const K3 = c.K3;
    const float* const K4 = c.K4;
    const float* const KH = c.KH;
    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f);
    const F4 keep = F4::set1 (Acid ? 1.0f - a : 1.0f);
    const F4 twoA = F4::set1 (2.0f * a), inv07 = F4::set1 (1.0f / 0.7f);
    const F4 hWeight = F4::set1 (Acid ? 1.0f - 2.0f * a : 0.0f) * keep;
    juce::ignoreUnused (one, inv07, KH);

    auto& s = st.ladderState;
    F4 s1 = loadStates (s[0][0], s[1][0]), s2 = loadStates (s[0][1], s[1][1]);
    F4 s3 = loadStates (s[0][2], s[1][2]), s4 = loadStates (s[0][3], s[1][3]);
    F4 h = loadStates (st.acidHighPass[0], st.acidHighPass[1]);

    F4 S = broadcast (C1, 0) * s1 + broadcast (C2, 0) * s2 + (broadcast (C3, 0) * s3 + broadcast (E, 0) * s4);
    if constexpr (Acid)
        S = (S - h) * keep;
    F4 z = F4::loadPair (x) * broadcast (SC, 0) - broadcast (KS, 0) * S;
    // The second frame's clip input without the first frame's clipped value.
    F4 known = F4::loadPair (x + 2 * std::min (1, frames - 1)) * broadcast (SC, 1)
             + (broadcast (V1, 0) * s1 + broadcast (V2, 0) * s2) + (broadcast (V3, 0) * s3 + broadcast (V4, 0) * s4);
    if constexpr (Acid)
        known = known + broadcast (KS, 1) * hWeight * h;

    // The soft clip x (x^2 + 27) / (9 x^2 + 27) of x = clamp (z, -3, 3) is, with q = x^2 = min (z^2, 9),
    //     w = x / 9 + (24 x / 9) / (q + 3),
    // and the division only waits for q: the shortest path from one frame's clip input to the next.
    const F4 three = F4::set1 (3.0f), nine = F4::set1 (9.0f), twentyFour = F4::set1 (24.0f);
    const F4 uScale = F4::set1 (1.0f / (9.0f * 0.7f));
    for (int j = 0; j < frames; ++j)
    {
        const F4 clipped = F4::clamp (z, F4::zero() - three, three);
        const F4 denominator = F4::min (z * z, nine) + three;

        // The next frame's clip input: the part known before the clip, then the clipped value
        // (PW w = PW x / 9 + 24 PW x / 9 / (q + 3)).
        const F4 weighted = broadcast (PW, j) * clipped;
        z = (twentyFour * weighted) / denominator + (weighted + known);

        // The four one-poles (trapezoidal): v = (in - s) G, y = s + v, s = y + v; their input is
        // u = w / 0.7.
        const F4 scaled = uScale * clipped;
        const F4 u = (twentyFour * scaled) / denominator + scaled;

        // The frame after next: its input and the states, then this frame's one-pole input.
        const int later = j + 2 < frames ? j + 2 : frames - 1;
        F4 rest = F4::loadPair (x + 2 * later) * broadcast (SC, j + 2)
                + ((broadcast (K1, j) * s1 + broadcast (K2, j) * s2) + (broadcast (K3, j) * s3 + broadcast (K4, j) * s4));
        if constexpr (Acid)
            rest = rest + broadcast (KH, j) * h;
        known = broadcast (KU, j) * u + rest;
        const F4 Gf = broadcast (GF, j), G = broadcast (Gv, j);
        F4 v = (u - s1) * Gf;
        const F4 y1 = s1 + v;
        s1 = y1 + v;
        v = (y1 - s2) * G;
        const F4 y2 = s2 + v;
        s2 = y2 + v;
        v = (y2 - s3) * G;
        const F4 y3 = s3 + v;
        s3 = y3 + v;
        v = (y3 - s4) * G;
        const F4 y4 = s4 + v;
        s4 = y4 + v;
        if constexpr (Acid)
            h = h + (y4 - h) * twoA;

        const F4 gain = broadcast (GN, j);
        F4 out;
        if constexpr (Type == 0)
            out = (u - two * y1 + y2) * gain;
        else if constexpr (Type == 1)
            out = (u - F4::set1 (4.0f) * y1 + F4::set1 (6.0f) * y2 - F4::set1 (4.0f) * y3 + y4) * gain;
        else if constexpr (Type == 2)
            out = y2 * gain;
        else if constexpr (Type == 3)
            out = y4 * gain;
        else
            out = two * (y1 - y2) * gain;
        out.storePair (y + 2 * j);
    }
    storeStates (s1, s[0][0], s[1][0]);
    storeStates (s2, s[0][1], s[1][1]);
    storeStates (s3, s[0][2], s[1][2]);
    storeStates (s4, s[0][3], s[1][3]);
    storeStates (h, st.acidHighPass[0], st.acidHighPass[1]);
}

// Vintage stages, rearranged like the ladder: from one frame's clipped band value w to the next
// frame's clip input everything is linear,
//     z' = PW w + XW x' + S1W s1 + S2W s2,
// with coefficients from the cutoff and Q alone. A second stage takes the first one's output of the
// same frame as its input, so its clip input is completed once that is known.
struct VintageCoefficients
{
    alignas (16) float P[maxFrames + 8], R[maxFrames + 8], H[maxFrames + 8];
    alignas (16) float PW[maxFrames + 8], XW[maxFrames + 8], S1W[maxFrames + 8], S2W[maxFrames + 8];
};

// G, Q: per-frame cutoff coefficients and Q, valid through the frames rounded up to four, plus
// four; halfDamping(Q) gives h. The second loop reads P and R up to the rounded frames (the next
// frame's terms), which the first one wrote.
template <typename HalfDamping>
void vintageCoefficients (VintageCoefficients& c, const float* G, const float* Q, int frames, HalfDamping halfDamping) noexcept
{
    const int padded = ((frames + 3) & ~3) + 4;
    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f), inScale = F4::set1 (0.35f);
    for (int j = 0; j < padded; j += 4)
    {
        const F4 g = F4::load (G + j);
        const F4 h = halfDamping (F4::load (Q + j));
        h.store (c.H + j);
        (two * h + g).store (c.P + j);
        (one / (one + two * h * g + g * g)).store (c.R + j);
    }
    for (int j = 0; j < frames; j += 4)
    {
        const F4 g = F4::load (G + j);
        const F4 gn = F4::loadu (G + j + 1), pn = F4::loadu (c.P + j + 1), rn = F4::loadu (c.R + j + 1);
        const F4 gr = gn * rn;
        (two - gr * (two * pn + two * g)).store (c.PW + j);
        (inScale * gr).store (c.XW + j);
        (inScale * (gr * pn - one)).store (c.S1W + j);
        (F4::zero() - inScale * gr).store (c.S2W + j);
    }
}

template <int Type>
void vintageBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr bool twoStages = Type == 1 || Type == 3;
    alignas (16) float G[maxFrames + 8], Q[maxFrames + 8];
    fillRamp (G + frames, st.gTarget, st.gTarget, 7);
    fillRamp (Q + frames, st.kTarget, st.kTarget, 7);
    fillRamp (G, st.gPrevious, st.gTarget, frames);
    fillRamp (Q, st.kPrevious, st.kTarget, frames);

    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f);
    VintageCoefficients first, second;
    if constexpr (twoStages)
    {
        vintageCoefficients (first, G, Q, frames, [] (F4) { return F4::set1 (vintageFirstHalfDamping); });
        vintageCoefficients (second, G, Q, frames, [&] (F4 q) { return one / (two * (q * F4::set1 (1.3066f / 0.7071f))); });
    }
    else
    {
        vintageCoefficients (first, G, Q, frames, [&] (F4 q) { return one / (two * q); });
    }

    auto& s = st.svfState;
    F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
    F4 t1 = loadStates (s[0][1][0], s[1][1][0]), t2 = loadStates (s[0][1][1], s[1][1][1]);
    const F4 inScale = F4::set1 (0.35f), outScale = F4::set1 (1.0f / 0.35f);
    const F4 gain = F4::set1 (vintageGain[Type]);

    // The first frame's clip input straight from the states.
    const F4 g0 = broadcast (G, 0);
    const F4 in0 = F4::loadPair (x);
    F4 z1 = inScale * (g0 * ((in0 - broadcast (first.P, 0) * s1 - s2) * broadcast (first.R, 0)) + s1);
    // Stage two: its clip input is partial2 + xWeight2 * (its input).
    F4 xWeight2 = F4::zero(), partial2 = F4::zero();
    if constexpr (twoStages)
    {
        xWeight2 = inScale * g0 * broadcast (second.R, 0);
        partial2 = inScale * (g0 * ((F4::zero() - broadcast (second.P, 0) * t1 - t2) * broadcast (second.R, 0)) + t1);
    }

    for (int j = 0; j < frames; ++j)
    {
        const F4 in = F4::loadPair (x + 2 * j);
        const F4 g = broadcast (G, j);
        const int next = j + 1 < frames ? j + 1 : j;

        const F4 w1 = simd::softClip (z1);
        const F4 high1 = (in - broadcast (first.P, j) * s1 - s2) * broadcast (first.R, j);
        z1 = broadcast (first.PW, j) * w1
           + (broadcast (first.XW, j) * F4::loadPair (x + 2 * next) + broadcast (first.S1W, j) * s1 + broadcast (first.S2W, j) * s2);
        const F4 band1 = w1 * outScale;
        const F4 low1 = s2 + g * band1;
        s1 = two * band1 - s1;
        s2 = s2 + two * g * band1;

        F4 out;
        if constexpr (twoStages)
        {
            const F4 in2 = Type == 1 ? high1 : low1;
            const F4 w2 = simd::softClip (partial2 + xWeight2 * in2);
            const F4 high2 = (in2 - broadcast (second.P, j) * t1 - t2) * broadcast (second.R, j);
            partial2 = broadcast (second.PW, j) * w2 + (broadcast (second.S1W, j) * t1 + broadcast (second.S2W, j) * t2);
            xWeight2 = broadcast (second.XW, j);
            const F4 band2 = w2 * outScale;
            const F4 low2 = t2 + g * band2;
            t1 = two * band2 - t1;
            t2 = t2 + two * g * band2;
            out = Type == 1 ? high2 : low2;
        }
        else if constexpr (Type == 0)
            out = high1;
        else if constexpr (Type == 2)
            out = low1;
        else
            out = two * broadcast (first.H, j) * band1;
        (out * gain).storePair (y + 2 * j);
    }
    storeStates (s1, s[0][0][0], s[1][0][0]);
    storeStates (s2, s[0][0][1], s[1][0][1]);
    storeStates (t1, s[0][1][0], s[1][1][0]);
    storeStates (t2, s[0][1][1], s[1][1][1]);
}

void combBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    const int length = (int) st.combLine[0].size();
    if (length == 0 || (int) st.combLine[1].size() != length)
    {
        std::copy (x, x + 2 * frames, y);
        return;
    }
    float* lineL = st.combLine[0].data();
    float* lineR = st.combLine[1].data();
    // Both channels always move together; their write positions are the same.
    int write = st.combWriteIndex[0];
    const float count = (float) frames;
    for (int j = 0; j < frames; ++j)
    {
        const float t = (float) (j + 1) / count;
        const float delay = st.delayPrevious + (st.delayTarget - st.delayPrevious) * t;
        const float feedback = st.feedbackPrevious + (st.feedbackTarget - st.feedbackPrevious) * t;
        float p = (float) write - delay;
        if (p < 0.0f)
            p += (float) length;
        int i = (int) p; // p >= 0
        const float frac = p - (float) i;
        if (i >= length)
            i -= length;
        const int next = i + 1 < length ? i + 1 : 0;
        const float outScale = std::min ((1.0f - std::abs (feedback)) * 5.0f, 1.0f) * 0.6f;
        const float yl = (lineL[i] + (lineL[next] - lineL[i]) * frac) * feedback + x[2 * j];
        const float yr = (lineR[i] + (lineR[next] - lineR[i]) * frac) * feedback + x[2 * j + 1];
        lineL[write] = yl;
        lineR[write] = yr;
        write = write + 1 < length ? write + 1 : 0;
        y[2 * j] = outScale * yl;
        y[2 * j + 1] = outScale * yr;
    }
    st.combWriteIndex[0] = st.combWriteIndex[1] = write;
    st.combWritten = true;
}

template <int Type>
void characterBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    switch (st.character)
    {
        case 1: ladderBlock<Type, false> (st, x, y, frames); break;
        case 2: ladderBlock<Type, true> (st, x, y, frames); break;
        case 3: vintageBlock<Type> (st, x, y, frames); break;
        default: cleanBlock<Type> (st, x, y, frames); break;
    }
}

// The damping of each lane of a step, as svfBlock sets it: the 24 dB types' first stage (lanes 0,
// 1) runs at the fixed damping of a Butterworth pair's first section.
template <int Type>
inline void svfDamping (const FilterState& s, F4& k0, F4& kStep) noexcept
{
    const float kP = s.kPrevious, kD = s.kTarget - s.kPrevious;
    if constexpr (Type == 1 || Type == 3)
    {
        k0 = F4::set (1.848f, 1.848f, kP, kP);
        kStep = F4::set (0.0f, 0.0f, kD, kD);
    }
    else
    {
        k0 = F4::set1 (kP);
        kStep = F4::set1 (kD);
    }
}

// The step count of a step's first lanes (frame index + 1; the 24 dB types' second stage a frame behind).
template <int Type>
inline F4 svfFirstCount() noexcept
{
    return Type == 1 || Type == 3 ? F4::set (1.0f, 1.0f, 0.0f, 0.0f) : F4::set1 (1.0f);
}

//==============================================================================
// Two voices' clean state-variable filters of the same type in one pass: for each, the recursion
// of svfBlock with the same coefficients, the two interleaved step by step so that the wait of
// each one for its previous frame is filled with the other's work.
template <int Type>
void svfPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const F4 one = F4::set1 (1.0f), perFrame = F4::set1 (1.0f / (float) frames);
    const F4 g0a = F4::set1 (a.gPrevious), gDa = F4::set1 (a.gTarget - a.gPrevious);
    const F4 g0b = F4::set1 (b.gPrevious), gDb = F4::set1 (b.gTarget - b.gPrevious);
    F4 k0a, kStepa, k0b, kStepb;
    svfDamping<Type> (a, k0a, kStepa);
    svfDamping<Type> (b, k0b, kStepb);
    F4 count = svfFirstCount<Type>();
    SvfFrame fa, fb;
    const auto next = [&]
    {
        const F4 t = count * perFrame;
        count = count + one;
        fa = SvfFrame::from<output> (g0a + gDa * t, k0a + kStepa * t);
        fb = SvfFrame::from<output> (g0b + gDb * t, k0b + kStepb * t);
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, lanes 0, 1 the first stage on frame m, lanes 2, 3 the
        // second stage on frame m - 1.
        F4 s1a, s2a, s1b, s2b;
        loadStagePairs (a.svfState, s1a, s2a);
        loadStagePairs (b.svfState, s1b, s2b);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const F4 firstLanes = secondLanes ^ F4::allOnes();
        next();
        fa.hold (secondLanes);
        fb.hold (secondLanes);
        F4 pa = svfStep<output> (s1a, s2a, F4::loadPair (xa), fa);
        F4 pb = svfStep<output> (s1b, s2b, F4::loadPair (xb), fb);
        for (int m = 1; m < frames; ++m)
        {
            next();
            pa = svfStep<output> (s1a, s2a, F4::joinPairs (F4::loadPair (xa + 2 * m), pa), fa);
            pb = svfStep<output> (s1b, s2b, F4::joinPairs (F4::loadPair (xb + 2 * m), pb), fb);
            pa.storeHighPair (ya + 2 * (m - 1));
            pb.storeHighPair (yb + 2 * (m - 1));
        }
        next();
        fa.hold (firstLanes);
        fb.hold (firstLanes);
        pa = svfStep<output> (s1a, s2a, F4::joinPairs (F4::zero(), pa), fa);
        pb = svfStep<output> (s1b, s2b, F4::joinPairs (F4::zero(), pb), fb);
        pa.storeHighPair (ya + 2 * (frames - 1));
        pb.storeHighPair (yb + 2 * (frames - 1));
        storeStagePairs (s1a, s2a, a.svfState);
        storeStagePairs (s1b, s2b, b.svfState);
    }
    else
    {
        auto& sa = a.svfState;
        auto& sb = b.svfState;
        F4 s1a = loadStates (sa[0][0][0], sa[1][0][0]), s2a = loadStates (sa[0][0][1], sa[1][0][1]);
        F4 s1b = loadStates (sb[0][0][0], sb[1][0][0]), s2b = loadStates (sb[0][0][1], sb[1][0][1]);
        for (int m = 0; m < frames; ++m)
        {
            next();
            svfStep<output> (s1a, s2a, F4::loadPair (xa + 2 * m), fa).storePair (ya + 2 * m);
            svfStep<output> (s1b, s2b, F4::loadPair (xb + 2 * m), fb).storePair (yb + 2 * m);
        }
        storeStates (s1a, sa[0][0][0], sa[1][0][0]);
        storeStates (s2a, sa[0][0][1], sa[1][0][1]);
        storeStates (s1b, sb[0][0][0], sb[1][0][0]);
        storeStates (s2b, sb[0][0][1], sb[1][0][1]);
    }
}

#if KV_FILTER_AVX
// Two four-lane values as the low and high halves of eight lanes.
KV_AVX __m256 join (F4 low, F4 high) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1); }
// x in lanes 0..3, y in lanes 4..7.
KV_AVX __m256 halves (float x, float y) noexcept { return _mm256_setr_ps (x, x, x, x, y, y, y, y); }

// A step's coefficients of both voices, the first voice in lanes 0..3: the values of SvfFrame in
// eight lanes.
struct SvfFrame8
{
    __m256 c, p, r, o0, o1;

    template <SvfOutput Output>
    KV_AVX static SvfFrame8 from (__m256 g, __m256 k) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const __m256 a1 = _mm256_div_ps (one, _mm256_add_ps (one, _mm256_mul_ps (g, _mm256_add_ps (g, k))));
        const __m256 a2 = _mm256_mul_ps (g, a1);
        const __m256 a3 = _mm256_mul_ps (g, a2);
        SvfFrame8 f;
        f.c = _mm256_sub_ps (_mm256_add_ps (a1, a1), one);
        f.p = _mm256_add_ps (a2, a2);
        f.r = _mm256_add_ps (a3, a3);
        if constexpr (Output == SvfOutput::high)
        {
            f.o0 = a1;
            f.o1 = _mm256_sub_ps (zero, _mm256_add_ps (_mm256_mul_ps (k, a1), a2));
        }
        else if constexpr (Output == SvfOutput::low)
        {
            f.o0 = a3;
            f.o1 = a2;
        }
        else if constexpr (Output == SvfOutput::band)
        {
            f.o0 = _mm256_mul_ps (k, a2);
            f.o1 = _mm256_mul_ps (k, a1);
        }
        else if constexpr (Output == SvfOutput::notch)
        {
            f.o0 = _mm256_sub_ps (one, _mm256_mul_ps (k, a2));
            f.o1 = _mm256_sub_ps (zero, _mm256_mul_ps (k, a1));
        }
        else
        {
            f.o0 = _mm256_sub_ps (a3, a1);
            f.o1 = _mm256_add_ps (_mm256_add_ps (a2, a2), _mm256_mul_ps (k, a1));
        }
        return f;
    }

    KV_AVX void hold (__m256 mask) noexcept
    {
        c = _mm256_blendv_ps (c, _mm256_set1_ps (1.0f), mask);
        p = _mm256_blendv_ps (p, _mm256_setzero_ps(), mask);
        r = _mm256_blendv_ps (r, _mm256_setzero_ps(), mask);
    }

    // Lanes (0, 0, 1, 1) of each half (High: lanes (2, 2, 3, 3)) of every coefficient.
    template <bool High>
    KV_AVX SvfFrame8 doubled() const noexcept
    {
        if constexpr (High)
            return { _mm256_unpackhi_ps (c, c), _mm256_unpackhi_ps (p, p), _mm256_unpackhi_ps (r, r),
                     _mm256_unpackhi_ps (o0, o0), _mm256_unpackhi_ps (o1, o1) };
        else
            return { _mm256_unpacklo_ps (c, c), _mm256_unpacklo_ps (p, p), _mm256_unpacklo_ps (r, r),
                     _mm256_unpacklo_ps (o0, o0), _mm256_unpacklo_ps (o1, o1) };
    }
};

// svfStep on both voices' lanes at once: the same operations in the same order.
template <SvfOutput Output>
KV_AVX __m256 svfStep8 (__m256& s1, __m256& s2, __m256 x, const SvfFrame8& f) noexcept
{
    const __m256 e = _mm256_sub_ps (x, s2);
    __m256 out = _mm256_mul_ps (f.o1, s1);
    if constexpr (svfOutputAddsS2 (Output))
        out = _mm256_add_ps (out, s2);
    out = _mm256_add_ps (out, _mm256_mul_ps (f.o0, e));
    const __m256 next2 = _mm256_add_ps (_mm256_add_ps (s2, _mm256_mul_ps (f.p, s1)), _mm256_mul_ps (f.r, e));
    s1 = _mm256_add_ps (_mm256_mul_ps (f.c, s1), _mm256_mul_ps (f.p, e));
    s2 = next2;
    return out;
}

// A step's input in the 24 dB lanes: in each half the first (or second) of two input frames in
// lanes 0, 1, and the first stage's previous output (lanes 0, 1 of previous) in lanes 2, 3.
KV_AVX __m256 firstOfTwo (__m256 in, __m256 previous) noexcept { return _mm256_shuffle_ps (in, previous, _MM_SHUFFLE (1, 0, 1, 0)); }
KV_AVX __m256 secondOfTwo (__m256 in, __m256 previous) noexcept { return _mm256_shuffle_ps (in, previous, _MM_SHUFFLE (1, 0, 3, 2)); }

// Lane I of each half of every coefficient, in all four lanes of the half.
template <int I>
KV_AVX SvfFrame8 laneOf (const SvfFrame8& f) noexcept
{
    constexpr int pick = _MM_SHUFFLE (I, I, I, I);
    return { _mm256_permute_ps (f.c, pick), _mm256_permute_ps (f.p, pick), _mm256_permute_ps (f.r, pick),
             _mm256_permute_ps (f.o0, pick), _mm256_permute_ps (f.o1, pick) };
}

// svfPair with the two voices in the two halves of eight-lane registers: one recursion for both.
// In both layouts the lanes of a voice's left and right channels share their coefficients, so one
// evaluation of eight lanes gives the coefficients of several steps, each lane holding exactly the
// values (count, damping) its steps' lanes would have; they are then spread to the steps' lanes.
// Inputs are read and outputs written two frames at a time.
template <int Type>
__attribute__ ((target ("avx"))) void svfPairAvx (FilterState& a, const float* xa, float* ya,
                                                  FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const __m256 perFrame = _mm256_set1_ps (1.0f / (float) frames);
    const __m256 g0 = halves (a.gPrevious, b.gPrevious);
    const __m256 gD = halves (a.gTarget - a.gPrevious, b.gTarget - b.gPrevious);
    const float kDa = a.kTarget - a.kPrevious, kDb = b.kTarget - b.kPrevious;
    // Two frames of each voice (frames m, m + 1 in lanes 0..3 and 4..7).
    const auto twoInputs = [&] (int m) __attribute__ ((target ("avx"), always_inline))
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (xa + 2 * m)), _mm_loadu_ps (xb + 2 * m), 1);
    };
    // One frame of each voice in lanes 0, 1 of each half (lanes 2, 3 zero).
    const auto oneInput = [&] (int m) __attribute__ ((target ("avx"), always_inline))
    {
        return join (F4::loadPair (xa + 2 * m), F4::loadPair (xb + 2 * m));
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, in each half lanes 0, 1 the first stage on frame m and
        // lanes 2, 3 the second stage on frame m - 1. Coefficients of two steps s, s + 1 at once:
        // in each half, lanes (first stage on step s, second stage on step s, first stage on step
        // s + 1, second stage on step s + 1), each lane doubled for the steps' lanes.
        if (frames < 2)
        {
            svfPair<Type> (a, xa, ya, b, xb, yb, frames);
            return;
        }
        const __m256 k0 = _mm256_setr_ps (1.848f, a.kPrevious, 1.848f, a.kPrevious, 1.848f, b.kPrevious, 1.848f, b.kPrevious);
        const __m256 kStep = _mm256_setr_ps (0.0f, kDa, 0.0f, kDa, 0.0f, kDb, 0.0f, kDb);
        const __m256 two = _mm256_set1_ps (2.0f);
        __m256 stepCount = _mm256_setr_ps (1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 2.0f, 1.0f);
        SvfFrame8 f0, f1;
        // The coefficients of the next two steps.
        const auto nextTwo = [&]() __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 t = _mm256_mul_ps (stepCount, perFrame);
            stepCount = _mm256_add_ps (stepCount, two);
            const auto both = SvfFrame8::from<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)),
                                                       _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)));
            f0 = both.template doubled<false>();
            f1 = both.template doubled<true>();
        };
        // The second stage's outputs of two steps: frames m, m + 1.
        const auto storeTwo = [&] (__m256 first, __m256 second, int m) __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 v = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 2, 3, 2));
            _mm_storeu_ps (ya + 2 * m, _mm256_castps256_ps128 (v));
            _mm_storeu_ps (yb + 2 * m, _mm256_extractf128_ps (v, 1));
        };

        F4 s1a, s2a, s1b, s2b;
        loadStagePairs (a.svfState, s1a, s2a);
        loadStagePairs (b.svfState, s1b, s2b);
        __m256 s1 = join (s1a, s1b), s2 = join (s2a, s2b);
        const __m256 secondLanes = _mm256_castsi256_ps (_mm256_setr_epi32 (0, 0, -1, -1, 0, 0, -1, -1));
        const __m256 firstLanes = _mm256_castsi256_ps (_mm256_setr_epi32 (-1, -1, 0, 0, -1, -1, 0, 0));
        const __m256 zero = _mm256_setzero_ps();

        // Steps 0 and 1; step 0 runs the first stage alone.
        nextTwo();
        __m256 in = twoInputs (0);
        f0.hold (secondLanes);
        __m256 previous = svfStep8<output> (s1, s2, firstOfTwo (in, zero), f0);
        previous = svfStep8<output> (s1, s2, secondOfTwo (in, previous), f1);
        __m256 pending = previous; // frame m - 2, written with the next one
        int m = 2;
        for (; m + 1 < frames; m += 2)
        {
            nextTwo();
            in = twoInputs (m);
            previous = svfStep8<output> (s1, s2, firstOfTwo (in, previous), f0);
            storeTwo (pending, previous, m - 2);
            previous = svfStep8<output> (s1, s2, secondOfTwo (in, previous), f1);
            pending = previous;
        }
        // What is left: frame m (if m < frames), then the second stage's last frame.
        nextTwo();
        if (m < frames)
        {
            previous = svfStep8<output> (s1, s2, firstOfTwo (oneInput (m), previous), f0);
            storeTwo (pending, previous, m - 2);
            f1.hold (firstLanes);
            previous = svfStep8<output> (s1, s2, firstOfTwo (zero, previous), f1);
            F4 { _mm256_castps256_ps128 (previous) }.storeHighPair (ya + 2 * m);
            F4 { _mm256_extractf128_ps (previous, 1) }.storeHighPair (yb + 2 * m);
        }
        else
        {
            f0.hold (firstLanes);
            previous = svfStep8<output> (s1, s2, firstOfTwo (zero, previous), f0);
            storeTwo (pending, previous, m - 2);
        }
        storeStagePairs (F4 { _mm256_castps256_ps128 (s1) }, F4 { _mm256_castps256_ps128 (s2) }, a.svfState);
        storeStagePairs (F4 { _mm256_extractf128_ps (s1, 1) }, F4 { _mm256_extractf128_ps (s2, 1) }, b.svfState);
    }
    else
    {
        // One stage, lanes 0, 1 of each half (left, right); lanes 2, 3 run along on whatever the
        // two-frame reads put there and are never written out. The coefficients of four steps at
        // once: in each half lane i for step s + i.
        const __m256 k0 = halves (a.kPrevious, b.kPrevious), kStep = halves (kDa, kDb);
        const __m256 four = _mm256_set1_ps (4.0f);
        __m256 stepCount = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f);
        SvfFrame8 f;
        // The coefficients of the next four steps.
        const auto nextFour = [&]() __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 t = _mm256_mul_ps (stepCount, perFrame);
            stepCount = _mm256_add_ps (stepCount, four);
            f = SvfFrame8::from<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)), _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)));
        };
        // The outputs of frames m, m + 1.
        const auto storeTwo = [&] (__m256 first, __m256 second, int m) __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 v = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0));
            _mm_storeu_ps (ya + 2 * m, _mm256_castps256_ps128 (v));
            _mm_storeu_ps (yb + 2 * m, _mm256_extractf128_ps (v, 1));
        };
        const auto storeOne = [&] (__m256 out, int m) __attribute__ ((target ("avx"), always_inline))
        {
            F4 { _mm256_castps256_ps128 (out) }.storePair (ya + 2 * m);
            F4 { _mm256_extractf128_ps (out, 1) }.storePair (yb + 2 * m);
        };

        auto& sa = a.svfState;
        auto& sb = b.svfState;
        __m256 s1 = join (loadStates (sa[0][0][0], sa[1][0][0]), loadStates (sb[0][0][0], sb[1][0][0]));
        __m256 s2 = join (loadStates (sa[0][0][1], sa[1][0][1]), loadStates (sb[0][0][1], sb[1][0][1]));
        int m = 0;
        for (; m + 4 <= frames; m += 4)
        {
            nextFour();
            __m256 in = twoInputs (m);
            const __m256 out0 = svfStep8<output> (s1, s2, in, laneOf<0> (f));
            const __m256 out1 = svfStep8<output> (s1, s2, _mm256_permute_ps (in, _MM_SHUFFLE (3, 2, 3, 2)), laneOf<1> (f));
            storeTwo (out0, out1, m);
            in = twoInputs (m + 2);
            const __m256 out2 = svfStep8<output> (s1, s2, in, laneOf<2> (f));
            const __m256 out3 = svfStep8<output> (s1, s2, _mm256_permute_ps (in, _MM_SHUFFLE (3, 2, 3, 2)), laneOf<3> (f));
            storeTwo (out2, out3, m + 2);
        }
        if (m < frames)
        {
            nextFour();
            storeOne (svfStep8<output> (s1, s2, oneInput (m), laneOf<0> (f)), m);
            if (m + 1 < frames)
                storeOne (svfStep8<output> (s1, s2, oneInput (m + 1), laneOf<1> (f)), m + 1);
            if (m + 2 < frames)
                storeOne (svfStep8<output> (s1, s2, oneInput (m + 2), laneOf<2> (f)), m + 2);
        }
        storeStates (F4 { _mm256_castps256_ps128 (s1) }, sa[0][0][0], sa[1][0][0]);
        storeStates (F4 { _mm256_castps256_ps128 (s2) }, sa[0][0][1], sa[1][0][1]);
        storeStates (F4 { _mm256_extractf128_ps (s1, 1) }, sb[0][0][0], sb[1][0][0]);
        storeStates (F4 { _mm256_extractf128_ps (s2, 1) }, sb[0][0][1], sb[1][0][1]);
    }
}
#endif

template <int Type>
void cleanPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
#if KV_FILTER_AVX
    if (useAvx())
    {
        svfPairAvx<Type> (a, xa, ya, b, xb, yb, frames);
        return;
    }
#endif
    svfPair<Type> (a, xa, ya, b, xb, yb, frames);
}

} // namespace

// The types and characters the pair pass handles: every clean state-variable filter.
bool VoiceFilter::isPairable (const FilterState& s) noexcept
{
    return s.type >= 0 && s.type <= 6 && (s.type >= 5 || s.character == 0);
}

void VoiceFilter::processFilterBlockPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb,
                                          float* yb, int frames) noexcept
{
    jassert (a.type == b.type && isPairable (a) && isPairable (b));
    frames = std::min (frames, maxFrames);
    if (frames <= 0)
        return;
    switch (a.type)
    {
        case 0: cleanPair<0> (a, xa, ya, b, xb, yb, frames); break;
        case 1: cleanPair<1> (a, xa, ya, b, xb, yb, frames); break;
        case 2: cleanPair<2> (a, xa, ya, b, xb, yb, frames); break;
        case 3: cleanPair<3> (a, xa, ya, b, xb, yb, frames); break;
        case 4: cleanPair<4> (a, xa, ya, b, xb, yb, frames); break;
        case 5: cleanPair<5> (a, xa, ya, b, xb, yb, frames); break;
        default: cleanPair<6> (a, xa, ya, b, xb, yb, frames); break;
    }
}

void VoiceFilter::allowSixteenLanes (bool allowed) noexcept
{
#if KV_FILTER_AVX
    avx512Allowed.store (allowed, std::memory_order_relaxed);
#else
    juce::ignoreUnused (allowed);
#endif
}

bool VoiceFilter::sixteenLanesAvailable() noexcept
{
#if KV_FILTER_AVX
    return cpuHasAvx512;
#else
    return false;
#endif
}

bool VoiceFilter::wideVectorsAllowed() noexcept
{
#if KV_FILTER_AVX
    return avxAllowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void VoiceFilter::allowWideVectors (bool allowed) noexcept
{
#if KV_FILTER_AVX
    avxAllowed.store (allowed, std::memory_order_relaxed);
#else
    juce::ignoreUnused (allowed);
#endif
}

void VoiceFilter::processFilterBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    jassert (frames <= maxFrames);
    frames = std::min (frames, maxFrames);
    switch (st.type)
    {
        case 0: characterBlock<0> (st, x, y, frames); break;
        case 1: characterBlock<1> (st, x, y, frames); break;
        case 2: characterBlock<2> (st, x, y, frames); break;
        case 3: characterBlock<3> (st, x, y, frames); break;
        case 4: characterBlock<4> (st, x, y, frames); break;
        case 5: cleanBlock<5> (st, x, y, frames); break;
        case 6: cleanBlock<6> (st, x, y, frames); break;
        default: combBlock (st, x, y, frames); break;
    }
}

//==============================================================================
void VoiceFilter::process (float* left, float* right, int numSamples,
                           const FilterSettings& settings, const FilterChunkInputs& inputs) noexcept
{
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
    if (beginChunk (n, p, in, plan))
        runChunk (left, right, plan);
}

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

bool VoiceFilter::beginChunk (int n, const FilterSettings& p, const FilterChunkInputs& in, ChunkPlan& plan) noexcept
{
    ranLast = false;
    if (! isPrepared())
        return false;

    const float r = (float) sampleRate;
    const float fs = (float) oversamplingFactor * r;
    plan.n = n;

    // Switch level (5 ms) and the reset when the filter comes back on.
    const float onBefore = filterOnLevel;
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

    if (filterHold <= 0 || (onBefore <= 0.0f && onAfter <= 0.0f))
        return false;
    ranLast = true;

    const auto smoothing = n == maxChunk ? fullChunk : smoothingFor (n);

    // Smoothed cutoff (two 12 ms one-poles in log frequency) and resonance (15 ms).
    const float L = std::log (clampFinite (p.cutoff, 20.0f, 20000.0f));
    const float q = clampFinite (p.resonance / 100.0f, 0.0f, 1.0f);
    if (firstFilterChunk)
    {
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

    const float key = (float) (in.note - 60) * p.keyTrack / 100.0f;
    const float vel = (1.0f - in.velocity) * p.velocityAmount / 100.0f * 36.0f;
    const float cutoff = clampFinite (std::exp (logCutoff2) * std::exp2 ((p.envAmount * in.envelope + key - vel) / 12.0f),
                                      20.0f, 20000.0f);
    lastCutoff = cutoff;

    // Type or character change: the other state takes over after 20 ms of the old one and an 8 ms fade.
    const int type = roundChoice (p.type, 8, 2);
    const int character = roundChoice (p.character, 3, 0);
    const int identity = type * 8 + (type < 5 ? character : 0);
    {
        const auto& active = states[(size_t) activeFilter];
        const int activeIdentity = active.type * 8 + (active.type < 5 ? active.character : 0);
        if (filterCrossfade >= 1.0f && identity != activeIdentity)
        {
            activeFilter ^= 1;
            auto& next = states[(size_t) activeFilter];
            next.reset();
            next.type = type;
            next.character = character;
            filterCrossfade = -2.5f;
        }
    }
    plan.crossBefore = filterCrossfade;
    filterCrossfade = std::min (filterCrossfade + (float) n / (0.008f * r), 1.0f);
    plan.crossAfter = filterCrossfade;
    plan.crossfading = plan.crossBefore < 1.0f;

    // Saturator switch levels (5 ms) and drive amount (10 ms).
    const float fatBefore = fatLevel, driveOnBefore = driveOnLevel, driveBefore = driveAmount;
    fatLevel += smoothing.switches * ((p.fat > 0.5f ? 1.0f : 0.0f) - fatLevel);
    driveOnLevel += smoothing.switches * ((p.driveOn > 0.5f ? 1.0f : 0.0f) - driveOnLevel);
    driveAmount += smoothing.drive * (clampFinite (p.drive / 100.0f, 0.0f, 1.0f) - driveAmount);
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
    if (plan.fatOn && plan.driveOn)
        saturateBlock<true, true> (upBuffer, N, plan.ramps);
    else if (plan.fatOn)
        saturateBlock<true, false> (upBuffer, N, plan.ramps);
    else if (plan.driveOn)
        saturateBlock<false, true> (upBuffer, N, plan.ramps);
}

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
            const F4 t = F4::set ((float) (j + 1), (float) (j + 1), (float) (j + 2), (float) (j + 2)) / frames;
            const F4 v = F4::clamp (c0 + cD * t, zero, one);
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
                const float level = smoothstep (onBefore + (onAfter - onBefore) * (float) i / (float) n);
                const float dry = x[i - 1];
                x[i - 1] = dry + level * (down[2 * (i - 1) + c] - dry);
            }
        }
        return;
    }
    // The frames (DC-blocked) split into the two channels.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const F4 a = F4::load (down + 2 * i), b = F4::load (down + 2 * i + 4);
        F4::evenLanes (a, b).storeu (left + i);
        F4::oddLanes (a, b).storeu (right + i);
    }
    for (; i < n; ++i)
    {
        left[i] = down[2 * i];
        right[i] = down[2 * i + 1];
    }
}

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
    const bool runA = a.beginChunk (n, settingsA, inputsA, planA);
    const bool runB = b.beginChunk (n, settingsB, inputsB, planB);
    if (runA && runB && canPair (a, planA, b, planB))
    {
        alignas (16) float downA[2 * maxChunk + 8], downB[2 * maxChunk + 8];
#if KV_FILTER_AVX
        const bool wide = useAvx();
#else
        const bool wide = false;
#endif
        StereoOversampler4x::processUpPair (a.oversampler, leftA, rightA, a.upBuffer, b.oversampler, leftB, rightB, b.upBuffer, n, wide);
        a.saturate (planA);
        b.saturate (planB);
        processFilterBlockPair (a.states[(size_t) a.activeFilter], a.upBuffer, a.filtered,
                                b.states[(size_t) b.activeFilter], b.upBuffer, b.filtered, oversamplingFactor * n);
        StereoOversampler4x::processDownInterleavedPair (a.oversampler, a.filtered, downA, b.oversampler, b.filtered, downB, n, wide);
        a.finishChunk (leftA, rightA, downA, planA);
        b.finishChunk (leftB, rightB, downB, planB);
        return;
    }
    if (runA)
        a.runChunk (leftA, rightA, planA);
    if (runB)
        b.runChunk (leftB, rightB, planB);
}
} // namespace kv
