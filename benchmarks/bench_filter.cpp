// The voice filter path at full load: 16 voices, chunks of 32 samples at 48 kHz.
//
// Counters: x_realtime = seconds of audio rendered per second of CPU time (for all 16 voices);
// core_share = the fraction of one core the 16 voices' filters take in real time.

#include "engine/filter/VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
// Must be even: the pair loops take voices v and v + 1 together.
constexpr int numVoices = 16;
constexpr int chunk = 32;

// Sixteen filters with their settings, oscillator phases and buffers. The constructor starts a
// note on each; renderChunk and renderChunkPairs then produce the same input and differ only in
// whether the filters run singly or in twos.
struct Voices
{
    std::array<kv::VoiceFilter, numVoices> filters;
    std::array<kv::FilterSettings, numVoices> settings;
    std::array<double, numVoices> phase {};
    float left[chunk], right[chunk];
    // One stereo buffer per voice of a pair, since processPair needs the audio of both at once;
    // the single path can reuse left and right for each voice.
    float pairLeft[2][chunk], pairRight[2][chunk];
    // Shared by all voices: they see the same envelope value and the same fed flag.
    kv::FilterChunkInputs inputs;

    Voices (int type, int character, bool saturators, bool drive = true)
    {
        inputs.fed = true;
        inputs.envelope = 0.5f;
        for (int v = 0; v < numVoices; ++v)
        {
            auto& s = settings[(size_t) v];
            s.type = (float) type;
            s.character = (float) character;
            // From 800 Hz for voice 0 to 3050 Hz for voice 15. startNote sees this value; feed
            // replaces it before a chunk is processed.
            s.cutoff = 800.0f + 150.0f * (float) v;
            s.resonance = 70.0f;
            s.fat = saturators ? 1.0f : 0.0f;
            // Drive needs both flags, so saturators with drive = false leaves FAT on alone, and
            // saturators = false turns both off whatever drive says.
            s.driveOn = saturators && drive ? 1.0f : 0.0f;
            s.drive = 60.0f;
            s.envAmount = 12.0f;
            // The filter is given its sample rate before the note starts on it.
            filters[(size_t) v].prepare (rate);
            filters[(size_t) v].startNote (s);
        }
    }

    // A sawtooth per voice into its filter bus, and a slow cutoff sweep so the coefficients change
    // every chunk.
    void feed (int v, int64_t chunkIndex, float* l, float* r)
    {
        // Spreads the pitches from 55 Hz for voice 0 to 55 * 6.55 = 360 Hz for voice 15, so the
        // voices don't process identical signals.
        const double increment = (55.0 * (1.0 + 0.37 * v)) / rate;
        double p = phase[(size_t) v];
        for (int i = 0; i < chunk; ++i)
        {
            p += increment;
            // Keeps the phase in [0, 1), which the next line maps to a sawtooth between -0.8 and
            // 0.8.
            p -= std::floor (p);
            l[i] = (float) (0.8 * (2.0 * p - 1.0));
            // The right channel is the left inverted, so the two channels carry different samples.
            r[i] = -l[i];
        }
        phase[(size_t) v] = p;
        // The sine moves the cutoff between 600 and 3600 Hz. At 0.001 radians per chunk one sweep
        // lasts about 6283 chunks, or 4.2 s of audio; adding v starts each voice at a different
        // point of it.
        settings[(size_t) v].cutoff = 600.0f + 3000.0f * (0.5f + 0.5f * (float) std::sin (0.001 * (double) chunkIndex + v));
    }

    // One 32-sample chunk of every voice, one voice after the other.
    void renderChunk (int64_t chunkIndex)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // Generating the input happens inside the timed loop, so the sawtooth and the sweep
            // count towards the result. The pair version does the same work, which keeps the two
            // comparable.
            feed (v, chunkIndex, left, right);
            filters[(size_t) v].process (left, right, chunk, settings[(size_t) v], inputs);
        }
        benchmark::DoNotOptimize (left[0]);
    }

    // The same with the voices' filters two at a time, as the synthesiser runs them.
    void renderChunkPairs (int64_t chunkIndex)
    {
        for (int v = 0; v < numVoices; v += 2)
        {
            feed (v, chunkIndex, pairLeft[0], pairRight[0]);
            feed (v + 1, chunkIndex, pairLeft[1], pairRight[1]);
            kv::VoiceFilter::processPair (filters[(size_t) v], pairLeft[0], pairRight[0], settings[(size_t) v], inputs,
                                          filters[(size_t) v + 1], pairLeft[1], pairRight[1], settings[(size_t) v + 1], inputs,
                                          chunk);
        }
        benchmark::DoNotOptimize (pairLeft[0][0]);
    }
};

