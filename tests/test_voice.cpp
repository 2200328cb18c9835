/*
 * Plays scheduled MIDI through the synth and checks what a voice does with pitch, timing,
 * envelopes, stealing, glide and modulation. Except for the unprepared processor case, each test
 * builds its own Engine, sets parameters, queues events at absolute sample positions and then
 * renders, so no state passes between tests. Events must be queued before the render call that
 * covers their position. Results are read either from the left output channel or from the voice
 * objects after rendering. Sample counts below assume 48 kHz, and a full-velocity note peaks at
 * 0.5.
 */
#include <gtest/gtest.h>

#include "EngineHelpers.h"

using test::Engine;
namespace midi = test::midi;
using P = kv::VoiceParameters;

TEST (Voice, PlaysTheNoteAtItsPitch)
{
    // Expected pitch is 440 * 2^((note - 69 + transpose) / 12 + cents / 1200). The last row
    // combines all three inputs: 81 - 12 is 69 again, so only the -50 cents remain and the result
    // is about 427.5 Hz.
    struct Case { int note; float transpose; float tuneCents; double expected; };
    const Case cases[] = {
        { 69, 0, 0, 440.0 },
        { 60, 0, 0, 261.6256 },
        { 69, 12, 0, 880.0 },
        { 69, 0, 100, 466.1638 },
        { 81, -12, -50, 440.0 * std::pow (2.0, -50.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("master_transpose", c.transpose);
        e.set ("master_tune", c.tuneCents);
        e.renderer.at (0, midi::noteOn (1, c.note, 127));
        e.renderer.renderSeconds (1.0);

        // Measuring from 0.2 s keeps the start of the note out of the estimate. The relative
        // tolerance of 5e-4 is a little under one cent, about 0.22 Hz at 440 Hz.
        const double f = test::dominantFrequency (e.left(), e.samples (0.2), 48000.0);
        EXPECT_NEAR (f, c.expected, c.expected * 5e-4) << "note " << c.note;
        EXPECT_NEAR (test::peak (e.left(), e.samples (0.2)), 0.5f, 0.01f) << "note " << c.note;
        EXPECT_TRUE (test::allFinite (e.left()));
    }
}

TEST (Voice, NoteStartsAtItsSampleAndEndsInSilenceAfterItsRelease)
{
    // The host block sizes lie below, at, just above and far above the 32-sample sub-block, so
    // note timing must not depend on where a block happens to end.
    for (int block : { 1, 31, 32, 33, 512 })
    {
        Engine e (48000.0, block);
        e.set ("amp_release", 100.0f);
        e.renderer.at (1000, midi::noteOn (1, 69, 127));
        e.renderer.at (1000 + 9600, midi::noteOff (1, 69));
        e.renderer.renderSeconds (0.6);

        // Latency is subtracted to bring the onset back to event time. It may come up to two
        // samples late but never early, because a sine that fades in from zero has little or no
        // level on its first samples.
        const auto start = test::onset (e.left()) - test::outputLatency (e.processor);
        EXPECT_GE (start, 1000) << block;
        EXPECT_LE (start, 1002) << block;

        // Release begins at 1000 + 9600 = 10600 and lasts 100 ms, or 4800 samples. The silence
        // check starts 4848 samples after note-off; these windows are not shifted by the output
        // latency, so those 48 spare samples have to cover it too.
        const size_t off = 10600;
        EXPECT_GT (test::peak (e.left(), off + e.samples (0.04), off + e.samples (0.06)), 0.15f) << block; // still releasing
        EXPECT_EQ (test::peak (e.left(), off + e.samples (0.101)), 0.0f) << block;                      // then silent
        EXPECT_EQ (test::activeVoiceCount (e.processor), 0) << block;
    }
}

TEST (Voice, StolenVoiceFadesOutWithoutAClick)
{
    // One voice in poly mode: every new note steals it while it sounds near its peak.
    struct Case { const char* what; std::vector<std::int64_t> steals; };
    // At 440 Hz sample 4827 is 44.25 cycles into the note, a quarter cycle past a zero crossing
    // and so at the crest, where a cut would be largest. Offsets of 72, 40 and 80 samples all fall
    // inside the 144-sample fade started by the first steal.
    const Case cases[] = {
        { "single steal", { 4827 } },
        { "second steal inside the first's fade", { 4827, 4827 + 72 } },
        { "three steals in quick succession", { 4827, 4827 + 40, 4827 + 80 } },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("master_voices", 1.0f);
        e.renderer.at (0, midi::noteOn (1, 69, 127));
        // Each steal plays a new, higher note, so it is a different pitch from the one it cuts off
        // and not a retrigger of the same key.
        int note = 72;
        for (auto at : c.steals)
            e.renderer.at (at, midi::noteOn (1, note++, 127));
        e.renderer.renderSeconds (0.2);

        // A 523 Hz sine at 0.5 moves at most 0.035 per sample; a hard cut would step by up to 0.5.
        EXPECT_LT (test::largestStep (e.left()), 0.05f) << c.what;
        EXPECT_TRUE (test::allFinite (e.left())) << c.what;
        // 144 samples are 3 ms at 48 kHz. The length must be the same after repeated steals as
        // after one.
        EXPECT_EQ (e.voice (0).getDeclickLength(), 144) << c.what;
        EXPECT_GT (test::peak (e.left(), 9000), 0.4f) << c.what; // the last note plays on
    }
}

TEST (Voice, GlideMovesThePitchInLogFrequency)
{
    struct Case { const char* what; float glideMs; float glideMode; bool holdFirst; bool expectGlide; };
    // Mode 0 glides from the previous pitch even when its key is already up, while mode 1 glides
    // only if a key is still held. The two middle rows differ in nothing but the mode.
    const Case cases[] = {
        { "glide 0 jumps", 0.0f, 0.0f, true, false },
        { "glide 200 ms glides", 200.0f, 0.0f, false, true },
        { "legato glide mode without a held key starts at its own pitch", 200.0f, 1.0f, false, false },
        { "legato glide mode with a key held glides", 200.0f, 1.0f, true, true },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("master_glide", c.glideMs);
        e.set ("master_glide_mode", c.glideMode);
        e.renderer.at (0, midi::noteOn (1, 57, 127));
        // The release comes 100 ms before the second note, so in these rows no key is down when it
        // starts.
        if (! c.holdFirst)
            e.renderer.at (4800, midi::noteOff (1, 57));
        e.renderer.at (9600, midi::noteOn (1, 69, 127)); // a sub-block boundary
        // Stops one sub-block into the second note, early enough to tell a glide from a jump.
        e.renderer.render (9600 + 32);

        // Looked up by note instead of index, since the first note may still occupy a voice of its
        // own.
        auto* found = test::findVoice (e.processor, 69);
        ASSERT_NE (found, nullptr) << c.what;
        auto& v = *found;
        // Distances are taken between logarithms, so equal ratios count as equal steps: 57 to 69
        // is one octave, ln 2.
        const double start = std::log (test::midiFrequency (57)), target = std::log (440.0);
        if (! c.expectGlide)
        {
            EXPECT_FLOAT_EQ (v.getCurrentFrequency(), 440.0f) << c.what;
            continue;
        }
        // With a time constant of 40 ms (200 ms / 5), 32 samples cover under 2 percent of the
        // octave, leaving the pitch near 223 Hz, far below this limit.
        EXPECT_LT (v.getCurrentFrequency(), 400.0f) << c.what;

        // 200 ms after the note started the log distance is down to e^-5 of where it began.
        e.renderer.render (9600 - 32);
        const double remaining = (target - std::log ((double) v.getCurrentFrequency())) / (target - start);
        EXPECT_NEAR (remaining, std::exp (-5.0), 2e-4) << c.what;
    }
}

TEST (Voice, VelocityScalesTheAmplitudeByAmpVelocity)
{
    struct Case { int velocity; float ampVelocity; float expectedPeak; };
    // The gain is 1 - (1 - velocity / 127) * amount. For velocity 64 at 50 percent that is 1 -
    // 0.496 * 0.5 = 0.752, giving a peak of 0.376; at 0 percent velocity has no effect.
    const Case cases[] = {
        { 127, 100.0f, 0.5f },
        { 64, 100.0f, 0.5f * 64.0f / 127.0f },
        { 64, 0.0f, 0.5f },
        { 64, 50.0f, 0.5f * (1.0f - (1.0f - 64.0f / 127.0f) * 0.5f) },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.set ("amp_velocity", c.ampVelocity);
        e.renderer.at (0, midi::noteOn (1, 69, c.velocity));
        e.renderer.renderSeconds (0.3);
        EXPECT_NEAR (test::peak (e.left(), e.samples (0.1)), c.expectedPeak, 0.005f) << c.velocity << " " << c.ampVelocity;
    }
}

TEST (Voice, ZeroSustainKeepsTheVoiceUntilItsKeyIsReleased)
{
    Engine e;
    e.set ("amp_sustain", 0.0f);
    e.set ("amp_decay", 50.0f);
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.renderSeconds (0.3);
    // The 50 ms decay has reached a level of exactly zero by 60 ms, yet the voice must stay
    // active: silence alone does not free it while the key is down.
    EXPECT_EQ (test::peak (e.left(), e.samples (0.06)), 0.0f);
    EXPECT_TRUE (e.voice (0).isVoiceActive());

    // samplePosition is the end of what has been rendered, so the event lands on the first sample
    // of the next render.
    e.renderer.at (e.renderer.samplePosition, midi::noteOff (1, 69));
    e.renderer.renderSeconds (0.1);
    EXPECT_FALSE (e.voice (0).isVoiceActive());
}

TEST (Voice, EnvelopeSettingsActOnTheNextNote)
{
    Engine e;
    e.set ("amp_sustain", 50.0f);
    e.set ("amp_decay", 10.0f);
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.renderSeconds (0.2);
    e.set ("amp_sustain", 100.0f);
    e.renderer.renderSeconds (0.2);
    // The new sustain was set at 0.2 s, but the sounding note still holds 0.5 * 50 percent = 0.25.
    EXPECT_NEAR (test::peak (e.left(), e.samples (0.25)), 0.25f, 0.005f);

    e.renderer.at (e.renderer.samplePosition, midi::noteOn (1, 72, 127));
    e.renderer.renderSeconds (0.2);
    // Both notes sound here, the old one at 0.25 and the new one at 0.5. Their frequencies differ
    // by about 83 Hz, so within the 0.1 s window their crests nearly line up several times and the
    // peak approaches the sum.
    EXPECT_NEAR (test::peak (e.left(), e.samples (0.5)), 0.5f + 0.25f, 0.02f);
}

TEST (Voice, PerVoiceSourcesModulateOnlyTheirVoice)
{
    // Each per-voice source routed to the cutoff: the voice's value is the normalised effective
    // value plus source x depth, converted back through the range.
    struct Case { int source; float depth; };
    const Case cases[] = { { kv::SourceModEnv, 0.5f }, { kv::SourceVelocity, -0.4f }, { kv::SourceKey, 0.3f },
                           { kv::SourceRandom, 0.25f }, { kv::SourcePressure, 0.6f }, { kv::SourceSlide, -0.7f } };

    for (const auto& c : cases)
    {
        Engine e;
        // The slow attack leaves the envelope still rising when it is read at 0.1 s, so its value
        // is above zero and differs from a settled level.
        e.set ("mod_env_attack", 500.0f);
        const int cutoff = e.processor.getParameterIndex ("filter_cutoff");
        e.set ("filter_cutoff", 1000.0f);
        e.processor.routeSlots[3].source.store (c.source);
        e.processor.routeSlots[3].target.store (cutoff);
        e.processor.routeSlots[3].depth.store (c.depth);
        e.processor.routeSlots[5].source.store (kv::SourceLfo1); // global sources add nothing per voice
        e.processor.routeSlots[5].target.store (cutoff);
        e.processor.routeSlots[5].depth.store (1.0f);

        // Pressure and controller 74 go to channel 2 only and precede its note. The note on
        // channel 3 must therefore see zero for both.
        e.renderer.at (0, midi::channelPressure (2, 100));
        e.renderer.at (0, midi::controller (2, 74, 30));
        e.renderer.at (0, midi::noteOn (2, 64, 100));
        e.renderer.at (0, midi::noteOn (3, 76, 20));
        e.renderer.renderSeconds (0.1);

        for (int v = 0; v < 2; ++v)
        {
            auto& voice = e.voice (v);
            const bool onTwo = v == 0;
            // The first four entries follow the order of the source constants starting at
            // SourceModEnv, which the index below relies on. Pressure and slide are picked
            // separately as entries 4 and 5.
            const float values[] = { voice.getModEnvValue(), voice.getVelocity(), voice.getSoundingNote() / 127.0f,
                                     voice.getRandomValue(), onTwo ? 100.0f / 127.0f : 0.0f, onTwo ? 30.0f / 127.0f : 0.0f };
            const float sourceValue = values[c.source == kv::SourcePressure ? 4 : c.source == kv::SourceSlide ? 5 : c.source - kv::SourceModEnv];
            const auto& range = e.processor.paramRanges[(size_t) cutoff];
            // The LFO route moves the shared (effective) cutoff; the voice adds only its own source.
            const float shared = e.processor.effectiveValues[(size_t) cutoff].load();
            // The sum is clamped in normalised units before conversion. Pressure at depth 0.6 adds
            // 100 / 127 * 0.6 = 0.472 for the first voice and nothing for the second.
            const float expected = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (shared) + sourceValue * c.depth));
            EXPECT_NEAR (voice.getModulatedValue (P::filterCutoff), expected, expected * 1e-4f) << c.source << " voice " << v;
            // Two routes aim at the cutoff, but only the per-voice one may be counted; counting
            // the LFO here would apply it twice.
            EXPECT_EQ (voice.getVoiceModCount(), 1) << c.source;
            // Parameters without a route read their plain value.
            EXPECT_EQ (voice.getModulatedValue (P::filterRes), test::hostValue (e.processor, "filter_res"));
        }
        EXPECT_GT (e.voice (0).getModEnvValue(), 0.0f);
    }
}

