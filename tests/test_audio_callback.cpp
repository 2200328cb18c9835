/*
 * Drives the processor's audio callback with notes, controllers, transport states and unusual
 * block sizes, then checks engine state and rendered audio. Tests usually build an Engine, queue
 * events on its renderer at absolute sample positions, render, and read processor members, voices
 * or the left channel. Rendered samples accumulate, so audio checks index from the start of the
 * test, not of the last block. processDirect goes around the renderer where the event offsets or
 * the block length are themselves the subject. Table-driven tests build a new Engine for each
 * case, so no state passes between cases.
 */
#include <gtest/gtest.h>

#include "EngineHelpers.h"

using test::Engine;
namespace midi = test::midi;

namespace
{
// The 48 kHz rate is fixed here, so it fits only engines running at that rate. At 120 beats per
// minute one sample is 1/24000 of a beat.
double beatsPerSample (double bpm) { return bpm / (48000.0 * 60.0); }

// One block straight into processBlock with events at any position, as a host may send them.
void processDirect (BrimvolterAudioProcessor& p, int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& events,
                    int channels = 2)
{
    // The samples are dropped on return, so callers judge the result by processor state; audio
    // checks need the renderer.
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::MidiBuffer m;
    for (const auto& [position, message] : events)
        m.addEvent (message, position);
    // The buffer keeps events sorted by position and equal positions in the order added. Positions
    // are not limited to the block, so negative ones and ones past the end reach the callback as
    // given.
    p.processBlock (buffer, m);
}
} // namespace

TEST (AudioCallback, RendersInSubBlocksOf32WithTheirMusicalPosition)
{
    // A block of 100 is no multiple of 32, so the last sub-block must be a short one: 32 + 32 + 32
    // + 4.
    Engine e (48000.0, 100);
    e.renderer.playHead.bpm = 120.0;
    e.renderer.playHead.ppq = 4.0;
    e.renderer.playHead.playing = true;
    std::vector<std::pair<double, int>> chunks;
    // The position is read while the chunk is being rendered, which pairs each chunk with its own
    // value; after the block only the final value would be left.
    e.sines[0].onChunk = [&] (const kv::VoiceChunk& c) { chunks.emplace_back (e.processor.subBlockPpq, c.numSamples); };
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.render (100);

    ASSERT_EQ (chunks.size(), 4u);
    const int sizes[] = { 32, 32, 32, 4 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chunks[i].second, sizes[i]) << i;
        // Each full sub-block adds 32/24000 beat, so the fourth starts at 4 + 96/24000 = 4.004.
        EXPECT_NEAR (chunks[i].first, 4.0 + 32.0 * (double) i * beatsPerSample (120.0), 1e-12) << i;
    }
    EXPECT_TRUE (e.processor.hostPlaying);
    // After the callback the start position has already moved on to the next block: 4 + 100/24000.
    EXPECT_NEAR (e.processor.blockStartPpq, 4.0 + 100.0 * beatsPerSample (120.0), 1e-12);
}

