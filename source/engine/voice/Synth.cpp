/*
 * Turns MIDI events into voice actions and renders the voices. In Poly the framework's note
 * handling does most of the work; in the other modes voice 0 plays alone and is retriggered from a
 * stack of held keys. Held notes, the pending release and the pedal flag carry state from one
 * event to the next, while bend, slide and pressure go into the shared expression block that the
 * voices read. Rendering then joins sounding voices into pairs.
 */
#include "Synth.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kv
{
Synth::Synth (const VoiceParameters& parameters) : voiceParameters (&parameters)
{
    // Together with the size check in noteOn this keeps push_back from ever allocating while notes
    // are played.
    heldNotes.reserve (maxHeldNotes);
}

Synth::~Synth() = default;

int Synth::getVoiceMode() const noexcept
{
    return (int) std::nearbyint (voiceParameters->read (VoiceParameters::masterMode));
}

void Synth::clearHeldNotes() noexcept
{
    heldNotes.clear();
    monoReleasePending = false;
}

void Synth::removeHeldNote (int note) noexcept
{
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
}

//==============================================================================
void Synth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const int mode = getVoiceMode();

    // A repeated key moves to the top instead of being listed twice. With the stack full the new
    // key still sounds, but cannot be returned to later.
    removeHeldNote (midiNoteNumber);
    if ((int) heldNotes.size() < maxHeldNotes)
        heldNotes.push_back (midiNoteNumber);
    if (midiNoteNumber >= 0 && midiNoteNumber < 128)
        heldVelocities[midiNoteNumber] = velocity;

    if (mode == Poly)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    }
    else
    {
        monoReleasePending = false;
        auto* voice0 = getSynthVoice (0);
        if (voice0 == nullptr || ! voice0->isVoiceActive())
        {
            // Outside Poly, canPlaySound admits only voice 0, so the framework's allocation ends
            // up there.
            juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        }
        else if (! voice0->isKeyDown())
        {
            // The voice is still in its release or held by a pedal, so the envelopes restart even
            // in Legato.
            voice0->retrigger (midiNoteNumber, velocity, false);
            voice0->setKeyDown (true);
        }
        else
        {
            voice0->retrigger (midiNoteNumber, velocity, mode == Legato);
        }
    }

    // Counted only after the voice has started: startNote tests for a count below 1 to tell
    // whether another key was already down for the legato glide.
    expression.heldKeyCount.fetch_add (1);
}

void Synth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const int held = expression.heldKeyCount.load();
    // Clamped at 0, so a note-off without a matching note-on cannot make the count negative.
    expression.heldKeyCount.exchange (juce::jmax (held - 1, 0));

    const int mode = getVoiceMode();
    removeHeldNote (midiNoteNumber);

    if (mode == Poly)
    {
        juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
        // A voice retriggered from 60 to 64 is still note 60 to the framework, whose noteOff
        // therefore misses the release of 64; this catches it.
        stopVoicesForNote (0, midiChannel, midiNoteNumber, velocity, allowTailOff);
        return;
    }

    // Voices above 0 may still sound from a time in Poly. Voice 0 is left to the code below.
    stopVoicesForNote (1, midiChannel, midiNoteNumber, velocity, allowTailOff);

    auto* voice0 = getSynthVoice (0);
    // Releasing a key that is not the one sounding only takes it off the stack: with 60 and 64
    // held and 64 sounding, letting go of 60 changes nothing audible.
    if (voice0 == nullptr || ! voice0->isVoiceActive() || voice0->getSoundingNote() != midiNoteNumber)
        return;

    if (! heldNotes.empty())
    {
        // Back to the most recent key still held, with that key's own velocity.
        const int previous = heldNotes.back();
        voice0->retrigger (previous, heldVelocities[previous], mode == Legato);
    }
    else if (monoSustainDown)
    {
        // The key flag stays down, so the framework's pedal-up leaves the voice alone and
        // handleSustainPedal ends it.
        monoReleasePending = true;
    }
    else
    {
        voice0->setKeyDown (false);
        voice0->stopNote (velocity, allowTailOff);
    }
}

