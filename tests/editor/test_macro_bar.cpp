// The macro bar: strip layout at real and short sizes, what each strip holds, renaming through the
// label (cleaned, cut, emptied), names following a preset load or a host restore made on another
// thread, double-click editing, the knob's right-click, and a screenshot inside a real editor.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/ModMenus.h"
#include "editor/Theme.h"
#include "editor/pages/MacroBar.h"
#include "engine/processor/PluginProcessor.h"
#include "parameters/ParamSpec.h"

#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;

// GoogleTest builds a new fixture for each test, so renames and routes don't leak between them.
// The bar is declared after the processor it refers to and is destroyed first.
struct MacroBarTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    std::unique_ptr<kv::MacroBar> bar;

    MacroBarTest()
    {
        // Gives the macros their default names, "MACRO 1" and so on, which several tests expect to
        // start from.
        processor.loadInitPreset();
        bar = std::make_unique<kv::MacroBar> (processor);
        bar->setBounds (0, 0, 1526, 94); // as the main panel places it at the editor's logical size
    }

    kv::MacroStrip& strip (int i) { return *bar->strips[i]; }

    // Edits a name as the user does: the label's editor opens, takes the text and closes.
    void rename (int i, const juce::String& text)
    {
        // Indices count from 0 here while the default names count from 1, so strip 2 is "MACRO 3".
        auto& label = strip (i).nameLabel;
        label.showEditor();
        // A fatal assertion leaves just this helper; the calling test carries on.
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        // False keeps the typed text, as pressing return would; true would throw it away.
        label.hideEditor (false);
    }
};

// A preset with macro names, as the preset files store them.
std::unique_ptr<juce::XmlElement> presetWithMacroNames (const juce::StringArray& names)
{
    // A separate processor, so the one under test doesn't see these names until it loads the
    // preset. Macros past the end of the list keep their default names.
    BrimvolterAudioProcessor other;
    other.loadInitPreset();
    for (int i = 0; i < names.size(); ++i)
        other.setMacroName (i, names[i]);
    return other.createPresetXml ("Macro Names", "Test");
}
} // namespace

// The expected boxes follow x = 50 + index * pitch, with 6 pixels of margin on each side. At width
// 1000 the pitch is 946 / 8 = 118 rounded down, so strip 3 starts at 50 + 354 = 404 and is 118 -
// 12 = 106 wide. Sizes that would go negative become 0.
TEST_F (MacroBarTest, StripsSitInTheirPitchCells)
{
    struct Row
    {
        int width, height, index;
        Rect expected;
    };
    const Row rows[] = {
        { 1526, 94, 0, { 50, 6, 172, 82 } },   // pitch (1526 - 54) / 8 = 184
        { 1526, 94, 7, { 1338, 6, 172, 82 } },
        { 1000, 60, 3, { 404, 6, 106, 48 } },  // pitch 118
        { 100, 10, 2, { 60, 6, 0, 0 } },       // pitch 5: nothing left inside the margins
        { 20, 0, 5, { 50, 6, 0, 0 } },         // narrower than the caption
    };
    for (const auto& r : rows)
        EXPECT_EQ (kv::MacroBar::getStripBounds (r.width, r.height, r.index), r.expected)
            << r.width << " x " << r.height << " strip " << r.index;

    // The table checks the formula alone; this checks that the live bar places its strips by it.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (strip (i).getBounds(), kv::MacroBar::getStripBounds (1526, 94, i));
}

// The label and badge want 18 pixels each, and the knob reaches 10 pixels up under the label. At
// height 82 the knob runs from 8 to 64 and the badge from 64 to 82. At height 30 the knob keeps 10
// pixels and the badge shrinks to 12; at height 10 the badge has none left.
TEST_F (MacroBarTest, StripLayoutAtRealAndShortHeights)
{
    struct Row
    {
        int width, height;
        Rect label, knob, badge;
    };
    const Row rows[] = {
        { 172, 82, { 0, 0, 172, 18 }, { 0, 8, 172, 56 }, { 14, 64, 144, 18 } },
        { 172, 30, { 0, 0, 172, 18 }, { 0, 8, 172, 10 }, { 14, 18, 144, 12 } },
        { 20, 10, { 0, 0, 20, 10 }, { 0, 0, 20, 10 }, { 14, 10, 0, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, -10, 0, 10 }, { 14, 0, 0, 0 } },
    };
    for (const auto& r : rows)
    {
        const auto l = kv::MacroStrip::getLayout (r.width, r.height);
        EXPECT_EQ (l.label, r.label) << r.width << " x " << r.height;
        EXPECT_EQ (l.knob, r.knob) << r.width << " x " << r.height;
        EXPECT_EQ (l.badge, r.badge) << r.width << " x " << r.height;
    }

    // The fixture's bar gives each strip 172 x 82, so the children have to match the first row.
    const auto l = kv::MacroStrip::getLayout (172, 82);
    EXPECT_EQ (strip (3).nameLabel.getBounds(), l.label);
    EXPECT_EQ (strip (3).knob.getBounds(), l.knob);
    EXPECT_EQ (strip (3).badge.getBounds(), l.badge);
}