TEST (AudioCallback, TempoAndTransportComeFromTheHostOnlyWhenUsable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        bool hasPosition;
        std::optional<double> bpm, ppq;
        bool playing;
        double expectedBpm;
        bool expectedPlaying;
        std::optional<double> expectedStart; // empty: the engine's own position runs on
    };
    // Every case follows a block played at 150 beats per minute from beat 8, so 150 is the tempo
    // that a missing or non-finite one falls back to.
    const Case cases[] = {
        { "no position at all", false, 140.0, 32.0, true, 150.0, false, {} },
        { "tempo 10 is clamped to 20", true, 10.0, 32.0, true, 20.0, true, 32.0 },
        { "tempo 500 is clamped to 400", true, 500.0, 32.0, true, 400.0, true, 32.0 },
        { "missing tempo keeps the last", true, {}, 32.0, true, 150.0, true, 32.0 },
        { "non-finite tempo counts as missing", true, nan, 32.0, true, 150.0, true, 32.0 },
        { "infinite tempo counts as missing", true, inf, 32.0, true, 150.0, true, 32.0 },
        { "playing without a position is not playing", true, 130.0, {}, true, 130.0, false, {} },
        { "non-finite position counts as missing", true, 130.0, nan, true, 130.0, false, {} },
        { "stopped: the host position is not taken", true, 130.0, 32.0, false, 130.0, false, {} },
        { "a jump is followed", true, 150.0, 1000.0, true, 150.0, true, 1000.0 },
    };

    for (const auto& c : cases)
    {
        Engine e (48000.0, 480);
        auto& head = e.renderer.playHead;
        head.bpm = 150.0;
        head.ppq = 8.0;
        head.playing = true;
        head.advance = false;
        e.renderer.render (480);
        ASSERT_TRUE (e.processor.hostPlaying);
        // This is where the engine's own position stands after the first block: 8 + 480 x 150 /
        // 2880000 = 8.025. Cases without a usable host position must go on from here.
        const double ownStart = 8.0 + 480.0 * beatsPerSample (150.0);

        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        head.playing = c.playing;
        e.renderer.render (480);

        auto& p = e.processor;
        EXPECT_EQ (p.currentBpm, c.expectedBpm) << c.what;
        EXPECT_EQ (p.samplesPerBeat, 48000.0 * 60.0 / c.expectedBpm) << c.what;
        EXPECT_EQ (p.hostPlaying, c.expectedPlaying) << c.what;
        EXPECT_EQ (p.wasPlaying, c.expectedPlaying) << c.what;
        const double start = c.expectedStart.value_or (ownStart);
        // The second block advances at the tempo accepted for it, not the previous one. Tempo 10,
        // clamped to 20, gives 32 + 480 x 20 / 2880000 = 32.0033; playing at 130 without a
        // position gives 8.025 + 0.0217.
        EXPECT_NEAR (p.blockStartPpq, start + 480.0 * beatsPerSample (c.expectedBpm), 1e-9) << c.what;
    }
}

TEST (AudioCallback, TransportStopDropsLatchedArpeggiatorNotesWhenNoKeyIsDown)
{
    // With 0 every key is up and only the latch keeps the chord. With 2, notes 60 and 64 stay down
    // while 67 is held by the latch alone.
    for (int keysDown : { 0, 2 })
    {
        Engine e;
        test::setParam (e.processor, "arp_on", 1.0f);
        test::setParam (e.processor, "arp_latch", 1.0f);
        e.renderer.playHead.bpm = 120.0;
        e.renderer.playHead.ppq = 0.0;
        e.renderer.playHead.playing = true;
        for (int note : { 60, 64, 67 })
            e.renderer.at (0, midi::noteOn (1, note, 100));
        // Release all three keys (the chord stays latched), or only the last one.
        for (int note : { 67, 64, 60 })
            if (note == 67 || keysDown == 0)
                e.renderer.at (256, midi::noteOff (1, note));
        e.renderer.render (512);
        e.renderer.render (512); // still playing: kept
        EXPECT_EQ (e.processor.arpNoteCount, 3) << keysDown;
        EXPECT_EQ (e.processor.arpKeysDown, keysDown);
        e.renderer.playHead.playing = false;
        e.renderer.render (512);
        // With keys still down the stop must keep the whole latched set, including 67, whose key
        // is already up.
        EXPECT_EQ (e.processor.arpNoteCount, keysDown == 0 ? 0 : 3) << keysDown;
    }
}

