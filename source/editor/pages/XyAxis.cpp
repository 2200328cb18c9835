/*
 * Shows and edits the modulation routes that start from one source, an axis of an XY pad. XyAxis
 * adds and removes routes through its menu and by drops, while RouteList shows a row per route
 * with a depth slider and a remove button. The processor's route list is the one that counts:
 * after an edit the rows are left alone until RouteList::refresh finds a different signature and
 * rebuilds them. Positions in that list can shift between refreshes, so a row keeps its target too
 * and looks its route up again before each write.
 */
#include "XyAxis.h"

#include "../Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
// Whether the route list holds a route of this source at this position with this target.
bool routeAt (const std::vector<ModRoute>& routes, int index, int source, int target)
{
    // The range test must come first, since a remembered position can lie past the end once routes
    // have been removed.
    return index >= 0 && index < (int) routes.size() && routes[(size_t) index].source == source
        && routes[(size_t) index].target == target;
}

// The route of (source, target) in a copy of the route list, or -1. The row's own position is
// tried first: it is right unless the list changed since the rows were built.
int findRoute (const std::vector<ModRoute>& routes, int hint, int source, int target)
{
    // Should the list hold the same pair twice, the hint keeps each row on its own route, where
    // the scan would return the first for both.
    if (routeAt (routes, hint, source, target))
        return hint;
    for (int i = 0; i < (int) routes.size(); ++i)
        if (routeAt (routes, i, source, target))
            return i;
    return -1;
}
} // namespace

//==============================================================================
RouteList::RouteList (BrimvolterAudioProcessor& p, int s)
    : processor (&p), source (s)
{
}

RouteList::~RouteList()
{
    clearRows();
}

void RouteList::clearRows()
{
    for (auto& row : rows)
    {
        // A JUCE component leaves its parent when it is destroyed, so the rows need no separate
        // removal from the list.
        row.removeButton.reset();
        row.slider.reset();
    }
    rows.clear();
}

// Holds positions and targets but not depths, so a new depth moves a slider instead of rebuilding
// the rows. Removing an earlier route of another source does rebuild them: a route to target 12
// goes from "3:12;" to "2:12;".
juce::String RouteList::makeSignature (const std::vector<ModRoute>& routes, int source)
{
    juce::String s;
    for (int i = 0; i < (int) routes.size(); ++i)
        if (routes[(size_t) i].source == source)
            s << i << ":" << routes[(size_t) i].target << ";";
    return s;
}

juce::String RouteList::formatDepth (double percent)
{
    // The clamp keeps the number within what llround can return, and non-finite input counts as 0.
    // For example 49.6 gives "+50 %", and -0.4 gives "0 %" without a sign.
    const auto n = (juce::int64) std::llround (std::isfinite (percent) ? juce::jlimit (-1.0e9, 1.0e9, percent) : 0.0);
    return (n > 0 ? "+" : "") + juce::String (n) + " %";
}

int RouteList::findRowRoute (const Row& row) const
{
    return findRoute (processor->getModRoutes(), row.routeIndex, source, row.target);
}

void RouteList::refresh()
{
    const auto routes = processor->getModRoutes();
    auto s = makeSignature (routes, source);
    if (s != signature)
    {
        signature = std::move (s);
        rebuildRows();
        // Rebuilt sliders already carry the current depths, so there is nothing left to update.
        return;
    }

    bool moved = false;
    for (auto& row : rows)
    {
        const int index = findRoute (routes, row.routeIndex, source, row.target);
        if (index < 0 || row.slider->isMouseButtonDown())
            continue; // never move a slider under the user's mouse
        const double d = 100.0 * routes[(size_t) index].depth;
        // The slider moves in steps of 1, so it can sit up to half a step from the stored depth. A
        // depth of 0.503 reads 50.3 against a slider at 50; without the tolerance it would be set
        // and repainted at each refresh.
        if (std::abs (row.slider->getValue() - d) > 0.5)
        {
            // A notification would run onValueChange and write the rounded value back into the
            // route.
            row.slider->setValue (d, juce::dontSendNotification);
            moved = true;
        }
    }
    // The percent text is drawn by paint and not by the slider, so it needs its own repaint.
    if (moved)
        repaint();
}

