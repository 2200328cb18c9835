/*
 * Computes the built-in wavetable banks from formulas and reads them back with interpolation. The
 * bank builders produce either harmonic spectra or sampled cycles; sampled cycles are first turned
 * into spectra by a forward transform, so both routes end in one build step. That step runs an
 * inverse transform per mip level, scales the whole table by one peak and then copies the
 * wrap-around taps, in that order. The read functions rely on the frame count, level offsets and
 * samples that it leaves behind.
 */
#include "engine/oscillator/Wavetable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// In-place radix-2 complex FFT in double precision, unscaled. sign = -1 is the forward transform
// (e^(-2 pi i k n / N)), +1 the inverse. The banks are built once per process, so clarity wins over
// speed here; two real frames share one transform wherever possible.
class ComplexFft
{
public:
    // The size must be a power of two: both the bit reversal and the halving passes in perform
    // depend on it.
    explicit ComplexFft (int sizeToUse) : size (sizeToUse), twiddles ((size_t) sizeToUse / 2), bitReverse ((size_t) sizeToUse)
    {
        // Only the forward factors are stored; perform conjugates them for the inverse, so one
        // object serves both directions.
        for (int k = 0; k < size / 2; ++k)
            twiddles[(size_t) k] = std::polar (1.0, -2.0 * pi * k / size);

        int bits = 0;
        while ((1 << bits) < size)
            ++bits;
        for (int i = 0; i < size; ++i)
        {
            // Mirrors the low `bits` bits of i. For size 8, i = 3 (011) becomes 6 (110).
            int r = 0;
            for (int b = 0; b < bits; ++b)
                if ((i >> b) & 1)
                    r |= 1 << (bits - 1 - b);
            bitReverse[(size_t) i] = r;
        }
    }

    void perform (std::vector<std::complex<double>>& data, int sign) const
    {
        jassert ((int) data.size() == size);
        // Swapping only when i is below its partner exchanges each pair once; without the test the
        // second visit would undo the first.
        for (int i = 0; i < size; ++i)
            if (i < bitReverse[(size_t) i])
                std::swap (data[(size_t) i], data[(size_t) bitReverse[(size_t) i]]);

        for (int half = 1; half < size; half *= 2)
        {
            // A pass that merges blocks of length 2 * half needs the factors of a transform of
            // that length, which are every stride-th entry of the full table. For size 8 and half
            // = 2 the stride is 2, so k = 0, 1 read entries 0 and 2.
            const int stride = size / (2 * half);
            for (int start = 0; start < size; start += 2 * half)
            {
                for (int k = 0; k < half; ++k)
                {
                    auto w = twiddles[(size_t) (k * stride)];
                    if (sign > 0)
                        w = std::conj (w);
                    const auto a = data[(size_t) (start + k)];
                    const auto b = data[(size_t) (start + k + half)] * w;
                    data[(size_t) (start + k)] = a + b;
                    data[(size_t) (start + k + half)] = a - b;
                }
            }
        }
    }

private:
    int size;
    std::vector<std::complex<double>> twiddles;
    std::vector<int> bitReverse;
};

Spectrum emptySpectrum()
{
    return Spectrum ((size_t) Wavetable::numHarmonics, std::complex<double> (0.0, 0.0));
}

inline float wrapPhase (float phase) noexcept
{
    if (phase >= 0.0f && phase < 1.0f)
        return phase;
    if (! std::isfinite (phase))
        return 0.0f;
    // For a tiny negative phase such as -1e-9 the subtraction rounds to exactly 1.0f, which is
    // outside the half-open range, so the next line folds it to 0.
    const float wrapped = phase - std::floor (phase);
    return wrapped < 1.0f ? wrapped : 0.0f;
}
} // namespace

