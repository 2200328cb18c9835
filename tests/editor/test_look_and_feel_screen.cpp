// A screen of themed controls on a real window with a menu open, captured from the X server for
// review (docs/screens/look-and-feel.png is a reviewed capture of it).
#include "EditorHarness.h"

#include "editor/LookAndFeel.h"
#include "editor/Theme.h"

#include <gtest/gtest.h>

namespace
{
// Controls, captions and cards sit at fixed pixel positions split between paint() and resized(),
// so moving a control in one means moving its caption in the other. The level knob spans x 50 to
// 120 and its caption area 40 to 130, both centred on 85.
struct Showcase : juce::Component
{
    explicit Showcase (kv::LookAndFeel& lf)
    {
        // The component keeps a plain pointer and doesn't own the look-and-feel, so lf has to
        // outlive the showcase.
        setLookAndFeel (&lf);
        // Opaque promises that paint() covers the whole area, which its fillAll() does; drop that
        // fill and stale pixels could show around the cards.
        setOpaque (true);

        setUpKnob (level, 0.0, 1.0, 0.65, kv::Theme::accent);
        setUpKnob (semi, -24.0, 24.0, -9.0, kv::Theme::blue);
        setUpKnob (fine, -100.0, 100.0, 35.0, kv::getOscillatorColour (3));
        // Has to follow setUpKnob(), which gives the knob a text box; here the box is taken away
        // again.
        fine.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        setUpKnob (cutoff, 0.0, 1.0, 0.62, kv::Theme::blue);
        setUpKnob (res, 0.0, 1.0, 0.25, kv::Theme::blue);
        setUpKnob (env, -1.0, 1.0, -0.4, kv::getSourceColour (12));
        level.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
        semi.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)) + " st"; };
        // Maps 0..1 exponentially onto 20 Hz..20 kHz, shown in kHz: at 0.62, 1000^0.62 is about
        // 72.4, times 20 is about 1449 Hz, so the box reads "1.45 kHz".
        cutoff.textFromValueFunction = [] (double v) { return juce::String (20.0 * std::pow (1000.0, v) / 1000.0, 2) + " kHz"; };
        // Copies the function, so level's has to be assigned before this. With env at -0.4 the
        // copy gives "-40 %".
        res.textFromValueFunction = level.textFromValueFunction;
        env.textFromValueFunction = level.textFromValueFunction;
        // The values were set before the text functions existed, and assigning a function doesn't
        // refresh the text by itself. The fine knob is left out because it has no box.
        for (auto* k : { &level, &semi, &cutoff, &res, &env })
            k->updateText();

        pan.setSliderStyle (juce::Slider::LinearHorizontal);
        pan.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        pan.setRange (-1.0, 1.0);
        // Lands at (0.35 + 1) / 2 = 67.5 % of the track, so the picture shows a bipolar slider off
        // its centre.
        pan.setValue (0.35);
        pan.setColour (juce::Slider::trackColourId, kv::Theme::accent);
        addAndMakeVisible (pan);

        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.7);
        fader.setColour (juce::Slider::trackColourId, kv::Theme::accent);
        addAndMakeVisible (fader);

        bar.setSliderStyle (juce::Slider::LinearBar);
        // The interval of 1 snaps the value to whole numbers, and a bar slider writes that value
        // over its own fill.
        bar.setRange (-50.0, 50.0, 1.0);
        bar.setValue (20.0);
        // The cast picks the 0..255 overload of withAlpha(); a bare int would be ambiguous with
        // the float one. 0x99 is 153 of 255, or 60 % opacity.
        bar.setColour (juce::Slider::trackColourId, kv::Theme::blue.withAlpha ((juce::uint8) 0x99));
        bar.setColour (juce::Slider::textBoxTextColourId, kv::Theme::text);
        addAndMakeVisible (bar);

        // Ids start at 1 because a combo box uses 0 for "nothing selected". Id 2 below is
        // therefore "Glass".
        table.addItemList ({ "Basic Shapes", "Glass", "Vocal Formant", "Digital Growl" }, 1);
        table.setSelectedId (2);
        addAndMakeVisible (table);

        for (auto* b : { &poly, &mono, &legato })
        {
            b->setColour (juce::TextButton::buttonOnColourId, kv::Theme::accent);
            addAndMakeVisible (*b);
        }
        // Mono and legato stay off, so the row shows the on and off looks side by side.
        poly.setToggleState (true, juce::dontSendNotification);

        for (auto* p : { &powerOn, &powerOff })
        {
            p->setColour (juce::ToggleButton::tickColourId, kv::Theme::accent);
            addAndMakeVisible (*p);
        }
        powerOn.setToggleState (true, juce::dontSendNotification);

        name.setText ("Glass Choir", juce::dontSendNotification);
        addAndMakeVisible (name);
        // Comes last because it triggers resized(), which places the children. The width is two
        // 400-wide cards with 20 before, between and after them: 860.
        setSize (860, 500);
    }

    // Detaches the look-and-feel before the base class and the child controls are destroyed.
    ~Showcase() override { setLookAndFeel (nullptr); }

    void setUpKnob (juce::Slider& s, double minimum, double maximum, double value, juce::Colour colour)
    {
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 64, 14);
        // The range goes in before the value, since setValue() clamps to the range in force: with
        // a slider's default 0..10, semi's -9 would end up as 0.
        s.setRange (minimum, maximum);
        s.setValue (value);
        s.setColour (juce::Slider::rotarySliderFillColourId, colour);
        addAndMakeVisible (s);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (kv::Theme::dark);
        kv::paintCard (g, { 20.0f, 20.0f, 400.0f, 460.0f }, 8.0f, kv::Theme::accent);
        kv::paintCard (g, { 440.0f, 20.0f, 400.0f, 460.0f }, 8.0f, kv::Theme::blue);
        kv::paintSectionHeader (g, { 36, 32, 200, 20 }, "OSC 1", kv::Theme::accent);
        kv::paintSectionHeader (g, { 456, 32, 200, 20 }, "FILTER", kv::Theme::blue);

        // The first entry spells out the pair type so that the list's type can be deduced; the
        // others can then be bare braces.
        for (const auto& [text, area] : { std::pair<const char*, juce::Rectangle<int>> { "LEVEL", { 40, 150, 90, 14 } },
                                          { "SEMI", { 140, 150, 90, 14 } }, { "FINE", { 240, 150, 60, 14 } },
                                          { "PAN", { 40, 236, 170, 14 } }, { "WAVETABLE", { 230, 236, 170, 14 } },
                                          { "VOICES", { 40, 314, 170, 14 } }, { "POWER", { 230, 314, 170, 14 } },
                                          { "CUTOFF", { 462, 160, 100, 14 } }, { "RES", { 572, 160, 70, 14 } },
                                          { "ENV", { 652, 160, 70, 14 } }, { "LEVEL", { 36, 452, 50, 14 } },
                                          { "DRIVE", { 100, 452, 180, 14 } } })
            kv::drawCentredText (g, area, text, kv::Theme::dimText, 10.5f);

        // A filter response in its well.
        const juce::Rectangle<float> well (460.0f, 200.0f, 196.0f, 150.0f);
        kv::paintInset (g, well, 6.0f);
        g.setColour (kv::Theme::grid);
        // Lines at a quarter, half and three quarters of the well: 237.5, 275 and 312.5, which the
        // cast cuts to 237, 275 and 312.
        for (int i = 1; i < 4; ++i)
            g.drawHorizontalLine ((int) (well.getY() + well.getHeight() * (float) i / 4.0f), well.getX() + 4.0f, well.getRight() - 4.0f);
        juce::Path response;
        // 81 points, with x running from 466 to 650, 6 pixels inside the well on both sides.
        for (int i = 0; i <= 80; ++i)
        {
            const float t = (float) i / 80.0f;
            const float x = well.getX() + 6.0f + t * (well.getWidth() - 12.0f);
            // A bell centred on t = 0.55. There y is 200 + 150 * (0.55 - 0.3) = 237.5, the peak;
            // at t = 0 the bell is almost nothing and y is about 282.5.
            const float bump = std::exp (-std::pow ((t - 0.55f) * 9.0f, 2.0f));
            // Past the peak the curve drops steeply: at t = 1 this is 0.99, which would put y near
            // 431, far below the well. The std::min() below holds it at 346, so from about t =
            // 0.75 it runs flat along the floor.
            const float fall = t > 0.55f ? (t - 0.55f) * 2.2f : 0.0f;
            const float y = well.getY() + well.getHeight() * (0.55f - 0.3f * bump + fall);
            // The first point has to open the sub-path, or lineTo() would draw in from the origin.
            if (i == 0)
                response.startNewSubPath (x, y);
            else
                response.lineTo (x, std::min (y, well.getBottom() - 4.0f));
        }
        kv::strokeGlow (g, response, kv::Theme::blue, 1.6f);
    }

    void resized() override
    {
        level.setBounds (50, 62, 70, 86);
        semi.setBounds (150, 62, 70, 86);
        fine.setBounds (248, 84, 44, 44);
        cutoff.setBounds (464, 52, 96, 104);
        res.setBounds (572, 70, 70, 86);
        env.setBounds (652, 70, 70, 86);
        pan.setBounds (40, 204, 170, 30);
        table.setBounds (230, 206, 170, 26);
        // The three buttons are 56 wide with a 1-pixel gap, so they span x 40 to 210 like the pan
        // slider above them.
        poly.setBounds (40, 282, 56, 26);
        mono.setBounds (97, 282, 56, 26);
        legato.setBounds (154, 282, 56, 26);
        powerOn.setBounds (285, 276, 30, 30);
        powerOff.setBounds (325, 276, 30, 30);
        name.setBounds (100, 356, 290, 24);
        fader.setBounds (46, 340, 30, 110);
        bar.setBounds (100, 424, 180, 24);
    }

    juce::Slider level, semi, fine, cutoff, res, env, pan, fader, bar;
    juce::ComboBox table;
    juce::TextButton poly { "POLY" }, mono { "MONO" }, legato { "LEGATO" };
    juce::ToggleButton powerOn, powerOff;
    juce::Label name;
};
} // namespace

