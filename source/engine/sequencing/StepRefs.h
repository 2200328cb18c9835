#pragma once

// The sequencer's and the arpeggiator's parameter values, resolved once to pointers, and a note the
// arpeggiator holds.

#include <atomic>

namespace kv
{
struct SeqStepRefs
{
    const std::atomic<float>* on = nullptr;
    const std::atomic<float>* note = nullptr;
    const std::atomic<float>* velocity = nullptr;
    const std::atomic<float>* gate = nullptr;
    const std::atomic<float>* chord = nullptr;
};

struct ArpStepRefs
{
    const std::atomic<float>* type = nullptr;
    const std::atomic<float>* velocity = nullptr;
    const std::atomic<float>* octave = nullptr;
    const std::atomic<float>* length = nullptr;
};

struct SeqSettingRefs
{
    const std::atomic<float>* rate = nullptr;      // host
    const std::atomic<float>* length = nullptr;    // effective
    const std::atomic<float>* direction = nullptr; // host
    const std::atomic<float>* swing = nullptr;     // effective
    const std::atomic<float>* key = nullptr;       // host
    const std::atomic<float>* scale = nullptr;     // host
    const std::atomic<float>* octave = nullptr;    // effective
};

struct ArpSettingRefs
{
    const std::atomic<float>* on = nullptr;      // host
    const std::atomic<float>* mode = nullptr;    // host
    const std::atomic<float>* octaves = nullptr; // effective
    const std::atomic<float>* rate = nullptr;    // host
    const std::atomic<float>* gate = nullptr;    // effective
    const std::atomic<float>* swing = nullptr;   // effective
    const std::atomic<float>* latch = nullptr;   // host
    const std::atomic<float>* length = nullptr;  // effective
};

struct ArpNote
{
    int note = 0;
    float velocity = 0.8f; // MIDI velocity / 127
    int order = 0;         // arrival number
};
} // namespace kv
