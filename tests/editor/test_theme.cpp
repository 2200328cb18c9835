// The palette tables, the embedded typeface (every text the editor draws has ink in it), the grain
// texture and the painters, drawn on images.
#include "EditorHarness.h"

#include "editor/Theme.h"
#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Gives the painter a fully transparent canvas and returns what it drew. Since nothing is filled
// in beforehand, the alpha of a pixel tells how much the painter itself put there, and the tests
// below read it that way.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Red must exceed 120 and lead both other channels by more than 60: 0xffff2020 has 255 against 32
// and passes, a grey fails. Pixels are read back with their alpha divided out, so a faint red glow
// on the empty canvas still counts as red; alpha 0 is ruled out first because such a pixel has no
// colour.
bool isReddish (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 120 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; }
} // namespace

//==============================================================================
TEST (ThemeColours, SourceAndOscillatorTables)
{
    struct Case { int index; juce::uint32 argb; };
    // Indices 4 to 11 are left out because the macro loop below covers them. Entries 18 and 19
    // follow the theme's constants, while the others are literals that must be changed together
    // with the palette.
    const Case sources[] { { 0, 0xffffd34d }, { 1, 0xff5cc8ff }, { 2, 0xffff6ad5 }, { 3, 0xff9fd36c },
                           { 12, 0xffff9a3c }, { 13, 0xff7fe0d0 }, { 14, 0xffb59cff }, { 15, 0xffff7070 },
                           { 16, 0xffd8f06a }, { 17, 0xfff0a0ff }, { 18, kv::Theme::accent.getARGB() },
                           { 19, kv::Theme::blue.getARGB() }, { 20, 0xffffb35c }, { 21, 0xff6fe3ff },
                           // above the table: Slide's colour; below it: clamped to LFO 1
                           { 25, 0xff6fe3ff }, { 1000, 0xff6fe3ff }, { -1, 0xffffd34d }, { -100000, 0xffffd34d } };
    for (const auto& c : sources)
        EXPECT_EQ (kv::getSourceColour (c.index).getARGB(), c.argb) << "source " << c.index;

    // The macro sources, 4 to 11, share a single colour.
    for (int macro = 4; macro < 12; ++macro)
        EXPECT_EQ (kv::getSourceColour (macro).getARGB(), 0xffece6d6u) << "macro source " << macro;

    // Oscillator colours repeat every four, where source colours clamp at the ends. The index i &
    // 3 also works for negative numbers: -1 gives 3, -4 gives 0, 5 gives 1.
    const juce::uint32 oscillators[] { kv::Theme::accent.getARGB(), kv::Theme::blue.getARGB(), 0xffe8e8e8, 0xff9fd36c };
    for (int i = -4; i < 12; ++i)
        EXPECT_EQ (kv::getOscillatorColour (i).getARGB(), oscillators[i & 3]) << "oscillator " << i;
}

//==============================================================================
TEST (ThemeTypeface, FontsShareTheOneEmbeddedFace)
{
    const auto face = kv::getSharedTypeface();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "League Spartan");
    // Pointers are compared, not names: a second call has to hand out the same object rather than
    // load the face again.
    EXPECT_EQ (kv::getSharedTypeface().get(), face.get());

    for (const float height : { 9.0f, 13.0f, 40.0f })
    {
        const auto font = kv::makeFont (height);
        // A font that was looked up by name could quietly resolve to an installed or substitute
        // face. Comparing the typeface pointer catches that, and the lines below check that
        // derived fonts keep the pointer as well.
        EXPECT_EQ (font.getTypefacePtr().get(), face.get()) << height;
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        // The face is bold, so the menus' boldened section fonts keep it too.
        EXPECT_EQ (font.boldened().getTypefacePtr().get(), face.get()) << height;
        EXPECT_EQ (font.withHeight (height * 2.0f).getTypefacePtr().get(), face.get()) << height;
    }
}

