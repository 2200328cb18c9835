#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../updates/Release.h"

#include <functional>

namespace kv
{
// The version of this program, compared with the releases the update check finds.
inline constexpr const char* programVersion = "1.0.1";

// The maker's web host name ("www.example.com"), taken from the configured home page.
juce::String getMakerHostName();

// The address DOWNLOAD opens. On Windows the release's Windows installer (else its page, else the
// home page); elsewhere that installer is the wrong file, so the release page (else the home page).
juce::String getDownloadAddressForThisComputer (const updates::Release&);

// The bar under the header that announces a newer release: the title and a line of text at the
// left, WHAT'S NEW, DOWNLOAD and a close button (skip this version) at the right. Hidden until
// show is called.
class UpdateNotice : public juce::Component
{
public:
    UpdateNotice();
    ~UpdateNotice() override;

    // Shows the bar for a release; may be called again with another one.
    void show (const updates::Release& releaseToShow);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The title, "BRIMVOLTER <version> IS AVAILABLE", and the line after it.
    juce::String getTitle() const;
    static juce::String getLine();
    // The title's box: its text width plus 16, at most the text area's width.
    int getTitleWidth() const;

    // Set by the main panel: stores the version the user chose to skip.
    std::function<void (const juce::String& version)> onSkip;
    updates::Release release;
    juce::TextButton whatsNewButton { "WHAT'S NEW" };
    juce::TextButton downloadButton { "DOWNLOAD" };
    juce::TextButton closeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
} // namespace kv
