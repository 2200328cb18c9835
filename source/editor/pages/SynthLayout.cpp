/*
 * Turns a size in pixels into rectangles by cutting strips off a shrinking area from top to
 * bottom, then splitting each strip from its ends or into equal columns. The order of the cuts is
 * the layout: each removeFrom call changes what later ones see, so moving or dropping one shifts
 * whatever follows it. These JUCE calls hand back at most what is left, so on a small panel the
 * parts cut last run out of room first. The page function places whole cards, while the panel
 * functions work in a card's own coordinates, and no state is kept between calls.
 */
#include "SynthLayout.h"

namespace kv
{
namespace
{
using Rect = juce::Rectangle<int>;

// The panels' working area: the size less 10 px left and right and 8 px top and bottom.
Rect workingArea (int width, int height)
{
    // The origin stays at 10, 8 when a size clamps to 0: a panel 15 px wide gives an empty area at
    // x = 10.
    return { 10, 8, juce::jmax (width - 20, 0), juce::jmax (height - 16, 0) };
}

// Drops a gap from the top of what is left (never more than is left).
void skip (Rect& area, int gap) { area.removeFromTop (gap); }

// A row of equal columns laid from the row's left edge; each column no wider than what is left.
Rect column (const Rect& row, int columnWidth, int index, int top, int height)
{
    // A column that would start past the row's right edge is held at that edge with width 0. Only
    // the horizontal side is limited by the row; top and height are used as passed, so callers
    // must limit those themselves.
    const int x = juce::jmin (row.getX() + columnWidth * index, row.getRight());
    const int w = juce::jmin (columnWidth, row.getRight() - x);
    return { x, top, juce::jmax (w, 0), juce::jmax (height, 0) };
}
} // namespace

// Width goes to the LFO column first, then the oscillators, and the right column gets the
// remainder. At w = 1400 the split is 300, gap 8, 788, gap 8, 296; at w = 700 the oscillators get
// 392 and the right column 0.
SynthPageLayout layoutSynthPage (int w, int h)
{
    w = juce::jmax (w, 0);
    h = juce::jmax (h, 0);
    SynthPageLayout layout;

    const int lfoWidth = juce::jmin (w, 300);
    // Limiting the gap to what remains keeps rest from going negative: w = 304 gives a gap of 4
    // and a rest of 0.
    const int gap1 = juce::jmin (w - lfoWidth, 8);
    const int rest = w - lfoWidth - gap1;

    // The 24 is three gaps of 8. With h = 700 each card is 169 tall and the last ends at 3 x 177 +
    // 169 = 700; truncation can leave up to 3 px free at the bottom.
    const int lfoHeight = juce::jmax ((h - 24) / 4, 0);
    for (int i = 0; i < 4; ++i)
        layout.lfos[(size_t) i] = { 0, i * (lfoHeight + 8), lfoWidth, lfoHeight };

    const int oscWidth = juce::jmin (rest, 788);
    const int gap2 = juce::jmin (rest - oscWidth, 8);
    const int rightWidth = rest - oscWidth - gap2;
    const int oscX = lfoWidth + gap1;
    const int rightX = oscX + oscWidth + gap2;

    // Cell size of a two by two grid with 8 px between cells: 788 x 700 gives cells of 390 x 346.
    const int p = juce::jmax ((oscWidth - 8) / 2, 0);
    const int q = juce::jmax ((h - 8) / 2, 0);
    layout.oscillators[0] = { oscX, 0, p, q };
    layout.oscillators[1] = { oscX + p + 8, 0, p, q };
    layout.oscillators[2] = { oscX, q + 8, p, q };
    layout.oscillators[3] = { oscX + p + 8, q + 8, p, q };

    Rect right (rightX, 0, rightWidth, h);
    // The filter and amp heights are fixed, so the modulation card absorbs changes of height: h =
    // 700 leaves it 700 - 488 = 212.
    layout.filter = right.removeFromTop (362);
    skip (right, 8);
    layout.amp = right.removeFromTop (110);
    skip (right, 8);
    layout.modulation = right;
    return layout;
}

OscillatorPanelLayout layoutOscillatorPanel (int width, int height)
{
    OscillatorPanelLayout layout;
    auto area = workingArea (width, height);
    const int c = area.getWidth();

    // Cut from both ends, with the mode menu last, so it is the first to shrink. A working width
    // of 370 leaves it 90 of its 110 px.
    auto header = area.removeFromTop (22);
    layout.power = header.removeFromLeft (22);
    header.removeFromLeft (64); // the caption is painted here
    layout.toFilter = header.removeFromRight (78);
    header.removeFromRight (6);
    layout.table = header.removeFromRight (104);
    header.removeFromRight (6);
    layout.mode = header.removeFromRight (110);

    skip (area, 6);
    layout.display = area.removeFromTop (134);
    skip (area, 2);
    layout.position = area.removeFromTop (22);
    skip (area, 2);

    // Both knob rows use sixths of the width, so their columns line up. A width of 370 gives 61 px
    // each, with 4 px unused at the right.
    const int k = c / 6;
    const auto knobRow = area.removeFromTop (66);
    for (int i = 0; i < 5; ++i)
        layout.pitchAndLevel[(size_t) i] = column (knobRow, k, i, knobRow.getY(), knobRow.getHeight());

    skip (area, 6);
    const auto warpRow = area.removeFromTop (66);
    {
        // The WARP menu spans two columns, less 6 px at its right, 6 at its top and 14 at its bottom.
        const auto span = column (warpRow, 2 * k, 0, warpRow.getY(), warpRow.getHeight());
        layout.warpMode = Rect (span.getX(), span.getY(), juce::jmax (span.getWidth() - 6, 0), span.getHeight())
                              .withTrimmedTop (6).withTrimmedBottom (14);
    }
    // The warp knobs take columns 2 to 5, beside the menu, and the grain knobs columns 0 to 3,
    // over the menu's place. The two sets share space, so showing both at once would overlap them.
    for (int i = 0; i < 4; ++i)
    {
        layout.warp[(size_t) i] = column (warpRow, k, i + 2, warpRow.getY(), warpRow.getHeight());
        layout.grain[(size_t) i] = column (warpRow, k, i, warpRow.getY(), warpRow.getHeight());
    }
    return layout;
}

FilterPanelLayout layoutFilterPanel (int width, int height)
{
    FilterPanelLayout layout;
    auto area = workingArea (width, height);
    const int b = area.getWidth();

    auto header = area.removeFromTop (22);
    layout.power = header.removeFromLeft (22);
    header.removeFromLeft (64);
    layout.character = header.removeFromRight (92);
    header.removeFromRight (6);
    layout.type = header.removeFromRight (118);

    skip (area, 4);
    auto pills = area.removeFromTop (20);
    pills.removeFromLeft (30); // the "OSC" label
    for (int i = 0; i < 4; ++i)
    {
        layout.oscillatorPills[(size_t) i] = pills.removeFromLeft (30);
        pills.removeFromLeft (4);
    }

    skip (area, 4);
    layout.graph = area.removeFromTop (72);
    skip (area, 4);

    auto block = area.removeFromTop (92);
    layout.cutoff = block.removeFromLeft (92).withHeight (juce::jmin (92, block.getHeight()));
    {
        // The cutoff dial has already been cut from the block, so the columns start at its right
        // edge: a working width of 276 gives 184 / 5 = 36 px each.
        const int columnWidth = juce::jmax (b - 92, 0) / 5;
        for (int i = 0; i < 5; ++i)
        {
            // The cells start 13 px down and column does not limit their height, so the
            // intersection trims what hangs below the block: a block 50 px tall keeps 37 of the
            // 66.
            auto cell = column (block, columnWidth, i, block.getY() + 13, 66);
            layout.knobs[(size_t) i] = cell.getIntersection (Rect (cell.getX(), block.getY(), cell.getWidth(), block.getHeight()));
        }
    }

    auto switches = area.removeFromTop (20);
    switches.removeFromLeft (14);
    layout.fat = switches.removeFromLeft (64);
    switches.removeFromLeft (6);
    layout.drive = switches.removeFromLeft (64);

    skip (area, 6);
    layout.envelopeHeader = area.removeFromTop (16);
    skip (area, 2);

    // At most 76 px are used, 4 of them left free under the graph. A card 362 px tall has 84 left
    // here, so the graph is 72 tall.
    const int envelopeHeight = juce::jmax (juce::jmin (area.getHeight(), 76) - 4, 0);
    auto row = area;
    layout.envelopeGraph = row.removeFromLeft (164).withHeight (envelopeHeight);
    row.removeFromLeft (6);
    const int quarter = row.getWidth() / 4;
    for (int i = 0; i < 4; ++i)
        layout.envelopeKnobs[(size_t) i] = column (row, quarter, i, row.getY(), juce::jmin (66, row.getHeight()));
    return layout;
}

AmpPanelLayout layoutAmpPanel (int width, int height)
{
    AmpPanelLayout layout;
    auto area = workingArea (width, height);
    area.removeFromTop (24); // caption row

    // A card 110 px tall leaves 70 below the caption, so the graph gets 66, the same as the knobs.
    const int graphHeight = juce::jmax (juce::jmin (area.getHeight(), 70) - 4, 0);
    auto row = area;
    layout.graph = row.removeFromLeft (164).withHeight (graphHeight);
    row.removeFromLeft (6);
    const int fifth = row.getWidth() / 5;
    for (int i = 0; i < 5; ++i)
        layout.knobs[(size_t) i] = column (row, fifth, i, row.getY(), juce::jmin (66, row.getHeight()));
    return layout;
}

ModPanelLayout layoutModPanel (int width, int height)
{
    ModPanelLayout layout;
    auto area = workingArea (width, height);
    const int b = area.getWidth();

    area.removeFromTop (26); // caption row
    auto strip = area.removeFromTop (20);
    layout.envelopeHeader = strip.withWidth (juce::jmin (130, strip.getWidth()));
    layout.targets = strip.removeFromRight (100);
    strip.removeFromRight (6);
    layout.dragHandle = strip.removeFromRight (70);

    skip (area, 2);
    auto row = area.removeFromTop (70);
    layout.graph = row.removeFromLeft (164).withHeight (juce::jmax (row.getHeight() - 4, 0));
    row.removeFromLeft (6);
    const int quarter = row.getWidth() / 4;
    for (int i = 0; i < 4; ++i)
        layout.knobs[(size_t) i] = column (row, quarter, i, row.getY(), juce::jmin (66, row.getHeight()));

    skip (area, 8);
    layout.playingHeader = area.removeFromTop (16);
    skip (area, 6);

    // Sized for four handles and three 6 px gaps; the row of three uses the same width, so its
    // handles line up under the first row's.
    const int handleWidth = juce::jmax (b - 18, 0) / 4;
    auto layRow = [&] (Rect handleRow, int first, int count) {
        for (int i = 0; i < count; ++i)
        {
            layout.playing[(size_t) (first + i)] = handleRow.removeFromLeft (handleWidth);
            handleRow.removeFromLeft (6);
        }
    };
    layRow (area.removeFromTop (24), 0, 4);
    skip (area, 6);
    layRow (area.removeFromTop (24), 4, 3);
    return layout;
}

LfoPanelLayout layoutLfoPanel (int width, int height)
{
    LfoPanelLayout layout;
    auto area = workingArea (width, height);

    auto header = area.removeFromTop (22);
    header.removeFromLeft (50); // the caption
    layout.dragHandle = header.removeFromLeft (74);
    header.removeFromLeft (6);
    layout.targets = header;

    skip (area, 4);
    auto row = area.removeFromTop (66);
    const int e = row.getY();
    const int g = row.getHeight();

    auto controls = row;
    // The shape and sync controls start 6 and 18 px down but both end 14 px above the row's
    // bottom, which is why 20 and 32 are taken off.
    layout.shape = controls.removeFromLeft (84).withY (e + 6).withHeight (juce::jmax (g - 20, 0));
    controls.removeFromLeft (4);
    layout.sync = controls.removeFromLeft (42).withY (e + 18).withHeight (juce::jmax (g - 32, 0));
    controls.removeFromLeft (4);
    // Rate and speed are two rectangles in this one column, so they overlap.
    const auto rateColumn = controls.removeFromLeft (62);
    layout.rate = rateColumn.withY (e + 6).withHeight (juce::jmax (g - 20, 0));
    layout.speed = Rect (rateColumn.getX(), e, rateColumn.getWidth(), juce::jmin (66, g));
    layout.phase = Rect (rateColumn.getRight() - 4, e, 52, g);
    layout.smooth = Rect (rateColumn.getRight() + juce::jmin (controls.getWidth(), 44) - 2, e, 52, g);

    skip (area, 2);
    // The display takes all remaining height: 59 px in a card 169 px tall.
    layout.display = area;
    return layout;
}
} // namespace kv
