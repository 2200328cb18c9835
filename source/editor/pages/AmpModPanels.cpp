/*
 * Assembles the amplitude and modulation envelope cards from graphs, knobs and drag handles bound
 * to the processor. Each panel takes child positions from a layout function in resized and paints
 * its fixed captions through a cached background, so changing state is shown by child components
 * and not by paintContent. Both constructors add raw pointers to the caller's live list and the
 * destructors do not remove them, so that list must not be used once a panel is gone. The TARGETS
 * button follows the route list only through refresh.
 */
#include "AmpModPanels.h"

#include "engine/processor/PluginProcessor.h"
#include "../ModMenus.h"
#include "../Theme.h"
#include "SynthLayout.h"

namespace kv
{
juce::String makeTargetsText (int numRoutes)
{
    // Zero and negative counts read the same.
    if (numRoutes <= 0)
        return "NO TARGETS";
    if (numRoutes == 1)
        return "1 TARGET";
    return juce::String (numRoutes) + " TARGETS";
}

int countRoutesFrom (const BrimvolterAudioProcessor& processor, int source)
{
    // Counts list entries, not distinct destinations: a source with two entries gives 2, even if
    // both lead to the same knob.
    int count = 0;
    for (const auto& route : processor.getModRoutes())
        if (route.source == source)
            ++count;
    return count;
}

//==============================================================================
AmpPanel::AmpPanel (BrimvolterAudioProcessor& p, std::vector<Live*>& liveComponents)
    : graph (p, "amp", Theme::accent),
      attack (p, "amp_attack", "A", Theme::accent),
      decay (p, "amp_decay", "D", Theme::accent),
      sustain (p, "amp_sustain", "S", Theme::accent),
      release (p, "amp_release", "R", Theme::accent),
      velocity (p, "amp_velocity", "VEL", Theme::accent)
{
    // The list type is spelled out because the children have different classes and share only the
    // Component base.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &graph, &attack, &decay, &sustain, &release, &velocity })
        addAndMakeVisible (c);
    liveComponents.push_back (&graph);
}

AmpPanel::~AmpPanel() = default;

void AmpPanel::resized()
{
    const auto layout = layoutAmpPanel (getWidth(), getHeight());
    graph.setBounds (layout.graph);
    // This order must match the order of layout.knobs, since the two are paired by index alone.
    Knob* knobs[] = { &attack, &decay, &sustain, &release, &velocity };
    for (int i = 0; i < 5; ++i)
        knobs[i]->setBounds (layout.knobs[(size_t) i]);
}

void AmpPanel::paint (juce::Graphics& g)
{
    // The key is a constant 0, so the cached image is redrawn only when size, scale or position
    // changes. Anything in paintContent that depends on other state would stay stale unless it
    // goes into the key.
    background.draw (g, *this, 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

void AmpPanel::paintContent (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), 8.0f, juce::Colours::transparentBlack);
    g.setColour (Theme::accent);
    g.setFont (makeFont (14.0f));
    g.drawText ("AMP ENVELOPE", juce::Rectangle<int> (12, 8, 160, 22), juce::Justification::centredLeft, true);
}

//==============================================================================
namespace
{
struct PlayingSource
{
    int source;
    const char* name;
    const char* tooltip;
};

constexpr const char* perNoteTip = "Drag onto a knob of the oscillators, filter or amp (a value per note)";
constexpr const char* anyKnobTip = "Drag onto any knob";

// The order here is the order of the handles on the card, and resized pairs entry i with
// layout.playing[i]. A new entry therefore needs a slot in that layout too.
const PlayingSource playingSources[] = {
    { SourceVelocity, "VELOCITY", perNoteTip },
    { SourceKey, "KEY", perNoteTip },
    { SourceRandom, "RANDOM", perNoteTip },
    { SourceModWheel, "WHEEL", anyKnobTip },
    { SourceAftertouch, "AFTERTOUCH", anyKnobTip },
    { SourcePressure, "PRESSURE", "Each note's own pressure (MPE, or polyphonic/channel aftertouch): drag onto an oscillator, filter or amp knob" },
    { SourceSlide, "SLIDE", "Each note's own slide (MPE: up/down on the key, CC 74): drag onto an oscillator, filter or amp knob" },
};
} // namespace

ModPanel::ModPanel (BrimvolterAudioProcessor& p, std::vector<Live*>& liveComponents)
    : processor (&p),
      dragHandle (SourceModEnv, "DRAG"),
      targetsButton ("NO TARGETS"),
      graph (p, "mod_env", getSourceColour (SourceModEnv)),
      attack (p, "mod_env_attack", "A", getSourceColour (SourceModEnv)),
      decay (p, "mod_env_decay", "D", getSourceColour (SourceModEnv)),
      sustain (p, "mod_env_sustain", "S", getSourceColour (SourceModEnv)),
      release (p, "mod_env_release", "R", getSourceColour (SourceModEnv))
{
    targetsButton.setColour (juce::TextButton::buttonOnColourId, getSourceColour (SourceModEnv));

    for (juce::Component* c : std::initializer_list<juce::Component*> { &dragHandle, &targetsButton, &graph, &attack, &decay, &sustain, &release })
        addAndMakeVisible (c);

    // The handler changes neither the caption nor the toggle state itself; a changed route count
    // shows at the next refresh.
    targetsButton.onClick = [this] { showSourceTargetsMenu (*processor, SourceModEnv, *this); };

    for (const auto& s : playingSources)
    {
        // playingHandles owns the badge and deletes it with the panel; addAndMakeVisible takes no
        // ownership.
        auto* handle = playingHandles.add (new DragBadge (s.source, s.name));
        handle->setTooltip (s.tooltip);
        addAndMakeVisible (handle);
    }
    dragHandle.setTooltip ("Drag onto a knob of the oscillators, filter or amp: every note runs its own envelope");

    liveComponents.push_back (&graph);
    // The panel registers itself as well as its graph, because the target count is polled in
    // refresh.
    liveComponents.push_back (this);
    // shownTargetCount starts at -1, which no count can equal, so this first call sets the caption
    // and toggle state even with no routes.
    refresh();
}

ModPanel::~ModPanel() = default;

void ModPanel::resized()
{
    const auto layout = layoutModPanel (getWidth(), getHeight());
    // The header rectangles are stored because paintContent needs them later. They change only
    // along with the panel's size, which also makes the cache redraw.
    envelopeHeader = layout.envelopeHeader;
    targetsButton.setBounds (layout.targets);
    dragHandle.setBounds (layout.dragHandle);
    graph.setBounds (layout.graph);
    Knob* knobs[] = { &attack, &decay, &sustain, &release };
    for (int i = 0; i < 4; ++i)
        knobs[i]->setBounds (layout.knobs[(size_t) i]);
    playingHeader = layout.playingHeader;
    for (int i = 0; i < playingHandles.size(); ++i)
        playingHandles[i]->setBounds (layout.playing[(size_t) i]);
}

void ModPanel::paint (juce::Graphics& g)
{
    background.draw (g, *this, 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

void ModPanel::paintContent (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), 8.0f, getSourceColour (SourceModEnv));

    g.setColour (Theme::text);
    g.setFont (makeFont (14.0f));
    g.drawText ("MODULATION", juce::Rectangle<int> (12, 8, 160, 22), juce::Justification::centredLeft, true);

    // Both headers are empty until resized has run, so the layout has to come before the first
    // painting.
    paintSectionHeader (g, envelopeHeader, "MOD ENVELOPE", getSourceColour (SourceModEnv));
    paintSectionHeader (g, playingHeader, "PLAYING", Theme::white);

    g.setColour (Theme::grey);
    g.setFont (makeFont (10.0f));
    // The hint starts 90 pixels in to clear the PLAYING caption. A header only 60 wide gives the
    // hint a width of 0, not -30.
    g.drawText ("drag a handle onto any knob",
                juce::Rectangle<int> (playingHeader.getX() + 90, playingHeader.getY(), juce::jmax (playingHeader.getWidth() - 90, 0),
                                      playingHeader.getHeight()),
                juce::Justification::centredLeft, true);
}

void ModPanel::refresh()
{
    const int n = countRoutesFrom (*processor, SourceModEnv);
    // Leaving early on an unchanged count spares the button a needless update at each poll.
    if (n == shownTargetCount)
        return;
    shownTargetCount = n;
    targetsButton.setButtonText (makeTargetsText (n));
    // Going from 0 to 2 routes shows "2 TARGETS" and lights the button in the source's colour;
    // back at 0 it goes dark. A notification here would count as a click and open the targets
    // menu.
    targetsButton.setToggleState (n > 0, juce::dontSendNotification);
}
} // namespace kv
