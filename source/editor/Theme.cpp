/*
 * Supplies the editor's look: colours, symbol outlines, the typeface, cached images and the
 * painters that use them. Costly objects are built on first use by EditorCaches, under its lock,
 * and shared by all editors in the process. Text goes from makeFont through that cache to a face
 * that wraps the embedded font and draws the symbols itself; cards take their shadow and grain
 * from the same cache. The painters for cards, insets, glows and text undo the clips they set but
 * leave their last colour or gradient in the Graphics object, so a caller has to set its own
 * afterwards.
 */
#include "Theme.h"

#include "BrimvolterEditorResources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace kv
{
//==============================================================================
// Colours

juce::Colour getSourceColour (int source)
{
    static const juce::Colour lfoColours[] { juce::Colour (0xffffd34d), juce::Colour (0xff5cc8ff),
                                             juce::Colour (0xffff6ad5), juce::Colour (0xff9fd36c) };
    static const juce::Colour laterColours[] { juce::Colour (0xffff9a3c), juce::Colour (0xff7fe0d0),
                                               juce::Colour (0xffb59cff), juce::Colour (0xffff7070),
                                               juce::Colour (0xffd8f06a), juce::Colour (0xfff0a0ff),
                                               Theme::accent,             Theme::blue,
                                               juce::Colour (0xffffb35c), juce::Colour (0xff6fe3ff) };
    // Callers pass 0..21; anything below takes LFO 1's colour, anything above Slide's.
    source = std::max (source, 0);
    // Sources 0 to 3 have a colour each, 4 to 11 share one, and 12 to 21 index the second table:
    // 14 gives entry 2, and 25 is clamped to entry 9.
    if (source < 4)
        return lfoColours[source];
    if (source < 12)
        return juce::Colour (0xffece6d6);
    return laterColours[std::clamp (source - 12, 0, 9)];
}

juce::Colour getOscillatorColour (int oscillatorIndex)
{
    static const juce::Colour colours[] { Theme::accent, Theme::blue, juce::Colour (0xffe8e8e8), juce::Colour (0xff9fd36c) };
    // The mask keeps any index inside the four entries: 4 wraps to 0, and -1 gives 3.
    return colours[oscillatorIndex & 3];
}

//==============================================================================
// Symbols

juce::Path makeStarPath (juce::Rectangle<float> area, float innerRadiusRatio)
{
    juce::Path star;
    // Built at unit size around the origin and then fitted with its proportions kept, so it may
    // not fill the area in both directions. An empty area offers nothing to fit to and leaves the
    // star at unit size.
    star.addStar ({ 0.0f, 0.0f }, 5, innerRadiusRatio, 1.0f, 0.0f);
    if (! area.isEmpty())
        star.applyTransform (star.getTransformToScaleToFit (area, true));
    return star;
}

juce::Path makeGearPath (juce::Rectangle<float> area)
{
    constexpr int teeth = 8;
    constexpr float outer = 1.0f, root = 0.72f, hole = 0.3f;
    // With 8 teeth the pitch is 45 degrees. A tooth spans 24.3 degrees at its root and 15.3 at its
    // tip, which leaves 20.7 degrees of root circle before the next one.
    constexpr float pitch = juce::MathConstants<float>::twoPi / (float) teeth;
    constexpr float rootHalf = pitch * 0.27f, topHalf = pitch * 0.17f;

    juce::Path gear;
    // Angle 0 points up and angles grow clockwise, since y runs downwards: a quarter turn gives
    // (radius, 0).
    const auto point = [] (float radius, float angle) {
        return juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    };
    for (int i = 0; i < teeth; ++i)
    {
        const float a = (float) i * pitch;
        const auto start = point (root, a - rootHalf);
        if (i == 0)
            gear.startNewSubPath (start);
        else
            gear.lineTo (start);
        gear.lineTo (point (outer, a - topHalf));
        gear.lineTo (point (outer, a + topHalf));
        gear.lineTo (point (root, a + rootHalf));
        // The root circle between this tooth and the next.
        const float gapStart = a + rootHalf, gapEnd = a + pitch - rootHalf;
        // Three points between the teeth approximate the arc; its end is the starting point of the
        // next tooth or, after the last tooth, the closing line.
        for (int k = 1; k < 4; ++k)
            gear.lineTo (point (root, gapStart + (gapEnd - gapStart) * (float) k / 4.0f));
    }
    gear.closeSubPath();
    gear.addEllipse (-hole, -hole, 2.0f * hole, 2.0f * hole);
    // Even-odd filling makes the inner circle a hole whichever way its outline runs.
    gear.setUsingNonZeroWinding (false);
    if (! area.isEmpty())
        gear.applyTransform (gear.getTransformToScaleToFit (area, true));
    return gear;
}

//==============================================================================
// Typeface

namespace
{
// A font file's face with the symbols it lacks drawn in. Glyphs are copied from the file's face the
// first time each character is asked for (with the kerning between it and the characters copied
// before), so the face behaves exactly like the file's except for the drawn symbols.
class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    explicit EmbeddedTypeface (juce::Typeface::Ptr fileFace) : base (std::move (fileFace))
    {
        // The ascent is taken over from the wrapped face, so text sits on the same baseline as it
        // would with that face.
        setCharacteristics (base->getName(), base->getStyle(), base->getAscent(), L' ');

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        base->getGlyphPositions ("H", glyphNumbers, offsets);
        juce::Path h;
        // Outlines have their baseline at y = 0 and extend upwards into negative y, so the top
        // edge of the H, negated, is the height of the capitals. Without a usable H the default of
        // 0.7 stays.
        if (! glyphNumbers.isEmpty() && base->getOutlineForGlyph (glyphNumbers.getFirst(), h) && ! h.isEmpty())
            capHeight = -h.getBounds().getY();
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        if (c == starCharacter || c == gearCharacter)
        {
            // Centred on the capitals; the gear a little larger, as icon glyphs are.
            const float size = capHeight * (c == starCharacter ? 1.12f : 1.36f);
            // For a capital height of 0.7 the star is 0.784 wide, starts 0.063 from the left and
            // has its centre at y = -0.35. The width given to addGlyph adds 0.126, so the same
            // 0.063 is free on the right.
            const juce::Rectangle<float> box (capHeight * 0.09f, -capHeight * 0.5f - size * 0.5f, size, size);
            addGlyph (c, c == starCharacter ? makeStarPath (box) : makeGearPath (box), size + capHeight * 0.18f);
            return true;
        }

        if (c == previousCharacter || c == nextCharacter)
        {
            // Single angle quotes as the chevrons of the previous and next buttons: the font's own
            // are punctuation-sized, too small to find on a button.
            const float h = capHeight * 0.86f, w = h * 0.56f, left = capHeight * 0.12f, top = -capHeight * 0.5f - h * 0.5f;
            // The two chevrons are mirror images in the same box: only the x positions of the tip
            // and of the open ends change places.
            const float tipX = c == previousCharacter ? left : left + w, backX = c == previousCharacter ? left + w : left;
            juce::Path chevron;
            chevron.startNewSubPath (backX, top);
            chevron.lineTo (tipX, top + h * 0.5f);
            chevron.lineTo (backX, top + h);
            juce::Path outline;
            juce::PathStrokeType (capHeight * 0.17f, juce::PathStrokeType::mitered, juce::PathStrokeType::square)
                .createStrokedPath (outline, chevron);
            addGlyph (c, outline, w + 2.0f * left);
            return true;
        }

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        base->getGlyphPositions (juce::String::charToString (c), glyphNumbers, offsets);
        // The offsets hold one entry more than the glyphs, and the second one is the character's
        // width. Returning false reports the character as missing from this face.
        if (glyphNumbers.isEmpty() || offsets.size() < 2)
            return false;

        juce::Path outline;
        // A character without an outline, such as the space, is still added, with an empty path,
        // because its width is needed.
        base->getOutlineForGlyph (glyphNumbers.getFirst(), outline);
        const float width = offsets[1];
        addGlyph (c, outline, width);

        // Kerning is what a pair's measured width has beyond the two single widths: two characters
        // of 0.6 that measure 1.15 together give -0.05. Both orders are measured, as they can
        // differ. The glyph must have been added before this loop, because a pair can only be
        // attached to a character that exists.
        for (const auto& [other, otherWidth] : copied)
        {
            const auto after = base->getStringWidth (juce::String::charToString (c) + juce::String::charToString (other));
            // The threshold keeps rounding differences in the measured widths from being stored as
            // pairs.
            if (const float kern = after - width - otherWidth; std::abs (kern) > 1.0e-6f)
                addKerningPair (c, other, kern);
            const auto before = base->getStringWidth (juce::String::charToString (other) + juce::String::charToString (c));
            if (const float kern = before - width - otherWidth; std::abs (kern) > 1.0e-6f)
                addKerningPair (other, c, kern);
        }
        copied.emplace_back (c, width);
        return true;
    }

private:
    // Kept for the lifetime of this object, as glyphs are still fetched from it whenever a new
    // character turns up.
    juce::Typeface::Ptr base;
    float capHeight = 0.7f;
    std::vector<std::pair<juce::juce_wchar, float>> copied;
};

// The process-wide caches. JUCE deletes them when it shuts down (in a plug-in: when the host
// releases the module's last instance), before static destruction, while the font machinery they
// reference still exists; a later first use builds them again.
class EditorCaches final : public juce::DeletedAtShutdown
{
public:
    EditorCaches() = default;
    // Clears the singleton pointer, so that a later getInstance builds a new object instead of
    // returning the deleted one.
    ~EditorCaches() override { clearSingletonInstance(); }

    juce::Typeface::Ptr getTypeface()
    {
        const juce::ScopedLock sl (lock);
        if (typeface == nullptr)
            typeface = createTypefaceFromFontData (BrimvolterEditorResources::LeagueSpartanBold_otf,
                                                   (size_t) BrimvolterEditorResources::LeagueSpartanBold_otfSize);
        return typeface;
    }

    const juce::Image& getGrain()
    {
        // The returned reference outlives the lock. That works because a valid image is not
        // replaced until the caches themselves are deleted.
        const juce::ScopedLock sl (lock);
        if (! grain.isValid())
            grain = makeGrainTexture();
        return grain;
    }

    juce::Image getLogo()
    {
        const juce::ScopedLock sl (lock);
        // A flag rather than a validity test, so that a logo that cannot be decoded is tried once
        // and not again at each paint.
        if (! logoLoaded)
        {
            logo = juce::ImageFileFormat::loadFrom (BrimvolterEditorResources::logo_png,
                                                    (size_t) BrimvolterEditorResources::logo_pngSize);
            logoLoaded = true;
        }
        return logo;
    }

    // A card's blurred shadow, by its size, corner radius and sub-pixel position.
    juce::Image getCardShadow (juce::Rectangle<float> bounds, float cornerRadius);

    // The false permits a new instance after the old one was deleted, which is needed when the
    // module stays loaded after a JUCE shutdown.
    JUCE_DECLARE_SINGLETON (EditorCaches, false)

private:
    // The key is width, height, corner radius and the fractions of x and y, all counted in eighths
    // of a pixel.
    std::map<std::array<int, 5>, juce::Image> cardShadows;

    juce::CriticalSection lock;
    juce::Typeface::Ptr typeface;
    juce::Image grain, logo;
    bool logoLoaded = false;
};

JUCE_IMPLEMENT_SINGLETON (EditorCaches)
} // namespace