TEST_F (MacroBarTest, EachStripHoldsItsMacro)
{
    // Fatal, because the loop below would index past the end of a shorter list.
    ASSERT_EQ (bar->strips.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        auto& s = strip (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (s.getMacroIndex(), i);
        EXPECT_EQ (s.knob.getParameterIndex(), processor.getParameterIndex (kv::macroParamId (i)));
        EXPECT_TRUE (s.knob.getCaption().isEmpty());
        // Macros follow four other modulation sources, so macro i is source i + 4 for the colour
        // and the badge alike.
        EXPECT_EQ (s.knob.getColour(), kv::getSourceColour (i + 4));
        EXPECT_EQ (s.badge.getSource(), i + 4);
        EXPECT_EQ (s.badge.getText(), "DRAG");
        EXPECT_EQ (s.nameLabel.getText(), "MACRO " + juce::String (i + 1));
        EXPECT_EQ (s.nameLabel.getTooltip(), "Double-click to rename");
        EXPECT_FALSE (s.nameLabel.isEditableOnSingleClick());
        EXPECT_TRUE (s.nameLabel.isEditableOnDoubleClick());
        // Clicking elsewhere while editing keeps the typed name.
        EXPECT_FALSE (s.nameLabel.doesLossOfFocusDiscardChanges());
        EXPECT_EQ (s.knob.getTooltip(), "Turn it; drag DRAG onto any knob; right-click for its targets and their depth");
    }
}

// Names are trimmed, lose control characters and are cut to 24 characters: the 30 typed in the
// fourth row end at X. The rows share one processor, so the empty ones also show that a blank name
// brings back the default and doesn't keep the previous name.
TEST_F (MacroBarTest, RenamingStoresAndShowsTheCleanedName)
{
    struct Row
    {
        juce::String typed, shown;
    };
    const Row rows[] = {
        { "Bright", "Bright" },
        { "  Wobble \t", "Wobble" },
        { juce::String ("Fi") + juce::String::charToString (7) + "lter\n", "Filter" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWX" },
        { "", "MACRO 3" },
        { "   ", "MACRO 3" },
    };
    for (const auto& r : rows)
    {
        rename (2, r.typed);
        EXPECT_EQ (strip (2).nameLabel.getText(), r.shown) << r.typed;
        EXPECT_EQ (processor.getMacroName (2), r.shown) << r.typed;
    }

    // The read-outs and menus use the stored name too.
    rename (2, "Air");
    // Source 6 is macro index 2, by the offset of 4.
    EXPECT_EQ (kv::getSourceDisplayName (processor, 6), "Air");
    EXPECT_EQ (processor.getMacroName (1), "MACRO 2"); // the neighbours keep theirs
}

TEST_F (MacroBarTest, LabelsFollowNamesLoadedElsewhere)
{
    // A preset load on the message thread.
    const auto preset = presetWithMacroNames ({ "Sweep", "Space" });
    ASSERT_NE (preset, nullptr);
    ASSERT_TRUE (processor.loadPresetXml (*preset));
    // The bar isn't on screen in this test, so the refresh is called by hand.
    bar->updateNames();
    EXPECT_EQ (strip (0).nameLabel.getText(), "Sweep");
    EXPECT_EQ (strip (1).nameLabel.getText(), "Space");
    // The preset was built with two names, so the third macro shows its default.
    EXPECT_EQ (strip (2).nameLabel.getText(), "MACRO 3");

    // A host restore on the host's own thread: the labels change on the message thread only.
    juce::MemoryBlock state;
    {
        // Scoped so that this processor is gone before the restore; the memory block holds its own
        // copy of the state.
        BrimvolterAudioProcessor other;
        other.loadInitPreset();
        other.setMacroName (0, "Drive");
        other.getStateInformation (state);
    }
    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    // Joined at once, so the checks below never run alongside the restore. What matters is that
    // the call came from another thread.
    host.join();
    EXPECT_EQ (strip (0).nameLabel.getText(), "Sweep"); // nothing changed it off the message thread
    bar->updateNames();
    EXPECT_EQ (strip (0).nameLabel.getText(), "Drive");
    // A restore replaces the whole set of names: "Space" from the earlier preset is gone.
    EXPECT_EQ (strip (1).nameLabel.getText(), "MACRO 2");

    // A label being edited keeps what the user is typing.
    auto& label = strip (0).nameLabel;
    label.showEditor();
    label.getCurrentTextEditor()->setText ("Typing", false);
    // The stored name changes under an open editor. The refresh has to leave that label alone, and
    // on closing, the typed text wins over "Elsewhere".
    processor.setMacroName (0, "Elsewhere");
    bar->updateNames();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "Typing");
    label.hideEditor (false);
    EXPECT_EQ (label.getText(), "Typing");
}

TEST_F (MacroBarTest, TheBarsOwnTimerPicksUpNamesWhileShown)
{
    test::ShownWindow window (*bar);
    // Changed after the window is up and without a call to updateNames(), so the bar has to notice
    // by itself.
    processor.setMacroName (5, "Grit");
    EXPECT_TRUE (test::pumpUntil ([&] { return strip (5).nameLabel.getText() == "Grit"; }));
}

TEST_F (MacroBarTest, OnlyADoubleClickStartsEditing)
{
    test::ShownWindow window (*bar);
    auto& label = strip (4).nameLabel;
    const auto centre = label.getLocalBounds().toFloat().getCentre();
    test::click (label, centre);
    // Gives a wrongly opened editor time to appear; checking straight after the click could miss
    // it.
    test::pump (50);
    EXPECT_FALSE (label.isBeingEdited());
    test::doubleClick (label, centre);
    EXPECT_TRUE (test::pumpUntil ([&] { return label.isBeingEdited(); }));
    // Discards the edit, so no name is stored on the way out.
    label.hideEditor (true);
}

TEST_F (MacroBarTest, RightClickOnAMacroKnobListsItsTargets)
{
    // Macro index 1 is the source routed here, the same one as strip (1) and source 5 below, so
    // its menu has one known target to list.
    processor.addModRoute (kv::SourceMacro1 + 1, processor.getParameterIndex ("filter_cutoff"), 0.5f);

    // The editor's drag container is the main panel; the menu needs only a shown window.
    test::ShownWindow window (*bar);
    auto& slider = strip (1).knob.slider;
    const auto header = kv::getSourceName (5).toUpperCase() + " TARGETS";

    juce::StringArray seen;
    const bool shown = test::withShownMenu (
        [&] { test::realRightClick (slider, slider.getLocalBounds().toFloat().getCentre()); },
        [&] (juce::Component::SafePointer<juce::Component>& menu) {
            if (menu == nullptr)
                return false;
            // This function can run more than once, and titles from an earlier attempt would
            // otherwise pile up.
            seen.clear();
            // The row texts are read through accessibility titles; rows without a handler are
            // skipped.
            for (auto* item : test::getMenuItemComponents (*menu))
                if (auto* handler = item->getAccessibilityHandler())
                    seen.add (handler->getTitle());
            // Without any titles yet, false asks for another attempt.
            return seen.size() > 0;
        });
    // Closed before the assertions, so a failure doesn't leave the menu open for the next test.
    test::dismissMenus();
    ASSERT_TRUE (shown);
    EXPECT_TRUE (seen.contains (header)) << seen.joinIntoString ("|");
    // Searches the joined text, so the row may hold more than the parameter's name.
    EXPECT_TRUE (seen.joinIntoString ("|").containsIgnoreCase ("Cutoff")) << seen.joinIntoString ("|");
    for (const auto& text : seen)
        EXPECT_FALSE (text.startsWith ("Modulate with")) << text; // never the knob's own menu
}

TEST (MacroBarScreens, InsideTheEditor)
{
    test::EditorOnProcessor e { test::EditorOnProcessor::Window::shown, [] (BrimvolterAudioProcessor& p) {
                                   p.setStateProperty ("uiScale", 1.0);
                                   p.loadInitPreset();
                                   // Names are set after the init preset, as loading a preset
                                   // replaces them.
                                   p.setMacroName (0, "Brightness");
                                   p.setMacroName (1, "Space");
                                   // Exactly 24 characters, the longest name the cleaning keeps,
                                   // to show how a full label fits.
                                   p.setMacroName (3, "ABCDEFGHIJKLMNOPQRSTUVWX");
                                   p.setParameterValue ("macro_2", 70.0f);
                               } };
    auto& bar = *e.panel().macroBar;
    e.tick (2);
    // Waits for the label to catch up, or the capture could still show the default names.
    EXPECT_TRUE (test::pumpUntil ([&] { return bar.strips[0]->nameLabel.getText() == "Brightness"; }));
    test::pump (200);
    // The 4 is a margin around the bar, on both sides, which is why the image is expected to be 8
    // pixels wider than the bar.
    const auto file = test::captureComponent (bar, "macro-bar", 4);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (test::loadImage (file).getWidth(), bar.getScreenBounds().getWidth() + 8);
}