TEST (ThemeTypeface, BytesThatAreNoFontGiveTheSystemFaceInsteadOfACrash)
{
    // The size is passed on its own because the bytes may contain zeros. The TrueType signature
    // starts with one, so a string length would come out as 0.
    struct Case { const char* bytes; size_t size; bool font; };
    // sizeof counts the closing zero too: 4 signature bytes, 14 characters and 1 terminator make
    // 19.
    const char trueType[] = "\x00\x01\x00\x00rest-of-header";
    // A signature alone isn't enough: "OTTO" with 4 bytes is refused, while the same four letters
    // with twelve more behind them are accepted. The check looks at the start and the length only,
    // so a true result doesn't promise a usable font.
    const Case cases[] { { "OTTOxxxxxxxxxxxx", 16, true }, { trueType, sizeof (trueType), true },
                         { "trueyyyyyyyyyyyy", 16, true }, { "OTTO", 4, false }, { "<?xml version=\"1.0\"?>", 21, false },
                         { "\x89PNG\r\n\x1a\nxxxxxxxx", 16, false }, { "", 0, false } };
    for (const auto& c : cases)
        EXPECT_EQ (kv::isFontData (c.bytes, c.size), c.font) << c.bytes;
    // A null pointer has to be refused even when the size claims 100 bytes, without reading
    // through it.
    EXPECT_FALSE (kv::isFontData (nullptr, 100));

    // Not a font at all, and a font's signature on bytes that are no font.
    const juce::String junk = juce::String::repeatedString ("not a font ", 200);
    // The table above accepts this signature when enough bytes follow, and here 2200 do. So this
    // block gets beyond the signature check and the fallback has to come from the later attempt to
    // load it; the plain junk block covers the earlier exit.
    juce::MemoryBlock fakeFont ("OTTO", 4);
    fakeFont.append (junk.toRawUTF8(), junk.getNumBytesAsUTF8());
    for (const auto& block : { juce::MemoryBlock (junk.toRawUTF8(), junk.getNumBytesAsUTF8()), fakeFont })
    {
        // The caller gets a working typeface for either block, never null. The width and the drawn
        // pixels then show that it really has glyphs.
        const auto face = kv::createTypefaceFromFontData (block.getData(), block.getSize());
        ASSERT_NE (face, nullptr);
        EXPECT_GT (face->getStringWidth ("CUTOFF"), 0.0f);
        const auto ink = render (120, 30, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (face).withHeight (20.0f));
            g.drawText ("CUTOFF", 0, 0, 120, 30, juce::Justification::centred);
        });
        // Counts pixels with any ink at all. The system face differs between machines, so the
        // limit of 50 only tells a drawn word from an empty image and says nothing about its
        // shape.
        int inked = 0;
        for (int y = 0; y < ink.getHeight(); ++y)
            for (int x = 0; x < ink.getWidth(); ++x)
                inked += ink.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (inked, 50);
    }
}

