// The knobs' share of the editor's 33 ms refresh: the route signature check of a page full of
// knobs (nothing changed, so nothing repaints), and one knob's repaint with three rings.
#include <benchmark/benchmark.h>

#include "editor/LookAndFeel.h"
#include "editor/ModSlider.h"
#include "engine/processor/PluginProcessor.h"

#include <memory>
#include <vector>

namespace
{
struct WidgetBench
{
    juce::ScopedJuceInitialiser_GUI gui;
    kv::ScopedDefaultLookAndFeel lookAndFeel; // the theme draws the slider, as in the editor
    std::unique_ptr<BrimvolterAudioProcessor> processor = std::make_unique<BrimvolterAudioProcessor>();

    explicit WidgetBench (int routesPerKnob)
    {
        processor->loadInitPreset();
        // Six modulated knobs among the page's parameters, the rest without routes.
        for (int k = 0; k < 6; ++k)
            for (int r = 0; r < routesPerKnob; ++r)
                processor->addModRoute (r, processor->getParameterIndex (kv::oscParamId (k % 4, k < 4 ? "level" : "pan")), 0.25f);
    }
};

const char* const pageParameters[] { "filter_cutoff", "filter_res", "filter_drive", "filter_env", "amp_attack",
                                     "amp_decay", "amp_sustain", "amp_release", "master_glide", "master_tune" };

// One refresh tick over 50 knobs (a full synth page) whose routes and values did not change.
void knobRefreshTick (benchmark::State& state)
{
    WidgetBench bench ((int) state.range (0));
    std::vector<std::unique_ptr<kv::Knob>> knobs;
    for (int o = 0; o < 4; ++o)
        for (const char* suffix : { "pos", "level", "pan", "fine", "warp", "detune", "spread", "grain_size", "grain_density", "grain_spray" })
            knobs.push_back (std::make_unique<kv::Knob> (*bench.processor, kv::oscParamId (o, suffix), "K", juce::Colours::orange));
    for (const char* id : pageParameters)
        knobs.push_back (std::make_unique<kv::Knob> (*bench.processor, id, "K", juce::Colours::orange));
    for (auto& k : knobs)
    {
        k->setBounds (0, 0, 60, 84);
        k->refreshRoutes();
    }

    for (auto _ : state)
        for (auto& k : knobs)
            k->refreshRoutes();
    state.SetItemsProcessed (state.iterations() * (std::int64_t) knobs.size());
}
BENCHMARK (knobRefreshTick)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

// One knob 60 x 84 drawn whole (slider, caption, value, three rings and the value dot).
void knobPaintWithThreeRoutes (benchmark::State& state)
{
    WidgetBench bench (3);
    kv::Knob knob (*bench.processor, kv::oscParamId (0, "level"), "LEVEL", juce::Colours::orange);
    knob.setBounds (0, 0, 60, 84);
    juce::Image image (juce::Image::ARGB, 60, 84, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (30, 40));
    }
}
BENCHMARK (knobPaintWithThreeRoutes)->Unit (benchmark::kMicrosecond);
} // namespace
