// The editor's reads and writes of the state tree (its scale, the preset's name and category, the
// macro names, a preset save) while the host saves and restores the state on a thread of its own.
// Run under ThreadSanitizer by scripts/sanitize.sh.
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "engine/processor/PluginProcessor.h"

#include <atomic>
#include <cstdlib>
#include <thread>

TEST (EditorStateConcurrency, ResizeRefreshAndNamesAgainstHostSaveAndRestore)
{
    // The editor is never shown here: without a display the framework makes no native mouse
    // cursors (decoding its built-in hand cursor trips UndefinedBehaviorSanitizer inside the
    // framework's GIF reader in the sanitizer runs).
    unsetenv ("DISPLAY");

    BrimvolterAudioProcessor processor;
    processor.setStateProperty ("uiScale", 1.0);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<BrimvolterAudioProcessorEditor*> (opened.get());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    auto& panel = editor->getMainPanel();

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread host ([&] {
        while (! stop)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++rounds;
        }
    });

    for (int i = 0; i < 300 || rounds < 20; ++i)
    {
        panel.onScaleChange (i % 2 == 0 ? 0.8f : 1.0f);
        panel.timerCallback();
        processor.setMacroName (i % 8, "Macro " + juce::String (i));
        EXPECT_TRUE (processor.getMacroName (i % 8).isNotEmpty());
        EXPECT_TRUE (processor.getPresetName().isNotEmpty());
        processor.getPresetCategory();
        if (i % 50 == 0)
            processor.savePreset ("Concurrency " + juce::String (i), "Pads");
        if (i > 100000)
            break;
    }
    stop = true;
    host.join();

    // The last word is the editor's: its scale is the one in the tree after a final resize.
    panel.onScaleChange (1.0f);
    EXPECT_EQ ((double) processor.getStateProperty ("uiScale", {}), 1.0);

    processor.editorBeingDeleted (editor);
    opened.reset();
}