void RouteList::rebuildRows()
{
    clearRows();
    const auto routes = processor->getModRoutes();
    // Taken from the same copy the rows are built from, so signature and rows agree even if the
    // list changed after refresh read it.
    signature = makeSignature (routes, source);
    const auto colour = getSourceColour (source);

    // Walks the whole list and not just this source's routes, so i is the position the processor's
    // calls expect.
    for (int i = 0; i < (int) routes.size(); ++i)
    {
        if (routes[(size_t) i].source != source)
            continue;

        Row row;
        row.routeIndex = i;
        row.target = routes[(size_t) i].target;

        row.slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        // The reference stays valid when the row is moved into the vector below, because only the
        // unique_ptr moves and the slider itself stays where it is.
        auto& slider = *row.slider;
        slider.setRange (-100.0, 100.0, 1.0);
        // Set without notification and before onValueChange is assigned, so building a row does
        // not write to its route.
        slider.setValue (100.0 * routes[(size_t) i].depth, juce::dontSendNotification);
        slider.setColour (juce::Slider::trackColourId, colour);
        slider.setDoubleClickReturnValue (true, 50.0);
        slider.setScrollWheelEnabled (false);
        slider.setTooltip ("Depth: drag (all the way = +/-100 %), double-click = +50 %");

        const int target = row.target;
        // i is only a hint, fixed when the row was built. The lambda looks the route up in the
        // current list, and if the route is gone it writes nothing.
        slider.onValueChange = [this, &slider, i, target]
        {
            const int index = findRoute (processor->getModRoutes(), i, source, target);
            if (index >= 0)
                processor->setModRouteDepth (index, (float) (slider.getValue() * 0.01));
            repaint();
        };

        row.removeButton = std::make_unique<juce::TextButton> ("x");
        row.removeButton->setTooltip ("Remove");
        row.removeButton->onClick = [this, i, target]
        {
            // The rows follow at the next refresh; this button must not delete itself here.
            const int index = findRoute (processor->getModRoutes(), i, source, target);
            if (index >= 0)
                processor->removeModRoute (index);
        };

        addAndMakeVisible (slider);
        addAndMakeVisible (*row.removeButton);
        rows.push_back (std::move (row));
    }

    // At least minimumHeight, so the list still fills its viewport with few rows or none.
    const int height = juce::jmax (minimumHeight, rowHeight * (int) rows.size());
    setBounds (getX(), getY(), getWidth(), height);
    // setBounds calls resized only when the size changes. New rows in a list of the same height
    // would otherwise keep empty bounds and stay invisible.
    resized();
    repaint();
}

void RouteList::resized()
{
    const int w = getWidth(), h = getHeight();
    // The button column is up to 24 px wide at the right, with a 6 px gap before it. At w = 200
    // the slider runs from 4 to 170 and the 22 px button starts at 177.
    const int bc = juce::jmin (w, 24);
    const int sw = juce::jmax (w - bc - juce::jmin (w - bc, 6) - 4, 0);
    const int bx = w - bc + (bc - 22) / 2;

    int y = 0;
    for (auto& row : rows)
    {
        const int rh = juce::jmax (juce::jmin (h - y, rowHeight), 0);
        // A row has its text line on top and the controls below; inner is the height left for
        // them, and the button is centred in it.
        const int inner = juce::jmax (rh - textLineHeight, 0);
        row.removeButton->setBounds (bx, y + textLineHeight + (inner - 22) / 2, 22, 22);
        row.slider->setBounds (4, y + textLineHeight, sw, juce::jmax (inner - 4, 0));
        y += rowHeight;
    }
}

void RouteList::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (rows.empty())
    {
        g.setColour (Theme::grey);
        g.setFont (makeFont (10.5f));
        g.drawFittedText (emptyText, juce::Rectangle<int> (4, 4, juce::jmax (w - 8, 0), juce::jmax (h - 8, 0)),
                          juce::Justification::centred, 3);
        return;
    }

    const auto routes = processor->getModRoutes();
    const auto colour = getSourceColour (source);
    // Name and percent share the slider's width, and the percent takes its 56 px first. At w = 200
    // the name runs from 4 to 114 and the percent from 114 to 170, where the slider ends.
    const int a = juce::jmax (juce::jmax (w - 30, 0) - 4, 0);
    const int vw = juce::jmin (a, 56);
    const int nw = a - vw;
    g.setFont (makeFont (11.0f));

    int y = 0;
    for (const auto& row : rows)
    {
        const int index = findRoute (routes, row.routeIndex, source, row.target);
        // A row whose route has gone draws no text but still takes up its height, so the text of
        // the rows below stays level with their controls. The target is checked before it indexes
        // paramSpecs.
        if (index >= 0 && row.target >= 0 && row.target < (int) processor->paramSpecs.size())
        {
            g.setColour (colour);
            g.drawText (formatDepth (row.slider->getValue()), juce::Rectangle<int> (nw + 4, y, vw, textLineHeight),
                        juce::Justification::centredRight, true);
            g.setColour (Theme::text);
            g.drawText (processor->paramSpecs[(size_t) row.target].name.toUpperCase(),
                        juce::Rectangle<int> (4, y, nw, textLineHeight), juce::Justification::centredLeft, true);
        }
        y += rowHeight;
    }
}