void Synth::stopVoicesForNote (int startIndex, int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    for (int i = startIndex; i < getNumVoices(); ++i)
    {
        auto* voice = getSynthVoice (i);
        if (voice == nullptr || ! voice->isVoiceActive() || ! voice->isKeyDown())
            continue;
        if (voice->getSoundingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;
        // In the Poly call, the framework's noteOff has already dealt with voices whose own note
        // matches.
        if (startIndex == 0 && voice->getCurrentlyPlayingNote() == midiNoteNumber)
            continue;

        voice->setKeyDown (false);
        // With the pedal down the voice sounds on with its key up, and the framework stops it when
        // the pedal rises.
        if (! voice->isSustainPedalDown())
            voice->stopNote (velocity, allowTailOff);
    }
}

juce::SynthesiserVoice* Synth::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    constexpr int maxCandidates = 64;
    juce::SynthesiserVoice* usable[maxCandidates];
    int count = 0;
    juce::SynthesiserVoice* low = nullptr; // lowest sounding note that is not released
    juce::SynthesiserVoice* top = nullptr; // highest sounding note that is not released

    const juce::ScopedLock sl (lock);
    for (auto* voice : voices)
    {
        if (count >= maxCandidates || ! voice->canPlaySound (sound))
            continue;
        usable[count++] = voice;
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }
    if (count == 0)
        return nullptr;

    std::sort (usable, usable + count, [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) {
        return a->wasStartedBefore (*b);
    });

    // With a single held note, both ends are the same voice; it is then protected once, as the
    // lowest.
    if (top == low)
        top = nullptr;

    // Candidates are now oldest first, and each pass is less willing than the last: the same note,
    // then released voices, then those kept only by a pedal, then any unprotected one. With 48, 60
    // and 72 held, 60 is taken.
    for (int i = 0; i < count; ++i)
        if (usable[i]->getCurrentlyPlayingNote() == midiNoteNumber)
            return usable[i];
    for (int i = 0; i < count; ++i)
        if (usable[i] != low && usable[i] != top && usable[i]->isPlayingButReleased())
            return usable[i];
    for (int i = 0; i < count; ++i)
        if (usable[i] != low && usable[i] != top && ! usable[i]->isKeyDown())
            return usable[i];
    for (int i = 0; i < count; ++i)
        if (usable[i] != low && usable[i] != top)
            return usable[i];
    // Only protected voices are left, so the highest goes first and the bass note survives if it
    // can.
    return top != nullptr ? top : low;
}

void Synth::allNotesOff (int midiChannel, bool allowTailOff)
{
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);

    heldNotes.clear();
    monoReleasePending = false;

    if (getVoiceMode() != Poly)
    {
        const juce::ScopedLock sl (lock);
        auto* voice0 = getSynthVoice (0);
        // The framework's call leaves the key flag set. Clearing it makes the next note restart
        // the envelopes instead of counting as legato.
        if (voice0 != nullptr && voice0->isVoiceActive() && voice0->isKeyDown())
        {
            voice0->setKeyDown (false);
            voice0->stopNote (1.0f, allowTailOff);
        }
    }
}

void Synth::handlePitchWheel (int midiChannel, int wheelValue)
{
    const bool mpe = voiceParameters->read (VoiceParameters::mpeOn) >= 0.5f;
    if (! mpe || midiChannel == 1)
    {
        // Maps 0..16383 to -1 up to just under 1, with 8192 as exactly 0. Under MPE, channel 1
        // takes this global path too.
        expression.pitchBend.exchange ((float) (wheelValue - 8192) / 8192.0f);
        return;
    }

    // An MPE member channel bends only the notes of its channel.
    juce::Synthesiser::handlePitchWheel (midiChannel, wheelValue);
}

void Synth::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    // Kept per channel so that a note started later picks up the current slide in startNote;
    // sounding voices hear of it through the framework call below.
    if (controllerNumber == 74)
        expression.channelSlide[SynthExpression::channelSlot (midiChannel)].exchange ((float) controllerValue / 127.0f);

    // Pedals and every controller's voice notification, 74 included.
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
}

void Synth::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    expression.channelPressure[SynthExpression::channelSlot (midiChannel)].exchange ((float) channelPressureValue / 127.0f);
    juce::Synthesiser::handleChannelPressure (midiChannel, channelPressureValue);
}

void Synth::handleSustainPedal (int midiChannel, bool isDown)
{
    juce::Synthesiser::handleSustainPedal (midiChannel, isDown);

    if (getVoiceMode() == Poly)
        return;

    monoSustainDown = isDown;
    if (! isDown && monoReleasePending)
    {
        monoReleasePending = false;
        auto* voice0 = getSynthVoice (0);
        // A pending release is dropped if a key is held again by now.
        if (heldNotes.empty() && voice0 != nullptr && voice0->isVoiceActive())
        {
            voice0->setKeyDown (false);
            voice0->stopNote (0.0f, true);
        }
    }
}

namespace
{
// One switch for all Synth instances. Relaxed order is enough, as no other data is published
// through it.
std::atomic<bool> voicePairsAllowed { true };
}

void Synth::allowVoicePairs (bool allowed) noexcept { voicePairsAllowed.store (allowed, std::memory_order_relaxed); }

void Synth::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    if (! voicePairsAllowed.load (std::memory_order_relaxed))
    {
        juce::Synthesiser::renderVoices (outputAudio, startSample, numSamples);
        return;
    }
    Voice* waiting = nullptr;
    for (auto* v : voices)
    {
        // Requires that every voice added to this synthesiser is a Voice.
        auto* voice = static_cast<Voice*> (v);
        if (! voice->isRendering())
            voice->renderNextBlock (outputAudio, startSample, numSamples);
        else if (waiting == nullptr)
            waiting = voice;
        else
        {
            // Neighbours in list order are paired, skipping voices that are not rendering: of five
            // sounding voices, the first four form two pairs and the fifth renders alone after the
            // loop.
            Voice::renderPair (*waiting, *voice, outputAudio, startSample, numSamples);
            waiting = nullptr;
        }
    }
    if (waiting != nullptr)
        waiting->renderNextBlock (outputAudio, startSample, numSamples);
}
} // namespace kv