// Turns the number of rendered chunks into the two counters. 1500 chunks are one second of audio;
// if they take 0.05 s of CPU time, x_realtime is 1 / 0.05 = 20 and core_share its inverse, 0.05.
void report (benchmark::State& state, int64_t chunks)
{
    const double audioSeconds = (double) chunks * chunk / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["core_share"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Common body of the voice benchmarks: one iteration renders one chunk of all sixteen voices. type
// and character go unchanged into the filter settings, switching rotates the character during the
// run, and pairs selects the two-at-a-time path.
void runVoices (benchmark::State& state, int type, int character, bool saturators, bool switching, bool pairs = false,
                bool drive = true)
{
    juce::ScopedNoDenormals noDenormals;
    Voices voices (type, character, saturators, drive);
    int64_t chunks = 0;
    for (auto _ : state)
    {
        // Also true for chunk 0, so a switching run moves on from its starting character before
        // the first chunk is rendered: 1 becomes 2, then 3, 0 and 1 again.
        if (switching && chunks % 64 == 0)
            for (auto& s : voices.settings) // a character change every 43 ms keeps both states running
                s.character = (float) (((int) s.character + 1) % 4);
        if (pairs)
            voices.renderChunkPairs (chunks++);
        else
            voices.renderChunk (chunks++);
    }
    report (state, chunks);
}

// Same type and character as the Plain case below; the difference between the two is the cost of
// FAT and DRIVE.
void BM_FilterLadderFatDrive16 (benchmark::State& state) { runVoices (state, 3, 1, true, false); }
void BM_FilterLadderPlain16 (benchmark::State& state) { runVoices (state, 3, 1, false, false); }
void BM_FilterAcidFatDrive16 (benchmark::State& state) { runVoices (state, 3, 2, true, false); }
void BM_FilterVintageFatDrive16 (benchmark::State& state) { runVoices (state, 3, 3, true, false); }
void BM_FilterClean24_16 (benchmark::State& state) { runVoices (state, 3, 0, false, false); }
void BM_FilterClean24Pairs16 (benchmark::State& state) { runVoices (state, 3, 0, false, false, true); }
void BM_FilterClean24FatDrive16 (benchmark::State& state) { runVoices (state, 3, 0, true, false); }
void BM_FilterClean24FatDrivePairs16 (benchmark::State& state) { runVoices (state, 3, 0, true, false, true); }
// FAT alone, as the initial preset has it.
void BM_FilterClean24FatPairs16 (benchmark::State& state) { runVoices (state, 3, 0, true, false, true, false); }
void BM_FilterComb16 (benchmark::State& state) { runVoices (state, 7, 0, true, false); }
// Begins from the same settings as the FAT and DRIVE ladder case, so the extra time over it
// includes the character changes and the cost of the other characters.
void BM_FilterSwitchingCharacter16 (benchmark::State& state) { runVoices (state, 3, 1, true, true); }

// The filter path with nothing feeding it (past the hold): the cost of a silent voice.
void BM_FilterIdle16 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Voices voices (3, 1, true);
    // Overrides the flag the constructor set. One assignment is enough because the sixteen voices
    // share inputs.
    voices.inputs.fed = false;
    int64_t chunks = 0;
    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
            voices.filters[(size_t) v].process (voices.left, voices.right, chunk, voices.settings[(size_t) v], voices.inputs);
        ++chunks;
    }
    report (state, chunks);
}

// The 4x oversampler alone (up and down), 16 voices' worth.
void BM_Oversampler16 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    std::array<kv::StereoOversampler4x, numVoices> oversamplers;
    for (auto& o : oversamplers)
        o.prepare();
    // Room for both channels at four times the rate: 2 * 4 * 32 = 256 floats. The 16-byte
    // alignment matches a SIMD register of four floats.
    alignas (16) float up[2 * 4 * chunk];
    float left[chunk], right[chunk];
    for (int i = 0; i < chunk; ++i)
        left[i] = right[i] = std::sin (0.1f * (float) i);
    int64_t chunks = 0;
    for (auto _ : state)
    {
        for (auto& o : oversamplers)
        {
            // up is scratch space: it is filled and read back before the next oversampler
            // overwrites it, so one buffer serves all sixteen.
            o.processUp (left, right, chunk, up);
            o.processDown (up, chunk, left, right);
        }
        benchmark::DoNotOptimize (left[0]);
        ++chunks;
    }
    report (state, chunks);
}

