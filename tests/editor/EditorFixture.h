#pragma once

// An editor on a real processor, for the tests of the whole editor and of its pages: the processor
// the program and the plug-in run, its editor made through createEditorIfNeeded as the framework's
// wrappers do, shown in a real window of the harness (or left off screen), with the main panel's
// 33 ms refresh run by the test instead of by the clock.
//
//     test::EditorOnProcessor e;                        // shown at the stored scale (0.8 when none)
//     e.panel().showPage (2);                           // the FX page
//     e.render (8);                                     // audio blocks on this thread
//     e.tick();                                         // one refresh: the Live list, knob routes, preset box
//     test::click (*e.panel().tabButtons[1]);           // a synthetic click
//     e.capture ("fx-page");                            // a screenshot of the editor from the X server
//
// prepare runs on the processor before the editor opens (store a scale, load a preset, add
// routes). The timer keeps running while the harness pumps the message loop; tests that count
// refreshes stop it (stopRefreshTimer) and call tick themselves.

#include <gtest/gtest.h>

#include "EditorHarness.h"

#include "editor/PluginEditor.h"
#include "engine/processor/PluginProcessor.h"

#include <functional>
#include <memory>

namespace test
{
struct EditorOnProcessor
{
    enum class Window { none, shown };

    explicit EditorOnProcessor (Window placement = Window::shown,
                                const std::function<void (BrimvolterAudioProcessor&)>& prepare = {})
        : where (placement)
    {
        processor.prepareToPlay (48000.0, 512);
        if (prepare)
            prepare (processor);
        open();
    }

    ~EditorOnProcessor() { close(); }

    void open()
    {
        editor.reset (dynamic_cast<BrimvolterAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        if (where == Window::shown)
            window = std::make_unique<ShownWindow> (*editor, juce::Point<int> { 0, 0 });
    }

    // As the framework's wrappers do: the window goes, the processor forgets the editor, then the
    // editor is deleted.
    void close()
    {
        window.reset();
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void reopen()
    {
        close();
        open();
    }

    kv::MainPanel& panel() { return editor->getMainPanel(); }

    // The settings page's way of resizing: the window follows the editor.
    void setScale (float scale)
    {
        panel().onScaleChange (scale);
        if (window != nullptr)
            window->getWindow().setSize (editor->getWidth(), editor->getHeight());
    }

    // The main panel's 33 ms refresh, run n times at once.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel().timerCallback();
    }

    void stopRefreshTimer() { panel().stopTimer(); }

    // Renders 512-sample blocks on this thread; the MIDI goes into the first block.
    void render (int numBlocks, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    // The state tree's uiScale (a void var reads as 0).
    double storedScale() { return (double) processor.getStateProperty ("uiScale", {}); }

    // The editor as the software renderer draws it, at its window size.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }

    // A screenshot of the shown editor from the X server (see captureComponent).
    juce::File capture (const juce::String& name) { return captureComponent (*editor, name); }

    Window where;
    BrimvolterAudioProcessor processor;
    std::unique_ptr<BrimvolterAudioProcessorEditor> editor;
    std::unique_ptr<ShownWindow> window;
};
} // namespace test
