// The small parameter widgets (drop-down list, pill, power switch), the modulation source's drag
// handle and the drag descriptions editor components exchange.
#include "Controls.h"

#include "engine/processor/PluginProcessor.h"
#include "Theme.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kv
{
namespace
{
// Both directions use the same two constants: the make functions prepend them and the read
// functions test for them, so the two ends of a drag cannot drift apart.
constexpr const char* sourcePrefix = "mod:";
constexpr const char* parameterPrefix = "param:";

// The leading decimal number of a text the way atoi reads it, saturating instead of overflowing.
int parseLeadingInt (juce::String::CharPointerType p) noexcept
{
    while (p.isWhitespace())
        ++p;

    // A single sign is accepted, so "-5" gives -5, while "--5" stops at the second sign and gives
    // 0.
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // One more than the largest int, so that the magnitude of the smallest int still fits.
    constexpr std::int64_t limit = (std::int64_t) std::numeric_limits<int>::max() + 1; // |INT_MIN|
    std::int64_t magnitude = 0;
    while (p.isDigit())
    {
        // The clamp at each digit keeps magnitude at or below 2147483648, so the next
        // multiplication by ten stays far inside 64 bits however long the text is. "9999999999"
        // reaches the limit at its tenth digit and stays there.
        magnitude = std::min (limit, magnitude * 10 + (*p - '0'));
        ++p;
    }

    if (negative)
        return (int) -magnitude; // -limit is INT_MIN
    // A positive magnitude can sit one above the int range, so 2147483648 becomes 2147483647 here.
    return (int) std::min (magnitude, (std::int64_t) std::numeric_limits<int>::max());
}

// With the prefix "mod:", the text "mod:12" gives 12, "mod:" gives 0 and "param:3" gives -1.
// "mod:-1" gives -1 too, so a negative result does not tell a foreign description from a negative
// number.
int readDescription (const juce::var& description, const char* prefix)
{
    const auto text = description.toString();
    if (! text.startsWith (prefix)) // compares the prefix's characters exactly
        return -1;
    // The pointer runs into text's own storage, so text must stay a local until the number is
    // read. The prefixes are plain ASCII, so their byte count is also the number of characters to
    // skip.
    return parseLeadingInt (text.getCharPointer() + (int) std::strlen (prefix));
}

} // namespace

#if JUCE_LINUX
namespace
{
// The cursor is made once and deleted with the framework's other shut-down objects, before the
// window system it belongs to: a plain static would free its X cursor after the framework is gone
// (at the host's unloading of the module).
struct DragHandCursorCache : public juce::DeletedAtShutdown
{
    // Runs on the first getInstance call. The single-threaded singleton takes no lock, so the
    // cursor may be requested on the message thread only.
    DragHandCursorCache()
    {
        // 16 x 16: '#' outline, 'o' fill, '.' clear; the hot spot where the framework puts it.
        static const char* const rows[] {
            ".......##.......", "...##.#oo###....", "..#oo##oo#oo#...", "..#oo##oo#oo#.#.",
            "...#oo#oo#oo##o#", "...#oo#oo#oo#oo#", ".##.#ooooooo#oo#", "#oo##oooooooooo#",
            "#ooo#ooooooooo#.", ".#oooooooooooo#.", "..#ooooooooooo#.", "..#oooooooooo#..",
            "...#ooooooooo#..", "....#ooooooo#...", ".....#oooooo#...", ".....#oooooo#...",
        };
        // Cleared to transparent at creation, which is why the loop can skip the '.' cells.
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (rows[y][x] != '.')
                    image.setPixelAt (x, y, rows[y][x] == '#' ? juce::Colours::black : juce::Colours::white);
        // At scale 1.0 the hot spot counts in image pixels: column 8, row 7.
        cursor = juce::MouseCursor (juce::ScaledImage (image, 1.0), { 8, 7 });
    }

    // Resets the singleton's pointer, which would otherwise dangle after the shut-down deletion.
    ~DragHandCursorCache() override { clearSingletonInstance(); }

    juce::MouseCursor cursor;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DragHandCursorCache)
};
JUCE_IMPLEMENT_SINGLETON (DragHandCursorCache)
} // namespace
#endif

juce::MouseCursor getDragHandCursor()
{
   #if JUCE_LINUX
    return DragHandCursorCache::getInstance()->cursor;
   #else
    return juce::MouseCursor::DraggingHandCursor;
   #endif
}

// Source 5 travels as "mod:5": getSourceIndexFromDrag returns 5 for it and
// getParameterIndexFromDrag returns -1, which is how a drop target tells the two kinds apart.
juce::String makeSourceDragDescription (int source) { return sourcePrefix + juce::String (source); }
juce::String makeParameterDragDescription (int parameterIndex) { return parameterPrefix + juce::String (parameterIndex); }

