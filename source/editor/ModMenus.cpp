// The two modulation menus (a parameter's routes and sources, a source's targets) and the names
// modulation sources go by in the editor.
#include "ModMenus.h"

#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <memory>

namespace kv
{
namespace
{
// Names the sources from SourceModEnv on by their offset from it: with SourceModEnv at 12, source
// 14 has offset 2 and reads "Key". Offsets outside the table are clamped to its ends, so an index
// that is too large reads "Slide".
juce::String fixedSourceName (int source)
{
    // The order must follow the source indices, because the offset from SourceModEnv is used
    // directly as the array index.
    static const char* const names[] { "Mod Env", "Velocity", "Key", "Random", "Mod Wheel",
                                       "Aftertouch", "XY X", "XY Y", "Pressure", "Slide" };
    // The 9 is the table's last index and has to grow with it, or added names would never be
    // reached.
    return names[juce::jlimit (0, 9, source - SourceModEnv)];
}

// Callers test this before subtracting SourceMacro1, so getMacroName only gets macro numbers 0 to
// 7.
bool isMacroSource (int source) noexcept
{
    return source >= SourceMacro1 && source < SourceMacro1 + 8;
}

bool isParameterIndex (const BrimvolterAudioProcessor& processor, int index) noexcept
{
    return index >= 0 && index < (int) processor.paramSpecs.size();
}

// One route's submenu: the ten depth steps, a separator and "Remove".
void addRouteSubmenu (juce::PopupMenu& menu, int routeIndex, const ModRoute& route, const juce::String& name)
{
    // The item ids carry the route's index in the list the menu was built from, so routeIndex must
    // be the position in that whole list, not among the routes shown.
    juce::PopupMenu sub;
    for (int step = 0; step < (int) modMenuDepthSteps.size(); ++step)
    {
        const int percent = modMenuDepthSteps[(size_t) step];
        const auto label = (percent > 0 ? "+" : "") + juce::String (percent) + " %";
        // Neighbouring steps lie at least 15 points apart and the tick tolerance is under 1, so at
        // most one step is ticked. A dragged depth of 0.6 ticks none.
        sub.addItem (modMenuIds::depthStep (routeIndex, step), label, true, isDepthStepTicked (route.depth, percent));
    }
    sub.addSeparator();
    sub.addItem (modMenuIds::remove (routeIndex), "Remove");
    menu.addSubMenu (makeRouteMenuLabel (name, route.depth), sub);
}

// Removes or re-sets the depth of the route an item named; shared by both menus. Returns true
// when the id was a route item (acted on or not).
bool handleRouteItem (BrimvolterAudioProcessor& processor, int result, const std::vector<ModRoute>& routesWhenBuilt)
{
    // A step still at -1 after the decoding means "Remove".
    int routeIndex = -1;
    int step = -1;
    // The highest range is tested first, since a remove id also passes the depthBase test. 3002
    // removes route 2; 1047 gives 47 / 20 = route 2 and 47 % 20 = step 7, which is -50 %. Depth
    // ids stay below removeBase for route indices up to 99 (1000 + 20 x 99 + 9 = 2989).
    if (result >= modMenuIds::removeBase)
    {
        routeIndex = result - modMenuIds::removeBase;
    }
    else if (result >= modMenuIds::depthBase)
    {
        routeIndex = (result - modMenuIds::depthBase) / modMenuIds::depthBlockSize;
        step = (result - modMenuIds::depthBase) % modMenuIds::depthBlockSize;
        // Each block of 20 ids holds only ten steps. An id from the unused rest still counts as a
        // route item, so the caller does not go on to read it as a source to add.
        if (step >= (int) modMenuDepthSteps.size())
            return true;
    }
    else
    {
        return false;
    }

    // The bound is the copied list the ids were made from, not the processor's current one.
    if (routeIndex < 0 || routeIndex >= (int) routesWhenBuilt.size())
        return true;

    // The item's route as it was when the menu was built, found again by its pair.
    const auto& built = routesWhenBuilt[(size_t) routeIndex];
    // From here on only the current index is used; the one in the id may by now belong to another
    // route.
    const int current = processor.findModRoute (built.source, built.target);
    if (current < 0)
        return true;

    if (step < 0)
        processor.removeModRoute (current);
    else
        processor.setModRouteDepth (current, (float) modMenuDepthSteps[(size_t) step] / 100.0f);
    return true;
}

// Returns before the user has chosen, so whatever the handler needs must be captured in it by
// value or outlive the target component.
void showAsync (juce::PopupMenu menu, juce::Component& target,
                std::function<void (int)> handler)
{
    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (target),
                        [safeTarget, handler = std::move (handler)] (int result)
                        {
                            // A closed editor dismisses its menus with 0, perhaps after its
                            // processor is gone too: act only while the target still exists.
                            if (result == modMenuIds::dismissed || safeTarget == nullptr)
                                return;
                            handler (result);
                        });
}
} // namespace

//==============================================================================
juce::String getSourceName (int source)
{
    if (source < SourceMacro1)
        return "LFO " + juce::String (source + 1);
    // Macro names count from 1 while the first macro is source 4, hence the 3: source 6 reads
    // "Macro 3".
    if (source < SourceModEnv)
        return "Macro " + juce::String (source - 3);
    return fixedSourceName (source);
}

// A macro's own name keeps its spelling; only the built-in names are put in capitals, so "Mod Env"
// becomes "MOD ENV".
juce::String getSourceDisplayName (BrimvolterAudioProcessor& processor, int source)
{
    if (isMacroSource (source))
        return processor.getMacroName (source - SourceMacro1);
    return getSourceName (source).toUpperCase();
}