namespace
{
// JUCE's loader on Linux selects a character map on whatever FreeType gives back, without checking
// that FreeType could open the bytes at all or found a map: try them first.
bool fontLoaderAccepts (const void* data, size_t size)
{
#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool usable = false;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0 && face != nullptr)
    {
        // At least one glyph and a first character map are required, since the loader selects a
        // map without looking whether there is one.
        usable = face->num_glyphs > 0 && face->num_charmaps > 0 && face->charmaps != nullptr && face->charmaps[0] != nullptr;
        FT_Done_Face (face);
    }
    // The trial uses a FreeType library of its own, released after the face that was opened in it.
    FT_Done_FreeType (library);
    return usable;
#else
    juce::ignoreUnused (data, size);
    return true;
#endif
}
} // namespace

bool isFontData (const void* data, size_t size) noexcept
{
    // Comes before the comparisons, which read the first four bytes and would otherwise run past
    // shorter data.
    if (data == nullptr || size < 12)
        return false;
    const auto* bytes = static_cast<const unsigned char*> (data);
    static const unsigned char trueType[] { 0x00, 0x01, 0x00, 0x00 };
    // The accepted signatures are those of TrueType outlines, of CFF outlines ("OTTO") and of
    // Apple's TrueType variant; a font collection, which starts with "ttcf", is turned down. A
    // match says nothing about the rest of the data.
    return std::memcmp (bytes, trueType, 4) == 0 || std::memcmp (bytes, "OTTO", 4) == 0 || std::memcmp (bytes, "true", 4) == 0;
}

juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size)
{
    juce::Typeface::Ptr fileFace;
    if (isFontData (data, size) && fontLoaderAccepts (data, size))
    {
        fileFace = juce::Typeface::createSystemTypefaceFor (data, size);
        // A file with a font's signature that the loader still cannot read gives a face without
        // glyphs: treat it as no font at all.
        if (fileFace != nullptr && fileFace->getStringWidth ("H") <= 0.0f)
            fileFace = nullptr;
    }

    if (fileFace == nullptr)
    {
        // Resolved by the platform, never through a look-and-feel: the editor's look-and-feel
        // answers the default sans-serif face with the shared typeface itself.
        DBG ("The embedded font could not be read; the editor uses the system's sans-serif face");
        fileFace = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold));
    }

    // The fallback face is wrapped as well, so the star, the gear and the chevrons are there
    // whichever face supplies the letters.
    return new EmbeddedTypeface (fileFace);
}

juce::Typeface::Ptr getSharedTypeface() { return EditorCaches::getInstance()->getTypeface(); }

juce::Font makeFont (float height) { return juce::Font (getSharedTypeface()).withHeight (height); }

juce::Image getLogoImage() { return EditorCaches::getInstance()->getLogo(); }

//==============================================================================
// Grain texture

NoiseGrid makeNoiseGrid (int n, juce::Random& random)
{
    NoiseGrid grid;
    // A negative size becomes an empty grid. sampleGrid must not be given one, since it takes
    // remainders by n.
    grid.n = std::max (n, 0);
    grid.values.resize ((size_t) grid.n * (size_t) grid.n);
    for (auto& v : grid.values) // row-major: row = y cell, column = x cell
        v = random.nextFloat();
    return grid;
}