TEST (LookAndFeelWindow, ScreenOfThemedControlsWithAMenuOpen)
{
    // Declared first so that it's destroyed last, after the window and the showcase that use it.
    kv::ScopedDefaultLookAndFeel theme;
    Showcase showcase (theme.get());
    test::ShownWindow window (showcase, { 60, 60 });
    ASSERT_TRUE (window.focus());

    juce::PopupMenu favourites;
    // The trailing flags are enabled and ticked. Ids have to be non-zero, as a menu reports 0 when
    // it's dismissed.
    favourites.addItem (101, "Glass Choir   (Pads)", true, true);
    favourites.addItem (102, "Dust Bells   (Keys)");
    juce::PopupMenu menu;
    menu.addItem (1, "Init");
    menu.addSubMenu (juce::String::charToString (kv::starCharacter) + " FAVORITES", favourites);
    menu.addSeparator();
    menu.addSectionHeader ("PADS");
    menu.addItem (2, juce::String::charToString (kv::starCharacter) + " Glass Choir", true, true);
    menu.addItem (3, "Frozen Lake");
    menu.addItem (4, "Nothing here yet", false);
    menu.addSeparator();
    menu.addItem (5, juce::String::charToString (kv::gearCharacter) + "  Restore factory presets");
    // Menu options take a screen area, so this needs the showcase already placed in its window.
    const auto anchor = showcase.localAreaToGlobal (juce::Rectangle<int> (650, 196, 10, 10));
    juce::File file;
    juce::Point<int> menuCorner;
    // The second function may run again when it returns false, so menuCorner and file keep the
    // values of the last attempt.
    const bool captured = test::withShownMenu (
        [&] {
            // A click in the window first, as a user opening a menu has just made.
            test::realClick (showcase, { 430.0f, 490.0f });
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (anchor).withMinimumWidth (110));
        },
        [&] (auto& menuWindow) {
            // Hover "Glass Choir" so the highlight shows.
            if (menuWindow == nullptr)
                return false; // dismissed meanwhile: try again
            const auto items = test::getMenuItemComponents (*menuWindow);
            if (items.size() < 5)
                return false;
            // Separators and headers count as items: Init, the submenu, a separator, the header,
            // then "Glass Choir" at index 4.
            test::realMove (test::centreOnScreen (*items[4]));
            test::pump (250);
            // The menu can close while messages are pumped, so the pointer has to be checked again
            // before it's used.
            if (menuWindow == nullptr)
                return false;
            // Relative to the window's top left, which makes it a pixel position in the captured
            // image.
            menuCorner = menuWindow->getScreenBounds().getBottomRight() - window.getWindow().getScreenPosition();
            file = test::captureComponent (window.getWindow(), "look-and-feel");
            // A menu that closed during the capture may be missing from the picture, so that
            // attempt doesn't count.
            return menuWindow != nullptr;
        });
    ASSERT_TRUE (captured);
    ASSERT_TRUE (file.existsAsFile());
    const auto shot = test::loadImage (file);
    // Equal sizes also mean one image pixel per component pixel, which the pixel lookup below
    // relies on.
    EXPECT_EQ (shot.getWidth(), showcase.getWidth());
    EXPECT_EQ (shot.getHeight(), showcase.getHeight());
    // Samples just inside the menu's bottom right corner, clear of its text. It fails if the menu
    // isn't in the picture or its background colour changes.
    EXPECT_EQ (shot.getPixelAt (menuCorner.x - 4, menuCorner.y - 3).getARGB(), 0xff1a1a1cu);
    test::dismissMenus();
}