juce::String makeRouteMenuLabel (const juce::String& name, float depth)
{
    // A depth that is not finite is shown as 0, because lround has no defined result for it. A
    // depth of 0.376 reads "38 %".
    const double percent = std::isfinite (depth) ? (double) depth * 100.0 : 0.0;
    return name + "   " + juce::String ((int) std::lround (percent)) + " %";
}

bool isDepthStepTicked (float depth, int stepPercent) noexcept
{
    // A depth of 0.745 is half a point from 75 and ticks that step. With a NaN depth the
    // comparison is false for every step, so nothing is ticked.
    return std::abs ((double) depth * 100.0 - (double) stepPercent) < 1.0;
}

//==============================================================================
juce::PopupMenu buildParameterModMenu (BrimvolterAudioProcessor& processor, int parameterIndex, const std::vector<ModRoute>& routes)
{
    juce::PopupMenu menu;
    // Returning here also keeps a parameter that cannot be modulated from being used as an index
    // into paramSpecs below.
    if (! processor.isModulatable (parameterIndex))
        return menu;

    menu.addSectionHeader (processor.paramSpecs[(size_t) parameterIndex].name.toUpperCase());

    for (size_t i = 0; i < routes.size(); ++i)
        if (routes[i].target == parameterIndex)
            addRouteSubmenu (menu, (int) i, routes[i], getSourceName (routes[i].source));

    menu.addSeparator();

    // Groups: LFOs, macros, the per-note and controller sources, the XY pad, the expression
    // sources. A group's separator goes in only when one of its sources is listed, so the menu
    // never ends with a separator.
    bool separatorPending = false;
    for (int source = 0; source < numModSources; ++source)
    {
        // The flag is raised before the canModulate filter, so a group whose first source is
        // refused still gets its separator ahead of the first source that is listed.
        if (source == SourceMacro1 || source == SourceModEnv || source == SourceXyX || source == SourcePressure)
            separatorPending = true;

        if (! processor.canModulate (source, parameterIndex))
            continue;

        if (separatorPending)
            menu.addSeparator(); // not twice in a row, nor at the top
        separatorPending = false;

        juce::String text;
        if (source == SourceXyX)
            text = "Put on the XY pad: X (left - right)";
        else if (source == SourceXyY)
            text = "Put on the XY pad: Y (down - up)";
        else
            text = "Modulate with " + (isMacroSource (source) ? processor.getMacroName (source - SourceMacro1) : getSourceName (source));

        // A source and target pair that already has a route stays in the list but is disabled; its
        // depth is changed through the route's submenu above.
        bool exists = false;
        for (const auto& route : routes)
            exists = exists || (route.source == source && route.target == parameterIndex);

        menu.addItem (modMenuIds::addSource (source), text, ! exists, false);
    }

    return menu;
}

juce::PopupMenu buildSourceTargetsMenu (BrimvolterAudioProcessor& processor, int source, const std::vector<ModRoute>& routes)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (getSourceName (source).toUpperCase() + " TARGETS");

    bool any = false;
    for (size_t i = 0; i < routes.size(); ++i)
    {
        const auto& route = routes[i];
        // The target's name is read from paramSpecs below, so a route whose target is no valid
        // parameter index is left out instead of being looked up.
        if (route.source != source || ! isParameterIndex (processor, route.target))
            continue;
        addRouteSubmenu (menu, (int) i, route, processor.paramSpecs[(size_t) route.target].name);
        any = true;
    }

    if (! any)
        menu.addItem (modMenuIds::sourceMenuHint, "Drag the handle onto a knob to add a target", false, false);

    return menu;
}

//==============================================================================
void handleParameterModMenuResult (BrimvolterAudioProcessor& processor, int parameterIndex, int result,
                                   const std::vector<ModRoute>& routesWhenBuilt)
{
    // Must come before the source test: route ids start at 1000 and would otherwise be taken for
    // sources to add.
    if (handleRouteItem (processor, result, routesWhenBuilt))
        return;

    if (result < modMenuIds::addSourceBase)
        return; // dismissed, or the hint

    // Only add ids are left here, so 106 means source 6.
    const int source = result - modMenuIds::addSourceBase;
    processor.addModRoute (source, parameterIndex, processor.getDefaultModDepth (source, parameterIndex));
}

void handleSourceTargetsMenuResult (BrimvolterAudioProcessor& processor, int result,
                                    const std::vector<ModRoute>& routesWhenBuilt)
{
    handleRouteItem (processor, result, routesWhenBuilt);
}

void showParameterModMenu (BrimvolterAudioProcessor& processor, int parameterIndex, juce::Component& target)
{
    // Without this test an empty menu would be put on screen, as the builder returns one for such
    // a parameter.
    if (! processor.isModulatable (parameterIndex))
        return;

    // One copy serves both the menu and its callback, so the ids and the list they index always
    // agree. The menu has to be built before the copy is moved into the lambda.
    auto routes = processor.getModRoutes();
    auto menu = buildParameterModMenu (processor, parameterIndex, routes);
    auto* p = &processor;
    showAsync (std::move (menu), target, [p, parameterIndex, routes = std::move (routes)] (int result)
               { handleParameterModMenuResult (*p, parameterIndex, result, routes); });
}

void showSourceTargetsMenu (BrimvolterAudioProcessor& processor, int source, juce::Component& target)
{
    auto routes = processor.getModRoutes();
    auto menu = buildSourceTargetsMenu (processor, source, routes);
    auto* p = &processor;
    showAsync (std::move (menu), target, [p, routes = std::move (routes)] (int result)
               { handleSourceTargetsMenuResult (*p, result, routes); });
}
} // namespace kv
