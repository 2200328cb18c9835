// Restoring the host's saved state: a real one, the check of its text alone, and the largest
// text the check lets through (every parameter listed many times over, each entry broken).
#include <benchmark/benchmark.h>

#include "engine/processor/PluginProcessor.h"
#include "parameters/StoredXml.h"

#include <memory>

namespace
{
struct HostStateBench
{
    // Declared first because members are built in order and destroyed in reverse, so JUCE is
    // running before the processor exists and until after it has gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BrimvolterAudioProcessor> processor = std::make_unique<BrimvolterAudioProcessor>();
    juce::MemoryBlock saved;

    HostStateBench() { processor->getStateInformation (saved); }

    // Cycles through paramSpecs by modulo, so with three specs the ids would run 0, 1, 2, 0, 1 and
    // so on, until the text nears the limit.
    juce::MemoryBlock largestAccepted() const
    {
        juce::MemoryOutputStream text;
        text << "<KELVARIN>";
        // The size is tested before each entry, so the last one can run past the threshold. The
        // 100 bytes held back have to cover that overrun and the closing tag.
        for (size_t k = 0; text.getDataSize() < (size_t) kv::maxStoredXmlBytes - 100; ++k)
            text << "<PARAM id=\"" << processor->paramSpecs[k % processor->paramSpecs.size()].id << "\" value=\"nan\"/>";
        text << "</KELVARIN>";
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text.toString()), blob);
        return blob;
    }
};
} // namespace

static void BM_RestoreSavedState (benchmark::State& state)
{
    HostStateBench b;
    for (auto _ : state)
        b.processor->setStateInformation (b.saved.getData(), (int) b.saved.getSize());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b.saved.getSize());
}
BENCHMARK (BM_RestoreSavedState)->Unit (benchmark::kMillisecond);

static void BM_CheckSavedStateText (benchmark::State& state)
{
    HostStateBench b;
    // copyXmlToBinary puts an 8-byte header before the text and a zero byte after it, hence 8
    // skipped and 9 taken off: a 1009-byte blob holds 1000 bytes of text.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (b.saved.getData()) + 8, (int) b.saved.getSize() - 9);
    for (auto _ : state)
        benchmark::DoNotOptimize (kv::measurePlainXmlDepth (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (BM_CheckSavedStateText)->Unit (benchmark::kMicrosecond);

static void BM_RestoreLargestAcceptedState (benchmark::State& state)
{
    HostStateBench b;
    // Built once ahead of the loop, so generating and parsing the text is not timed.
    const auto blob = b.largestAccepted();
    for (auto _ : state)
        b.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}
BENCHMARK (BM_RestoreLargestAcceptedState)->Unit (benchmark::kMillisecond);
