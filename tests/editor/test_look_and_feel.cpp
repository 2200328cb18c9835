// The look-and-feel: knobs (value arc from the right angle, ticks, the cached cap), linear sliders,
// buttons, and the shared default that carries the theme into menus, alerts and default fonts.
#include "EditorHarness.h"

#include "editor/LookAndFeel.h"
#include "editor/Theme.h"

#include <gtest/gtest.h>

namespace
{
// Paints into an image that starts out cleared, so a pixel the drawing did not touch keeps alpha
// 0. The checks for missing ticks and for text ink rely on that.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Strict enough that a faint or half-blended pixel fails: alpha and green must both be above 150,
// with red and blue below 110. Full lime (0, 255, 0) passes.
bool isGreen (juce::Colour c) { return c.getAlpha() > 150 && c.getGreen() > 150 && c.getRed() < 110 && c.getBlue() < 110; }
bool isRed (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110; }

// Angles run clockwise from the top, in radians. The sweep from 1.2 pi to 2.8 pi is 1.6 pi (288
// degrees), and its middle, 2 pi, is the top, so a proportion of 0.5 points straight up.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// Calls the drawing method directly with the proportion, so the knob tests need not set a slider
// value. The slider still matters for its range, colours and enabled state.
juce::Image drawKnob (kv::LookAndFeel& lf, juce::Slider& slider, int size, float proportion)
{
    return render (size, size, [&] (juce::Graphics& g) {
        lf.drawRotarySlider (g, 0, 0, size, size, proportion, startAngle, endAngle, slider);
    });
}

// Samples the image on a circle around its centre, with angle 0 at the top and growing clockwise,
// as the knob angles do. The 0.5 turns a position into a pixel index: at the top of a 120 px
// image, radius 55 gives y = 60 - 55 - 0.5 = 4.5 before rounding.
juce::Colour pixelAtAngle (const juce::Image& image, float radius, float angle)
{
    const float c = (float) image.getWidth() / 2.0f;
    return image.getPixelAt (juce::roundToInt (c + radius * std::sin (angle) - 0.5f), juce::roundToInt (c - radius * std::cos (angle) - 0.5f));
}
} // namespace

//==============================================================================
TEST (LookAndFeelKnob, ValueArcStartsAtZerosAngleForRangesAcrossZero)
{
    kv::LookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::lime);

    constexpr float top = juce::MathConstants<float>::twoPi; // value 0 of a symmetric range
    // The three flags say whether green is expected just after the start angle, just after the top
    // and just before it. A proportion of 0.75 lies at 1.2 pi + 0.75 * 1.6 pi = 2.4 pi. For 0..1
    // the arc runs from 1.2 pi and covers all three probes; for -24..24 it runs from 2 pi and
    // covers only the one just after the top.
    struct Case { double minimum, maximum; float proportion; bool nearStart, justAfterTop, justBeforeTop; };
    const Case cases[] {
        { 0.0, 1.0, 0.75f, true, true, true },       // unipolar: from the start angle
        { -24.0, 24.0, 0.75f, false, true, false },  // bipolar, above zero: from the top
        { -24.0, 24.0, 0.25f, false, false, true },  // bipolar, below zero: up to the top
        { -24.0, 24.0, 0.5f, false, false, false },  // at zero: no arc
        { -24.0, -1.0, 0.75f, true, true, true },    // entirely below zero: from the start angle
        { 0.0, 1.0, 0.0f, false, false, false },     // at the start: no arc
    };
    // The arc of a 120 px knob lies at radius 55 (R = 57, track radius R - 2).
    for (const auto& c : cases)
    {
        slider.setRange (c.minimum, c.maximum);
        const auto image = drawKnob (lf, slider, 120, c.proportion);
        const auto where = juce::String (c.minimum) + ".." + juce::String (c.maximum) + " at " + juce::String (c.proportion);
        // An offset of 0.15 radians at radius 55 is about 8 px along the arc, which keeps the
        // probes clear of the exact angle where an arc starts or stops.
        EXPECT_EQ (isGreen (pixelAtAngle (image, 55.0f, startAngle + 0.15f)), c.nearStart) << where;
        EXPECT_EQ (isGreen (pixelAtAngle (image, 55.0f, top + 0.15f)), c.justAfterTop) << where;
        EXPECT_EQ (isGreen (pixelAtAngle (image, 55.0f, top - 0.15f)), c.justBeforeTop) << where;
        // The track runs the whole way.
        EXPECT_GT (pixelAtAngle (image, 55.0f, endAngle - 0.1f).getAlpha(), 200) << where;
    }

    // A disabled knob's arc is dimmed.
    slider.setRange (0.0, 1.0);
    slider.setEnabled (false);
    // A proportion of 1 sweeps the arc across the top, so the probe there is on the arc and not on
    // bare track.
    const auto dimmed = drawKnob (lf, slider, 120, 1.0f);
    // These two checks belong together: the first fails if the arc keeps its full strength, the
    // second if it loses its green altogether.
    EXPECT_FALSE (isGreen (pixelAtAngle (dimmed, 55.0f, top)));
    EXPECT_GT (pixelAtAngle (dimmed, 55.0f, top).getGreen(), pixelAtAngle (dimmed, 55.0f, top).getRed());
}