//==============================================================================
XyAxis::XyAxis (BrimvolterAudioProcessor& p, int s, std::vector<Live*>& liveComponents)
    : processor (&p), source (s), badge (s, "DRAG"), routeList (p, s)
{
    const auto colour = getSourceColour (source);
    routeList.emptyText = "+ ADD a knob, or drag a knob's name here (or onto the pad)";

    badge.setTooltip ("Drag onto any knob");
    addAndMakeVisible (badge);

    addButton.setTooltip ("Choose what this axis moves: the filter, the oscillators, the envelopes, the effects...");
    addButton.setColour (juce::TextButton::buttonOnColourId, colour);
    // Together with the next call, this keeps a click on the button from taking the keyboard
    // focus.
    addButton.setWantsKeyboardFocus (false);
    addButton.setMouseClickGrabsKeyboardFocus (false);
    addButton.onClick = [this] { showTargetMenu(); };
    addAndMakeVisible (addButton);

    // The false tells the viewport not to delete the list, which is a member of this object.
    viewport.setViewedComponent (&routeList, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (14);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colour);
    addAndMakeVisible (viewport);

    liveComponents.push_back (&routeList);
    // Fills the rows at once instead of waiting for the first regular refresh.
    routeList.refresh();
}

XyAxis::~XyAxis() = default;

// The header is laid from the right, badge first and then the add button, which leaves the left
// for the painted title. At a width of 300 the badge runs from 220 to 290 and the button from 152
// to 214.
void XyAxis::resized()
{
    const int cw = juce::jmax (getWidth() - 20, 0);
    const int ch = juce::jmax (getHeight() - 12, 0);
    const int hh = juce::jmin (ch, 20);

    const int bw = juce::jmin (cw, 70);
    badge.setBounds (10 + cw - bw, 6, bw, hh);

    int r = cw - bw;
    r -= juce::jmin (r, 6);
    const int aw = juce::jmin (r, 62);
    addButton.setBounds (10 + r - aw, 6, aw, hh);

    const int g = juce::jmin (ch - hh, 4);
    viewport.setBounds (10, 6 + hh + g, cw, ch - hh - g);

    // Must be set before the refresh below, since rebuildRows reads it for the list's height.
    routeList.minimumHeight = viewport.getHeight();
    // The 18 px leave room for the 14 px scroll bar and 4 px beside it.
    routeList.setBounds (routeList.getX(), routeList.getY(), juce::jmax (cw - 18, 0), routeList.getHeight());
    routeList.refresh();
    // refresh sets a height only when it rebuilds, so with unchanged routes this is what stretches
    // the list to a taller viewport.
    routeList.setBounds (routeList.getX(), routeList.getY(), routeList.getWidth(),
                         juce::jmax (viewport.getHeight(), routeList.getHeight()));
}

void XyAxis::paint (juce::Graphics& g)
{
    const auto c = getSourceColour (source);
    const int w = getWidth(), h = getHeight();
    paintInset (g, getLocalBounds().toFloat(), 6.0f);

    g.setColour (c);
    g.setFont (makeFont (13.0f));
    g.drawText (source == SourceXyX ? "X  LEFT - RIGHT" : "Y  DOWN - UP",
                juce::Rectangle<int> (10, 6, juce::jmax (w - 20, 0), juce::jmin (juce::jmax (h - 12, 0), 20)),
                juce::Justification::centredLeft, true);

    if (dropHover)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        g.setColour (c);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 6.0f, 2.0f);
    }
}

//==============================================================================
bool XyAxis::isInterestedInDragSource (const SourceDetails& details)
{
    // JUCE sends the enter, exit and drop calls only to a target that answers true here, so a drag
    // this axis cannot use does not light it up.
    return processor->canModulate (source, getParameterIndexFromDrag (details.description));
}

void XyAxis::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void XyAxis::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void XyAxis::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight has to be cleared here as
    // well.
    dropHover = false;
    const int index = getParameterIndexFromDrag (details.description);
    if (processor->canModulate (source, index))
        processor->addModRoute (source, index, processor->getDefaultModDepth (source, index));
    repaint();
}

