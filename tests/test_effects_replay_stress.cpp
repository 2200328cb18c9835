// Reverb, stutter, reverse and grain under abuse: full-scale noise, parameters jumping between and
// beyond their extremes, odd transports, every supported sample rate, mono and stereo. Also: a
// reset or a prepare at a new rate leaves nothing behind, and processing never allocates.
#include "AllocationCounter.h"
#include "EffectRig.h"
#include "HostHarness.h"
#include "engine/effects/GrainFx.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/ReverseFx.h"
#include "engine/effects/StutterFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int block = 32;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// One set of values for whichever effect is driven; each effect reads the ones it needs.
struct Settings
{
    int choice = 1;                     // reverb type, grain mode
    float a = 50.0f, b = 50.0f, c = 0.0f, d = 30.0f, e = 0.0f;
    double samplesPerBeat = 24000.0;
    float length = 2.0f, hold = 2.0f;   // the stutter's and the reverse's choices of beats
};

enum class Kind
{
    reverb,
    stutter,
    reverse,
    grain
};

const Kind allKinds[] = { Kind::reverb, Kind::stutter, Kind::reverse, Kind::grain };

const char* nameOf (Kind k)
{
    switch (k)
    {
        case Kind::reverb: return "reverb";
        case Kind::stutter: return "stutter";
        case Kind::reverse: return "reverse";
        case Kind::grain: return "grain";
    }
    return "";
}

// One effect driven as the chain drives it: through the effect interface, with its parameters
// bound at prepare from a table of its own.
struct Driver
{
    Driver (std::unique_ptr<kv::Effect> e, std::initializer_list<const char*> names, float maxOutput)
        : effect (std::move (e)), table (names), bound (maxOutput) {}

    void prepare (double rate) { effect->prepare (rate, table.view()); }
    void reset() { effect->reset(); }
    void feed (float* const* ch, int nc, int n) { effect->feed (ch, nc, n); }
    void arm() { effect->arm(); }
    void process (float* const* ch, int nc, int n, double ppq, const Settings& s)
    {
        // Each effect reads the names it has from the one set of values.
        const bool grain = kind == Kind::grain;
        table.set ("type", (float) s.choice);
        table.set ("mode", (float) s.choice);
        table.set ("length", s.length);
        table.set ("hold", s.hold);
        table.set ("size", s.a);
        table.set (grain ? "density" : "damping", s.b);
        table.set (grain ? "pitch" : "decay", s.c);
        table.set ("spray", s.d);
        table.set (grain ? "feedback" : "pitch", s.e);
        float dry[2][block];
        float* dryChannels[2] = { dry[0], dry[1] };
        for (int c = 0; c < nc; ++c)
            std::copy (ch[c], ch[c] + n, dry[c]);
        kv::EffectContext context;
        context.samplesPerBeat = s.samplesPerBeat;
        context.ppq = ppq;
        context.dry = dryChannels;
        effect->process (ch, nc, n, context);
        if (grain)
        {
            EXPECT_LE (static_cast<const kv::GrainFx&> (*effect).getNumActiveGrains(), kv::GrainFx::maxGrains);
        }
    }

    std::unique_ptr<kv::Effect> effect;
    test::EffectParameterTable table;
    // Largest output magnitude full-scale input can give (see the bounds in the first test below).
    float bound;
    Kind kind = Kind::reverb;
};

std::unique_ptr<Driver> make (Kind k)
{
    std::unique_ptr<Driver> d;
    switch (k)
    {
        case Kind::reverb: d = std::make_unique<Driver> (std::make_unique<kv::ReverbFx>(), std::initializer_list<const char*> { "type", "size", "damping" }, 4.0f); break;
        case Kind::stutter: d = std::make_unique<Driver> (std::make_unique<kv::StutterFx>(), std::initializer_list<const char*> { "length", "hold", "decay", "pitch" }, 2.5f); break;
        case Kind::reverse: d = std::make_unique<Driver> (std::make_unique<kv::ReverseFx>(), std::initializer_list<const char*> { "length" }, 2.0f); break;
        case Kind::grain: d = std::make_unique<Driver> (std::make_unique<kv::GrainFx>(), std::initializer_list<const char*> { "mode", "size", "density", "pitch", "spray", "feedback" }, 4.0f); break;
    }
    d->kind = k;
    return d;
}