TEST (LookAndFeelKnob, TicksOnlyAboveRadiusSixteen)
{
    kv::LookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // 40 px: R = 17, cap radius 8, the top tick from radius 10 to 12.5. 38 px: R = 16.
    const auto withTicks = drawKnob (lf, slider, 40, 0.0f);
    // At 38 px the radius is exactly 16, the largest that must still have no ticks.
    const auto without = drawKnob (lf, slider, 38, 0.0f);
    // The centre line of a 40 px image lies at x = 20, between columns 19 and 20, so a thin tick
    // is shared by both and their alphas are added. Row 8 lies within the tick, which spans y = 20
    // - 12.5 = 7.5 to 20 - 10 = 10.
    EXPECT_GT (withTicks.getPixelAt (19, 8).getAlpha() + withTicks.getPixelAt (20, 8).getAlpha(), 60);
    // The centre is at 19 here, so this block spans the centre line and lies 8 to 12 px above the
    // centre, between the cap and the arc. Untouched pixels there have alpha 0.
    for (int y = 7; y <= 10; ++y)
        for (int x = 17; x <= 20; ++x)
            EXPECT_EQ (without.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (LookAndFeelKnob, CapImagesAreCachedOncePerDiameter)
{
    kv::LookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    EXPECT_EQ (lf.getNumCachedKnobCaps(), 0u);
    const auto first = drawKnob (lf, slider, 60, 0.3f);
    // A different value at the same size must reuse the cap, so the cached image cannot contain
    // anything that turns with the value.
    drawKnob (lf, slider, 60, 0.9f);
    EXPECT_EQ (lf.getNumCachedKnobCaps(), 1u);
    drawKnob (lf, slider, 80, 0.3f);
    EXPECT_EQ (lf.getNumCachedKnobCaps(), 2u);
    // The same picture again, from the cache.
    const auto again = drawKnob (lf, slider, 60, 0.3f);
    EXPECT_EQ (lf.getNumCachedKnobCaps(), 2u);
    // Samples every third pixel in both directions, 400 in all. ASSERT stops at the first
    // difference instead of reporting hundreds.
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 60; x += 3)
            ASSERT_EQ (first.getPixelAt (x, y), again.getPixelAt (x, y));
    // The cap radius never drops below 4, so even the smallest knob gets an 8 px cap.
    drawKnob (lf, slider, 8, 0.5f);
    EXPECT_EQ (lf.getNumCachedKnobCaps(), 3u);

    // The cap is metal: its centre is opaque grey, its face brightest towards the top-left light.
    const auto knob = drawKnob (lf, slider, 100, 0.0f);
    const auto centre = knob.getPixelAt (50, 50);
    EXPECT_EQ (centre.getAlpha(), 255);
    // Red and blue within 20 of each other is what counts as grey here, which leaves room for a
    // slight tint.
    EXPECT_NEAR (centre.getRed(), centre.getBlue(), 20);
}

//==============================================================================
TEST (LookAndFeelSlider, HorizontalFillStartsAtZeroForBipolarRanges)
{
    kv::LookAndFeel lf;
    for (const bool bipolar : { false, true })
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
        // Only the minimum differs between the two rounds. With the value at 0.5, the fill runs
        // from the left end in 0..1 but from the middle in -1..1.
        slider.setRange (bipolar ? -1.0 : 0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        // The bounds must be set before getPositionOfValue is called, because the slider works out
        // its pixel positions from its own size.
        slider.setBounds (0, 0, 220, 30);
        const auto position = (float) slider.getPositionOfValue (0.5);
        const auto image = render (220, 30, [&] (juce::Graphics& g) {
            lf.drawLinearSlider (g, 0, 0, 220, 30, position, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });
        const int fillRow = 15; // t = 13, the fill from t to t + 4
        const auto at = [&] (double value) { return image.getPixelAt ((int) slider.getPositionOfValue (value), fillRow); };
        EXPECT_TRUE (isRed (at (0.25))) << bipolar;
        // One probe for each kind of range: -0.5 lies left of zero and must stay unfilled in the
        // bipolar round, while 0.02 lies just inside the left end and must be filled in the
        // unipolar one.
        EXPECT_EQ (isRed (at (bipolar ? -0.5 : 0.02)), ! bipolar) << bipolar;
        EXPECT_FALSE (isRed (at (0.9))) << bipolar;
        // The centre mark sticks out above the groove at zero.
        const auto mark = image.getPixelAt ((int) slider.getPositionOfValue (0.0), 10);
        // Row 10 is above the fill, which starts at row 13, so only a mark that sticks out can
        // give this pixel any alpha. The unipolar range has its zero at the end and gets no mark.
        EXPECT_EQ (mark.getAlpha() > 40, bipolar) << bipolar;
    }
}

TEST (LookAndFeelSlider, BarFillsFromZeroAndVerticalFromTheBottom)
{
    kv::LookAndFeel lf;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setColour (juce::Slider::trackColourId, juce::Colours::red);
    bar.setRange (-10.0, 10.0);
    bar.setBounds (0, 0, 200, 20);
    const auto position = (float) bar.getPositionOfValue (-5.0);
    const auto image = render (200, 20, [&] (juce::Graphics& g) {
        lf.drawLinearSlider (g, 0, 0, 200, 20, position, 0, 0, juce::Slider::LinearBar, bar);
    });
    // With the value at -5 the bar is filled between -5 and 0. So -2.5 is inside the fill, 2.5 is
    // on the far side of zero and -7.5 is beyond the value.
    EXPECT_TRUE (isRed (image.getPixelAt ((int) bar.getPositionOfValue (-2.5), 10)));
    EXPECT_FALSE (isRed (image.getPixelAt ((int) bar.getPositionOfValue (2.5), 10)));
    EXPECT_FALSE (isRed (image.getPixelAt ((int) bar.getPositionOfValue (-7.5), 10)));

    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setColour (juce::Slider::trackColourId, juce::Colours::red);
    const auto vertical = render (30, 200, [&] (juce::Graphics& g) {
        // The position 80 is handed over as a pixel row, so the fader needs neither bounds nor a
        // value. Rows count downwards: 150 is below the thumb and filled, 40 is above it and
        // empty.
        lf.drawLinearSlider (g, 0, 0, 30, 200, 80.0f, 0, 0, juce::Slider::LinearVertical, fader);
    });
    EXPECT_TRUE (isRed (vertical.getPixelAt (15, 150)));
    EXPECT_FALSE (isRed (vertical.getPixelAt (15, 40)));
    EXPECT_EQ (vertical.getPixelAt (15, 80), juce::Colours::white); // the thumb
}

//==============================================================================
TEST (LookAndFeelButton, TextColourFollowsToggleAndEnabledState)
{
    kv::LookAndFeel lf;
    struct Case { bool toggled, enabled; juce::Colour expected; };
    const Case cases[] { { false, true, kv::Theme::text }, { true, true, kv::Theme::dark }, { false, false, kv::Theme::grey } };
    for (const auto& c : cases)
    {
        juce::TextButton button ("SYNTH");
        button.setSize (80, 24);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // Only the text is drawn, on a transparent image, so whatever has ink belongs to a letter.
        const auto image = render (80, 24, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
        int ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                {
                    // Only fully opaque pixels get this far. The smoothed edges of the letters
                    // have a lower alpha and are left out of the exact colour comparison.
                    ++ink;
                    ASSERT_EQ (p.withAlpha ((juce::uint8) 255), c.expected) << c.toggled << c.enabled;
                }
        // Without this minimum a button that drew no text at all would pass, since the colour
        // check runs only where there is ink.
        EXPECT_GT (ink, 20);
    }

    // A parent switched off disables the text too.
    juce::Component parent;
    juce::TextButton child ("SAVE");
    parent.addAndMakeVisible (child);
    child.setSize (60, 24);
    // The child's own enabled flag stays on. In JUCE isEnabled() also asks the parents, and the
    // text colour has to follow that combined answer.
    parent.setEnabled (false);
    const auto image = render (60, 24, [&] (juce::Graphics& g) { lf.drawButtonText (g, child, false, false); });
    bool sawGrey = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            sawGrey = sawGrey || image.getPixelAt (x, y) == kv::Theme::grey;
    EXPECT_TRUE (sawGrey);
}

TEST (LookAndFeelButton, ToggledBackgroundUsesTheOnColour)
{
    kv::LookAndFeel lf;
    juce::TextButton button ("FX");
    button.setSize (60, 28);
    button.setColour (juce::TextButton::buttonOnColourId, kv::Theme::accent);
    const auto paint = [&] (bool toggled, bool down) {
        button.setToggleState (toggled, juce::dontSendNotification);
        // The blue passed as the background colour must show in neither state: switched on, the
        // face takes the hue of buttonOnColourId, and switched off it must be dark and almost
        // colourless.
        return render (60, 28, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, juce::Colours::blue, false, down); })
            .getPixelAt (30, 14);
    };
    const auto on = paint (true, false), off = paint (false, false), pressed = paint (true, true);
    EXPECT_NEAR (on.getHue(), kv::Theme::accent.getHue(), 0.03f);
    EXPECT_GT (on.getBrightness(), 0.8f);
    // The pressed picture is also toggled on, so the pair differs only in the down flag.
    EXPECT_LT (pressed.getBrightness(), on.getBrightness());
    EXPECT_LT (off.getBrightness(), 0.2f);
    EXPECT_LT (off.getSaturation(), 0.2f);
}

TEST (LookAndFeelButton, PowerSwitchFaceLightsInItsTickColour)
{
    kv::LookAndFeel lf;
    juce::ToggleButton power;
    power.setSize (30, 30);
    power.setColour (juce::ToggleButton::tickColourId, juce::Colours::lime);
    const auto paint = [&] (bool on) {
        power.setToggleState (on, juce::dontSendNotification);
        return render (30, 30, [&] (juce::Graphics& g) { lf.drawToggleButton (g, power, false, false); });
    };
    const auto on = paint (true), off = paint (false);
    // The face's lower right, away from the specular spot.
    const auto lit = on.getPixelAt (18, 18), unlit = off.getPixelAt (18, 18);
    EXPECT_GT (lit.getGreen(), 150);
    EXPECT_LT (lit.getRed(), 150);
    EXPECT_LT (unlit.getBrightness(), 0.2f);
    // The metal bezel around it.
    EXPECT_GT (off.getPixelAt (15, 3).getAlpha(), 200);
}

//==============================================================================
TEST (LookAndFeelFonts, EveryTextHookUsesTheEmbeddedFace)
{
    kv::LookAndFeel lf;
    // The checks below compare addresses, so a hook must return this very typeface object. Another
    // one with the same name would not do.
    const auto face = kv::getSharedTypeface().get();
    juce::TextButton button;
    button.setSize (50, 30);
    juce::ComboBox box;
    box.setSize (120, 24);
    juce::Label label ({}, "x");
    label.setFont (juce::Font (17.0f));
    juce::Slider slider;

    EXPECT_EQ (lf.getTextButtonFont (button, 30).getTypefacePtr().get(), face);
    // The height passed in decides the text size, not the button's own height: the same 30 px
    // button gives 12 for 30 and 9 for 15.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 15).getHeight(), 9.0f);
    EXPECT_EQ (lf.getComboBoxFont (box).getTypefacePtr().get(), face);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_EQ (lf.getPopupMenuFont().getTypefacePtr().get(), face);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_EQ (lf.getLabelFont (label).getTypefacePtr().get(), face);
    // A label keeps the height it was given, 17 here, and only its face is replaced.
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 17.0f);
    EXPECT_EQ (lf.getAlertWindowMessageFont().getTypefacePtr().get(), face);
    EXPECT_EQ (lf.getSliderPopupFont (slider).getTypefacePtr().get(), face);

    juce::Label inside;
    lf.positionComboBoxText (box, inside);
    // The text starts 6 px in and is 96 px wide, which leaves 120 - 6 - 96 = 18 px free at the
    // right end of the box.
    EXPECT_EQ (inside.getBounds(), juce::Rectangle<int> (6, 0, 96, 24));
    EXPECT_EQ (inside.getFont().getTypefacePtr().get(), face);

    // createSliderTextBox hands over a new label that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::Label> textBox (lf.createSliderTextBox (slider));
    EXPECT_EQ (textBox->getFont().getTypefacePtr().get(), face);
    EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), 10.0f);
    EXPECT_EQ (textBox->findColour (juce::Label::textColourId), kv::Theme::dimText);
    EXPECT_EQ (textBox->findColour (juce::Label::backgroundColourId).getAlpha(), 0);

    EXPECT_EQ (lf.getMinimumScrollbarThumbSize (*std::make_unique<juce::ScrollBar> (true)), 24);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), kv::Theme::accent);
    // The leading 0x66 is the alpha, 102 of 255 or 40 %, so selected text stays visible through
    // the highlight.
    EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x66fbb716u);
}