TEST (Voice, FirstChunkTakesTheBendWithoutSmoothing)
{
    Engine e;
    std::vector<float> ratios;
    e.sines[0].onChunk = [&] (const kv::VoiceChunk& chunk) { ratios.push_back (chunk.pitchRatio); };
    // 8192 is the centre, so adding 4096 is half the upward travel. It must give one semitone, a
    // ratio of about 1.0595, on the very first chunk, with no slide up from 1.
    e.renderer.at (0, midi::pitchBend (1, 8192 + 4096));
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.render (64);
    ASSERT_FALSE (ratios.empty());
    EXPECT_NEAR (ratios.front(), std::pow (2.0f, 1.0f / 12.0f), 1e-5f);

    // A later bend is approached over a few milliseconds.
    e.renderer.at (e.renderer.samplePosition, midi::pitchBend (1, 8192));
    e.renderer.render (32);
    EXPECT_GT (ratios.back(), 1.0f);
    e.renderer.renderSeconds (0.05);
    EXPECT_NEAR (ratios.back(), 1.0f, 1e-4f);
}

TEST (Voice, RendersNothingBeforeAPositiveSampleRate)
{
    // A JUCE buffer is allocated without being cleared, so a magnitude of zero means processBlock
    // wrote silence even though it cannot render. The voice below then gets that zeroed buffer,
    // and anything it wrote would show.
    BrimvolterAudioProcessor processor; // never prepared
    test::SineVoices sines (processor);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (midi::noteOn (1, 69, 127), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    kv::SynthExpression expression;
    kv::Voice voice (processor.voiceParameters, expression, processor.modContext, 0);
    voice.setCurrentPlaybackSampleRate (0.0);
    voice.renderNextBlock (buffer, 0, 256);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Voice, SectionReadsFollowRoutesChangedWhileANoteSounds)
{
    // A section reads its whole parameter list at once; a list found free of per-voice targets is
    // read as it stands until the targets change. A route added to one of its parameters while the
    // note sounds must reach that parameter at the next chunk, and its removal must too.
    Engine e;
    e.set ("osc2_level", 50.0f);
    // A per-voice route elsewhere, so that the oscillator's list is found free of targets first.
    e.processor.routeSlots[2].source.store (kv::SourceKey);
    e.processor.routeSlots[2].depth.store (0.2f);
    e.processor.routeSlots[2].target.store (e.processor.getParameterIndex ("filter_cutoff"));
    e.renderer.at (0, midi::noteOn (1, 60, 64));
    e.renderer.renderSeconds (0.05);
    auto& voice = e.voice (0);
    // Points at the first of numOscParams consecutive entries for the second oscillator. Offsets
    // such as oscLevel index both this list and the array filled from it.
    const auto* list = &e.processor.voiceParameters.values[(size_t) P::osc (1, P::oscOn)];
    const int level = e.processor.getParameterIndex ("osc2_level");

    auto read = [&] (int offset)
    {
        float values[P::numOscParams];
        voice.getModulatedValues (list, values, P::numOscParams);
        return values[offset];
    };
    EXPECT_EQ (read (P::oscLevel), 50.0f);

    e.processor.routeSlots[7].source.store (kv::SourceVelocity);
    e.processor.routeSlots[7].depth.store (0.5f);
    e.processor.routeSlots[7].target.store (level);
    // 10 ms spans many chunks, so the voice has had time to pick up the new target.
    e.renderer.renderSeconds (0.01);
    const auto& range = e.processor.paramRanges[(size_t) level];
    const float expected = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (50.0f) + voice.getVelocity() * 0.5f));
    EXPECT_NEAR (read (P::oscLevel), expected, 1e-4f);
    // Rules out a result that only matches because neither side moved from 50.
    EXPECT_GT (read (P::oscLevel), 60.0f);
    EXPECT_EQ (read (P::oscPan), test::hostValue (e.processor, "osc2_pan"));

    // A target of -1 disconnects the route, and the level must return to exactly its plain value
    // with nothing left over.
    e.processor.routeSlots[7].target.store (-1);
    e.renderer.renderSeconds (0.01);
    EXPECT_EQ (read (P::oscLevel), 50.0f);
}