// Ordinary settings for each effect (the ones the stale-state tests run with).
Settings typical (Kind k)
{
    Settings s;
    switch (k)
    {
        case Kind::reverb: s = { 1, 70.0f, 30.0f }; break;
        case Kind::stutter: s.c = 40.0f; s.e = 5.0f; s.length = 1.0f; s.hold = 1.0f; break; // 1/32 every 1/8
        case Kind::reverse: s.length = 1.0f; break;                                         // 1/8
        case Kind::grain: s = { 2, 80.0f, 30.0f, 7.0f, 40.0f, 0.0f }; break;
    }
    return s;
}

// Extreme and broken values: range ends, beyond them, and non-finite.
float wild (juce::Random& r, float lo, float hi)
{
    const float picks[] = { lo, hi, lo - (hi - lo), hi * 10.0f, nan, inf, -inf, lo + (hi - lo) * r.nextFloat() };
    return picks[r.nextInt (8)];
}

Settings wildSettings (juce::Random& r, double rate)
{
    Settings s;
    s.choice = r.nextInt ({ -2, 6 });
    s.a = wild (r, 0.0f, 500.0f);
    s.b = wild (r, 0.0f, 100.0f);
    s.c = wild (r, -24.0f, 100.0f);
    s.d = wild (r, 0.0f, 100.0f);
    s.e = wild (r, -24.0f, 90.0f);
    const double spbs[] = { rate * 60.0 / 20.0, rate * 60.0 / 400.0, rate * 60.0 / (20.0 + 380.0 * r.nextDouble()), 0.0, (double) nan };
    s.samplesPerBeat = spbs[r.nextInt (5)];
    // The choices of beats: in their tables, beyond both ends, between entries, and not numbers.
    const float choices[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 2.5f, -1.0f, 40.0f, nan, inf };
    s.length = choices[r.nextInt (11)];
    s.hold = choices[r.nextInt (11)];
    return s;
}

// Runs `seconds` of full-scale noise through the driver with the settings jumping, the transport
// jumping and the effect being armed at random. Returns the largest output magnitude; fails on a
// non-finite sample. With `allocations`, counts the allocations of the processing loop.
float abuse (Driver& d, double rate, int numChannels, double seconds, int seed, long* allocations = nullptr)
{
    juce::Random r (seed);
    std::vector<float> left (block), right (block);
    Settings s = wildSettings (r, rate);
    std::unique_ptr<test::AllocationScope> scope;
    if (allocations != nullptr)
        scope = std::make_unique<test::AllocationScope>();
    double ppq = 0.0;
    float peak = 0.0f;
    const int calls = (int) (seconds * rate / block);
    for (int call = 0; call < calls; ++call)
    {
        if (r.nextInt (8) == 0)
            s = wildSettings (r, rate);
        if (r.nextInt (64) == 0)
            d.arm();
        if (r.nextInt (200) == 0)
            ppq = (r.nextDouble() - 0.3) * 1.0e6;
        const int n = r.nextInt (8) == 0 ? 1 + r.nextInt (block) : block;
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = r.nextBool() ? (r.nextBool() ? 1.0f : -1.0f) : r.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
        }
        float* ch[2] = { left.data(), right.data() };
        if (r.nextInt (100) == 0)
            d.feed (ch, numChannels, n); // as if bypassed for one call
        else
            d.process (ch, numChannels, n, ppq, s);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float v = ch[c][i];
                if (! std::isfinite (v))
                {
                    ADD_FAILURE() << "non-finite output at call " << call;
                    return inf;
                }
                peak = std::max (peak, std::abs (v));
            }
        ppq += n / (std::isfinite (s.samplesPerBeat) && s.samplesPerBeat > 1.0 ? s.samplesPerBeat : rate * 0.5);
    }
    if (allocations != nullptr)
        *allocations += scope->count();
    return peak;
}