// The filter kernel alone (processFilterBlock on a full oversampled chunk), 16 voices' worth, one
// voice after the other or two at a time (processFilterBlockPair).
void runBlock (benchmark::State& state, int type, int character, bool pairs = false)
{
    juce::ScopedNoDenormals noDenormals;
    kv::VoiceFilter owner;
    owner.prepare (rate);
    std::array<kv::FilterState, numVoices> states;
    for (auto& s : states)
    {
        // Starts from a state belonging to a prepared filter, so it carries whatever prepare set
        // up. The type and character are chosen before reset and before the first coefficient
        // update.
        s = owner.getState (0);
        s.type = type;
        s.character = character;
        s.reset();
    }
    constexpr int frames = 4 * chunk;
    // Interleaved stereo, left at even and right at odd positions: 128 frames take 256 floats. y
    // has one output per voice of a pair.
    alignas (16) float x[2 * frames], y[2][2 * frames];
    for (int j = 0; j < frames; ++j)
    {
        // At the oversampled 192 kHz these steps are sines of about 397 Hz on the left and 642 Hz
        // on the right.
        x[2 * j] = 0.8f * std::sin (0.013f * (float) j);
        x[2 * j + 1] = 0.7f * std::sin (0.021f * (float) j);
    }
    int64_t chunks = 0;
    for (auto _ : state)
    {
        for (size_t v = 0; v < numVoices; ++v)
        {
            // The same 600 to 3600 Hz sweep as in Voices::feed, so the coefficients differ from
            // chunk to chunk here too.
            const float cutoff = 600.0f + 3000.0f * (0.5f + 0.5f * (float) std::sin (0.001 * (double) chunks + (double) v));
            // The kernel runs on oversampled audio, so the coefficients are computed for 4 * 48000
            // = 192000 Hz; using the base rate would put the cutoff in the wrong place.
            kv::VoiceFilter::updateFilterCoefficients (states[v], cutoff, 0.7f, (float) (4.0 * rate));
            if (! pairs)
                kv::VoiceFilter::processFilterBlock (states[v], x, y[0], frames);
            else if (v % 2 == 1)
                kv::VoiceFilter::processFilterBlockPair (states[v - 1], x, y[0], states[v], x, y[1], frames);
        }
        benchmark::DoNotOptimize (y[0][0]);
        ++chunks;
    }
    report (state, chunks);
}

void BM_BlockClean24 (benchmark::State& state) { runBlock (state, 3, 0); }
// Differs from BM_BlockClean24 in the pairing alone, so the two together show what processing two
// voices at once brings.
void BM_BlockClean24Pairs (benchmark::State& state) { runBlock (state, 3, 0, true); }
void BM_BlockClean12 (benchmark::State& state) { runBlock (state, 2, 0); }
void BM_BlockLadder12 (benchmark::State& state) { runBlock (state, 2, 1); }
void BM_BlockLadder24 (benchmark::State& state) { runBlock (state, 3, 1); }
void BM_BlockVintage24 (benchmark::State& state) { runBlock (state, 3, 3); }
// The same two oversamplers at a time, as the synthesiser's voice pairs run them.
void BM_OversamplerPairs16 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    std::array<kv::StereoOversampler4x, numVoices> oversamplers;
    for (auto& o : oversamplers)
        o.prepare();
    // Each oversampler of a pair has its own buffers: 256 floats at the high rate and, back at 48
    // kHz, 64 interleaved floats (2 * 32).
    alignas (16) float up[2][2 * 4 * chunk], down[2][2 * chunk];
    float left[chunk], right[chunk];
    for (int i = 0; i < chunk; ++i)
        left[i] = right[i] = std::sin (0.1f * (float) i);
    int64_t chunks = 0;
    for (auto _ : state)
    {
        for (size_t v = 0; v < numVoices; v += 2)
        {
            auto& a = oversamplers[v];
            auto& b = oversamplers[v + 1];
            // Both oversamplers get the same input, but each is passed with its own output buffer,
            // so the pair's results stay apart.
            kv::StereoOversampler4x::processUpPair (a, left, right, up[0], b, left, right, up[1], chunk);
            kv::StereoOversampler4x::processDownInterleavedPair (a, up[0], down[0], b, up[1], down[1], chunk);
        }
        benchmark::DoNotOptimize (down[0][0]);
        ++chunks;
    }
    report (state, chunks);
}
} // namespace

// An iteration in these benchmarks covers 32 samples for sixteen voices, so the printed time
// stands against 0.667 ms of audio.
BENCHMARK (BM_BlockClean24);
BENCHMARK (BM_BlockClean24Pairs);
BENCHMARK (BM_BlockClean12);
BENCHMARK (BM_BlockLadder12);
BENCHMARK (BM_BlockLadder24);
BENCHMARK (BM_BlockVintage24);
BENCHMARK (BM_Oversampler16);
BENCHMARK (BM_OversamplerPairs16);
BENCHMARK (BM_FilterLadderFatDrive16);
BENCHMARK (BM_FilterLadderPlain16);
BENCHMARK (BM_FilterAcidFatDrive16);
BENCHMARK (BM_FilterVintageFatDrive16);
BENCHMARK (BM_FilterClean24_16);
BENCHMARK (BM_FilterClean24Pairs16);
BENCHMARK (BM_FilterClean24FatDrive16);
BENCHMARK (BM_FilterClean24FatDrivePairs16);
BENCHMARK (BM_FilterClean24FatPairs16);
BENCHMARK (BM_FilterComb16);
BENCHMARK (BM_FilterSwitchingCharacter16);
BENCHMARK (BM_FilterIdle16);
