/*
 * Checks what a host sees of the plug-in before any audio runs: its scanned description, then the
 * buses, MIDI flags, tail, parameters and groups of a live instance. Each test makes its own
 * description or instance through Vst3Host, so the tests share no state and can run in any order.
 * ASSERT guards the pointers, counts and sizes that later lines depend on, and EXPECT lets the
 * remaining checks go on after a mismatch.
 */
#include <gtest/gtest.h>

#include "Vst3Host.h"

namespace
{
// Walks the tree depth first and adds a group's name before those of its subgroups, so a position
// in names follows the order of the tree. The name of the group passed in is not added. Parameter
// nodes have a null getGroup and are passed over.
void collectGroups (const juce::AudioProcessorParameterGroup& group, juce::StringArray& names)
{
    for (auto* node : group)
        if (auto* sub = node->getGroup())
        {
            names.add (sub->getName());
            collectGroups (*sub, names);
        }
}
} // namespace

TEST (Vst3Module, DescribesItselfAsAStereoInstrument)
{
    const auto description = Vst3Host::findDescription();
    ASSERT_NE (description, nullptr) << Vst3Host::modulePath().getFullPathName();

    EXPECT_EQ (description->name, "Brimvolter");
    EXPECT_EQ (description->manufacturerName, "Ostravel");
    EXPECT_EQ (description->version, "1.0.1");
    EXPECT_EQ (description->category, "Instrument|Synth");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST (Vst3Module, InstanceShowsBusesMidiTailAndProgram)
{
    auto instance = Vst3Host::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Brimvolter");
    EXPECT_EQ (instance->getBusCount (true), 0);
    // Must stop the test on failure, because the next lines dereference output bus 0.
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 6.0);
    // With a single program the framework's VST3 layer publishes no program list, so a host sees
    // none, and no program-change parameter either.
    EXPECT_EQ (instance->getNumPrograms(), 0);
}

TEST (Vst3Module, ExposesThe350AutomatableParametersInTheir27Groups)
{
    auto instance = Vst3Host::createInstance();
    ASSERT_NE (instance, nullptr);

    // The indices in the table below count within this filtered list, not within getParameters, so
    // a parameter added or moved in the plug-in shifts them.
    juce::Array<juce::AudioProcessorParameter*> automatable;
    for (auto* p : instance->getParameters())
        if (p->isAutomatable() && p != instance->getBypassParameter())
            automatable.add (p);

    // Beside the 350 the framework's VST3 layer adds its bypass switch (and hidden MIDI controllers).
    ASSERT_EQ (automatable.size(), 350);

    struct Expect { int index; const char* name; const char* text; };
    const Expect expected[] = {
        { 0, "Osc 1 On", "On" },                { 11, "Osc 1 Unison", "1" },
        { 79, "Filter Cutoff", "20.00 kHz" },   { 77, "Filter Type", "High Cut 12" },
        { 96, "Volume", "0.0 dB" },             { 121, "LFO 1 Speed", "1.00 Hz" },
        { 142, "CRUSH On", "Off" },             { 161, "Delay Time", "1/8" },
        { 171, "Stutter Repeat", "1/4" },       { 285, "Arp Step 1 Velocity", "100 %" },
        { 349, "MPE Bend Range", "48" },
    };
    for (const auto& e : expected)
    {
        auto* p = automatable[e.index];
        EXPECT_EQ (p->getName (100), juce::String (e.name)) << e.index;
        // Formats the default value rather than the current one, so the expected texts do not
        // depend on the state of the instance.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (e.text)) << e.index;
    }

    juce::StringArray groups;
    collectGroups (instance->getParameterTree(), groups);
    ASSERT_EQ (groups.size(), 27) << groups.joinIntoString (", ").toStdString();
    EXPECT_EQ (groups[0], "Oscillator 1");
    EXPECT_EQ (groups[15], "Crush");
    EXPECT_EQ (groups[24], "Sequencer");
    EXPECT_EQ (groups[26], "MPE");
}