// Every text the editor shows: captions, tabs, menus, tooltips, notices, the parameter model's
// names, choice lists and value texts, and the symbols (star, gear, angle quotes, close cross).
TEST (ThemeTypeface, EveryCharacterTheEditorDrawsHasItsOwnGlyph)
{
    // This list is kept by hand: a new caption with an unusual character is tested only once it's
    // added here. Order and repeats don't matter, because only the set of characters is used. The
    // last two rows add digits, punctuation and both alphabets, so these are covered even where no
    // caption has them.
    juce::StringArray texts {
        juce::String::charToString (kv::starCharacter) + " FAVORITES",
        juce::String::charToString (kv::starCharacter) + " Glass Choir",
        juce::String::charToString (kv::gearCharacter),
        juce::String::charToString (0x2039), juce::String::charToString (0x203a), juce::String::charToString (0x00d7),
        "BRIMV*LTER", "WAVETABLE + GRAIN SYNTH  BY OSTRAVEL", "BRIMVOLTER 1.0.1", "PLUG-IN",
        "SYNTH", "ARP", "FX", "SEQ", "SETTINGS", "SAVE", "VOLUME", "Peak", "Init", "Init (everything at its default)",
        "Presets: click for the list", "Favourite: star this preset (it's listed under FAVORITES in the preset menu)",
        "Star a preset (the star in the name box) to add it here", "Save preset", "Name", "Category",
        "Name it and pick a category. It's saved in your preset folder.", "Replace preset?",
        "\"Glass Choir\" already exists in Pads. Replace it?", "Replace", "Cancel", "OK", "Untitled",
        "Ostravel website", "Show preset folder", "Restore missing factory presets", "Check for updates now",
        "Check for updates automatically", "Brimvolter updates", "Brimvolter 1.0.1 is the latest version.",
        "Couldn't reach www.ostravel.com. Check your internet connection and try again.",
        "Brimvolter 1.2.0 IS AVAILABLE", "Free update: install it over this version. Your sounds and settings stay.",
        "WHAT'S NEW", "DOWNLOAD", "Skip this version", "What's new, on ", "latest version",
        "OSC 1", "WT", "GRAIN", "WARP", "UNISON", "DETUNE", "SPREAD", "OCT", "SEMI", "FINE", "LEVEL", "PAN", "POS",
        "SIZE", "DENSITY", "SPRAY", "RANDOM", "TUNE", "FILTER", "CUTOFF", "RES", "DRIVE", "FAT", "TYPE", "KEY",
        "AMP ENVELOPE", "FILTER ENVELOPE", "MOD ENVELOPE", "AMOUNT", "TO FILTER", "LFO 1", "RATE", "SHAPE", "SYNC",
        "PHASE", "SMOOTH", "MODULATION", "MACROS", "MACRO 1", "Macro 1", "TARGETS", "1 TARGET", "3 TARGETS",
        "NO TARGETS", "DRAG", "+ ADD", "+ ADD a knob, or drag a knob's name here (or onto the pad)",
        "Drag onto any knob to modulate it", "Drag onto any knob", "Drag the handle onto a knob to add a target",
        "Drag the name onto the XY pad", "Drag onto a knob of the oscillators, filter or amp (a value per note)",
        "Turn it; drag DRAG onto any knob; right-click for its targets and their depth",
        "Depth: drag (all the way = +/-100 %), double-click = +50 %", "Double-click to rename",
        "What this LFO modulates: set each depth or remove it", "Modulate with LFO 1", "Remove",
        "Put on the XY pad: X (left - right)", "Put on the XY pad: Y (down - up)", "Assign to X (left - right)",
        "Assign to Y (down - up)", "DROP: X OR Y?", "XY PAD", "X  LEFT - RIGHT", "Y  DOWN - UP", "XY X", "XY Y",
        "drag a handle onto any knob", "drag a knob's name onto the pad", "Mod Env", "Velocity", "Key", "Random",
        "Mod Wheel", "Aftertouch", "Pressure", "Slide", "VEL", "WHEEL", "AFTERTOUCH", "PRESSURE", "SLIDE",
        "ARPEGGIATOR", "SEQUENCER", "PLAYING", "LATCH", "MODE", "OCTAVES", "GATE", "SWING", "STEPS", "STEP",
        "LENGTH", "DIRECTION", "NOTE", "NOTES", "CHORD", "TYPES", "TRANSPOSE", "SCALE", "VELOCITY", "Rest", "Tie",
        "Keep the chord playing after you let go; a new chord replaces it",
        "Roll the dice: randomise this lane (step 1 always plays)",
        "Roll the dice: randomise this lane (musical ranges; step 1 stays on)", "EFFECTS", "CRUSH", "BITS", "MIX",
        "TIME", "FEEDBACK", "DAMPING", "DECAY", "DEPTH", "SPEED", "TONE", "REPEAT", "   BACKWARDS", "   FB ",
        "12 BIT   ", "16 FRAMES", "1.25 kHz", "440 Hz", "0.50 /s", "2.0 s", "-12.0 dB", "+7 %", "x 2",
        "SOUND", "UPDATES", "WINDOW SIZE", "VOICES", "POLY", "MONO", "LEGATO", "GLIDE / PORTAMENTO", "BEND RANGE",
        "PITCH / MPE", "MPE", "MPE BEND", "ALWAYS", "PANIC", "PANIC stops every sounding note at once.",
        "Stops every sounding note at once", "  (switches on past the middle)", "0123456789.,:;%/+-_()[]'\"&?!#=<>@",
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    };

    // The parameter texts come from the model itself, so a new parameter or choice is covered
    // without a change here.
    for (const auto& spec : kv::createParamSpecs())
    {
        texts.add (spec.name);
        texts.addArray (spec.choices);
        // The text of a value can depend on the value, for instance by its sign, so both ends, the
        // default and the midpoint are formatted. For a range of -12 to 12 the midpoint is 0.5 *
        // (-12 + 12) = 0.
        for (const float v : { spec.minValue, spec.defaultValue, spec.maxValue, 0.5f * (spec.minValue + spec.maxValue) })
            texts.add (kv::formatParamValue (spec, v));
    }
    for (const auto& chord : kv::chordTypes)
        texts.add (chord.name);
    texts.addArray (kv::fxDisplayNames);
    texts.addArray (kv::presetCategories);

    // The set keeps each character once, however many texts use it. The loop steps through whole
    // code points, not bytes, so a symbol that takes three bytes in UTF-8 enters as one character.
    std::set<juce::juce_wchar> characters;
    for (const auto& text : texts)
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            characters.insert (p.getAndAdvance());

    auto face = kv::getSharedTypeface();
    // Goes from character to glyph number to outline. The check for an empty glyph list matters:
    // getFirst() on an empty array gives 0, which would fetch the outline of glyph 0 instead of
    // reporting nothing.
    const auto outlineOf = [&face] (juce::juce_wchar c) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path path;
        if (! glyphs.isEmpty())
            face->getOutlineForGlyph (glyphs.getFirst(), path);
        return path;
    };
    // What a character the face lacks draws (empty, or the font's placeholder box).
    const auto missing = outlineOf (0x4e00);

    for (const auto c : characters)
    {
        // A space has no outline by nature and would fail the ink check.
        if (c == ' ')
            continue;
        const auto path = outlineOf (c);
        // A lacking glyph can show itself in two ways, so there are two checks: no outline, or the
        // bounds of the placeholder. The second is skipped when the placeholder itself is empty.
        // It compares boxes, not shapes, so a real glyph with exactly the placeholder's bounds
        // would fail as well.
        EXPECT_FALSE (path.isEmpty()) << "no ink for U+" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        EXPECT_FALSE (! missing.isEmpty() && path.getBounds() == missing.getBounds())
            << "placeholder glyph for U+" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
    }
    // Guards the loop above, which would pass without testing anything if no characters had been
    // collected.
    EXPECT_GT (characters.size(), 80u);
}

