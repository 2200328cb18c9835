#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../updates/Release.h"

#include <functional>

namespace kv
{
// The bar under the header that announces a newer release. Hidden until show is called.
class UpdateNotice : public juce::Component
{
public:
    UpdateNotice();
    ~UpdateNotice() override;

    // Shows the bar for a release; may be called again with another one.
    void show (const updates::Release& releaseToShow);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Set by the main panel: stores the version the user chose to skip.
    std::function<void (const juce::String& version)> onSkip;
    updates::Release release;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
} // namespace kv
