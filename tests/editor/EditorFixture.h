#pragma once

// An editor on a real processor: the processor the program and the plug-in run, its editor made
// by createEditor, shown in a real window on the virtual display (or left off screen), with the
// main panel's refresh timer driven by the test instead of by the clock.

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>

namespace juce
{
// The framework's one-message step of its dispatch loop (the modal loop helpers are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
// Runs the message loop for a while: repaints, asynchronous updates, window events.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// A synthetic click (press and release of the left button) at a point of the component, in its
// own coordinates (the centre by default). Enough for buttons and mouseDown handlers; drags and
// clicks into shown menus need real X input.
inline void click (juce::Component& component, std::optional<juce::Point<float>> where = {})
{
    const auto position = where.value_or (component.getLocalBounds().toFloat().getCentre());
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    const juce::MouseEvent press (source, position, down, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                                  position, now, 1, false);
    component.mouseDown (press);
    const juce::MouseEvent release (source, position, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                    &component, now, position, now, 1, false);
    component.mouseUp (release);
}

// The processor with an open editor.
struct EditorOnProcessor
{
    enum class Window { none, desktop };

    // prepare runs on the processor before the editor opens (to store a scale, load a preset...).
    explicit EditorOnProcessor (Window window = Window::desktop,
                                const std::function<void (BrimvolterAudioProcessor&)>& prepare = {})
        : where (window)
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
        if (editor == nullptr)
            return;
        editor->setVisible (true);
        if (where == Window::desktop)
        {
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            pumpMessages (50);
        }
    }

    // As the framework's wrappers do: the processor forgets the editor, then it is deleted.
    void close()
    {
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

    // The main panel's 33 ms refresh, run n times at once.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel().timerCallback();
    }

    // Renders blocks of audio on this thread, with the MIDI given for the first block.
    void render (int numBlocks, juce::MidiBuffer midi = {}, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    double storedScale() { return (double) processor.getStateProperty ("uiScale", {}); }

    // The editor as the software renderer draws it (its real size, scale included).
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }

    BrimvolterAudioProcessor processor;
    std::unique_ptr<BrimvolterAudioProcessorEditor> editor;
    Window where;
};
} // namespace test
