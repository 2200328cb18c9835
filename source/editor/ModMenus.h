#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/modulation/ModRoute.h"

#include <array>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// A modulation source's name ("LFO 1", "Macro 3", "Mod Env", ... "Slide"; 21 and above are "Slide").
juce::String getSourceName (int source);
// The name shown in read-outs: the macro's own name for the macros, else the upper-case source name.
juce::String getSourceDisplayName (BrimvolterAudioProcessor& processor, int source);

// The depth steps every route submenu offers, in menu order (percent).
inline constexpr std::array<int, 10> modMenuDepthSteps { 100, 75, 50, 25, 10, -10, -25, -50, -75, -100 };

// Item ids of the two modulation menus.
namespace modMenuIds
{
inline constexpr int dismissed = 0;
inline constexpr int sourceMenuHint = 1;      // the source menu's disabled hint
inline constexpr int addSourceBase = 100;     // + source: add a route from that source
inline constexpr int depthBase = 1000;        // + 20 x route index + step index: a depth step
inline constexpr int depthBlockSize = 20;
inline constexpr int removeBase = 3000;       // + route index: remove that route

inline constexpr int depthStep (int routeIndex, int stepIndex) noexcept { return depthBase + depthBlockSize * routeIndex + stepIndex; }
inline constexpr int remove (int routeIndex) noexcept { return removeBase + routeIndex; }
inline constexpr int addSource (int source) noexcept { return addSourceBase + source; }
} // namespace modMenuIds

// The label of a route's submenu: the name, three spaces, the rounded percentage and " %".
juce::String makeRouteMenuLabel (const juce::String& name, float depth);
// Whether a depth step's item is ticked for a route at that depth (within one percentage point,
// compared in double).
bool isDepthStepTicked (float depth, int stepPercent) noexcept;

// The menus as they are shown, built from a copy of the route list (the item ids name routes by
// their index in that copy). An empty menu for a parameter that cannot be modulated.
juce::PopupMenu buildParameterModMenu (BrimvolterAudioProcessor& processor, int parameterIndex, const std::vector<ModRoute>& routes);
juce::PopupMenu buildSourceTargetsMenu (BrimvolterAudioProcessor& processor, int source, const std::vector<ModRoute>& routes);

// Act on a chosen item. `routesWhenBuilt` is the copy the menu was built from: an item names its
// route by (source, target) through it, and the route is looked up again in the current list, so
// a list changed while the menu was open (a preset load, a host restore, a removal elsewhere)
// never makes an item edit or remove another route; a route that is gone is left alone.
void handleParameterModMenuResult (BrimvolterAudioProcessor& processor, int parameterIndex, int result,
                                   const std::vector<ModRoute>& routesWhenBuilt);
void handleSourceTargetsMenuResult (BrimvolterAudioProcessor& processor, int result,
                                    const std::vector<ModRoute>& routesWhenBuilt);

// Show the menus asynchronously at the target. The result is acted on only while the target still
// exists (a closed editor dismisses its menus with 0), so nothing the callback holds can dangle.
void showParameterModMenu (BrimvolterAudioProcessor& processor, int parameterIndex, juce::Component& target);
void showSourceTargetsMenu (BrimvolterAudioProcessor& processor, int source, juce::Component& target);
} // namespace kv