//==============================================================================
int XyAxis::addTargetItems (juce::PopupMenu& menu, const juce::String& idPrefix, const juce::String& sectionWord) const
{
    int added = 0;
    for (int i = 0; i < (int) processor->paramSpecs.size(); ++i)
    {
        const auto& spec = processor->paramSpecs[(size_t) i];
        if (! spec.id.startsWith (idPrefix) || ! processor->canModulate (source, i))
            continue;

        juce::String text = spec.name;
        // Drops the section's name from the front of an item, ignoring case: under "Osc 1" a
        // parameter named "Osc 1 Level" reads "Level". The added space means only the whole word
        // is matched.
        const auto lead = sectionWord + " ";
        if (sectionWord.isNotEmpty() && text.startsWithIgnoreCase (lead))
            text = text.substring (lead.length());
        if (spec.id == "filter_fat" || spec.id == "filter_drive_on")
            text << "  (switches on past the middle)";

        // PopupMenu reports 0 when it is dismissed, so ids start at 1: parameter 0 becomes item 1,
        // and toggleTarget takes the 1 off again. A tick marks a target that already has a route
        // from this source.
        menu.addItem (i + 1, text, true, processor->findModRoute (source, i) >= 0);
        ++added;
    }
    return added;
}

void XyAxis::addTargetSubMenu (juce::PopupMenu& parent, const juce::String& title, const juce::String& idPrefix,
                               const juce::String& sectionWord) const
{
    juce::PopupMenu sub;
    // The count keeps a section with no usable target from appearing as an empty submenu.
    if (addTargetItems (sub, idPrefix, sectionWord) > 0)
        parent.addSubMenu (title, sub);
}

juce::PopupMenu XyAxis::buildTargetMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("FILTER");
    addTargetItems (menu, "filter_", "Filter");

    menu.addSectionHeader ("SOUND");
    // The underscore closing the prefix keeps "osc1_" from matching an id that starts with
    // "osc10_".
    for (int n = 1; n <= numOscillators; ++n)
        addTargetSubMenu (menu, "OSC " + juce::String (n), "osc" + juce::String (n) + "_", "Osc " + juce::String (n));
    addTargetSubMenu (menu, "AMP ENVELOPE", "amp_", "Amp");
    addTargetSubMenu (menu, "MOD ENVELOPE", "mod_env_", "Mod Env");

    menu.addSectionHeader ("EFFECTS");
    for (int i = 0; i < fxIds.size(); ++i)
        addTargetSubMenu (menu, fxDisplayNames[i], "fx_" + fxIds[i] + "_", fxDisplayNames[i]);

    menu.addSectionHeader ("PLAYING");
    addTargetSubMenu (menu, "ARP", "arp_", "Arp");
    addTargetSubMenu (menu, "SEQUENCER", "seq_", "Sequencer");
    // With an empty section word, addTargetItems shows these names in full.
    addTargetSubMenu (menu, "SETTINGS", "master_", {});
    return menu;
}

void XyAxis::showTargetMenu()
{
    // The menu is built anew for each opening, so its ticks match the current routes.
    // showMenuAsync returns at once, and the choice arrives later through the callback.
    buildTargetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                                     makeTargetMenuCallback (*this));
}

std::function<void (int)> XyAxis::makeTargetMenuCallback (XyAxis& axis)
{
    // The axis can be deleted while the menu is open. The SafePointer then turns null and a late
    // choice does nothing, where a captured this would dangle.
    return [safeAxis = juce::Component::SafePointer<XyAxis> (&axis)] (int result)
    {
        if (result <= 0)
            return;
        if (auto* a = safeAxis.getComponent())
            a->toggleTarget (result);
    };
}

// An existing route is removed without asking canModulate, which is only consulted before adding.
// Result 13 stands for parameter 12: choosing it adds the route at its default depth, and choosing
// it again removes it.
void XyAxis::toggleTarget (BrimvolterAudioProcessor& p, int source, int result)
{
    if (result <= 0)
        return;
    const int index = result - 1;
    const int existing = p.findModRoute (source, index);
    if (existing >= 0)
        p.removeModRoute (existing);
    else if (p.canModulate (source, index))
        p.addModRoute (source, index, p.getDefaultModDepth (source, index));
}

void XyAxis::toggleTarget (int result)
{
    if (result <= 0)
        return;
    toggleTarget (*processor, source, result);
    repaint();
}
} // namespace kv
