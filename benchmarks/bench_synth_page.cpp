// The SYNTH page's editor costs, on the software renderer: one refresh tick of the whole page with
// nothing changed (what an open editor spends every 33 ms), the paint of each display, and the
// repaint of a running LFO's display with the card under it (from its cached image, and painted
// anew as it would be without the cache).

#include "editor/pages/SynthPage.h"
#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct PageRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    BrimvolterAudioProcessor processor;
    std::vector<kv::Live*> lives;
    std::unique_ptr<kv::SynthPage> page;

    PageRig()
    {
        page = std::make_unique<kv::SynthPage> (processor, lives);
        page->setBounds (0, 0, 1526, 714);
        for (auto* live : lives)
            live->refresh();
    }

    static PageRig& get()
    {
        static PageRig rig;
        return rig;
    }
};

void paintArea (juce::Component& component, juce::Rectangle<int> area, juce::Image& image)
{
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    component.paintEntireComponent (g, false);
}

void BM_SynthPageIdleRefresh (benchmark::State& state)
{
    auto& rig = PageRig::get();
    for (auto _ : state)
        for (auto* live : rig.lives)
            live->refresh();
    state.counters["refreshes"] = (double) rig.lives.size();
}
BENCHMARK (BM_SynthPageIdleRefresh);

template <typename Pick>
void paintDisplay (benchmark::State& state, Pick pick)
{
    auto& rig = PageRig::get();
    juce::Component& display = pick (*rig.page);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, display.getWidth()), juce::jmax (1, display.getHeight()), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }
}

void BM_WavetableDisplayPaint (benchmark::State& state)
{
    paintDisplay (state, [] (kv::SynthPage& p) -> juce::Component& { return p.oscillatorPanels[0]->display; });
}
BENCHMARK (BM_WavetableDisplayPaint);

void BM_FilterGraphPaint (benchmark::State& state)
{
    paintDisplay (state, [] (kv::SynthPage& p) -> juce::Component& { return p.filterPanel.graph; });
}
BENCHMARK (BM_FilterGraphPaint);

void BM_LfoDisplayPaint (benchmark::State& state)
{
    paintDisplay (state, [] (kv::SynthPage& p) -> juce::Component& { return p.lfoPanels[0]->display; });
}
BENCHMARK (BM_LfoDisplayPaint);

// A running LFO's repaint: its display's area of the panel, card and display. Argument 1 keeps the
// card's cached image, 0 paints the card anew every time.
void BM_LfoRepaintOverCard (benchmark::State& state)
{
    auto& rig = PageRig::get();
    auto& panel = *rig.page->lfoPanels[0];
    const bool cached = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        if (! cached)
            panel.background.invalidate();
        paintArea (panel, panel.display.getBounds(), image);
    }
}
BENCHMARK (BM_LfoRepaintOverCard)->Arg (1)->Arg (0);
} // namespace
