#include "Voice.h"
#include "engine/modulation/ModulationRoutes.h"
#include "engine/simd/Dispatch.h"
#include "engine/simd/Float8.h"
#include "engine/filter/VoiceFilter.h"
#include "engine/EngineMath.h"

#include "parameters/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>


namespace kv
{
namespace
{
using P = VoiceParameters;

float roundHalfAway (float v) noexcept { return std::round (v); }

} // namespace

Voice::Voice (const VoiceParameters& parameters, SynthExpression& expressionBlock,
              const ModulationContext& modulation, int index)
    : voiceParameters (&parameters), expression (&expressionBlock), modulationContext (&modulation), voiceIndex (index)
{
}

Voice::~Voice() = default;

float Voice::noteFrequency (int note) noexcept
{
    return (float) (440.0 * std::pow (2.0, (note - 69) / 12.0));
}

int Voice::getMidiChannel() const noexcept
{
    for (int c = 1; c <= 16; ++c)
        if (isPlayingChannel (c))
            return c;
    return 0;
}

bool Voice::canPlaySound (juce::SynthesiserSound*)
{
    int allowed = 1;
    if (voiceParameters->read (P::masterMode) <= 0.5f)
        allowed = juce::jlimit (1, 16, (int) std::nearbyint (voiceParameters->read (P::masterVoices)));
    return voiceIndex < allowed;
}

//==============================================================================
void Voice::startEnvelope (juce::ADSR& envelope, float attackMs, float decayMs, float sustainPercent, float releaseMs)
{
    envelope.setParameters ({ attackMs * 0.001f, decayMs * 0.001f, sustainPercent * 0.01f, releaseMs * 0.001f });
    envelope.reset();
    envelope.noteOn();
}

void Voice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    soundingNote = midiNoteNumber;
    firstChunk = true;
    velocity = noteVelocity;
    noteBend = (float) (currentPitchWheelPosition - 8192) / 8192.0f;

    const int channel = getMidiChannel();
    if (channel >= 1 && channel <= 16)
    {
        pressure = expression->channelPressure[channel].load (std::memory_order_relaxed);
        slide = expression->channelSlide[channel].load (std::memory_order_relaxed);
    }

    targetFrequency = noteFrequency (midiNoteNumber);
    randomValue = random.nextFloat();
    modEnvValue = 0.0f;

    startEnvelope (modEnvelope, voiceParameters->read (P::modEnvAttack), voiceParameters->read (P::modEnvDecay),
                   voiceParameters->read (P::modEnvSustain), voiceParameters->read (P::modEnvRelease));

    updateVoiceModulation();

    // Glide from the last note played by any voice; in legato glide mode only while another key is
    // held (the synthesiser counts this key after the voice has started).
    const float glide = getModulatedValue (P::masterGlide);
    const float last = expression->lastNoteFrequency.load (std::memory_order_relaxed);
    const bool legatoGlide = voiceParameters->read (P::masterGlideMode) > 0.5f;
    if (glide > 0.0f && last > 0.0f && ! (legatoGlide && expression->heldKeyCount.load() < 1))
        currentFrequency = last;
    else
        currentFrequency = targetFrequency;
    expression->lastNoteFrequency.exchange (targetFrequency);

    startEnvelope (ampEnvelope, getModulatedValue (P::ampAttack), getModulatedValue (P::ampDecay),
                   getModulatedValue (P::ampSustain), getModulatedValue (P::ampRelease));
    startEnvelope (filterEnvelope, getModulatedValue (P::filterAttack), getModulatedValue (P::filterDecay),
                   getModulatedValue (P::filterSustain), getModulatedValue (P::filterRelease));

    released = false;

    startStages();
    if (source != nullptr)
        source->noteStarted (*this);

    lastOutput[0] = lastOutput[1] = 0.0f;
    fadeIn = 0.0f;
    for (auto& b : busBlockers)
        b.reset();
}

