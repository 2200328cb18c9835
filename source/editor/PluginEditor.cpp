/*
 * Keeps three things in step: the window size, the panel's transform and the scale stored in the
 * processor. The constructor reads the stored scale, sets the limits and ends with setSize, which
 * leads to resized. From then on a size change, from the corner or from the panel's callback,
 * passes through resized, which takes the scale from the width alone and writes it back to the
 * state.
 */
#include "PluginEditor.h"

#include "Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier uiScaleProperty ("uiScale");
constexpr int resizerSize = 16;
} // namespace

float BrimvolterAudioProcessorEditor::toOpeningScale (const juce::var& stored)
{
    // Tested before the conversion: a void var converts to 0, which the clamp would turn into the
    // smallest scale instead of the default.
    if (stored.isVoid())
        return defaultScale;
    const auto scale = (float) (double) stored;
    // jlimit would pass a NaN through, since both of its comparisons are false for it.
    if (! std::isfinite (scale))
        return defaultScale;
    return juce::jlimit (minimumScale, maximumScale, scale);
}

juce::Point<int> BrimvolterAudioProcessorEditor::sizeForScale (float scale)
{
    return { juce::roundToInt (scale * (float) logicalWidth), juce::roundToInt (scale * (float) logicalHeight) };
}

BrimvolterAudioProcessorEditor::BrimvolterAudioProcessorEditor (BrimvolterAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), mainPanel (p)
{
    setOpaque (true); // paint fills every pixel
    addAndMakeVisible (mainPanel);

    const float scale = toOpeningScale (audioProcessor.getStateProperty (uiScaleProperty, {}));

    constrainer.setFixedAspectRatio ((double) logicalWidth / (double) logicalHeight);
    constrainer.setSizeLimits (sizeForScale (minimumScale).x, sizeForScale (minimumScale).y,
                               sizeForScale (maximumScale).x, sizeForScale (maximumScale).y);

    mainPanel.onScaleChange = [this] (float newScale) {
        const auto size = sizeForScale (newScale);
        setSize (size.x, size.y);
    };

    cornerResizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    cornerResizer->setLookAndFeel (&lookAndFeel);
    cornerResizer->setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    cornerResizer->setAlwaysOnTop (true);
    addAndMakeVisible (*cornerResizer);

    setResizable (true, false);
    setConstrainer (&constrainer);

    // Comes last because setSize runs resized, which places the resizer and needs it to exist. A
    // scale of 0.8 gives 1240 x 720.
    const auto size = sizeForScale (scale);
    setSize (size.x, size.y);
}

BrimvolterAudioProcessorEditor::~BrimvolterAudioProcessorEditor()
{
    if (cornerResizer != nullptr)
        cornerResizer->setLookAndFeel (nullptr);
    cornerResizer.reset();
}

void BrimvolterAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The panel paints every pixel it covers; the colour shows only beside it while the window is
    // being resized (and in a row that the panel's scaled height does not fill).
    const auto& transform = mainPanel.getTransform();
    // Rounded down so that a partly covered row is still filled: at width 1241 the panel is 720.58
    // high, and the clip leaves out 720 rows.
    g.excludeClipRegion ({ 0, 0, (int) std::floor ((float) logicalWidth * transform.mat00),
                           (int) std::floor ((float) logicalHeight * transform.mat11) });
    g.fillAll (kv::Theme::dark);
}

void BrimvolterAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    if (cornerResizer != nullptr)
        cornerResizer->setBounds (w - resizerSize, h - resizerSize, resizerSize, resizerSize);

    // A window without width has no scale: the panel keeps its transform and the state its scale.
    if (w <= 0)
        return;

    const float scale = (float) w / (float) logicalWidth;
    mainPanel.setTransform (juce::AffineTransform::scale (scale));
    mainPanel.setBounds (0, 0, logicalWidth, logicalHeight);
    audioProcessor.setStateProperty (uiScaleProperty, (double) scale);
}