TEST (AudioCallback, ZeroLengthBlockMidiPlaysFirstInTheNextBlock)
{
    {
        // A block of no samples cannot sound anything, so its events wait in pendingMidi. Offset 7
        // lies past the end of such a block, yet that note must still play second, ahead of note
        // 64 from the next block.
        Engine e;
        processDirect (e.processor, 0, { { 0, midi::noteOn (1, 60, 127) } });
        processDirect (e.processor, 0, { { 7, midi::noteOn (1, 62, 127) } });
        EXPECT_EQ (test::activeVoiceCount (e.processor), 0);
        e.renderer.at (0, midi::noteOn (1, 64, 127));
        e.renderer.render (256);
        EXPECT_EQ (e.processor.pendingMidi.getNumEvents(), 0);
        // Held events first, in their order, ahead of the block's own event at sample 0.
        EXPECT_EQ (e.voice (0).getSoundingNote(), 60);
        EXPECT_EQ (e.voice (1).getSoundingNote(), 62);
        EXPECT_EQ (e.voice (2).getSoundingNote(), 64);
        // The held notes start with the block's first sample; apart from the output latency, one
        // sample of delay is allowed.
        EXPECT_LE (test::onset (e.left()), 1 + test::outputLatency (e.processor));
    }
    {
        // This block's own note-offs at sample 0 come after the held note-ons, so the notes end
        // (the other order would leave them held).
        Engine e;
        processDirect (e.processor, 0, { { 0, midi::noteOn (1, 60, 127) }, { 0, midi::noteOn (1, 64, 127) } });
        processDirect (e.processor, 256, { { 0, midi::noteOff (1, 60) }, { 0, midi::noteOff (1, 64) } });
        EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), 0);
        // A voice may still be active in its release, so only one that is active with its key down
        // counts as left held.
        for (int v = 0; v < 2; ++v)
            EXPECT_FALSE (e.voice (v).isVoiceActive() && e.voice (v).isKeyDown()) << v;
    }
}

TEST (AudioCallback, HostBlockPatternsAndChannelCounts)
{
    // Zero-length, odd and large blocks in one stream; the note still plays at its pitch and ends.
    const std::vector<std::vector<int>> patterns = { { 512 }, { 1 }, { 31, 0, 33 }, { 0, 32 }, { 33, 512, 0, 1, 31 } };
    for (const auto& pattern : patterns)
    {
        for (int channels : { 2, 1, 0 })
        {
            Engine e (48000.0, 512, channels);
            // The sizes repeat until the whole second is rendered, so the note-on at 100 and the
            // note-off at 40100 fall at different offsets within a block from pattern to pattern.
            e.renderer.blockPattern = pattern;
            e.renderer.at (100, midi::noteOn (1, 69, 127));
            e.renderer.at (100 + 40000, midi::noteOff (1, 69));
            e.renderer.renderSeconds (1.0);
            const auto what = juce::String (pattern.size()) + " sizes, first " + juce::String (pattern[0]) + ", channels " + juce::String (channels);

            EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), 0) << what;
            // Without channels there is no audio to examine, but the key count above shows that
            // MIDI was still processed.
            if (channels == 0)
                continue;
            EXPECT_TRUE (test::allFinite (e.left())) << what;
            EXPECT_NEAR (test::dominantFrequency (e.left(), 2000, 48000.0, 15), 440.0, 0.3) << what;
            // The margin of 0.052 s is 2496 samples, so the output must be exactly zero from
            // sample 42596 on, not merely quiet.
            EXPECT_EQ (test::peak (e.left(), 40100 + e.samples (0.052)), 0.0f) << what;
            EXPECT_EQ (test::activeVoiceCount (e.processor), 0) << what;
            if (channels == 2)
            {
                EXPECT_EQ (e.renderer.channel (1), e.left()) << what;
            }
        }
    }
}

