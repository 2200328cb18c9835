// The SEQ and ARP pages' share of the message thread: one refresh tick of every lane when nothing
// changed and when the playing step moved, the repaint of one step's column against the whole
// page, and the message thread's load with the editor on the SEQ page while the sequencer plays.
#include <benchmark/benchmark.h>

#include "editor/MainPanel.h"
#include "editor/PluginEditor.h"
#include "editor/pages/SeqArpPages.h"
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
void useTemporaryDataFolder()
{
    static const juce::TemporaryFile folder ("brimvolter-bench-seq");
    static const bool set = [] {
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (set);
}

// One refresh tick of the SEQ page's live components; with `moving`, the playing step advances
// every tick, as it does at fast rates.
void BM_SeqPageRefreshTick (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        std::vector<kv::Live*> live;
        kv::SeqPage page (processor, live);
        page.setSize (1526, 714);
        for (auto* l : live)
            l->refresh();

        int step = 0;
        for (auto _ : state)
        {
            if (moving)
                processor.currentSeqStep.store (step = (step + 1) % 16);
            for (auto* l : live)
                l->refresh();
        }
        state.counters["lives"] = (double) live.size();
    }
}

// The software renderer painting the SEQ page whole (arg 0), or only one step's column of every
// lane (arg 1), which is what a moving step repaints.
void BM_SeqPagePaint (benchmark::State& state)
{
    const bool oneColumn = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    {
        BrimvolterAudioProcessor processor;
        processor.randomiseSeqSteps (15);
        std::vector<kv::Live*> live;
        kv::SeqPage page (processor, live);
        page.setSize (1526, 714);
        processor.currentSeqStep.store (6);
        for (auto* l : live)
            l->refresh();

        juce::Image image (juce::Image::ARGB, 1526, 714, true, juce::SoftwareImageType());
        const auto column = page.getLanes()[0]->getColumnBounds (6).expanded (4, 0).withY (0).withHeight (714)
                                .translated (page.getLanes()[0]->getX(), 0);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            if (oneColumn)
                g.reduceClipRegion (column);
            page.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void pumpFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The editor at 100 % on the SEQ page in a real window while the sequencer plays 1/16 steps from
// a held key (the program's own clock), audio at the pace of 48 kHz on its own thread.
void BM_SeqPageMessageThreadPlaying (benchmark::State& state)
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
        processor.setParameterValue ("seq_on", 1.0f);
        processor.setParameterValue ("seq_rate", 3.0f);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* ours = dynamic_cast<BrimvolterAudioProcessorEditor*> (editor.get());
        if (ours == nullptr)
        {
            state.SkipWithError ("no editor");
            return;
        }
        ours->getMainPanel().showPage (3);
        editor->setVisible (true);
        editor->addToDesktop (0);

        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            auto next = std::chrono::steady_clock::now();
            while (! stop)
            {
                processor.processBlock (buffer, midi);
                midi.clear();
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });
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

        stop = true;
        audio.join();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}
} // namespace

BENCHMARK (BM_SeqPageRefreshTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SeqPagePaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SeqPageMessageThreadPlaying)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