void Voice::retrigger (int note, float newVelocity, bool legato)
{
    soundingNote = note;
    targetFrequency = noteFrequency (note);
    expression->lastNoteFrequency.exchange (targetFrequency);

    if (getModulatedValue (P::masterGlide) <= 0.0f)
        currentFrequency = targetFrequency;

    if (legato && ! released)
        return;

    if (! legato)
    {
        velocity = newVelocity;
        randomValue = random.nextFloat();
    }

    // Restart from the current levels, with the settings taken at the note's start.
    modEnvelope.noteOn();
    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
    released = false;
}

float Voice::declickWeight() const noexcept
{
    if (declickRemaining <= 0)
        return 0.0f;
    return smoothstep ((float) declickRemaining / (float) declickLength);
}

void Voice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        if (released)
            return;
        released = true;
        modEnvelope.noteOff();
        ampEnvelope.noteOff();
        filterEnvelope.noteOff();
        return;
    }

    if (isVoiceActive())
    {
        // The tail still owed by an earlier steal continues from where it is now (restarting it at
        // full size would be a step), and a non-finite last sample is not carried into it.
        const float remainingWeight = declickWeight();
        for (int c = 0; c < 2; ++c)
        {
            const float last = std::isfinite (lastOutput[c]) ? lastOutput[c] : 0.0f;
            const float owed = std::isfinite (declickOffset[c]) ? declickOffset[c] * remainingWeight : 0.0f;
            declickOffset[c] = owed + last;
        }
        declickRemaining = declickLength;
        lastOutput[0] = lastOutput[1] = 0.0f;
    }

    clearCurrentNote();
    modEnvelope.reset();
    ampEnvelope.reset();
    filterEnvelope.reset();
}

void Voice::pitchWheelMoved (int newPitchWheelValue)
{
    noteBend = (float) (newPitchWheelValue - 8192) / 8192.0f;
}

void Voice::controllerMoved (int controllerNumber, int newControllerValue)
{
    if (controllerNumber == 74)
        slide = (float) newControllerValue / 127.0f;
}

void Voice::aftertouchChanged (int newAftertouchValue)
{
    pressure = (float) newAftertouchValue / 127.0f;
}

void Voice::channelPressureChanged (int newChannelPressureValue)
{
    pressure = (float) newChannelPressureValue / 127.0f;
}

void Voice::setSource (VoiceSource* newSource)
{
    source = newSource;
    if (source != nullptr && getSampleRate() > 0.0)
        source->prepare (getSampleRate());
}

//==============================================================================
void Voice::updateVoiceModulation()
{
    std::uint64_t previousTargets[std::size (voiceModTargets)];
    std::copy (std::begin (voiceModTargets), std::end (voiceModTargets), previousTargets);
    // Whatever the targets were before, the cached answers below hold only for them.
    const auto forgetListsIfTargetsChanged = [this, &previousTargets]
    {
        if (! std::equal (std::begin (voiceModTargets), std::end (voiceModTargets), previousTargets))
            for (auto& list : targetsOfLists)
                list = {};
    };

    voiceModCount = 0;
    for (auto& bits : voiceModTargets)
        bits = 0;
    const float values[] = { modEnvValue, velocity, (float) soundingNote / 127.0f, randomValue };

    // The routes of the per-voice sources: as listed for this sub-block, or read from the slots.
    const bool listed = modulationContext->voiceRoutes != nullptr;
    const int count = listed ? modulationContext->numVoiceRoutes : modulationContext->numSlots;
    if (! listed && modulationContext->routeSlots == nullptr)
    {
        forgetListsIfTargetsChanged();
        return;
    }

    for (int s = 0; s < count; ++s)
    {
        ModRoute route;
        if (listed)
            route = modulationContext->voiceRoutes[s];
        else if (! readRouteSlot (modulationContext->routeSlots[s], numParameters, route) || ! isPerVoiceSource (route.source))
            continue;
        const int target = route.target;
        const int src = route.source;

        const float sourceValue = src == SourcePressure ? pressure
                                : src == SourceSlide    ? slide
                                                        : values[src - SourceModEnv];

        int e = 0;
        while (e < voiceModCount && voiceModEntries[e].target != target)
            ++e;
        if (e == voiceModCount)
        {
            if (voiceModCount >= maxModRoutes)
                continue;
            voiceModEntries[voiceModCount++] = { target, 0.0f };
            voiceModTargets[target >> 6] |= std::uint64_t { 1 } << (target & 63);
        }
        voiceModEntries[e].offset += sourceValue * route.depth;
    }
    forgetListsIfTargetsChanged();
}