TEST (ThemeTypeface, DrawnSymbolsSitOnTheCapitals)
{
    auto face = kv::getSharedTypeface();
    // Looks up an outline as the test above does, but without the check for a missing glyph, so
    // use it only for characters the face has. The bounds are in the face's own units, which is
    // why the limits below are fractions of the capital H.
    const auto bounds = [&face] (juce::juce_wchar c) {
        juce::Path path;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        face->getOutlineForGlyph (glyphs.getFirst(), path);
        return path.getBounds();
    };
    const auto capital = bounds ('H');
    for (const auto symbol : { kv::starCharacter, kv::gearCharacter })
    {
        const auto b = bounds (symbol);
        // The symbol's middle may be off the middle of the capitals by 8 % of their height: with
        // capitals 0.7 high that is 0.056.
        EXPECT_NEAR (b.getCentreY(), capital.getCentreY(), capital.getHeight() * 0.08f);
        EXPECT_GT (b.getHeight(), capital.getHeight());
        // Together with the line above: taller than a capital, but less than 1.45 times as tall.
        EXPECT_LT (b.getHeight(), capital.getHeight() * 1.45f);
        // The advance has to be wider than the ink, or the text that follows a symbol, as in the
        // FAVORITES caption, would touch it.
        EXPECT_GT (face->getStringWidth (juce::String::charToString (symbol)), b.getWidth());
    }

    // The previous and next characters share the centring rule but may be a little lower than a
    // capital, down to 0.8 of its height, and have no upper limit here.
    for (const auto chevron : { kv::previousCharacter, kv::nextCharacter })
    {
        const auto b = bounds (chevron);
        EXPECT_NEAR (b.getCentreY(), capital.getCentreY(), capital.getHeight() * 0.08f);
        EXPECT_GT (b.getHeight(), capital.getHeight() * 0.8f);
    }

    const auto star = kv::makeStarPath ({ 10.0f, 20.0f, 40.0f, 40.0f });
    // The hundredth of a pixel allows for float rounding in points that lie right on the edge.
    EXPECT_TRUE (juce::Rectangle<float> (10.0f, 20.0f, 40.0f, 40.0f).expanded (0.01f).contains (star.getBounds()));
    EXPECT_NEAR (star.getBounds().getWidth(), 40.0f, 0.01f); // as large as fits, centred
    // The vertical centre of the box is 20 + 40 / 2 = 40.
    EXPECT_NEAR (star.getBounds().getCentreY(), 40.0f, 0.01f);
    // x = 30 is the middle of the box (10 + 40 / 2). One pixel below the top edge, that spot lies
    // inside the star only if a point is there; between two points it would be outside.
    EXPECT_TRUE (star.contains (30.0f, star.getBounds().getY() + 1.0f)); // the first point straight up
    const auto gear = kv::makeGearPath ({ 0.0f, 0.0f, 24.0f, 24.0f });
    EXPECT_FALSE (gear.contains (12.0f, 12.0f)); // the hole
    // This spot is 8 above the centre of the 24 pixel box, so it has to be in the solid ring
    // around the hole.
    EXPECT_TRUE (gear.contains (12.0f, 4.0f));
}