int getSourceIndexFromDrag (const juce::var& description) { return readDescription (description, sourcePrefix); }
int getParameterIndexFromDrag (const juce::var& description) { return readDescription (description, parameterPrefix); }

//==============================================================================
Menu::Menu (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& captionText)
    : box (juce::String()), caption (captionText)
{
    const int index = processor.getParameterIndex (parameterId);
    // An id that names no parameter leaves the box empty and unbound.
    if (index >= 0 && index < (int) processor.paramSpecs.size())
        box.addItemList (processor.paramSpecs[(size_t) index].choices, 1);

    box.setColour (juce::ComboBox::arrowColourId, Theme::accent);
    addAndMakeVisible (box);

    // Must follow addItemList: the attachment selects the parameter's current choice as soon as it
    // is built, and an empty list has nothing to select.
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.valueTreeState, parameterId, box);
}

// Members go in reverse order of declaration, so the attachment stops listening to the box before
// the box is destroyed.
Menu::~Menu() = default;

void Menu::paint (juce::Graphics& g)
{
    // The caption strip is at most 12 pixels high and must match the one resized leaves free above
    // the box.
    if (caption.isNotEmpty())
        drawCentredText (g, { 0, 0, getWidth(), juce::jmin (getHeight(), 12) }, caption, Theme::dimText, 10.0f);
}

void Menu::resized()
{
    if (caption.isEmpty())
    {
        box.setBounds (getLocalBounds());
        return;
    }
    // At height 40 the box gets y 12 and height 28. At height 10 the caption takes everything and
    // the box has no height.
    const int c = juce::jmin (getHeight(), 12);
    box.setBounds (0, c, getWidth(), getHeight() - c);
}

//==============================================================================
Pill::Pill (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& caption, juce::Colour colour)
    : juce::TextButton (caption)
{
    // The attachment passes on the toggle state, so a click has to flip it. A plain TextButton
    // does not do that by itself.
    setClickingTogglesState (true);
    setColour (juce::TextButton::buttonOnColourId, colour);
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, parameterId, *this);
}

// The attachment is a member, so it is gone before the button base class it listens to.
Pill::~Pill() = default;

//==============================================================================
PowerButton::PowerButton (BrimvolterAudioProcessor& processor, const juce::String& parameterId, juce::Colour colour)
{
    // LookAndFeel::drawToggleButton reads this colour for the lit face and its glow.
    setColour (juce::ToggleButton::tickColourId, colour);
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, parameterId, *this);
}

PowerButton::~PowerButton() = default;

//==============================================================================
DragBadge::DragBadge (int sourceIndex, const juce::String& text)
    : name (text), source (sourceIndex)
{
    setMouseCursor (getDragHandCursor());
    setTooltip ("Drag onto any knob to modulate it");
}

DragBadge::~DragBadge() = default;

void DragBadge::setText (const juce::String& newName)
{
    if (newName == name)
        return;
    name = newName;
    repaint();
}

void DragBadge::paint (juce::Graphics& g)
{
    const auto c = getSourceColour (source);
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset keeps most of the outline's stroke inside the component, and the clamps
    // avoid negative sizes on a tiny badge.
    const juce::Rectangle<float> b (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const float r = b.getHeight() / 2.0f;

    g.setColour (c.withAlpha ((juce::uint8) (isMouseOver() ? 76 : 38)));
    g.fillRoundedRectangle (b, r);
    g.setColour (c);
    g.drawRoundedRectangle (b, r, 1.2f);

    // Six grip dots in two columns and three rows. At height 21, r is 10 and the rows start at y
    // 6.5, 10.5 and 14.5.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            g.fillRect (7.5f + 4.0f * (float) j, r + 0.5f - 4.0f + 4.0f * (float) i, 2.0f, 2.0f);

    g.setFont (makeFont (10.0f));
    // The text starts at x 18, clear of the dots, which end at 13.5. A badge 70 wide leaves it 51
    // pixels.
    const int right = juce::roundToInt (w - 1.0f);
    g.drawText (name, juce::Rectangle<int> (18, 0, juce::jmax (right - 18, 0), juce::roundToInt (h - 1.0f)),
                juce::Justification::centred, true);
}

void DragBadge::mouseEnter (const juce::MouseEvent&) { repaint(); }
void DragBadge::mouseExit (const juce::MouseEvent&) { repaint(); }

// Called again for every pointer movement, so a drag already under way must not start a second
// one.
void DragBadge::mouseDrag (const juce::MouseEvent& e)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // Up to 4 pixels of movement still counts as a click with an unsteady hand.
    if (e.getDistanceFromDragStart() <= 4)
        return;
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The drag picture comes from the badge's own paint, so it matches what is on screen. The
    // inner scope ends the drawing context before the image is handed over.
    juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics g (image);
        paint (g);
    }
    container->startDragging (makeSourceDragDescription (source), this, juce::ScaledImage (image, 1.0), true);
}
} // namespace kv