TEST (LookAndFeelDefault, SharedByEveryHolderAndRestoredAfterTheLast)
{
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    // Holding the pointer keeps the face alive for the whole test, so its address stays valid for
    // every comparison below.
    const auto face = kv::getSharedTypeface();
    // The starting condition: without a holder a nameless font resolves to some other face. If it
    // did not, the equal checks inside the scope would prove nothing.
    EXPECT_NE (juce::Font (14.0f).getTypefacePtr().get(), face.get());

    {
        kv::ScopedDefaultLookAndFeel first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
        // Fonts that name no face, as alert windows, tooltips and text editors make them.
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr().get(), face.get());
        EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr().get(), face.get());

        // The alert is given no look-and-feel of its own, so it falls back to the default one. It
        // is declared after the holder and therefore destroyed before it.
        juce::AlertWindow alert ("Replace preset?", "\"Pad\" already exists in Pads. Replace it?", juce::MessageBoxIconType::NoIcon);
        EXPECT_EQ (&alert.getLookAndFeel(), &first.get());

        {
            kv::ScopedDefaultLookAndFeel second;
            // A nested holder gets the existing instance instead of making a second one.
            EXPECT_EQ (&second.get(), &first.get());
        }
        // The inner holder has gone but the outer one remains, so the default must not have been
        // restored yet.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
    // JUCE caches the typefaces it looks up, so this also shows that a lookup made under the theme
    // does not linger after it.
    EXPECT_NE (juce::Font (14.0f).getTypefacePtr().get(), face.get());

    // And again: a new editor after all were closed.
    kv::ScopedDefaultLookAndFeel again;
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr().get(), face.get());
}