namespace
{
constexpr int grainSize = 384;

// The slope is 0 at both ends, so neighbouring cells join without a visible crease; 0.25 becomes
// 0.156.
float smoothstep (float t) { return t * t * (3.0f - 2.0f * t); }

// The grid's value at a pixel, bilinear between its four cells, wrapping at the edges.
float sampleGrid (const NoiseGrid& grid, int x, int y)
{
    const int n = grid.n;
    const float u = (float) (x * n) / (float) grainSize;
    const float v = (float) (y * n) / (float) grainSize;
    const int c0 = (int) u, r0 = (int) v;
    const float su = smoothstep (u - (float) c0), sv = smoothstep (v - (float) r0);
    // The last cell blends into the first, which makes the texture tile without a seam: with n =
    // 48, x = 383 gives u = 47.875, so column 47 is mixed with column 0.
    const int c1 = (c0 + 1) % n, r1 = (r0 + 1) % n;
    const auto at = [&grid, n] (int row, int column) { return grid.values[(size_t) (row * n + column)]; };
    const float top = at (r0, c0) + (at (r0, c1) - at (r0, c0)) * su;
    const float bottom = at (r1, c0) + (at (r1, c1) - at (r1, c0)) * su;
    return top + (bottom - top) * sv;
}
} // namespace

