#pragma once

// Records what a component tree asks to repaint, without a window, and paints it on demand the way
// a window would: repaint requests of the root and of every visible descendant arrive as areas in
// the root's coordinates (the root needs no peer; it and the descendants must have their visible
// flags set). flush() paints the areas gathered so far in one pass, as a window's next paint does,
// so a paint-counting subclass sees the paints a window would give it, unaffected by other windows
// on the display or by the window manager.

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
class RepaintRecorder
{
public:
    // The root must outlive the recorder (declare the recorder after it).
    explicit RepaintRecorder (juce::Component& rootToWatch) : root (rootToWatch)
    {
        root.setVisible (true);
        root.setCachedComponentImage (new Sink (*this)); // the component owns it
        clear();
    }

    ~RepaintRecorder() { root.setCachedComponentImage (nullptr); }

    // Every area asked for since the last flush (or clear), in the root's coordinates.
    const juce::RectangleList<int>& getPending() const noexcept { return pending; }
    // Every area flushed since the last clear.
    const juce::RectangleList<int>& getPainted() const noexcept { return painted; }
    // Repaint requests since the last clear.
    int getRequestCount() const noexcept { return requests; }

    // Paints the pending areas into an image of the root's size, clipped to them; returns whether
    // anything was pending.
    bool flush()
    {
        if (pending.isEmpty())
            return false;
        juce::Image image (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true);
        {
            juce::Graphics g (image);
            g.reduceClipRegion (pending);
            root.paintEntireComponent (g, false);
        }
        painted.add (pending);
        pending.clear();
        return true;
    }

    void clear()
    {
        pending.clear();
        painted.clear();
        requests = 0;
    }

private:
    struct Sink : juce::CachedComponentImage
    {
        explicit Sink (RepaintRecorder& r) : recorder (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (recorder.root.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++recorder.requests;
            recorder.pending.add (area.getIntersection (recorder.root.getLocalBounds()));
            return true;
        }
        void releaseResources() override {}
        RepaintRecorder& recorder;
    };

    juce::Component& root;
    juce::RectangleList<int> pending, painted;
    int requests = 0;

    JUCE_DECLARE_NON_COPYABLE (RepaintRecorder)
};
} // namespace test