TEST (AudioCallback, HeldMidiStaysWithinItsReserveAndKeepsNoteOffs)
{
    Engine e;
    processDirect (e.processor, 64, { { 0, midi::noteOn (1, 60, 127) } });
    // The address is compared again at the end: a buffer that outgrew its reserve would normally
    // move to new storage, which means allocating on the audio thread.
    const auto* reserved = e.processor.pendingMidi.data.begin(); // storage reserved by prepareToPlay
    // A MidiBuffer stores a three-byte message in nine bytes, so this loop offers 18000 bytes
    // without one block that could consume them.
    for (int i = 0; i < 2000; ++i)
        processDirect (e.processor, 0, { { 0, midi::controller (1, 1, i % 128) } });
    EXPECT_LE (e.processor.pendingMidi.data.size(), BrimvolterAudioProcessor::pendingMidiCapacity);
    // The note-off comes last, after the flood; if it were dropped for lack of room, note 60 would
    // sound on with its key up.
    processDirect (e.processor, 0, { { 0, midi::noteOff (1, 60) } });
    EXPECT_LE (e.processor.pendingMidi.data.size(), BrimvolterAudioProcessor::pendingMidiCapacity);
    EXPECT_EQ (e.processor.pendingMidi.data.begin(), reserved); // never reallocated

    processDirect (e.processor, 64, {});
    EXPECT_TRUE (e.voice (0).isReleased()); // the note-off got through the flood
}

TEST (AudioCallback, EventsOutsideTheBlockAreStillDelivered)
{
    // An offAt of -1 means that no note-off is sent. All blocks here are 64 samples long, so the
    // last position inside is 63.
    struct Case { const char* what; int onAt; int offAt; bool expectReleased; };
    const Case cases[] = {
        { "note-off past the end", 10, 100, true },
        { "note-off exactly at the length", 10, 64, true },
        { "negative note-on", -5, 1000, true },
        { "note-on past the end sounds", 64, -1, false },
    };
    for (const auto& c : cases)
    {
        Engine e;
        std::vector<std::pair<int, juce::MidiMessage>> events { { c.onAt, midi::noteOn (1, 60, 127) } };
        if (c.offAt >= 0)
            events.emplace_back (c.offAt, midi::noteOff (1, 60));
        processDirect (e.processor, 64, events);
        EXPECT_TRUE (e.voice (0).isVoiceActive()) << c.what;
        // A note-off at 100 or 1000 must act within this block. It is not kept until that many
        // samples have passed.
        EXPECT_EQ (e.voice (0).isReleased(), c.expectReleased) << c.what;
        EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), c.offAt >= 0 ? 0 : 1) << c.what;
    }
}

TEST (AudioCallback, TheHostsMidiBufferKeepsItsOwnStorage)
{
    Engine e;
    // The event held from this empty block makes the next call combine it with the host's events,
    // the path on which storage could change hands.
    processDirect (e.processor, 0, { { 0, midi::noteOn (1, 60, 127) } });
    const auto* engineReserve = e.processor.mergeMidi.data.begin();

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (midi::noteOff (1, 60), 3);
    const auto* hostStorage = hostMidi.data.begin();
    juce::AudioBuffer<float> buffer (2, 128);
    e.processor.processBlock (buffer, hostMidi);

    // If the callback swapped buffers instead of copying, the host would receive the engine's
    // reserved storage and the engine the host's small one, which would have to grow during a
    // later callback.
    EXPECT_EQ (hostMidi.data.begin(), hostStorage);
    EXPECT_EQ (e.processor.mergeMidi.data.begin(), engineReserve);
    // The held note-on is placed before the host's note-off at sample 3, so the voice starts and
    // is released in the same block.
    EXPECT_TRUE (e.voice (0).isReleased());
}

