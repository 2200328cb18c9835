#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kv
{
// A component's own painting kept as an image, so that a repaint (its own, or one of a live
// display on top of it) only copies the pixels under the area being painted instead of running
// the painting again. The image is painted at the context's physical scale and at the
// component's own offset within the device pixels, so copying it puts every pixel exactly where
// painting directly would have put it, at every editor scale. It is painted anew when the size,
// the scale, that offset or the key (whatever else the painting depends on) changes.
class CachedBackground
{
public:
    void draw (juce::Graphics& g, juce::Component& owner, std::uint64_t key, const std::function<void (juce::Graphics&)>& paintContent);

    // The same for a part of the component only (in its coordinates); paintContent still paints
    // in the component's coordinates.
    void draw (juce::Graphics& g, juce::Component& owner, juce::Rectangle<int> area, std::uint64_t key,
               const std::function<void (juce::Graphics&)>& paintContent);

    // For a painting that covers every pixel of its area: the image then keeps no alpha and is
    // copied without blending.
    void setOpaque (bool shouldBeOpaque) noexcept
    {
        if (opaque != shouldBeOpaque)
            image = {};
        opaque = shouldBeOpaque;
    }

    // Forgets the image (the next draw paints it again).
    void invalidate() noexcept { image = {}; }

    // How many times the image has been painted, for tests.
    int getRenderCount() const noexcept { return renders; }

    // Where a component's top-left corner lies within the device pixels of a context with the
    // given physical scale, as far as the component tree tells it: its position in its top-level
    // component, times the part of the scale that lies outside the tree.
    static juce::Point<float> getDeviceOrigin (const juce::Component& component, float physicalScale);

private:
    juce::Image image;
    bool opaque = false;
    int areaX = 0, areaY = 0;
    int width = 0, height = 0;
    std::uint64_t cachedKey = 0;
    float scale = 0.0f, offsetX = -1.0f, offsetY = -1.0f;
    int renders = 0;
};

// A component whose own painting covers its bounds, less its rounded corners and edge, with
// opaque pixels: a card, a display's well. What an ancestor would paint there never shows, so a
// cached background leaves those parts of its visible descendants out of the area it copies.
class OpaqueFace
{
public:
    explicit OpaqueFace (int cornerRadius = 8) noexcept : opaqueCornerRadius (cornerRadius) {}
    virtual ~OpaqueFace() = default;

    // The opaque part of a face of that size and corner radius: its bounds less the corners,
    // as two rectangles (less two pixels at every edge, where the outline's edge is translucent).
    static juce::RectangleList<int> getOpaqueArea (int width, int height, int cornerRadius);

    const int opaqueCornerRadius;
};

// The opaque faces of the owner's visible descendants (down to three levels), in the owner's
// coordinates.
juce::RectangleList<int> findOpaqueFaces (const juce::Component& owner);

// A component painted, with its children, into a CachedBackground and copied from there until
// it or one of its children asks for a repaint: for controls that repaint themselves whenever
// what they show changes (buttons, lists, labels, badges), so that a repaint of what lies around
// them copies their pixels instead of drawing their gradients and text again.
class ComponentImageCache : public juce::CachedComponentImage
{
public:
    explicit ComponentImageCache (juce::Component& owner) noexcept : component (owner) {}

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override { cache.invalidate(); }

    int getRenderCount() const noexcept { return cache.getRenderCount(); }

    // Gives every button, drop-down list, label and badge under the root (the root included) a
    // cache of its own, unless it has one already.
    static void installUnder (juce::Component& root);

private:
    juce::Component& component;
    CachedBackground cache;
    std::uint64_t generation = 0;
};

// Keys for CachedBackground::draw built from what a painting depends on.
struct CacheKey
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    CacheKey& add (std::uint64_t v) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            value ^= (v >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
        return *this;
    }
    CacheKey& add (float v) noexcept;
    CacheKey& add (double v) noexcept;
    CacheKey& add (bool v) noexcept { return add ((std::uint64_t) (v ? 1 : 0)); }
    CacheKey& add (int v) noexcept { return add ((std::uint64_t) (std::uint32_t) v); }
    CacheKey& add (juce::Colour c) noexcept { return add ((std::uint64_t) c.getARGB()); }
    CacheKey& add (const juce::String& s) noexcept;
};
} // namespace kv
