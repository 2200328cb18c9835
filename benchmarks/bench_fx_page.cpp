// The FX page's share of the message thread: one refresh tick of its live components when nothing
// changed and when the XY point moves every tick, the whole page painted, and each effect picture
// painted alone (what a turned knob repaints).
#include <benchmark/benchmark.h>

#include "editor/pages/FxPage.h"
#include "engine/processor/PluginProcessor.h"

namespace
{
// One refresh tick of the page; with `moving`, host automation moves the XY point every tick.
void BM_FxPageRefreshTick (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.addModRoute (kv::SourceXyX, processor.getParameterIndex ("filter_cutoff"), 0.5f);
        processor.addModRoute (kv::SourceXyY, processor.getParameterIndex ("fx_reverb_size"), 0.5f);
        std::vector<kv::Live*> live;
        kv::FxPage page (processor, live);
        page.setSize (1526, 714);
        for (auto* l : live)
            l->refresh();

        float x = 0.0f;
        for (auto _ : state)
        {
            if (moving)
                processor.getHostValuePointer ("xy_x")->store (x = x < 99.0f ? x + 1.0f : 0.0f);
            for (auto* l : live)
                l->refresh();
        }
        state.counters["lives"] = (double) live.size();
    }
}

// The software renderer painting the whole page with every effect on.
void BM_FxPagePaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        for (int i = 0; i < kv::fxIds.size(); ++i)
            processor.setParameterValue (kv::fxParamId (i, "on"), 1.0f);
        std::vector<kv::Live*> live;
        kv::FxPage page (processor, live);
        page.setSize (1526, 714);
        for (auto* l : live)
            l->refresh();

        juce::Image image (juce::Image::ARGB, 1526, 714, true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, false);
        }
    }
}

// One effect's picture at a panel's display size (the argument is the effect index).
void BM_FxPicturePaint (benchmark::State& state)
{
    const int effect = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.setParameterValue ("fx_grain_feedback", 50.0f);
        kv::FxDisplay display (processor, effect);
        display.setSize (321, 102);
        juce::Image image (juce::Image::ARGB, 321, 102, true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            display.paintEntireComponent (g, false);
        }
    }
}
} // namespace

BENCHMARK (BM_FxPageRefreshTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FxPagePaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FxPicturePaint)->DenseRange (0, 8)->Unit (benchmark::kMicrosecond);
