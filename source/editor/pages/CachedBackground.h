#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{
// A panel's own painting (card, captions, headers) kept as an image, so that the live displays on
// top of it, which repaint up to 30 times a second, only copy the pixels under them instead of
// running the card's shadow and grain again. The image is drawn at the context's physical scale,
// so it stays crisp at every editor scale, and is painted anew when the size, the scale or the
// key (whatever else the painting depends on) changes.
class CachedBackground
{
public:
    void draw (juce::Graphics& g, juce::Component& owner, int key, const std::function<void (juce::Graphics&)>& paintContent);

    // Forgets the image (the next draw paints it again).
    void invalidate() noexcept { image = {}; }

    // How many times the image has been painted, for tests.
    int getRenderCount() const noexcept { return renders; }

private:
    juce::Image image;
    int width = 0, height = 0, cachedKey = 0;
    float scale = 0.0f;
    int renders = 0;
};
} // namespace kv