TEST (ThemeLogo, IsTheEmbeddedImageWithInkInsideItsMargin)
{
    const auto logo = kv::getLogoImage();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 512);
    EXPECT_EQ (logo.getHeight(), 512);
    // Grows to the smallest box around the solid pixels: the first hit replaces the empty
    // rectangle, later ones widen it. Only every second row and column is read, so an edge can be
    // one pixel off, well within the tolerance of 6 below.
    juce::Rectangle<int> ink;
    for (int y = 0; y < 512; y += 2)
        for (int x = 0; x < 512; x += 2)
            if (const auto c = logo.getPixelAt (x, y); c.getAlpha() > 128)
            {
                EXPECT_LT (c.getBrightness(), 0.2f);
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            }
    // Both side margins are 77, so the ink runs from 77 to 435. An image without ink leaves the
    // rectangle at 0 and fails here.
    EXPECT_NEAR (ink.getX(), 77, 6);
    EXPECT_NEAR (ink.getRight(), 512 - 77, 6);
    EXPECT_NEAR (ink.getCentreY(), 256, 6);
    EXPECT_GT (ink.getY(), 70);
}

//==============================================================================
TEST (ThemeGrain, NoiseGridsDrawTheirCellsInRowMajorOrder)
{
    // Two generators with the same seed give the same sequence. The grid uses up a, then b replays
    // it value by value, so exact float comparison is right and a change in the order of draws
    // shows up.
    juce::Random a (1234), b (1234);
    const auto grid = kv::makeNoiseGrid (4, a);
    ASSERT_EQ (grid.n, 4);
    ASSERT_EQ (grid.values.size(), 16u);
    for (const auto v : grid.values)
        EXPECT_EQ (v, b.nextFloat());
}

