// The editor's cost on the message thread: its share of one core with the editor open at 100 % on
// the SYNTH page, idle and while a 16-note chord plays with LFOs moving modulated knobs' rings, and
// the time of one full repaint with the software renderer at 80 %, 100 % and 125 % (and the shell's
// share of it: the same repaint with the pages and the macro bar hidden).
// The message-thread cases need a display (run the benchmarks under xvfb-run); they open a real
// window, drive the real 33 ms timer and let the window repaint as it would in a host.
#include <benchmark/benchmark.h>

#include "editor/PluginEditor.h"
#include "engine/processor/PluginProcessor.h"
#include "XDisplay.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The editor installs the factory presets into the data folder: keep the benchmarks' out of the
// user's own. The folder is resolved once per process, at the first editor.
void useTemporaryDataFolder()
{
    static const juce::TemporaryFile folder ("brimvolter-bench");
    static const bool set = [] {
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (set);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The message loop as the program runs it: each step sleeps in the event loop until a message, a
// timer or an X event arrives (the 33 ms refresh wakes it at least that often).
void pumpFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// A host's audio callback: 512-sample blocks at the pace of 48 kHz on a thread of its own.
struct RealTimeAudio
{
    RealTimeAudio (BrimvolterAudioProcessor& p, bool playChord) : processor (p)
    {
        thread = std::thread ([this, playChord] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            if (playChord)
                for (int k = 0; k < 16; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);
            auto next = std::chrono::steady_clock::now();
            while (! stop)
            {
                processor.processBlock (buffer, midi);
                midi.clear();
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~RealTimeAudio()
    {
        stop = true;
        thread.join();
    }

    BrimvolterAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void routeLfosToKnobs (BrimvolterAudioProcessor& p)
{
    const char* targets[] = { "osc1_pos", "osc2_pos", "filter_cutoff", "filter_res", "osc1_level", "osc3_pos", "osc1_pan", "osc2_level" };
    for (int i = 0; i < 8; ++i)
        p.addModRoute (i % 4, p.getParameterIndex (targets[i]), 0.4f);
    // The header's VOLUME knob, shown on every page: its ring follows LFO 1.
    p.addModRoute (0, p.getParameterIndex ("master_volume"), 0.1f);
    for (int l = 1; l <= 4; ++l)
        p.setParameterValue ("lfo" + juce::String (l) + "_sync", 0.0f);
}

void runMessageThread (benchmark::State& state, bool playing)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs a display: run under xvfb-run");
        return;
    }
    useTemporaryDataFolder();
    test::x11::installErrorHandler();
    test::x11::ensureWindowManager();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.setStateProperty ("uiScale", 1.0);
        if (playing)
            routeLfosToKnobs (processor);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->setVisible (true);
        editor->addToDesktop (0);
        RealTimeAudio audio (processor, playing);
        pumpFor (1.0);

        double cpu = 0.0, wall = 0.0;
        for (auto _ : state)
        {
            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            pumpFor (3.0);
            cpu += threadCpuSeconds() - cpuStart;
            wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        }
        state.counters["message_thread_cpu_percent"] = 100.0 * cpu / wall;

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

void BM_EditorMessageThreadIdle (benchmark::State& state) { runMessageThread (state, false); }
void BM_EditorMessageThreadPlaying (benchmark::State& state) { runMessageThread (state, true); }

// One full repaint of the editor; with pagesShown false every page and the macro bar are hidden,
// which leaves the shell's own share (background, header, meter, knob).
void runFullRepaint (benchmark::State& state, bool pagesShown)
{
    useTemporaryDataFolder();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.setStateProperty ("uiScale", (double) state.range (0) / 100.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->setVisible (true);
        if (! pagesShown)
        {
            auto& panel = dynamic_cast<BrimvolterAudioProcessorEditor&> (*editor).getMainPanel();
            panel.showPage (-1);
            panel.macroBar->setVisible (false);
        }

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
        state.counters["width"] = editor->getWidth();

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

// One 33 ms refresh of the editor on the SYNTH page (the Live list, the knobs' and faders' routes,
// the preset box), with the LFOs routed to knobs; repaints are only marked, not drawn.
void BM_EditorRefreshTick (benchmark::State& state)
{
    useTemporaryDataFolder();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.setStateProperty ("uiScale", 1.0);
        routeLfosToKnobs (processor);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->setVisible (true);
        auto& panel = dynamic_cast<BrimvolterAudioProcessorEditor&> (*editor).getMainPanel();
        panel.stopTimer();

        for (auto _ : state)
            panel.timerCallback();
        state.counters["live_components"] = (double) panel.liveComponents.size();

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

void BM_EditorFullRepaint (benchmark::State& state) { runFullRepaint (state, true); }
void BM_EditorShellRepaint (benchmark::State& state) { runFullRepaint (state, false); }
} // namespace

BENCHMARK (BM_EditorMessageThreadIdle)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EditorMessageThreadPlaying)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EditorRefreshTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorFullRepaint)->Arg (80)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorShellRepaint)->Arg (80)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