// Identical input through two drivers in identical calls; true when every sample matches.
void expectSameOutput (Driver& x, Driver& y, const Settings& s, double rate, int seed)
{
    auto left = std::vector<float> ((size_t) (0.5 * rate));
    juce::Random r (seed);
    for (auto& v : left)
        v = r.nextFloat() * 2.0f - 1.0f;
    auto right = left;
    std::reverse (right.begin(), right.end());
    auto left2 = left, right2 = right;
    x.arm();
    y.arm();
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = (int) std::min<size_t> (block, left.size() - start);
        const double ppq = (double) start / s.samplesPerBeat;
        float* a[2] = { left.data() + start, right.data() + start };
        float* b[2] = { left2.data() + start, right2.data() + start };
        x.process (a, 2, n, ppq, s);
        y.process (b, 2, n, ppq, s);
    }
    EXPECT_GT (test::rms (left), 1.0e-3f); // the comparison means something only if it sounds
    EXPECT_EQ (left, left2);
    EXPECT_EQ (right, right2);
}

// A second of noise through the effect, armed, with its usual settings.
void playNoise (Driver& d, const Settings& s, double rate, int seed, bool processIt)
{
    std::vector<float> left ((size_t) rate), right ((size_t) rate);
    juce::Random r (seed);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = r.nextFloat() * 2.0f - 1.0f;
        right[i] = r.nextFloat() * 2.0f - 1.0f;
    }
    d.arm();
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = (int) std::min<size_t> (block, left.size() - start);
        float* ch[2] = { left.data() + start, right.data() + start };
        if (processIt)
            d.process (ch, 2, n, (double) start / s.samplesPerBeat, s);
        else
            d.feed (ch, 2, n);
    }
}
} // namespace

TEST (ReplayEffectsStress, StayFiniteAndBoundedUnderAbuseAtEveryRate)
{
    // Bounds: the stutter and the reverse replay recorded input; the interpolator's overshoot
    // (up to 1.25) times the equal-power fade (up to 1.41) stays under 2, plus the anti-alias
    // filters' ringing for the stutter's pitched reads. The grain output is a normalised sum of
    // windowed reads of a recording that feedback through tanh can raise to 2. The reverb's lossy
    // orthogonal network peaks near 1.5 under sustained full-scale noise.
    for (const auto kind : allKinds)
        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const int numChannels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (kind) << " at " << rate << " Hz, " << numChannels << " channel(s)");
                auto d = make (kind);
                d->prepare (rate);
                const float peak = abuse (*d, rate, numChannels, 1.5, (int) rate + numChannels);
                EXPECT_LT (peak, d->bound);
            }
}

TEST (ReplayEffectsStress, SustainedExtremeSettingsStayBounded)
{
    // The settings that push each effect hardest, held: the reverb's longest decay, the fastest
    // and loudest grain feedback, the stutter's highest pitch.
    struct Case
    {
        Kind kind;
        Settings settings;
    };
    Settings reverb { 1, 100.0f, 0.0f };
    Settings grain { 0, 500.0f, 60.0f, 24.0f, 0.0f, 90.0f };
    Settings stutter;
    stutter.e = 12.0f;
    stutter.length = 0.0f; // 1/64
    stutter.hold = 5.0f;   // free
    const Case cases[] = { { Kind::reverb, reverb }, { Kind::grain, grain }, { Kind::stutter, stutter } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.kind));
        auto d = make (c.kind);
        d->prepare (48000.0);
        d->arm();
        juce::Random r (5);
        std::vector<float> left (block), right (block);
        float peak = 0.0f;
        for (int call = 0; call < 4 * 48000 / block; ++call)
        {
            for (int i = 0; i < block; ++i)
            {
                left[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
                right[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
            }
            float* ch[2] = { left.data(), right.data() };
            d->process (ch, 2, block, call * block / 24000.0, c.settings);
            for (int i = 0; i < block; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            }
        }
        EXPECT_LT (peak, d->bound);
    }
}