// The framework's own windows under the shared default: an alert with a text editor and a combo box
// (the save dialog's kind) and a tooltip.
TEST (LookAndFeelWindow, ScreenOfAnAlertAndATooltip)
{
    kv::ScopedDefaultLookAndFeel theme;
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (kv::Theme::dark);
            kv::paintCard (g, getLocalBounds().toFloat().reduced (16.0f), 8.0f, kv::Theme::accent);
        }
    } backdrop;
    backdrop.setSize (640, 360);
    juce::TextButton save ("SAVE");
    save.setTooltip ("Save the sound as a preset");
    save.setBounds (40, 40, 70, 28);
    backdrop.addAndMakeVisible (save);
    // With a parent given, the tip is a child of the backdrop, not a desktop window of its own. It
    // appears 50 ms after the mouse settles on the button.
    juce::TooltipWindow tooltips (&backdrop, 50);

    test::ShownWindow window (backdrop, { 60, 60 });
    test::realMove (test::centreOnScreen (save));
    ASSERT_TRUE (test::pumpUntil ([&] { return tooltips.isShowing(); }, 3000));

    juce::AlertWindow alert ("Save preset", "Name it and pick a category. It's saved in your preset folder.",
                             juce::MessageBoxIconType::NoIcon);
    alert.addTextEditor ("name", "Glass Choir", "Name");
    juce::StringArray categories { "Bass", "Leads", "Pads", "Keys" };
    alert.addComboBox ("category", categories, "Category");
    // An index counted from 0, unlike an id, so this selects "Pads".
    alert.getComboBoxComponent ("category")->setSelectedItemIndex (2);
    alert.addButton ("Save", 1);
    alert.addButton ("Cancel", 0);
    // The alert has no parent, so its bounds are screen coordinates.
    alert.setBounds (alert.getBounds().withCentre (backdrop.getScreenBounds().getCentre().translated (60, 20)));
    // Shown by hand and not run modally, so the test carries on to the checks and the capture.
    alert.setVisible (true);
    alert.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    // Nothing sets a look-and-feel on the alert, so this shows that it picks up the default.
    EXPECT_EQ (&alert.getLookAndFeel(), &theme.get());
    EXPECT_EQ (alert.getTextEditor ("name")->getFont().getTypefacePtr().get(), kv::getSharedTypeface().get());
    test::pump (200);

    // The alert is a desktop window of its own and may reach past the backdrop's window, so the
    // area joins the bounds of all three.
    const auto area = window.getWindow().getScreenBounds().getUnion (alert.getScreenBounds()).getUnion (tooltips.getScreenBounds());
    const auto file = test::captureScreen ("look-and-feel-alert", area);
    EXPECT_TRUE (file.existsAsFile());
    alert.removeFromDesktop();
}
