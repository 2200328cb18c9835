#include "CachedBackground.h"

#include <cmath>

namespace kv
{
void CachedBackground::draw (juce::Graphics& g, juce::Component& owner, int key, const std::function<void (juce::Graphics&)>& paintContent)
{
    const int w = owner.getWidth(), h = owner.getHeight();
    if (w <= 0 || h <= 0)
        return;

    float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! std::isfinite (s) || s <= 0.0f)
        s = 1.0f;
    s = juce::jlimit (0.25f, 8.0f, s);

    const int iw = juce::jmax (1, (int) std::ceil ((float) w * s));
    const int ih = juce::jmax (1, (int) std::ceil ((float) h * s));

    if (! image.isValid() || w != width || h != height || s != scale || key != cachedKey)
    {
        image = juce::Image (juce::Image::ARGB, iw, ih, true);
        {
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale (s));
            paintContent (ig);
        }
        width = w;
        height = h;
        scale = s;
        cachedKey = key;
        ++renders;
    }

    // Only the part under the area being painted: a repaint behind a small display copies that
    // display's pixels, not the whole image clipped down to them.
    const auto wanted = (g.getClipBounds().toFloat() * s).getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (wanted.isEmpty())
        return;
    // The image's pixels are the context's pixels, so it is copied, not resampled: at a scale
    // that puts the component between two pixels, the renderer would otherwise filter every pixel
    // of it; the low quality snaps it to the nearest pixel instead, as crisp as it was painted.
    g.saveState();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image.getClippedImage (wanted),
                            juce::AffineTransform::translation ((float) wanted.getX(), (float) wanted.getY()).scaled (1.0f / s));
    g.restoreState();
}
} // namespace kv