//==============================================================================
float Wavetable::sampleFrame (int frame, int level, float phase) const noexcept
{
    // Before build there are no samples, and the frame clamp below would get an upper bound of -1.
    if (frameCount <= 0)
        return 0.0f;
    frame = juce::jlimit (0, frameCount - 1, frame);
    level = juce::jlimit (0, numLevels - 1, level);
    phase = wrapPhase (phase);

    const int size = levelSize (level);
    const int mask = size - 1;
    const float* data = frameData (frame, level);
    // With phase below 1 and size a power of two the product is exact and stays below size, so i
    // is a valid index. The mask only has to wrap the neighbours: at i = 0, (i - 1) & mask is size
    // - 1.
    const float x = (float) size * phase;
    const int i = (int) x;
    const float f = x - (float) i;
    const float y0 = data[(i - 1) & mask];
    const float y1 = data[i & mask];
    const float y2 = data[(i + 1) & mask];
    const float y3 = data[(i + 2) & mask];
    // The Catmull-Rom cubic in Horner form: f = 0 gives y1, f = 1 would give y2, and the slope at
    // y1 is (y2 - y0) / 2, so adjoining segments meet without a kink.
    return ((((y1 - y2) * 1.5f + (y3 - y0) * 0.5f) * f + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * f
            + (y2 - y0) * 0.5f) * f + y1;
}

float Wavetable::sampleMorph (float position, int level, float phase) const noexcept
{
    if (frameCount <= 1)
        return sampleFrame (0, level, phase);
    if (! std::isfinite (position))
        position = 0.0f;
    const float x = (float) (frameCount - 1) * juce::jlimit (0.0f, 1.0f, position);
    // Stopping at frameCount - 2 keeps k + 1 valid. With 64 frames and position 1, x is 63 and k
    // is 62, so the weight is 1 and the result is frame 63.
    const int k = juce::jlimit (0, frameCount - 2, (int) x);
    const float a = sampleFrame (k, level, phase);
    const float b = sampleFrame (k + 1, level, phase);
    return a + (b - a) * (x - (float) k);
}

// Replaces the table's whole contents. Spectra past maxFrames are ignored, and an empty list still
// gives one silent frame, so a built table has at least one frame to read.
void Wavetable::build (const juce::String& tableName, const std::vector<Spectrum>& spectra)
{
    name = tableName;
    frameCount = juce::jlimit (1, maxFrames, (int) spectra.size());

    // Offsets count floats. With 64 frames level 0 takes 64 x 8192 = 524288 of them, so level 1
    // starts there.
    std::int64_t offset = 0;
    for (int level = 0; level < numLevels; ++level)
    {
        levelOffsets[(size_t) level] = offset;
        offset += (std::int64_t) frameCount * levelSize (level);
    }
    samples.assign ((size_t) offset, 0.0f);

    // Harmonic h sits at element h - 1. Absent frames and harmonics beyond a short spectrum read
    // as zero, so spectra may differ in length.
    const auto harmonicOf = [&] (int frame, int h) -> std::complex<double>
    {
        if (frame >= (int) spectra.size())
            return {};
        const auto& s = spectra[(size_t) frame];
        return h <= (int) s.size() ? s[(size_t) h - 1] : std::complex<double> {};
    };

    for (int level = 0; level < numLevels; ++level)
    {
        const int size = levelSize (level);
        const int limit = levelHarmonicLimit (level);
        ComplexFft fft (size);
        std::vector<std::complex<double>> bins ((size_t) size);

        // Two real frames per transform: frame A in the real part, frame B in the imaginary part.
        for (int frame = 0; frame < frameCount; frame += 2)
        {
            const bool hasSecond = frame + 1 < frameCount;
            // The transform works in place, so the bins still hold the previous pair's waveform.
            // Bin 0 then stays zero, which keeps every frame free of a constant offset.
            std::fill (bins.begin(), bins.end(), std::complex<double> {});
            const std::complex<double> j (0.0, 1.0);
            for (int h = 1; h <= limit; ++h)
            {
                const auto a = harmonicOf (frame, h);
                const auto b = hasSecond ? harmonicOf (frame + 1, h) : std::complex<double> {};
                // A real wave needs half its amplitude at bin h and the conjugate half at size -
                // h. Multiplying b by j moves its wave into the imaginary part. For a = (0, -1) at
                // h = 1 the two bins are -0.5j and +0.5j, which sum to sin (2 pi n / size) without
                // further scaling.
                bins[(size_t) h] = 0.5 * (a + j * b);
                bins[(size_t) (size - h)] = 0.5 * (std::conj (a) + j * std::conj (b));
            }
            fft.perform (bins, +1);

            float* first = samples.data() + levelOffsets[(size_t) level] + (std::int64_t) frame * size;
            for (int n = 0; n < size; ++n)
                first[n] = (float) bins[(size_t) n].real();
            if (hasSecond)
            {
                float* second = first + size;
                for (int n = 0; n < size; ++n)
                    second[n] = (float) bins[(size_t) n].imag();
            }
        }
    }

    // The peak is taken over all frames of level 0 and divides every level, so the balance between
    // frames and between levels is kept. A silent table skips the division, which would otherwise
    // produce NaN.
    float peak = 0.0f;
    const auto levelZeroEnd = samples.begin() + (std::ptrdiff_t) levelOffsets[1];
    for (auto it = samples.begin(); it != levelZeroEnd; ++it)
        peak = std::max (peak, std::abs (*it));
    if (peak > 0.0f)
        for (auto& s : samples)
            s /= peak;

    // Must follow the scaling, because the taps are copies and have to equal the final samples.
    edgeTaps.assign ((size_t) (numLevels * frameCount * edgeTapsPerFrame), 0.0f);
    for (int level = 0; level < numLevels; ++level)
    {
        const int size = levelSize (level);
        const int mask = size - 1;
        for (int frame = 0; frame < frameCount; ++frame)
        {
            const float* d = frameData (frame, level);
            float* taps = edgeTaps.data() + ((std::int64_t) level * frameCount + frame) * edgeTapsPerFrame;
            // For size 256 the three slots hold samples 255 0 1 2, then 253 254 255 0, then 254
            // 255 0 1. The slot order is part of the layout that readers of edgeData depend on.
            const int positions[3] = { 0, size - 2, size - 1 };
            for (int slot = 0; slot < 3; ++slot)
                for (int tap = 0; tap < 4; ++tap)
                    taps[slot * 4 + tap] = d[(positions[slot] - 1 + tap) & mask];
        }
    }
}

// Analyses each frame into a spectrum and hands the result to build, so sampled waves get the same
// band limiting as formula spectra.
void Wavetable::buildFromFrames (const juce::String& tableName, const std::vector<Frame>& frames)
{
    constexpr int size = generatedFrameSize;
    ComplexFft fft (size);
    std::vector<std::complex<double>> bins ((size_t) size);
    std::vector<Spectrum> spectra;
    spectra.reserve (frames.size());

    for (const auto& frame : frames)
    {
        // Short frames are padded with zeros and samples past 2048 are ignored.
        for (int n = 0; n < size; ++n)
            bins[(size_t) n] = n < (int) frame.size() ? (double) frame[(size_t) n] : 0.0;
        fft.perform (bins, -1);

        auto spectrum = emptySpectrum();
        // The unscaled transform gives a unit sine the value -1024j at bin 1; times 2 / 2048 that
        // is (0, -1), the Spectrum convention. Starting at h = 1 drops any constant offset.
        for (int h = 1; h < size / 2; ++h)
            spectrum[(size_t) h - 1] = bins[(size_t) h] * (2.0 / size);
        spectra.push_back (std::move (spectrum)); // harmonic 1024 stays 0
    }

    build (tableName, spectra);
}

//==============================================================================
WavetableBankList& getWavetableBanks()
{
    // One-time, thread-safe initialisation: concurrent first callers wait for the single build, and
    // the list is destroyed with the other statics at process exit.
    static WavetableBankList banks = []
    {
        WavetableBankList list;
        buildFactoryBanks (list);
        return list;
    }();
    return banks;
}

//==============================================================================
Spectrum sineSpectrum()
{
    auto s = emptySpectrum();
    s[0] = { 0.0, -1.0 };
    return s;
}

Spectrum triangleSpectrum()
{
    constexpr double piSquared = 9.869605;
    auto s = emptySpectrum();
    for (int h = 1; h <= Wavetable::numHarmonics; h += 2)
    {
        // Odd harmonics alternate in sign and fall with h squared: about -0.811 for h = 1, +0.090
        // for h = 3.
        const double sign = (h % 4 == 1) ? -1.0 : 1.0;
        s[(size_t) h - 1] = { 0.0, sign * 8.0 / (piSquared * h * h) };
    }
    return s;
}

// Sums to 1 - 2t: the wave jumps to +1 at the wrap and falls to -1.
Spectrum sawSpectrum()
{
    auto s = emptySpectrum();
    for (int h = 1; h <= Wavetable::numHarmonics; ++h)
        s[(size_t) h - 1] = { 0.0, -2.0 / (h * pi) };
    return s;
}

// This is the saw minus a copy of itself delayed by duty, giving 2 - 2 * duty before the edge and
// -2 * duty after it, with a mean of zero. At duty 0.5 that is +1 and -1, and the even harmonics
// vanish.
Spectrum pulseSpectrum (double duty)
{
    auto s = emptySpectrum();
    for (int h = 1; h <= Wavetable::numHarmonics; ++h)
    {
        const double b = -2.0 / (h * pi);
        const double a = 2.0 * pi * h * duty;
        s[(size_t) h - 1] = { -b * std::sin (a), b * (1.0 - std::cos (a)) };
    }
    return s;
}

std::vector<Spectrum> morphSpectra (const std::vector<Spectrum>& keys)
{
    std::vector<Spectrum> result;
    const int count = (int) keys.size();
    // One key is repeated for all 64 frames; no keys give an empty list.
    if (count < 2)
    {
        if (count == 1)
            result.assign (64, keys.front());
        return result;
    }

    result.reserve (64);
    for (int frame = 0; frame < 64; ++frame)
    {
        // Spreads the keys evenly from first to last frame: four keys land on frames 0, 21, 42 and
        // 63. At frame 63 c is 3, so k is held at 2 and w becomes 1, which selects the last key
        // without reading past it.
        const double c = (double) (count - 1) * frame / 63.0;
        const int k = std::min ((int) std::floor (c), count - 2);
        const double w = c - k;
        const auto& a = keys[(size_t) k];
        const auto& b = keys[(size_t) k + 1];
        auto spectrum = emptySpectrum();
        for (size_t h = 0; h < spectrum.size(); ++h)
        {
            const auto ah = h < a.size() ? a[h] : std::complex<double> {};
            const auto bh = h < b.size() ? b[h] : std::complex<double> {};
            spectrum[h] = (1.0 - w) * ah + w * bh;
        }
        result.push_back (std::move (spectrum));
    }
    return result;
}

std::vector<Frame> sampleGenerator (const std::function<double (double, double)>& generator)
{
    std::vector<Frame> frames (64, Frame ((size_t) Wavetable::generatedFrameSize));
    // The phase stops one step short of 1, so the first sample isn't repeated, while the morph
    // value reaches exactly 1 at frame 63.
    for (int j = 0; j < 64; ++j)
        for (int n = 0; n < Wavetable::generatedFrameSize; ++n)
            frames[(size_t) j][(size_t) n] = (float) generator ((double) n / Wavetable::generatedFrameSize, j / 63.0);
    return frames;
}

void addSpectralBank (WavetableBankList& list, const juce::String& name, std::vector<Spectrum> spectra)
{
    // Equal RMS across frames: sqrt (sum |c_h|^2) = 0.7.
    for (auto& spectrum : spectra)
    {
        double energy = 0.0;
        for (const auto& c : spectrum)
            energy += std::norm (c);
        // An all-zero spectrum is left as it is, since the scale would be infinite. The later peak
        // scaling in build is common to all frames, so the equal levels survive it.
        if (energy > 0.0)
        {
            const double scale = 0.7 / std::sqrt (energy);
            for (auto& c : spectrum)
                c *= scale;
        }
    }

    auto table = std::make_unique<Wavetable>();
    table->build (name, spectra);
    // Table and name are appended together so that one index addresses both.
    list.tables.push_back (std::move (table));
    list.names.add (name);
}

// Unlike addSpectralBank this doesn't even out the frames; they keep the relative levels the
// generator gave them.
void addGeneratedBank (WavetableBankList& list, const juce::String& name, const std::vector<Frame>& frames)
{
    auto table = std::make_unique<Wavetable>();
    table->buildFromFrames (name, frames);
    list.tables.push_back (std::move (table));
    list.names.add (name);
}

// The order of the calls fixes each bank's index, so moving or inserting one changes what an
// existing index selects.
void buildFactoryBanks (WavetableBankList& list)
{
    addSpectralBank (list, "BASIC", morphSpectra ({ sineSpectrum(), triangleSpectrum(), sawSpectrum(), pulseSpectrum (0.5) }));

    {
        std::vector<Spectrum> spectra;
        // The duty runs from 0.5 down to 0.03 and stops short of 0, where every coefficient would
        // be zero.
        for (int j = 0; j < 64; ++j)
            spectra.push_back (pulseSpectrum (0.5 - j * 0.47 / 63.0));
        addSpectralBank (list, "PWM", std::move (spectra));
    }

    {
        std::vector<Spectrum> spectra;
        for (int j = 1; j <= 32; ++j)
        {
            auto s = emptySpectrum();
            // Frame j has exactly the first j harmonics, so this bank has 32 frames rather than
            // 64.
            for (int k = 1; k <= j; ++k)
                s[(size_t) k - 1] = { 0.0, -1.0 / std::sqrt ((double) k) };
            spectra.push_back (std::move (s));
        }
        addSpectralBank (list, "HARMONICS", std::move (spectra));
    }

    {
        static const double formants[5][3] = { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 },
                                               { 570, 840, 2410 }, { 300, 870, 2240 } };
        static const double weights[3] = { 1.0, 0.6, 0.3 };
        std::vector<Spectrum> spectra;
        for (int k = 0; k < 64; ++k)
        {
            const double v = 4.0 * k / 63.0;
            // v reaches 4 at the last frame; holding r at 3 keeps row r + 1 inside the table and
            // makes w = 1, which gives the last row.
            const int r = std::min ((int) std::floor (v), 3);
            const double w = v - r;
            double centre[3], bandwidth[3];
            for (int m = 0; m < 3; ++m)
            {
                centre[m] = (1.0 - w) * formants[r][m] + w * formants[r + 1][m];
                bandwidth[m] = 80.0 + 40.0 * m;
            }
            auto s = emptySpectrum();
            for (int l = 1; l <= 200; ++l)
            {
                // The small 1 / l floor keeps harmonics between the peaks from vanishing.
                double amplitude = 0.04 / l;
                for (int m = 0; m < 3; ++m)
                {
                    // 130 * l puts harmonic l on the scale of the centres. In frame 0, l = 6 gives
                    // 780 against a centre of 730, so d = 50 / 80 = 0.625 and the peak adds about
                    // 0.68.
                    const double d = (130.0 * l - centre[m]) / bandwidth[m];
                    amplitude += weights[m] * std::exp (-d * d);
                }
                s[(size_t) l - 1] = { 0.0, -amplitude };
            }
            spectra.push_back (std::move (s));
        }
        addSpectralBank (list, "VOCAL", std::move (spectra));
    }

    addGeneratedBank (list, "SYNC", sampleGenerator ([] (double p, double m)
    {
        // A falling saw that runs 1 to 6 cycles within the frame. At m = 0.5 it runs 3.5, so the
        // frame's end cuts it halfway and it jumps back to 1.
        const double x = (5.0 * m + 1.0) * p;
        return 1.0 - 2.0 * (x - std::floor (x));
    }));

    addGeneratedBank (list, "FM", sampleGenerator ([] (double p, double m)
    {
        // The inner sine runs at twice the outer one's frequency, and its depth grows from 0, a
        // plain sine, to 6.
        return std::sin (2.0 * pi * p + 6.0 * m * std::sin (4.0 * pi * p));
    }));

    {
        std::vector<Spectrum> spectra;
        for (int l = 0; l < 64; ++l)
        {
            // The peak harmonic moves from 2 to 48 in equal ratios per frame.
            const double e = 2.0 * std::pow (24.0, l / 63.0);
            auto s = emptySpectrum();
            for (int h = 1; h <= Wavetable::numHarmonics; ++h)
            {
                const double roll = h <= e ? 1.0 : std::exp (-(h - e) / (0.35 * e));
                // The bump widens with e, and the 0.8 keeps it from becoming too narrow at low e:
                // the width is 1.04 at e = 2 and 6.56 at e = 48. At h = e the saw amplitude is
                // raised 7 times.
                const double d = (h - e) / (0.12 * e + 0.8);
                s[(size_t) h - 1] = { 0.0, (6.0 * std::exp (-d * d) + 1.0) * (-2.0 / (h * pi)) * roll };
            }
            spectra.push_back (std::move (s));
        }
        addSpectralBank (list, "RESO", std::move (spectra));
    }

    {
        // The fixed seed gives the same bank on every run. Adding, removing or reordering the
        // draws below changes every partial after that point.
        juce::Random random (2026);
        std::vector<Spectrum> spectra;
        for (int frame = 0; frame < 32; ++frame)
        {
            auto s = emptySpectrum();
            s[0] = { 0.0, -0.6 };
            for (int partial = 0; partial < 10; ++partial)
            {
                // Yields harmonics 2 to 63, so the fundamental set above is never touched. The
                // same harmonic can be drawn twice, which is why the partial is added rather than
                // assigned.
                const int index = 2 + random.nextInt (62);
                const double phase = random.nextFloat() * 2.0 * pi;
                const double amplitude = 0.2 + 0.6 * random.nextFloat();
                s[(size_t) index - 1] += amplitude * std::complex<double> (std::cos (phase), std::sin (phase));
            }
            spectra.push_back (std::move (s));
        }
        addSpectralBank (list, "SPECTRAL", std::move (spectra));
    }
}
} // namespace kv