TEST (AudioCallback, RegisteredParameterZeroSetsTheBendRanges)
{
    using Msgs = std::vector<juce::MidiMessage>;
    // The first list is taken by value, so appending changes a copy and not the caller's messages.
    auto join = [] (Msgs a, const Msgs& b) { a.insert (a.end(), b.begin(), b.end()); return a; };
    // An expected -1 means that no message has set that range.
    struct Case { const char* what; Msgs messages; float channel1; float other; };
    // The MSB counts whole semitones and the LSB hundredths: 12 and 50 give 12.5, 3 and 25 give
    // 3.25. A new MSB resets the hundredths, so 12.5 followed by MSB 3 gives 3.0 and not 3.5.
    const Case cases[] = {
        { "MSB and LSB on channel 1", midi::bendRange (1, 12, 50), 12.5f, -1.0f },
        { "MSB only", midi::bendRange (1, 12), 12.0f, -1.0f },
        { "LSB before MSB", midi::bendRange (1, 12, 50, true), 12.5f, -1.0f },
        { "channel 2 goes to the other channels' range", midi::bendRange (2, 24), -1.0f, 24.0f },
        { "channel 16", midi::bendRange (16, 3, 25), -1.0f, 3.25f },
        { "non-registered 0 changes nothing", midi::parameterNumber (1, 0, 0, 12, {}, false, true), -1.0f, -1.0f },
        { "registered 1 changes nothing", midi::parameterNumber (1, 0, 1, 12), -1.0f, -1.0f },
        { "selection alone changes nothing", { midi::controller (1, 101, 0), midi::controller (1, 100, 0) }, -1.0f, -1.0f },
        { "data without a selection changes nothing", { midi::controller (1, 6, 5) }, -1.0f, -1.0f },
        { "a later MSB alone drops the earlier LSB", join (midi::bendRange (1, 12, 50), { midi::controller (1, 6, 3) }), 3.0f, -1.0f },
        { "null parameter after the selection", join ({ midi::controller (1, 101, 0), midi::controller (1, 100, 0),
                                                        midi::controller (1, 101, 127), midi::controller (1, 100, 127) },
                                                      { midi::controller (1, 6, 9) }), -1.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        // With one message per block, the parameter selection and a lone MSB or LSB must survive
        // from one callback to the next.
        for (bool split : { false, true }) // in one block, or one message per block
        {
            Engine e (48000.0, 64);
            std::int64_t at = 0;
            for (const auto& m : c.messages)
            {
                e.renderer.at (at, m);
                at += split ? 64 : 1;
            }
            e.renderer.render (at + 128);
            EXPECT_EQ (e.processor.synth.expression.rpnBendRangeChannel1.load(), c.channel1) << c.what << split;
            EXPECT_EQ (e.processor.synth.expression.rpnBendRangeOther.load(), c.other) << c.what << split;
        }
    }
}

TEST (AudioCallback, WheelAndAftertouchSources)
{
    struct Case { std::vector<juce::MidiMessage> messages; float wheel; float aftertouch; };
    // The first three cases use different channels, since each source is taken from whichever
    // channel sends it. In the last, key pressure 10 replaces the earlier channel pressure 100:
    // the latest message wins, not the largest.
    const Case cases[] = {
        { { midi::controller (3, 1, 64) }, 64.0f / 127.0f, 0.0f },
        { { midi::channelPressure (2, 100) }, 0.0f, 100.0f / 127.0f },
        { { midi::aftertouch (9, 61, 30) }, 0.0f, 30.0f / 127.0f },
        { { midi::channelPressure (1, 100), midi::aftertouch (1, 60, 10), midi::controller (1, 1, 127) }, 1.0f, 10.0f / 127.0f },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        Engine e;
        // One sample between messages fixes their order, on which the last case depends.
        for (size_t k = 0; k < cases[i].messages.size(); ++k)
            e.renderer.at ((std::int64_t) k, cases[i].messages[k]);
        e.renderer.render (512);
        EXPECT_FLOAT_EQ (e.processor.modWheelValue, cases[i].wheel) << i;
        EXPECT_FLOAT_EQ (e.processor.aftertouchValue, cases[i].aftertouch) << i;
    }
}

TEST (AudioCallback, AllNotesOffAndAllSoundOffAlsoEmptyTheArpeggiatorAndSequencerKeys)
{
    for (int controllerNumber : { 120, 123 })
    {
        Engine e;
        e.set ("amp_release", 300.0f);
        e.renderer.at (0, midi::noteOn (5, 60, 127));
        e.renderer.render (512);
        // The key state is written directly instead of being played in, so the test depends only
        // on the controller's clearing of it.
        e.processor.arpNoteCount = 4;
        e.processor.arpKeysDown = 2;
        e.processor.seqHeldKeys = { 60, 64 };
        e.renderer.at (e.renderer.samplePosition + 10, midi::controller (5, controllerNumber, 0));
        e.renderer.render (512);
        EXPECT_EQ (e.processor.arpNoteCount, 0) << controllerNumber;
        EXPECT_EQ (e.processor.arpKeysDown, 0) << controllerNumber;
        EXPECT_TRUE (e.processor.seqHeldKeys.empty()) << controllerNumber;
        EXPECT_TRUE (e.voice (0).isReleased()) << "the message still reaches the synthesiser " << controllerNumber;
    }
}

TEST (AudioCallback, PanicSilencesEveryNoteOfThatBlock)
{
    Engine e;
    e.set ("amp_release", 1000.0f);
    e.renderer.at (0, { midi::noteOn (1, 60, 127), midi::noteOn (1, 64, 127) });
    e.renderer.render (512);
    e.processor.arpNoteCount = 2;
    e.processor.seqHeldKeys = { 48 };
    e.processor.panicRequested = true;
    // This note-on lies in the same block as the panic, after its start, and must not sound
    // either.
    e.renderer.at (e.renderer.samplePosition + 5, midi::noteOn (1, 67, 127));
    e.renderer.render (512);

    // The request is used up by one block; a flag left set would silence every later block too.
    EXPECT_FALSE (e.processor.panicRequested.load());
    EXPECT_EQ (test::activeVoiceCount (e.processor), 0);
    EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), 0);
    EXPECT_TRUE (e.processor.seqHeldKeys.empty());
    EXPECT_EQ (e.processor.arpNoteCount, 0);
    // Only the stopped voices' short fades remain, then silence.
    EXPECT_EQ (test::peak (e.left(), 512 + 144 + (size_t) test::outputLatency (e.processor)), 0.0f);
    // Notes 60 and 64 at a peak of 0.5 each move by at most about 0.039 per sample, so 0.05 leaves
    // room for the waveform but not for a voice cut off at once.
    EXPECT_LT (test::largestStep (e.left()), 0.05f);
    e.renderer.render (512);
    EXPECT_EQ (test::peak (e.left(), 1024), 0.0f);
}

