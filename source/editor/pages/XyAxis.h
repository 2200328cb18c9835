#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "engine/modulation/ModRoute.h"
#include "CachedBackground.h"

#include <functional>
#include <memory>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The routes of one XY source, one row each: the target's name and depth, a depth slider and a
// remove button. Every refresh compares the processor's routes of the source with the rows and
// rebuilds them when routes came or went; otherwise the sliders follow depths changed elsewhere.
class RouteList : public juce::Component,
                  public Live
{
public:
    static constexpr int rowHeight = 44;
    static constexpr int textLineHeight = 18;

    // A row knows its route by its (source, target) pair, not by its position in the route list:
    // the list can shift under it (a route of another source removed) before the next refresh
    // rebuilds the rows, and a click then must still reach this row's route, or nothing.
    struct Row
    {
        int routeIndex = -1; // the route's position when the row was built
        int target = -1;     // the route's target parameter (the source is the list's)
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::TextButton> removeButton;
    };

    RouteList (BrimvolterAudioProcessor& processor, int source);
    ~RouteList() override;

    juce::String emptyText;
    int minimumHeight = 60;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;
    void rebuildRows();

    int getSource() const noexcept { return source; }
    const std::vector<Row>& getRows() const noexcept { return rows; }
    // The position of a row's route in the processor's list now, or -1 when it is gone.
    int findRowRoute (const Row& row) const;

    // "position:target;" for every route of the source, in list order.
    static juce::String makeSignature (const std::vector<ModRoute>& routes, int source);
    // The depth read-out of a slider value in percent: "+25 %", "0 %", "-40 %".
    static juce::String formatDepth (double percent);

private:
    void clearRows();

    BrimvolterAudioProcessor* processor;
    int source;
    std::vector<Row> rows;
    juce::String signature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteList)
};

//==============================================================================
// One axis section under the XY pad, for source 18 (XY X) or 19 (XY Y): the title, "+ ADD" with a
// menu of every parameter the axis may move, the source's drag badge and the route list. A knob's
// name ("param:<index>") dropped on it adds a route with the default depth.
class XyAxis : public juce::Component,
               public OpaqueFace,
               public juce::DragAndDropTarget
{
public:
    XyAxis (BrimvolterAudioProcessor& processor, int source, std::vector<Live*>& liveComponents);
    ~XyAxis() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void showTargetMenu();
    juce::PopupMenu buildTargetMenu() const;
    // Adds the items of every parameter whose id starts with the prefix and that the source may
    // modulate; returns how many it added.
    int addTargetItems (juce::PopupMenu& menu, const juce::String& idPrefix, const juce::String& sectionWord) const;
    // A submenu of those items, added to the parent only when it holds at least one.
    void addTargetSubMenu (juce::PopupMenu& parent, const juce::String& title, const juce::String& idPrefix,
                           const juce::String& sectionWord) const;
    // The target menu's result: a ticked target's route is removed, an unticked one added with the
    // default depth; 0 (dismissed) does nothing.
    void toggleTarget (int result);
    static void toggleTarget (BrimvolterAudioProcessor& processor, int source, int result);
    // The shown target menu's callback: acts only on a chosen item while the axis exists.
    static std::function<void (int)> makeTargetMenuCallback (XyAxis& axis);

    int getSource() const noexcept { return source; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    DragBadge& getBadge() noexcept { return badge; }
    RouteList& getRouteList() noexcept { return routeList; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    bool isDropHovering() const noexcept { return dropHover; }

private:
    BrimvolterAudioProcessor* processor;
    int source;
    juce::TextButton addButton { "+ ADD" };
    DragBadge badge;
    RouteList routeList;
    juce::Viewport viewport;
    bool dropHover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyAxis)
};
} // namespace kv