TEST (ThemeGrain, TextureIsTheSameEveryBuildAndStaysFaint)
{
    // Taken by reference, because the address is compared below: repeated calls have to return one
    // stored image, not equal copies. The fresh one is built separately for the pixel comparison.
    const auto& cached = kv::getGrainTexture();
    const auto fresh = kv::makeGrainTexture();
    ASSERT_EQ (cached.getWidth(), 384);
    ASSERT_EQ (cached.getHeight(), 384);
    EXPECT_EQ (cached.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (&cached, &kv::getGrainTexture());

    // The cast only satisfies the constructor. Access is read-only, so the shared texture isn't
    // changed for whoever draws with it next.
    const juce::Image::BitmapData first (const_cast<juce::Image&> (cached), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (const_cast<juce::Image&> (fresh), juce::Image::BitmapData::readOnly);
    int different = 0, maxAlpha = 0, light = 0, dark = 0;
    double alphaSum = 0;
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 384; ++x)
        {
            const auto p = first.getPixelColour (x, y);
            different += p != second.getPixelColour (x, y) ? 1 : 0;
            maxAlpha = std::max (maxAlpha, (int) p.getAlpha());
            // The conditional on the next line selects the counter itself. A fully transparent
            // pixel adds 0 to it, so it counts as neither light nor dark.
            alphaSum += p.getAlpha();
            (p.getBrightness() > 0.5f ? light : dark) += p.getAlpha() > 0 ? 1 : 0;
        }
    // Not one pixel may differ between two builds, so the noise has to start from a fixed seed.
    EXPECT_EQ (different, 0);
    // Noise at most 0.2 (51), a few faint strokes crossing over it.
    EXPECT_GT (maxAlpha, 40);
    EXPECT_LT (maxAlpha, 100);
    // The average is over all 147456 pixels, transparent ones included. The limits of 3 and 30 out
    // of 255 keep the grain between about 1 % and 12 % opacity.
    const double meanAlpha = alphaSum / (384.0 * 384.0);
    EXPECT_GT (meanAlpha, 3.0);
    EXPECT_LT (meanAlpha, 30.0);
    // Each kind has to cover about 7 % of the texture, so the grain both lightens and darkens what
    // lies under it.
    EXPECT_GT (light, 10000);
    EXPECT_GT (dark, 10000);
}

//==============================================================================
TEST (ThemePainters, CardAccentBarOnlyWhenTheAccentIsVisible)
{
    // The card covers x 20 to 180 and y 20 to 100, with room around it for glow and shadow. With
    // radius 8 the bar runs from 20 + 8 + 4 = 32 to 168, so the samples at 40, 100 and 150 are on
    // it and the one at 25 isn't.
    const juce::Rectangle<float> card (20.0f, 20.0f, 160.0f, 80.0f);
    const auto paint = [&] (juce::Colour accent) {
        return render (200, 130, [&] (juce::Graphics& g) { kv::paintCard (g, card, 8.0f, accent); });
    };

    const auto none = paint (juce::Colours::transparentBlack);
    const auto solid = paint (juce::Colour (0xffff2020));
    // The same red as the solid accent at a quarter of its opacity (0x40 is 64 of 255), so only
    // alpha differs between the two images.
    const auto faint = paint (juce::Colour (0x40ff2020));

    // The bar: from x + r + 4 to the same distance from the right edge, two pixels at the top.
    for (const int x : { 40, 100, 150 })
    {
        EXPECT_FALSE (isReddish (none.getPixelAt (x, 21))) << x;
        EXPECT_TRUE (isReddish (solid.getPixelAt (x, 21))) << x;
    }
    EXPECT_FALSE (isReddish (solid.getPixelAt (25, 21))); // outside the bar, in the corner
    // The glow keeps its own fixed alphas above the card, whatever the accent's alpha.
    EXPECT_TRUE (isReddish (solid.getPixelAt (100, 18)));
    EXPECT_TRUE (isReddish (faint.getPixelAt (100, 18)));
    // Row 18 is just above the card, where only glow and shadow are drawn, and neither may depend
    // on the accent's alpha.
    EXPECT_EQ (solid.getPixelAt (100, 18).getAlpha(), faint.getPixelAt (100, 18).getAlpha());
    EXPECT_FALSE (isReddish (none.getPixelAt (100, 18)));
    // The bar itself uses the accent as passed: the faint one lets the card show through.
    EXPECT_LT (faint.getPixelAt (100, 21).getRed(), solid.getPixelAt (100, 21).getRed());

    // The body is dark, lighter at the top than at the bottom; the shadow falls below it.
    const auto top = none.getPixelAt (100, 30), bottom = none.getPixelAt (100, 95);
    // Full opacity comes first: the brightness checks below then measure the card itself and not a
    // blend with the empty canvas.
    EXPECT_EQ (top.getAlpha(), 255);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    EXPECT_LT (top.getBrightness(), 0.25f);
    EXPECT_GT (none.getPixelAt (100, 104).getAlpha(), 40);
    // The shadow has radius 10 and is moved 4 down, so it reaches up to about 20 + 4 - 10 = 14.
    // Row 2 is beyond that and stays empty.
    EXPECT_EQ (none.getPixelAt (100, 2).getAlpha(), 0);
}

TEST (ThemePainters, InsetSectionHeaderAndCentredText)
{
    const auto well = render (100, 40, [] (juce::Graphics& g) { kv::paintInset (g, { 10.0f, 10.0f, 80.0f, 20.0f }, 4.0f); });
    EXPECT_LT (well.getPixelAt (50, 20).getBrightness(), 0.08f);
    EXPECT_EQ (well.getPixelAt (50, 20).getAlpha(), 255);
    // Rows 11 and 27 are near the top and bottom of the well. The top may be as dark as the bottom
    // but not lighter: 0.001 is less than one 8-bit step, which is about 0.004.
    EXPECT_LT (well.getPixelAt (50, 11).getBrightness(), well.getPixelAt (50, 27).getBrightness() + 0.001f);

    // Narrower than the caption's indent: the bar, and no caption.
    const auto narrow = render (30, 20, [] (juce::Graphics& g) {
        kv::paintSectionHeader (g, { 2, 0, 14, 20 }, "FILTER", juce::Colours::red);
    });
    // The bar is two pixels high and centred in the 20 pixel header, on rows 9 and 10. Exact
    // equality holds only while it sits on whole pixels, since a fractional position would blend
    // its edges.
    EXPECT_EQ (narrow.getPixelAt (5, 9), juce::Colours::red);
    EXPECT_EQ (narrow.getPixelAt (5, 10), juce::Colours::red);
    EXPECT_EQ (narrow.getPixelAt (5, 11).getAlpha(), 0);
    // The header ends at 2 + 14 = 16, and nothing may be drawn to the right of that.
    for (int y = 0; y < 20; ++y)
        for (int x = 16; x < 30; ++x)
            ASSERT_EQ (narrow.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    const auto wide = render (120, 20, [] (juce::Graphics& g) {
        kv::paintSectionHeader (g, { 0, 0, 120, 20 }, "FILTER", juce::Colours::red);
    });
    // Counts well covered pixels only, leaving out the faint edges of the letters.
    int captionInk = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 16; x < 120; ++x)
            captionInk += wide.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (captionInk, 40);

    const auto centred = render (100, 30, [] (juce::Graphics& g) {
        kv::drawCentredText (g, { 0, 0, 100, 30 }, "OK", juce::Colours::white, 16.0f);
    });
    // The box around the solid pixels of the letters, not the text's layout box, so this measures
    // how centred the text looks. Two pixels of tolerance leave room for the shapes of the
    // letters.
    juce::Rectangle<int> ink;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (centred.getPixelAt (x, y).getAlpha() > 100)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    EXPECT_NEAR (ink.getCentreX(), 50, 2);
    EXPECT_NEAR (ink.getCentreY(), 15, 2);
}

TEST (ThemePainters, GlowIsWiderAndFainterThanTheLine)
{
    juce::Path line;
    line.startNewSubPath (10.0f, 20.0f);
    line.lineTo (90.0f, 20.0f);
    const auto image = render (100, 40, [&] (juce::Graphics& g) { kv::strokeGlow (g, line, juce::Colours::white, 2.0f); });
    // A stroke of 2 around y = 20 covers 19 to 21, so row 20 is fully white. Rows 22 and 23 lie
    // outside the line and show the glow alone, and by row 27 it has ended.
    EXPECT_EQ (image.getPixelAt (50, 20).getAlpha(), 255);
    const int near = image.getPixelAt (50, 22).getAlpha(), far = image.getPixelAt (50, 23).getAlpha();
    EXPECT_GT (near, far);
    EXPECT_GT (far, 0);
    EXPECT_LT (far, 0x66);
    EXPECT_EQ (image.getPixelAt (50, 27).getAlpha(), 0);
}

TEST (ThemePainters, CardShadowMatchesTheFrameworksPathShadow)
{
    // The second card has edges between pixels, such as 20.5 and 19.25, so the shadow has to match
    // at fractional positions and sizes too.
    for (const auto& card : { juce::Rectangle<float> (20.0f, 20.0f, 160.0f, 80.0f), juce::Rectangle<float> (20.5f, 19.25f, 150.5f, 70.0f) })
    {
        const auto painted = render (220, 140, [&] (juce::Graphics& g) { kv::paintCard (g, card, 8.0f, juce::Colours::transparentBlack); });
        // The reference shadow: black at alpha 0xb2, radius 10, moved 4 down. These numbers have
        // to stay in step with what paintCard draws.
        const auto direct = render (220, 140, [&] (juce::Graphics& g) {
            juce::Path path;
            path.addRoundedRectangle (card, 8.0f);
            juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), 10, { 0, 4 }).drawForPath (g, path);
        });
        // Pixels are tested at their centres, hence the + 0.5. The card and one pixel around it
        // are skipped because the card body covers the shadow in one image and is absent from the
        // other.
        int compared = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 220; ++x)
                if (! card.expanded (1.0f).contains ((float) x + 0.5f, (float) y + 0.5f))
                {
                    // The accent is transparent, so no glow adds to the alpha out here. The 3
                    // steps out of 255 allow for rounding.
                    ASSERT_NEAR (painted.getPixelAt (x, y).getAlpha(), direct.getPixelAt (x, y).getAlpha(), 3) << x << "," << y;
                    ++compared;
                }
        // Makes sure the skipping didn't leave too little to compare: for the first card, 220 *
        // 140 - 162 * 82 = 17516 pixels remain.
        EXPECT_GT (compared, 10000);
    }
}
