#include "CachedBackground.h"

#include "../Controls.h"

#include <cmath>
#include <cstring>

namespace kv
{
juce::Point<float> CachedBackground::getDeviceOrigin (const juce::Component& component, float physicalScale)
{
    const auto* top = component.getTopLevelComponent();
    if (top == nullptr || top == &component)
        return {};
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const auto unit = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f));
    const float treeScale = origin.getDistanceFrom (unit);
    if (! std::isfinite (treeScale) || treeScale <= 0.0f || ! std::isfinite (origin.x) || ! std::isfinite (origin.y))
        return {};
    return origin * (physicalScale / treeScale);
}

juce::RectangleList<int> OpaqueFace::getOpaqueArea (int width, int height, int cornerRadius)
{
    juce::RectangleList<int> area;
    const int r = juce::jmax (2, cornerRadius);
    const juce::Rectangle<int> bounds (width, height);
    for (const auto& part : { bounds.reduced (r, 2), bounds.reduced (2, r) })
        if (! part.isEmpty())
            area.add (part);
    return area;
}

namespace
{
void addFacesBelow (juce::RectangleList<int>& faces, const juce::Component& owner, const juce::Component& parent, int levels)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (const auto* face = dynamic_cast<const OpaqueFace*> (child))
        {
            for (const auto& part : OpaqueFace::getOpaqueArea (child->getWidth(), child->getHeight(), face->opaqueCornerRadius))
                faces.add (owner.getLocalArea (child, part));
            continue; // what lies inside a face is covered already
        }
        if (levels > 1)
            addFacesBelow (faces, owner, *child, levels - 1);
    }
}
} // namespace

juce::RectangleList<int> findOpaqueFaces (const juce::Component& owner)
{
    juce::RectangleList<int> faces;
    addFacesBelow (faces, owner, owner, 3);
    return faces;
}

void CachedBackground::draw (juce::Graphics& g, juce::Component& owner, std::uint64_t key, const std::function<void (juce::Graphics&)>& paintContent)
{
    draw (g, owner, owner.getLocalBounds(), key, paintContent);
}

void CachedBackground::draw (juce::Graphics& g, juce::Component& owner, juce::Rectangle<int> area, std::uint64_t key,
                             const std::function<void (juce::Graphics&)>& paintContent)
{
    area = area.getIntersection (owner.getLocalBounds());
    const int w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return;

    float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! std::isfinite (s) || s <= 0.0f)
        s = 1.0f;
    s = juce::jlimit (0.25f, 8.0f, s);

    // The fraction of a device pixel at which the area starts: the image is painted with that
    // offset, so it lands on whole device pixels and is copied, not resampled.
    const auto origin = getDeviceOrigin (owner, s) + area.getPosition().toFloat() * s;
    const float fx = origin.x - std::floor (origin.x), fy = origin.y - std::floor (origin.y);

    if (! image.isValid() || w != width || h != height || area.getX() != areaX || area.getY() != areaY || s != scale
        || key != cachedKey || std::abs (fx - offsetX) > 0.001f || std::abs (fy - offsetY) > 0.001f)
    {
        const int iw = juce::jmax (1, (int) std::ceil ((float) w * s + fx));
        const int ih = juce::jmax (1, (int) std::ceil ((float) h * s + fy));
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, iw, ih, true);
        {
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (s).translated (fx, fy));
            paintContent (ig);
        }
        width = w;
        height = h;
        areaX = area.getX();
        areaY = area.getY();
        scale = s;
        offsetX = fx;
        offsetY = fy;
        cachedKey = key;
        ++renders;
    }

    // Only the part under the area being painted: a repaint behind a small display copies that
    // display's pixels, not the whole image clipped down to them; and nothing under the opaque
    // faces of what lies on top, which cover those pixels anyway.
    const auto toImage = [&] (juce::Rectangle<float> r)
    {
        return juce::Rectangle<float> ((r.getX() - (float) areaX) * s + offsetX, (r.getY() - (float) areaY) * s + offsetY,
                                       r.getWidth() * s, r.getHeight() * s);
    };
    const auto clip = g.getClipBounds().getIntersection (area);
    if (clip.isEmpty())
        return;
    juce::RectangleList<int> parts (toImage (clip.toFloat()).getSmallestIntegerContainer().getIntersection (image.getBounds()));
    for (const auto& face : findOpaqueFaces (owner))
    {
        if (! face.intersects (clip))
            continue;
        // Only whole pixels inside the face: its edge pixels stay the image's.
        const auto f = toImage (face.toFloat());
        const int x0 = (int) std::ceil (f.getX()), y0 = (int) std::ceil (f.getY());
        const int x1 = (int) std::floor (f.getRight()), y1 = (int) std::floor (f.getBottom());
        if (x1 > x0 && y1 > y0)
            parts.subtract (juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0));
    }

    // The image's pixels are the context's pixels, so it is copied, not resampled; should the
    // context place the component elsewhere than the tree says (a snapshot of one part), the low
    // quality snaps the image to the nearest pixel instead of filtering every pixel of it.
    g.saveState();
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (const auto& part : parts)
        g.drawImageTransformed (image.getClippedImage (part),
                                juce::AffineTransform::translation ((float) part.getX() - offsetX, (float) part.getY() - offsetY)
                                    .scaled (1.0f / s)
                                    .translated ((float) areaX, (float) areaY));
    g.restoreState();
}

//==============================================================================
void ComponentImageCache::paint (juce::Graphics& g)
{
    // A translucent component or one with an effect is painted as the framework would.
    if (component.getAlpha() < 1.0f || component.getComponentEffect() != nullptr)
    {
        component.paintEntireComponent (g, false);
        return;
    }
    cache.draw (g, component, generation, [this] (juce::Graphics& cg) { component.paintEntireComponent (cg, true); });
}

bool ComponentImageCache::invalidateAll()
{
    ++generation;
    return true;
}

bool ComponentImageCache::invalidate (const juce::Rectangle<int>&)
{
    ++generation;
    return true;
}

void ComponentImageCache::installUnder (juce::Component& root)
{
    const bool wanted = dynamic_cast<juce::Button*> (&root) != nullptr || dynamic_cast<juce::ComboBox*> (&root) != nullptr
                        || dynamic_cast<juce::Label*> (&root) != nullptr || dynamic_cast<DragBadge*> (&root) != nullptr;
    if (wanted)
    {
        if (root.getCachedComponentImage() == nullptr)
            root.setCachedComponentImage (new ComponentImageCache (root));
        return; // its children are in its image
    }
    for (auto* child : root.getChildren())
        installUnder (*child);
}

CacheKey& CacheKey::add (float v) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return add ((std::uint64_t) bits);
}

CacheKey& CacheKey::add (double v) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return add (bits);
}

CacheKey& CacheKey::add (const juce::String& s) noexcept
{
    add ((std::uint64_t) s.getNumBytesAsUTF8());
    for (auto p = s.toRawUTF8(); *p != 0; ++p)
    {
        value ^= (std::uint8_t) *p;
        value *= 0x100000001b3ull;
    }
    return *this;
}
} // namespace kv