void Voice::getModulatedValues (const std::atomic<float>* const* values, float* out, int count) const noexcept
{
    // The same as getModulatedValue per pointer, with what the atomic loads would make the compiler
    // read again on every step held in locals.
    // A list the voice reads every chunk (a section's parameters) is remembered with the positions
    // of its targets until the targets change: then only those are looked up.
    for (int i = 0; i < count; ++i)
        out[i] = values[i]->load (std::memory_order_relaxed);
    if (voiceModCount == 0)
        return;

    const auto base = reinterpret_cast<std::uintptr_t> (modulationContext->effectiveValues);
    TargetsOfList* slot = nullptr;
    for (auto& list : targetsOfLists)
    {
        if (list.values == values && list.count == count)
        {
            for (auto targets = list.targets; targets != 0; targets &= targets - 1)
            {
                const int i = __builtin_ctzll (targets);
                out[i] = applyVoiceModulation (parameterIndexOf (values[i], base), out[i]);
            }
            return;
        }
        if (list.values == nullptr && slot == nullptr)
            slot = &list;
    }

    std::uint64_t targets = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = parameterIndexOf (values[i], base);
        if (index >= 0 && isVoiceModTarget (index))
        {
            out[i] = applyVoiceModulation (index, out[i]);
            if (i < 64)
                targets |= std::uint64_t { 1 } << i;
        }
    }
    if (slot != nullptr && count <= 64)
        *slot = { values, count, targets };
}

float Voice::applyVoiceModulation (int index, float v) const noexcept
{
    for (int e = 0; e < voiceModCount; ++e)
    {
        if (voiceModEntries[e].target != index)
            continue;
        const auto& range = modulationContext->paramRanges[index];
        const float normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, v));
        return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised + voiceModEntries[e].offset));
    }
    return v;
}

//==============================================================================
void Voice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    if (! (newRate > 0.0))
        return;

    modEnvelope.setSampleRate (newRate);
    ampEnvelope.setSampleRate (newRate);
    filterEnvelope.setSampleRate (newRate);
    filterBus.setSize (2, chunkSize);
    directBus.setSize (2, chunkSize);
    envelopeScratch.setSize (1, chunkSize);
    declickLength = juce::jmax ((int) std::floor (0.003 * newRate), 8);
    bendCoefficient = (float) (1.0 - std::exp (-chunkSize / (0.003 * newRate)));
    prepareStages (newRate);
    if (source != nullptr)
        source->prepare (newRate);
    buffersReady = true;
}

// The output's left and right channel (one channel twice for a mono output) from startSample on;
// false when there is nothing to render into.
bool Voice::outputChannels (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, float*& left,
                            float*& right) noexcept
{
    const int channels = outputBuffer.getNumChannels();
    if (channels <= 0 || numSamples <= 0)
        return false;
    left = outputBuffer.getWritePointer (0, startSample);
    right = outputBuffer.getWritePointer (channels > 1 ? 1 : 0, startSample);
    return true;
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    float* left = nullptr;
    float* right = nullptr;
    if (! outputChannels (outputBuffer, startSample, numSamples, left, right))
        return;
    if (! startBlock (left, right, numSamples))
        return;

    int done = 0;
    while (done < numSamples && ampEnvelope.isActive())
    {
        const int n = juce::jmin (chunkSize, numSamples - done);
        renderChunk (left + done, right + done, n);
        done += n;
    }
    endBlock();
}