TEST (LookAndFeelWindow, ShownMenusUseTheThemeAndTheEmbeddedFace)
{
    // Declared first and so destroyed last: the button, the window and the menu all draw with this
    // look-and-feel.
    kv::ScopedDefaultLookAndFeel theme;
    juce::TextButton button ("MENU");
    button.setSize (200, 40);
    button.onClick = [&] {
        juce::PopupMenu menu;
        menu.addSectionHeader ("PRESETS");
        menu.addItem (1, juce::String::charToString (kv::starCharacter) + " Glass Choir", true, true);
        menu.addItem (2, "Init");
        // The menu window keeps its own copy of the items, so the local menu may go out of scope
        // here. No callback is needed, as no item gets chosen.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));
    };
    test::ShownWindow window (button);
    juce::Image shot;
    const bool shown = test::withShownMenu ([&] { test::realClick (button); },
                                            [&] (auto& menu) {
                                                EXPECT_EQ (&menu->getLookAndFeel(), &theme.get());
                                                // The picture has to be taken inside this callback,
                                                // while the menu is on screen. Only the loaded image
                                                // is carried out, for the colour check below.
                                                shot = test::loadImage (test::captureComponent (*menu, "themed-menu"));
                                                return menu != nullptr && shot.isValid();
                                            });
    ASSERT_TRUE (shown);
    // The background colour, away from the items' text.
    EXPECT_EQ (shot.getPixelAt (shot.getWidth() - 4, shot.getHeight() - 3).getARGB(), 0xff1a1a1cu);
    // Nothing was chosen, so the menu is closed here, before the window, the button it was opened
    // from and the theme are destroyed.
    test::dismissMenus();
}