juce::Image makeGrainTexture()
{
    juce::Image image (juce::Image::ARGB, grainSize, grainSize, true);
    // The fixed seed makes the texture come out the same each time it is built. All random values
    // come from this one sequence, so adding, removing or reordering a draw changes everything
    // that follows.
    juce::Random random (1234);

    const auto grid4 = makeNoiseGrid (4, random);
    const auto grid8 = makeNoiseGrid (8, random);
    const auto grid16 = makeNoiseGrid (16, random);
    const auto grid48 = makeNoiseGrid (48, random);

    for (int y = 0; y < grainSize; ++y)
    {
        for (int x = 0; x < grainSize; ++x)
        {
            // The four weights add up to 1, so the sum stays within 0 to 1, with the coarsest grid
            // counting most.
            const float noise = 0.45f * sampleGrid (grid4, x, y) + 0.28f * sampleGrid (grid8, x, y)
                                + 0.17f * sampleGrid (grid16, x, y) + 0.10f * sampleGrid (grid48, x, y);
            // The sign chooses white or black and the size the opacity. A noise of 0.75 with a
            // middle random value gives q = 0.4, thus white at 0.128; the largest values are held
            // at 0.2.
            const float q = (noise - 0.5f) * 1.6f + (random.nextFloat() - 0.5f) * 0.22f;
            const float alpha = std::min (std::abs (q) * 0.32f, 0.2f);
            image.setPixelAt (x, y, (q > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        }
    }

    juce::Graphics g (image);
    const float tile = (float) grainSize;
    for (int line = 0; line < 260; ++line)
    {
        const float x = random.nextFloat() * tile;
        const float y = random.nextFloat() * tile;
        const float length = random.nextFloat() * 38.0f + 6.0f;
        // About one line in five is turned by a further 1.6 radians. The others lie between -0.6
        // and -0.1, rising gently to the right because y runs downwards.
        const float bend = random.nextFloat() < 0.2f ? 1.6f : 0.0f;
        const float angle = random.nextFloat() * 0.5f - 0.6f + bend;
        const auto colour = random.nextFloat() < 0.6f ? juce::Colours::white : juce::Colours::black;
        const float alpha = random.nextFloat() * 0.045f + 0.025f;
        g.setColour (colour.withAlpha (alpha));
        const float ex = std::cos (angle) * length, ey = std::sin (angle) * length;
        // Nine copies, so a line that leaves the tile comes back in on the opposite edge.
        for (const float dx : { -tile, 0.0f, tile })
            for (const float dy : { -tile, 0.0f, tile })
                g.drawLine (x + dx, y + dy, x + dx + ex, y + dy + ey, 0.6f + random.nextFloat() * 0.9f);
    }
    return image;
}

const juce::Image& getGrainTexture() { return EditorCaches::getInstance()->getGrain(); }

namespace
{
constexpr int cardShadowRadius = 10;
const juce::Point<int> cardShadowOffset { 0, 4 };
// One pixel more than the blur radius, so that the soft edge is not cut off at the border of the
// image.
constexpr int cardShadowPad = cardShadowRadius + 1;

// Rounding lets cards of nearly the same shape share one mask: 0.30 becomes 0.25.
float eighths (float v) { return std::round (v * 8.0f) / 8.0f; }
} // namespace

// The framework's path shadow blurs its mask anew on every call (tens of passes over the whole
// area: milliseconds for one card). The mask depends only on the card's shape, so it is blurred
// once per shape, by that same shadow into an image of its own, and the image is blitted.
juce::Image EditorCaches::getCardShadow (juce::Rectangle<float> bounds, float cornerRadius)
{
    // The image is drawn at whole pixels, so the fraction of the position has to be part of the
    // mask. A fraction may round up to a full 1.0: x = 10.97 gives 1.0 on top of the floor of 10,
    // which is still the right place.
    const float fx = eighths (bounds.getX() - std::floor (bounds.getX()));
    const float fy = eighths (bounds.getY() - std::floor (bounds.getY()));
    const float w = eighths (bounds.getWidth()), h = eighths (bounds.getHeight()), r = eighths (cornerRadius);
    const std::array<int, 5> key { (int) (w * 8.0f), (int) (h * 8.0f), (int) (r * 8.0f), (int) (fx * 8.0f), (int) (fy * 8.0f) };

    const juce::ScopedLock sl (lock);
    if (const auto found = cardShadows.find (key); found != cardShadows.end())
        return found->second;

    // Room for the shape, its fraction and the padding on both sides: a width of 100 at fraction
    // 0.25 needs 101 + 22 = 123 pixels.
    const int iw = (int) std::ceil (fx + w) + 2 * cardShadowPad, ih = (int) std::ceil (fy + h) + 2 * cardShadowPad;
    juce::Image mask (juce::Image::ARGB, std::max (iw, 1), std::max (ih, 1), true);
    {
        juce::Path shape;
        shape.addRoundedRectangle ((float) cardShadowPad + fx, (float) cardShadowPad + fy, w, h, r);
        juce::Graphics g (mask);
        // Drawn without an offset, because paintCard adds the offset when it places the image.
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), cardShadowRadius, {}).drawForPath (g, shape);
    }
    if (cardShadows.size() >= 256) // layouts use a few dozen card shapes; never let it grow without end
        cardShadows.clear();
    // Images share their pixels by reference count, so a shadow that was handed out earlier
    // survives the clearing of the map.
    cardShadows.emplace (key, mask);
    return mask;
}

//==============================================================================
// Painters

void fillWithGrain (juce::Graphics& g, const juce::Path& path, float opacity)
{
    const auto& texture = getGrainTexture();
    g.saveState();
    g.reduceClipRegion (path);
    // The tiles start at the origin of the Graphics object, not at the path, so the grain runs on
    // unbroken across shapes painted in the same component.
    g.setTiledImageFill (texture, 0, 0, opacity);
    g.fillPath (path);
    g.restoreState();
}