void Voice::renderPair (Voice& a, Voice& b, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    float* left = nullptr;
    float* right = nullptr;
    if (! outputChannels (outputBuffer, startSample, numSamples, left, right))
        return;
    const bool runA = a.startBlock (left, right, numSamples);
    const bool runB = b.startBlock (left, right, numSamples);
    const bool samePace = a.getSampleRate() == b.getSampleRate();

    int done = 0;
    while (done < numSamples)
    {
        const bool onA = runA && a.ampEnvelope.isActive();
        const bool onB = runB && b.ampEnvelope.isActive();
        if (! onA && ! onB)
            break;
        const int n = juce::jmin (chunkSize, numSamples - done);
        if (onA && onB && samePace)
        {
            ChunkWork workA, workB;
            a.renderChunkFront (n, workA);
            b.renderChunkFront (n, workB);
            Voice* const both[2] { &a, &b };
            blockDcAndFadeIn<2> (both, n, a.getSampleRate());
            a.renderChunkBuses (workA);
            b.renderChunkBuses (workB);
            processFilterSectionPair (a, workA, b, workB);
            a.renderChunkBack (left + done, right + done, workA);
            b.renderChunkBack (left + done, right + done, workB);
        }
        else
        {
            if (onA)
                a.renderChunk (left + done, right + done, n);
            if (onB)
                b.renderChunk (left + done, right + done, n);
        }
        done += n;
    }
    if (runA)
        a.endBlock();
    if (runB)
        b.endBlock();
}

bool Voice::startBlock (float* left, float* right, int numSamples)
{
    if (declickRemaining > 0)
    {
        const int count = juce::jmin (declickRemaining, numSamples);
        for (int i = 0; i < count; ++i)
        {
            const float w = smoothstep ((float) (declickRemaining - i) / (float) declickLength);
            left[i] += w * declickOffset[0];
            right[i] += w * declickOffset[1];
        }
        declickRemaining -= count;
        if (declickRemaining == 0)
            declickOffset[0] = declickOffset[1] = 0.0f;
    }

    // Nothing renders before a positive sample rate gave the voice its buses.
    if (! buffersReady || ! (getSampleRate() > 0.0))
        return false;

    if (! ampEnvelope.isActive())
    {
        if (isVoiceActive())
            clearCurrentNote();
        return false;
    }
    return true;
}

void Voice::endBlock()
{
    if (! ampEnvelope.isActive())
        clearCurrentNote();
}

void Voice::renderChunk (float* left, float* right, int n)
{
    const double rate = getSampleRate();
    if (! buffersReady || ! (rate > 0.0) || n <= 0)
        return;
    ChunkWork work;
    renderChunkFront (juce::jmin (n, chunkSize), work);
    Voice* self = this;
    blockDcAndFadeIn<1> (&self, work.sound.numSamples, rate);
    renderChunkBuses (work);
    processFilterSection (work);
    renderChunkBack (left, right, work);
}