TEST (AudioCallback, NonFiniteOutputSilencesTheBlockAndStopsTheVoices)
{
    Engine e;
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.render (512);
    // The sound block before has raised the peaks, so they are zeroed to show that the silenced
    // block adds nothing to them.
    e.processor.outputPeakLeft = 0.0f;
    e.processor.outputPeakRight = 0.0f;
    e.sines[0].nanAfterChunks = (float) e.sines[0].chunks + 3; // poisons the middle of the next block
    e.renderer.render (512);

    // The whole block is zero, including the good sub-blocks rendered before the poisoned one.
    EXPECT_EQ (test::peak (e.left(), 512, 1024), 0.0f);
    EXPECT_TRUE (test::allFinite (e.left()));
    EXPECT_EQ (test::activeVoiceCount (e.processor), 0);
    EXPECT_EQ (e.processor.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ (e.processor.outputPeakRight.load(), 0.0f);
    EXPECT_FALSE (e.processor.outputClipped.load());

    // The poisoned sample is not carried into the stopped voice's fade: the next notes play cleanly.
    e.sines[0].nanAfterChunks = -1.0f;
    e.renderer.at (e.renderer.samplePosition, midi::noteOn (1, 72, 127));
    e.renderer.render (2048);
    EXPECT_TRUE (test::allFinite (e.left()));
    // Samples 512 to 1023 are the silenced block, so the search for the new note starts at 1024.
    EXPECT_GT (test::peak (e.left(), 1024), 0.4f);
    EXPECT_GT (e.processor.outputPeakLeft.load(), 0.4f);
}

TEST (AudioCallback, MasterVolumeMetersAndClipFlag)
{
    struct Case { int channels; float volumeDb; int notes; float expectedPeak; bool clipped; };
    // One note peaks at 0.5 on each of two channels and at 1.0 on a single one, so -6 dB gives
    // about 0.251 and 0.501. Two notes in phase at +6 dB reach 2 x 0.5 x 1.995 = 1.995 even in
    // stereo. The expected peak is not read for clipped cases, hence the 0.
    const Case cases[] = {
        { 2, 0.0f, 1, 0.5f, false },
        { 1, -6.0f, 1, std::pow (10.0f, -6.0f / 20.0f), false }, // one channel carries both sides of the voice
        { 2, -6.0f, 1, 0.5f * std::pow (10.0f, -6.0f / 20.0f), false },
        { 1, 6.0f, 2, 0.0f, true }, // two voices, +6 dB: beyond full scale
        { 2, 6.0f, 2, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        Engine e (48000.0, 512, c.channels);
        e.set ("master_volume", c.volumeDb);
        for (int k = 0; k < c.notes; ++k)
            e.renderer.at (0, midi::noteOn (1, 69, 127)); // the same pitch, in phase
        // Setting the gain at once skips its ramp; samples rendered on the way to the target could
        // otherwise be louder than the expected peak.
        e.processor.masterGain.setCurrentAndTargetValue (std::pow (10.0f, c.volumeDb / 20.0f));
        e.renderer.renderSeconds (0.2);

        const float left = e.processor.outputPeakLeft.load(), right = e.processor.outputPeakRight.load();
        EXPECT_EQ (left, right) << c.channels << " " << c.volumeDb;
        // The meter keeps the largest peak over all blocks since it was last taken, so it equals
        // the peak of the whole rendering.
        EXPECT_EQ (left, test::peak (e.left())) << c.channels;
        if (! c.clipped)
        {
            EXPECT_NEAR (left, c.expectedPeak, 0.005f) << c.channels << " " << c.volumeDb;
        }
        EXPECT_EQ (e.processor.outputClipped.load(), c.clipped) << c.channels << " " << c.volumeDb;

        // The meter takes the peaks; they rise again with the next blocks.
        e.processor.outputPeakLeft.exchange (0.0f);
        e.renderer.render (512);
        EXPECT_GT (e.processor.outputPeakLeft.load(), 0.0f);
    }
}

TEST (AudioCallback, VolumeAtTheBottomFadesToSilenceOverTwentyMilliseconds)
{
    Engine e;
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.render (4800);
    // The lowest setting must mean a gain of zero. A literal -60 dB is a factor of 0.001, which
    // would leave a faint tone and fail the exact check below.
    e.set ("master_volume", -60.0f);
    e.renderer.render (4800);

    EXPECT_GT (test::peak (e.left(), 4800, 4900), 0.4f);   // still near full at the start
    // A straight ramp of 960 samples has 110/960 of the gain left at sample 850, about 0.057 for a
    // peak of 0.5.
    EXPECT_LT (test::peak (e.left(), 4800 + 850, 4800 + 960), 0.06f);
    EXPECT_EQ (test::peak (e.left(), 4800 + 960), 0.0f);   // silent after 20 ms
    // A 440 Hz sine with a peak of 0.5 moves by at most 0.029 per sample, so 0.04 passes the
    // waveform itself but not a jump in the gain.
    EXPECT_LT (test::largestStep (e.left()), 0.04f);
}

TEST (AudioCallback, DenormalsAreFlushedInsideTheCallbackOnly)
{
    Engine e;
    // This register holds the thread's floating-point modes, including how denormals are treated,
    // so a change left behind would alter the host's own arithmetic.
    const unsigned before = _mm_getcsr();
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.render (512);
    // The flag below is recorded during rendering and means something only if at least one chunk
    // was rendered.
    EXPECT_GT (e.sines[0].chunks, 0);
    EXPECT_TRUE (e.sines[0].denormalsFlushed);
    // The whole register is compared, so rounding mode, exception masks and status flags must come
    // back too, not just the denormal bits.
    EXPECT_EQ (_mm_getcsr(), before);
}