TEST (ReplayEffectsStress, PrepareAtANewRateLeavesNoStaleState)
{
    const std::pair<double, double> changes[] = { { 48000.0, 96000.0 }, { 192000.0, 44100.0 } };
    for (const auto kind : allKinds)
        for (const auto& [from, to] : changes)
        {
            SCOPED_TRACE (testing::Message() << nameOf (kind) << ": " << from << " -> " << to);
            const auto s = typical (kind);
            auto used = make (kind), fresh = make (kind);
            used->prepare (from);
            playNoise (*used, s, from, 1, true);
            used->prepare (to);
            fresh->prepare (to);
            expectSameOutput (*used, *fresh, s, to, 2);
        }
}

TEST (ReplayEffectsStress, ResetLeavesNoStaleState)
{
    // After a reset an effect that was playing sounds exactly like one that only recorded the
    // same input while bypassed (the capture buffers keep their recording by design; the reverb
    // is not fed while bypassed).
    for (const auto kind : allKinds)
    {
        SCOPED_TRACE (nameOf (kind));
        const auto s = typical (kind);
        auto used = make (kind), bypassed = make (kind);
        used->prepare (48000.0);
        bypassed->prepare (48000.0);
        playNoise (*used, s, 48000.0, 3, true);
        playNoise (*bypassed, s, 48000.0, 3, false);
        used->reset();
        bypassed->reset();
        expectSameOutput (*used, *bypassed, s, 48000.0, 4);
    }
}

TEST (ReplayEffectsStress, ProcessingNeverAllocates)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting needs the C library's allocator (not a sanitizer's or Valgrind's)";

    {
        // The counter must see an ordinary allocation, or the checks below prove nothing.
        test::AllocationScope scope;
        volatile size_t size = 100;
        std::vector<float> v (size);
        v[0] = 1.0f;
        EXPECT_GT (scope.count(), 0);
    }

    for (const auto kind : allKinds)
        for (const double rate : { 44100.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (kind) << " at " << rate);
            auto d = make (kind);
            d->prepare (rate);
            long count = 0;
            abuse (*d, rate, 2, 0.5, 9, &count);
            {
                test::AllocationScope scope;
                d->reset();
                count += scope.count();
            }
            abuse (*d, rate, 1, 0.25, 10, &count);
            EXPECT_EQ (count, 0);
        }
}

TEST (ReplayEffectsStress, BrokenValuesCalledDirectlyStayFinite)
{
    // The chain hands the effects finite parameters only; a direct caller may not, and the slice
    // lengths in beats come from no table there.
    const float notANumber = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    const float values[] = { notANumber, infinity, -infinity, -1.0e9f, 1.0e9f };
    const double beats[] = { 0.0, -1.0, (double) notANumber, (double) infinity, 1.0e-12, 1.0e12 };
    kv::ReverbFx reverb;
    kv::StutterFx stutter;
    kv::ReverseFx reverse;
    kv::GrainFx grain;
    juce::Random r (3);
    std::vector<float> left (block), right (block);
    for (int call = 0; call < 6000; ++call)
    {
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
        }
        auto pick = [&] { return r.nextBool() ? values[r.nextInt (5)] : r.nextFloat() * 100.0f; };
        auto beat = [&] { return r.nextBool() ? beats[r.nextInt (6)] : 0.25; };
        float* ch[2] = { left.data(), right.data() };
        const double ppq = call * block / 24000.0;
        if (call % 64 == 0)
        {
            stutter.arm();
            reverse.arm();
        }
        switch (call % 4)
        {
            case 0: reverb.process (ch, 2, block, r.nextInt ({ -2, 6 }), pick(), pick()); break;
            case 1: stutter.process (ch, 2, block, 24000.0, ppq, beat(), beat(), pick(), pick()); break;
            case 2: reverse.process (ch, 2, block, 24000.0, ppq, beat()); break;
            default: grain.process (ch, 2, block, r.nextInt ({ -2, 6 }), pick(), pick(), pick(), pick(), pick()); break;
        }
        for (int i = 0; i < block; ++i)
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "call " << call;
    }
}