void Voice::renderChunkFront (int n, ChunkWork& work)
{
    const double rate = getSampleRate();

    modEnvValue = envelopeChunk (modEnvelope, modEnvelopeLevel, 1.0f, n)[0];

    updateVoiceModulation();

    // Glide: exponential approach in log frequency with a time constant of glide / 5.
    const float glide = getModulatedValue (P::masterGlide);
    if (glide > 0.0f && std::abs (currentFrequency - targetFrequency) > 0.01f)
    {
        const double h = std::exp (-n * 5000.0 / (glide * rate));
        const double lc = std::log ((double) currentFrequency), lt = std::log ((double) targetFrequency);
        currentFrequency = (float) std::exp (lc + (1.0 - h) * (lt - lc));
    }
    else
    {
        currentFrequency = targetFrequency;
    }

    // Bend: the global wheel over the global range, plus the per-note bend under MPE.
    const bool mpe = voiceParameters->read (P::mpeOn) > 0.5f;
    const float rpn1 = expression->rpnBendRangeChannel1.load (std::memory_order_relaxed);
    const float rpnOther = expression->rpnBendRangeOther.load (std::memory_order_relaxed);
    const float globalRange = (mpe && rpn1 >= 0.0f) ? rpn1 : roundHalfAway (getModulatedValue (P::masterBendRange));
    const float noteRange = rpnOther >= 0.0f ? rpnOther : roundHalfAway (voiceParameters->read (P::mpeBendRange));
    const float bend = expression->pitchBend.load (std::memory_order_relaxed) * globalRange
                     + (mpe ? noteRange * noteBend : 0.0f);

    if (firstChunk)
        smoothedBend = bend;
    else if (smoothedBend != bend)
        smoothedBend += (n == chunkSize ? bendCoefficient : (float) (1.0 - std::exp (-n / (0.003 * rate)))) * (bend - smoothedBend);
    firstChunk = false;

    // The ratio is computed again only when its exponent changed.
    const float transpose = roundHalfAway (getModulatedValue (P::masterTranspose));
    const float tune = getModulatedValue (P::masterTune);
    const float exponent = transpose / 12.0f + smoothedBend / 12.0f + tune / 1200.0f;
    if (exponent != pitchExponent)
    {
        pitchExponent = exponent;
        pitchRatio = std::pow (2.0f, exponent);
    }

    filterBus.clear();
    directBus.clear();

    VoiceChunk chunk;
    chunk.numSamples = n;
    chunk.sampleRate = rate;
    chunk.pitchRatio = pitchRatio;
    chunk.frequency = currentFrequency;

    work.fedFilter = source != nullptr ? source->render (*this, chunk, filterBus, directBus)
                                       : renderOscillators (chunk);
    work.sound = chunk;
}

void Voice::renderChunkBuses (ChunkWork& work)
{
    const int n = work.sound.numSamples;
    work.sound.filterEnvelope = envelopeChunk (filterEnvelope, filterEnvelopeLevel, 1.0f, n)[n - 1];
    prepareFilterSection (work);
}

// The envelope's next n values times scale. While it sustains, the framework's buffer call takes
// its level at once; in any other stage it steps sample by sample, which is done here on a local
// copy of the envelope, so that its level and rates can stay in registers from sample to sample
// (the member's could alias the row). Whichever way is taken, the values are the same: the level
// of the previous chunk only guesses which is cheaper.
const float* Voice::envelopeChunk (juce::ADSR& envelope, float& level, float scale, int n) noexcept
{
    float* values = envelopeScratch.getWritePointer (0);
    if (level == envelope.getParameters().sustain)
    {
        juce::FloatVectorOperations::fill (values, 1.0f, n);
        envelope.applyEnvelopeToBuffer (envelopeScratch, 0, n);
    }
    else
    {
        juce::ADSR local = envelope;
        for (int i = 0; i < n; ++i)
            values[i] = local.getNextSample();
        envelope = local;
    }
    level = values[n - 1];
    if (scale != 1.0f)
        for (int i = 0; i < n; ++i)
            values[i] *= scale;
    return values;
}

void Voice::renderChunkBack (float* left, float* right, const ChunkWork& work)
{
    const int n = work.sound.numSamples;
    const float velocityScale = 1.0f - (1.0f - velocity) * getModulatedValue (P::ampVelocity) * 0.01f;
    const float* fl = filterBus.getReadPointer (0);
    const float* fr = filterBus.getReadPointer (1);
    const float* dl = directBus.getReadPointer (0);
    const float* dr = directBus.getReadPointer (1);
    const float* amp = envelopeChunk (ampEnvelope, ampEnvelopeLevel, velocityScale, n); // envelope x velocityScale
    float gains[chunkSize];
    for (int i = 0; i < n; ++i)
        gains[i] = amp[i] * 2.0f;

    float outL[chunkSize], outR[chunkSize];
    for (int i = 0; i < n; ++i)
    {
        outL[i] = (fl[i] + dl[i]) * gains[i];
        outR[i] = (fr[i] + dr[i]) * gains[i];
    }
    // Both sides add into the same channel when left and right are one.
    for (int i = 0; i < n; ++i)
        left[i] += outL[i];
    for (int i = 0; i < n; ++i)
        right[i] += outR[i];
    lastOutput[0] = outL[n - 1];
    lastOutput[1] = outR[n - 1];
}

