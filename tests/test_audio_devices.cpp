#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

// The standalone program's device manager is built from the JUCE compiled into the shared code
// library these tests link, so the device types it offers are the ones listed here. JACK is
// offered whether or not a JACK server runs (its devices are found only when one does).
TEST (AudioDevices, TheStandaloneOffersJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();

    // Scanning for devices works without a server.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            type->scanForDevices();
}
