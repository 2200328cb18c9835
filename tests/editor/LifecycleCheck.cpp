// Run by the test program with --lifecycle-check, outside any other JUCE initialisation: the
// process-wide caches (typeface, grain texture, logo) are let go when JUCE shuts down, the way a
// host unloading the plug-in shuts it down, and are built afresh when JUCE starts again.
#include "LifecycleCheck.h"

#include "editor/LookAndFeel.h"
#include "editor/Theme.h"

#include <cstdio>

namespace test
{
int runLifecycleCheck()
{
    juce::Typeface::Ptr first;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        {
            kv::ScopedDefaultLookAndFeel editorOpen;
            first = kv::getSharedTypeface();
            juce::Image image (juce::Image::ARGB, 200, 100, true);
            juce::Graphics g (image);
            kv::paintCard (g, { 10.0f, 10.0f, 180.0f, 80.0f }, 6.0f, kv::Theme::accent);
            kv::drawCentredText (g, { 0, 0, 200, 100 }, juce::String::charToString (kv::starCharacter) + " OK", kv::Theme::text, 14.0f);
            g.setFont (juce::Font (14.0f));
            g.drawText ("default face", 0, 0, 200, 20, juce::Justification::centred);
            if (! kv::getLogoImage().isValid())
            {
                std::fprintf (stderr, "no logo\n");
                return 1;
            }
        }
    }

    // JUCE is shut down: only this function still holds the first typeface.
    const int references = first->getReferenceCount();
    if (references != 1)
    {
        std::fprintf (stderr, "the typeface is still held %d times after shutdown\n", references - 1);
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto again = kv::getSharedTypeface();
    if (again == first || again->getStringWidth ("OK") <= 0.0f || kv::getGrainTexture().getWidth() != 384)
    {
        std::fprintf (stderr, "the caches were not built again\n");
        return 1;
    }
    first = nullptr;
    std::fprintf (stderr, "caches released at shutdown and built again\n");
    return 0;
}
} // namespace test