namespace
{
// One voice's bus channels for the DC blockers: the four buses and the blockers' states, in lanes
// 0..3 (filter left, right, direct left, right).
struct BusLanes
{
    float* bus[4];
    alignas (16) float x1[4];
    alignas (16) float y1[4];
    float* fadeIn;
    bool fading;
};

#define KV_BUS_INLINE __attribute__ ((always_inline)) inline

// The voices' four-lane blocks as one V (one voice per block) and back.
template <typename V>
KV_BUS_INLINE V fromBlocks (const simd::F4* blocks) noexcept
{
    if constexpr (V::width == 4)
        return blocks[0];
    else
        return V::join (blocks[0], blocks[1]);
}

template <typename V>
KV_BUS_INLINE void toBlocks (V v, simd::F4* blocks) noexcept
{
    if constexpr (V::width == 4)
        blocks[0] = v;
    else
    {
        blocks[0] = v.low();
        blocks[1] = v.high();
    }
}

// The DC blockers of the four bus channels (y = x - x1 + pole y1) run side by side, one lane per
// channel, four samples at a time (transposed so that each step of the recurrence handles one
// sample of every channel); the 3 ms fade-in after a note start scales their outputs in the same
// pass. Per channel the arithmetic is the same as one blocker after the other. Each V holds
// V::width / 4 voices, one per block (a voice that is not fading in while the other is is scaled
// by 1, which leaves its samples as they are); with several registers, their recurrences run
// interleaved, each filling the others' waits.
template <typename V, int Voices>
KV_BUS_INLINE void blockBuses (BusLanes* lanes, int n, float pole, float fadeStep) noexcept
{
    using simd::F4;
    constexpr int perRegister = V::width / 4, registers = Voices / perRegister;
    static_assert (registers * perRegister == Voices);
    const V poles = V::set1 (pole);
    struct Register
    {
        V x1, y1;
        bool fading;
        BusLanes* voice[perRegister];
    } regs[registers];
    for (int r = 0; r < registers; ++r)
    {
        F4 x1[perRegister], y1[perRegister];
        regs[r].fading = false;
        for (int j = 0; j < perRegister; ++j)
        {
            BusLanes& l = lanes[r * perRegister + j];
            regs[r].voice[j] = &l;
            regs[r].fading = regs[r].fading || l.fading;
            x1[j] = F4::load (l.x1);
            y1[j] = F4::load (l.y1);
        }
        regs[r].x1 = fromBlocks<V> (x1);
        regs[r].y1 = fromBlocks<V> (y1);
    }

    const auto blockOne = [&] (Register& g, V x) __attribute__ ((always_inline))
    {
        const V y = (x - g.x1) + poles * g.y1;
        g.x1 = x;
        g.y1 = y;
        if (! g.fading)
            return y;
        F4 gains[perRegister];
        for (int j = 0; j < perRegister; ++j)
        {
            BusLanes& l = *g.voice[j];
            if (l.fading)
                *l.fadeIn = juce::jmin (*l.fadeIn + fadeStep, 1.0f);
            gains[j] = F4::set1 (l.fading ? *l.fadeIn : 1.0f);
        }
        return y * fromBlocks<V> (gains);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        V s[registers][4];
        for (int r = 0; r < registers; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                const float* from[perRegister];
                for (int j = 0; j < perRegister; ++j)
                    from[j] = regs[r].voice[j]->bus[c] + i;
                s[r][c] = V::loadBlocks (from);
            }
            V::transposeBlocks (s[r][0], s[r][1], s[r][2], s[r][3]); // s[r][0] = sample i of every channel, ...
        }
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < registers; ++r)
                s[r][k] = blockOne (regs[r], s[r][k]);
        for (int r = 0; r < registers; ++r)
        {
            V::transposeBlocks (s[r][0], s[r][1], s[r][2], s[r][3]);
            for (int c = 0; c < 4; ++c)
            {
                F4 blocks[perRegister];
                toBlocks (s[r][c], blocks);
                for (int j = 0; j < perRegister; ++j)
                    blocks[j].storeu (regs[r].voice[j]->bus[c] + i);
            }
        }
    }
    for (; i < n; ++i)
        for (int r = 0; r < registers; ++r)
        {
            F4 blocks[perRegister];
            for (int j = 0; j < perRegister; ++j)
            {
                float* const* bus = regs[r].voice[j]->bus;
                blocks[j] = F4::set (bus[0][i], bus[1][i], bus[2][i], bus[3][i]);
            }
            toBlocks (blockOne (regs[r], fromBlocks<V> (blocks)), blocks);
            for (int j = 0; j < perRegister; ++j)
            {
                alignas (16) float y[4];
                blocks[j].store (y);
                for (int c = 0; c < 4; ++c)
                    regs[r].voice[j]->bus[c][i] = y[c];
            }
        }

    for (int r = 0; r < registers; ++r)
    {
        F4 x1[perRegister], y1[perRegister];
        toBlocks (regs[r].x1, x1);
        toBlocks (regs[r].y1, y1);
        for (int j = 0; j < perRegister; ++j)
        {
            x1[j].store (regs[r].voice[j]->x1);
            y1[j].store (regs[r].voice[j]->y1);
        }
    }
}

