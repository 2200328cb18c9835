// Real-time safety: the audio callback must not touch the heap. The test program's allocation
// counter sees every malloc, free, new and delete made on this thread around processBlock.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineHelpers.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

// Proves that the counter works, since a counter that saw nothing would let the test below pass.
TEST (RealTime, HeapCounterSeesAllocations)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "a sanitizer or Valgrind owns malloc in this run";
    test::AllocationScope counter;
    // The volatile pointers keep the compiler from removing the unused allocations. The expected
    // four are the new, the delete, the malloc and the free.
    auto* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (17);
    std::free (q);
    EXPECT_EQ (counter.count(), 4);
}

// Drives 4000 blocks of random sizes, notes, controllers and transport states through processBlock
// and sums the heap calls made inside it.
TEST (RealTime, AudioCallbackNeverTouchesTheHeap)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "a sanitizer or Valgrind owns malloc in this run";
    BrimvolterAudioProcessor processor;
    test::SineVoices sines (processor);
    test::ScriptedPlayHead head;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    test::setParam (processor, "amp_release", 80.0f);

    // The seed fixes the generator, but the standard leaves the mapping of
    // uniform_int_distribution open, so another standard library may play a different sequence.
    std::mt19937 rng (1234);
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    // Includes an empty block, a single sample and the lengths on both sides of 32. The largest,
    // 512, is what prepareToPlay was told.
    const int sizes[] = { 0, 1, 31, 32, 33, 100, 256, 512 };
    juce::AudioBuffer<float> storage (2, 512);
    std::vector<int> down;

    long total = 0;
    int worstBlock = -1;
    for (int block = 0; block < 4000; ++block)
    {
        // Everything the host side does happens outside the counted region.
        const int n = pick (0, 3) == 0 ? pick (1, 512) : sizes[pick (0, 7)];
        const int channels = block % 97 == 0 ? 1 : 2;
        // Refers to the storage above and owns no samples, so its length can change per block
        // without a new allocation.
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, n);
        juce::MidiBuffer midi; // a fresh, small host buffer every block
        // An empty block has no valid position, and pick (0, -1) would break the rule that the
        // lower bound must not exceed the upper, so zero is used.
        const int at = n > 0 ? pick (0, n - 1) : 0;
        const int action = pick (0, 19);
        const int channel = pick (1, 16);
        if (action < 6)
        {
            const int root = pick (36, 84);
            for (int k = 0; k < pick (1, 8); ++k)
            {
                // The highest note is 84 + 3 * 7 = 105, which stays inside the MIDI range.
                midi.addEvent (test::midi::noteOn (channel, root + 3 * k, pick (1, 127)), at);
                down.push_back (root + 3 * k);
            }
        }
        else if (action < 10 && ! down.empty())
        {
            for (int k = 0; k < pick (1, 4) && ! down.empty(); ++k)
            {
                midi.addEvent (test::midi::noteOff (1, down.back()), at);
                down.pop_back();
            }
        }
        else if (action == 10)
            midi.addEvent (test::midi::controller (channel, pick (0, 1) ? 1 : 74, pick (0, 127)), at);
        else if (action == 11)
            midi.addEvent (test::midi::controller (1, 64, pick (0, 1) * 127), at);
        else if (action == 12)
            for (auto& m : test::midi::bendRange (channel, pick (0, 24), pick (0, 99), pick (0, 1) == 1))
                midi.addEvent (m, at);
        else if (action == 13)
            midi.addEvent (test::midi::pitchBend (channel, pick (0, 16383)), at);
        else if (action == 14)
            midi.addEvent (pick (0, 1) ? test::midi::channelPressure (channel, pick (0, 127))
                                       : test::midi::aftertouch (channel, pick (0, 127), pick (0, 127)), at);
        else if (action == 15)
            midi.addEvent (test::midi::controller (channel, pick (0, 1) ? 120 : 123, 0), at);
        else if (action == 16)
            test::setParam (processor, "master_mode", (float) pick (0, 2));
        else if (action == 17)
        {
            head.hasPosition = pick (0, 5) != 0;
            head.playing = pick (0, 1) == 1;
            // The tempo is missing in one of five cases, and one in nine of the rest is NaN, as
            // the engine must cope with both.
            head.bpm = pick (0, 4) == 0 ? std::optional<double>() : std::optional<double> (pick (0, 8) == 0 ? std::nan ("") : pick (5, 600));
            head.ppq = pick (0, 4) == 0 ? std::optional<double>() : std::optional<double> (pick (0, 1000) * 0.25);
        }
        else if (action == 18 && block % 5 == 0)
        {
            // In JUCE, channel 0 stands for all channels here.
            processor.keyboardState.allNotesOff (0);
            processor.panicRequested = true;
        }
        else if (action == 19)
            test::setParam (processor, "master_voices", (float) pick (1, 16));
        if (pick (0, 40) == 0)
            test::setParam (processor, "fx_" + kv::fxIds[pick (0, kv::fxIds.size() - 1)] + "_on", (float) pick (0, 1));
        if (pick (0, 300) == 0)
            sines[pick (0, 15)].nanAfterChunks = 0.0f; // a non-finite sample now and then
        // Out-of-range positions, as a careless host may send them.
        if (pick (0, 50) == 0)
            midi.addEvent (test::midi::noteOff (1, 60), n + pick (0, 40));

        long calls = 0;
        {
            // The inner braces keep the counted region down to the one call, so the checks and
            // clean-up after it are not counted.
            test::AllocationScope counter;
            processor.processBlock (buffer, midi);
            calls = counter.count();
        }
        // Keeps the first block that touched the heap, not the one with the most calls.
        if (calls > 0 && worstBlock < 0)
            worstBlock = block;
        total += calls;

        // -1 disarms the bad sample again, so it affects the one block it was set for.
        for (int v = 0; v < 16; ++v)
            sines[v].nanAfterChunks = -1.0f;
        head.blockRendered (n);
        // Forgetting the notes sends no note-offs, so they can go on sounding and keep the voices
        // busy.
        if (down.size() > 40)
            down.clear();
    }

    // The play head is declared after the processor and is destroyed first, so it is detached
    // before that.
    processor.setPlayHead (nullptr);
    EXPECT_EQ (total, 0) << "first at block " << worstBlock << " (BRIMVOLTER_TRAP_ON_HEAP=1 shows where)";
}
