#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kv
{
// The editor's fixed palette.
struct Theme
{
    static inline const juce::Colour text { 0xfff2f2f2 };    // labels, values, menu text, captions
    static inline const juce::Colour well { 0xff0b0c0f };    // text editor background, slider wells
    static inline const juce::Colour white { 0xffffffff };
    static inline const juce::Colour dark { 0xff0a0a0a };    // editor background, text on accent fills
    static inline const juce::Colour accent { 0xfffbb716 };  // amber: toggles, tabs, focus, highlights
    static inline const juce::Colour panel { 0xff161616 };   // tooltip and alert background
    static inline const juce::Colour dimText { 0xff8c8c8c }; // captions and secondary text
    static inline const juce::Colour blue { 0xff40aae3 };    // secondary accent
    static inline const juce::Colour grid { 0xff1c1e24 };    // grid lines of the displays
    static inline const juce::Colour grey { 0xff5a5a5a };    // disabled text, scrollbar thumb
    static inline const juce::Colour outline { 0xff2a2a2a }; // outlines and separators
    static inline const juce::Colour indigo { 0xff3f53a4 };  // a layer colour of the wavetable display
};

// One fixed colour per modulation source (the eight macros share one) and per oscillator.
juce::Colour getSourceColour (int source);
juce::Colour getOscillatorColour (int oscillatorIndex);

// The embedded typeface, loaded once per process and shared by every font the editor makes. It
// carries the symbols the editor draws that the font file lacks (the star and the gear) as glyphs
// of its own, so they can be part of any text. Released when JUCE shuts down.
juce::Typeface::Ptr getSharedTypeface();
// The shared typeface at a pixel height.
juce::Font makeFont (float height);

// Builds a typeface from font file bytes, with the drawn symbols added. Bytes that do not begin
// like a TrueType or OpenType font give the system's default sans-serif face (bold) instead, so
// text never vanishes: the system loader crashes on bytes that are not a font.
juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size);
// True when the bytes begin with a TrueType (00 01 00 00, "true") or OpenType ("OTTO") signature.
bool isFontData (const void* data, size_t size) noexcept;

// Symbols the shared typeface draws itself, for text ("\u2605 FAVORITES") and for painting.
inline constexpr juce::juce_wchar starCharacter = 0x2605; // black star
inline constexpr juce::juce_wchar gearCharacter = 0x2699; // gear
inline constexpr juce::juce_wchar previousCharacter = 0x2039; // single left-pointing angle quote, drawn as a chevron
inline constexpr juce::juce_wchar nextCharacter = 0x203a;     // single right-pointing angle quote, drawn as a chevron
// A five-pointed star, first point straight up, as large as fits centred in the area.
juce::Path makeStarPath (juce::Rectangle<float> area, float innerRadiusRatio = 0.45f);
// A gear with eight teeth and a hole (even-odd winding), as large as fits centred in the area.
juce::Path makeGearPath (juce::Rectangle<float> area);

// The embedded logo image, decoded once per process (invalid when it cannot be decoded).
juce::Image getLogoImage();

// Painters shared by every page. They leave the graphics context's colour, fill and font changed
// and always restore its clip region.
void fillWithGrain (juce::Graphics& g, const juce::Path& path, float opacity);
void paintCard (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour accent);
void paintInset (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius);
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);
void paintSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption, juce::Colour barColour);
void drawCentredText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float fontHeight);

// The film-grain texture (384 x 384, deterministic), built once per process, and the value-noise
// grid it is built from. makeGrainTexture builds a new copy (the cache calls it once).
const juce::Image& getGrainTexture();
juce::Image makeGrainTexture();
struct NoiseGrid
{
    std::vector<float> values; // n x n, row-major
    int n = 0;
};
NoiseGrid makeNoiseGrid (int n, juce::Random& random);
} // namespace kv