// At each width: two voices fill eight lanes, so the sixteen-lane level runs eight.
template <int Voices>
void blockBuses4 (BusLanes* lanes, int n, float pole, float fadeStep) noexcept
{
    blockBuses<simd::F4, Voices> (lanes, n, pole, fadeStep);
}

#if KV_SIMD_WIDE
KV_SIMD_TARGET_AVX2 void blockBusPair8 (BusLanes* lanes, int n, float pole, float fadeStep) noexcept
{
    blockBuses<simd::F8, 2> (lanes, n, pole, fadeStep);
}
#endif
} // namespace

template <int Voices>
void Voice::blockDcAndFadeIn (Voice* const* voices, int n, double rate) noexcept
{
    BusLanes lanes[Voices];
    for (int v = 0; v < Voices; ++v)
    {
        Voice& voice = *voices[v];
        auto& l = lanes[v];
        l.bus[0] = voice.filterBus.getWritePointer (0);
        l.bus[1] = voice.filterBus.getWritePointer (1);
        l.bus[2] = voice.directBus.getWritePointer (0);
        l.bus[3] = voice.directBus.getWritePointer (1);
        for (int c = 0; c < 4; ++c)
        {
            l.x1[c] = voice.busBlockers[c].x1;
            l.y1[c] = voice.busBlockers[c].y1;
        }
        l.fadeIn = &voice.fadeIn;
        l.fading = voice.fadeIn < 1.0f;
    }
    const float pole = (float) (1.0 - 25.0 / rate);
    const float fadeStep = (float) (1.0 / (0.003 * rate));
#if KV_SIMD_WIDE
    if (Voices == 2 && simd::active() != simd::Width::sse2)
        blockBusPair8 (lanes, n, pole, fadeStep);
    else
#endif
        blockBuses4<Voices> (lanes, n, pole, fadeStep);
    for (int v = 0; v < Voices; ++v)
        for (int c = 0; c < 4; ++c)
        {
            voices[v]->busBlockers[c].x1 = lanes[v].x1[c];
            voices[v]->busBlockers[c].y1 = lanes[v].y1[c];
        }
}

template void Voice::blockDcAndFadeIn<1> (Voice* const*, int, double) noexcept;
template void Voice::blockDcAndFadeIn<2> (Voice* const*, int, double) noexcept;
} // namespace kv