void paintCard (juce::Graphics& g, juce::Rectangle<float> bounds, float r, juce::Colour accent)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Path card;
    card.addRoundedRectangle (bounds, r);

    // Drop shadow: black at 0xb2, blur radius 10, offset (0, 4), from the cached mask.
    if (w > 0.0f && h > 0.0f)
    {
        const auto shadow = EditorCaches::getInstance()->getCardShadow (bounds, r);
        // drawImageAt uses the current opacity, which an earlier painter may have left below 1.
        g.setOpacity (1.0f);
        // Undoes the padding and adds the offset: a card at (20.25, 30.5) has its image at (9,
        // 23), where the shape inside begins at (11.25, 11.5), so the shadow starts at (20.25,
        // 34.5).
        g.drawImageAt (shadow, (int) std::floor (x) - cardShadowPad + cardShadowOffset.x,
                       (int) std::floor (y) - cardShadowPad + cardShadowOffset.y);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232326), x, y, juce::Colour (0xff111113), x, y + h, false));
    g.fillPath (card);

    fillWithGrain (g, card, 0.9f);

    g.saveState();
    g.reduceClipRegion (card);
    // A faint light from the top left corner that has faded out at the centre; clipped, because
    // fillRect would also cover the rounded corners.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), x, y,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), x + w / 2.0f, y + h / 2.0f, false));
    g.fillRect (bounds);
    g.restoreState();

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x24), x, y,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x8c), x, y + h, false));
    g.strokePath (card, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // A fully transparent accent means a card without the coloured bar.
    if (accent.getAlpha() != 0)
    {
        const float x0 = x + r + 4.0f, y0 = y + 0.5f;
        const float bw = std::max (w - 2.0f * r - 8.0f, 0.0f);
        // From the widest and faintest layer to the narrowest and strongest, so the glow builds up
        // towards the bar: 8, 6 and 4 pixels high at 0.08, 0.16 and 0.24.
        for (int i = 1; i <= 3; ++i)
        {
            const float s = (float) (4 - i);
            g.setColour (accent.withAlpha (0.08f * (float) i));
            g.fillRoundedRectangle (x0 - 1.5f * s, y0 - s, std::max (bw + 3.0f * s, 0.0f), std::max (2.0f + 2.0f * s, 0.0f), 2.0f);
        }
        g.setColour (accent);
        g.fillRoundedRectangle (x0, y0, bw, 2.0f, 1.0f);
    }
}

void paintInset (juce::Graphics& g, juce::Rectangle<float> bounds, float r)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Path well;
    well.addRoundedRectangle (bounds, r);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    // Drawn one pixel lower and before the well, whose fill then covers its inner part and leaves
    // a light lip along the bottom edge.
    g.drawRoundedRectangle (x, y + 1.0f, w, h, r, 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff07080b), x, y, juce::Colour (0xff0f1116), x, y + h, false));
    g.fillPath (well);

    g.saveState();
    // Keeps the shading at the top inside the rounded corners, and inside a well that is less than
    // 8 pixels high.
    g.reduceClipRegion (well);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), x, y,
                                             juce::Colours::transparentBlack, x, y + 8.0f, false));
    g.fillRect (x, y, w, 8.0f);
    g.restoreState();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    // Moved in by half a pixel, so that the line of width 1 lies within the bounds; tiny bounds
    // give a size of 0, not a negative one.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), r, 1.0f);
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    const auto stroke = [&] (juce::Colour c, float w) {
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Widest first, so that each narrower and stronger stroke lies on top: a width of 2 is drawn
    // at 7, 4 and 2. withAlpha replaces the colour's own alpha, which therefore counts only in the
    // last stroke.
    stroke (colour.withAlpha ((juce::uint8) 0x2e), width + 5.0f);
    stroke (colour.withAlpha ((juce::uint8) 0x66), width + 2.0f);
    stroke (colour, width);
}

void paintSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption, juce::Colour barColour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (barColour);
    // The bar is centred on the row: at a height of 20 it takes pixel rows 9 and 10. It is 10
    // wide, and the caption begins 6 pixels after it.
    g.fillRect (juce::Rectangle<int> (x, y + h / 2 - 1, 10, 2));
    g.setColour (Theme::text);
    g.setFont (makeFont (13.0f));
    // A caption that is too long is shortened with an ellipsis, and an area narrower than 16
    // leaves it no width at all.
    g.drawText (caption, juce::Rectangle<int> (x + 16, y, std::max (w - 16, 0), h), juce::Justification::centredLeft, true);
}

void drawCentredText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float fontHeight)
{
    g.setColour (colour);
    g.setFont (makeFont (fontHeight));
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace kv
