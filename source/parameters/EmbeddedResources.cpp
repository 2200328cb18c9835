/*
 * Keeps the list of resource names and finds the bytes that belong to one name.
 * installFactoryPresets walks the list from first to last and passes every name to
 * findEmbeddedResource, which compares hash and text with the name list of BrimvolterResources
 * and, on a match, hands over to its getNamedResource. The two name lists are separate: a name
 * present only in this one yields a null pointer, which the installer skips. No state is kept
 * between calls.
 */
#include "EmbeddedResources.h"

#include "BrimvolterResources.h"

#include <cstring>

namespace kv
{
// The bound is fixed by numEmbeddedResources, so a name too many does not compile, while a name
// too few leaves a null pointer at the end, which findEmbeddedResource answers with null. A
// preset's folder and file name come from the category and name attributes in its XML, not from
// the entry here, and the installer skips an entry whose data is not XML with the preset root tag.
const char* const embeddedResourceNames[numEmbeddedResources] = {
    "About_txt",
    "Accent_Arp_bvpreset",
    "Acid_Arp_bvpreset",
    "As_You_Play_bvpreset",
    "Chord_Pulse_bvpreset",
    "Comb_Arp_bvpreset",
    "Down_Rain_bvpreset",
    "Dub_Echo_Arp_bvpreset",
    "Grain_Sparks_bvpreset",
    "Octave_Bounce_bvpreset",
    "Random_Bells_bvpreset",
    "Slow_Glow_Arp_bvpreset",
    "Sparkle_3_Oct_bvpreset",
    "String_Arp_bvpreset",
    "Swing_Arp_bvpreset",
    "Sync_Arp_bvpreset",
    "Tied_Groove_bvpreset",
    "Trance_Gate_bvpreset",
    "Triplet_Run_bvpreset",
    "Up_Pluck_Arp_bvpreset",
    "Vocal_Arp_bvpreset",
    "Acid_Kelvarin_bvpreset",
    "Bent_Pick_bvpreset",
    "Comb_Thump_bvpreset",
    "Dub_Sub_bvpreset",
    "FM_Growl_bvpreset",
    "Folded_Bass_bvpreset",
    "Hoover_Low_bvpreset",
    "Organ_Floor_bvpreset",
    "Pulse_Sub_bvpreset",
    "Reese_Tide_bvpreset",
    "Reso_Stab_Bass_bvpreset",
    "Rubber_Pluck_bvpreset",
    "Saw_Stack_bvpreset",
    "Spectral_Low_bvpreset",
    "Sub_Current_bvpreset",
    "Sync_Snarl_bvpreset",
    "Velocity_Saw_bvpreset",
    "Vowel_Bass_bvpreset",
    "Wheel_Wobble_bvpreset",
    "Wobble_Shelf_bvpreset",
    "Bent_Chord_bvpreset",
    "Chord_Swell_bvpreset",
    "Comb_Keys_bvpreset",
    "Deep_House_Stab_bvpreset",
    "Detroit_Strings_bvpreset",
    "Dream_Keys_bvpreset",
    "Dub_Chord_bvpreset",
    "Glass_Keys_bvpreset",
    "Grain_Keys_bvpreset",
    "House_Piano_bvpreset",
    "Mirror_Chord_bvpreset",
    "Organ_Chord_bvpreset",
    "Pluck_Chords_bvpreset",
    "Pulse_Stab_bvpreset",
    "Reverse_Stab_bvpreset",
    "Spectral_Keys_bvpreset",
    "Sync_Chord_bvpreset",
    "Tape_Chord_bvpreset",
    "Velvet_Chord_bvpreset",
    "Vocal_Chord_bvpreset",
    "Alarm_bvpreset",
    "Bubbles_bvpreset",
    "Chaos_Engine_bvpreset",
    "Computer_Talk_bvpreset",
    "Down_Lifter_bvpreset",
    "Ghost_Voice_bvpreset",
    "Glitch_Machine_bvpreset",
    "Impact_Boom_bvpreset",
    "Laser_Zap_bvpreset",
    "Metallic_Hit_bvpreset",
    "Noise_Swell_bvpreset",
    "Radio_Tune_bvpreset",
    "Reverse_Swell_bvpreset",
    "Riser_Sweep_bvpreset",
    "Shimmer_Hit_bvpreset",
    "Siren_bvpreset",
    "Space_Drone_bvpreset",
    "Sub_Drop_bvpreset",
    "Uplifter_bvpreset",
    "Wind_Sweep_bvpreset",
    "Acid_Lead_bvpreset",
    "Bend_Lead_bvpreset",
    "Breath_Flute_bvpreset",
    "Chip_Lead_bvpreset",
    "FM_Bell_Lead_bvpreset",
    "Fifth_Lead_bvpreset",
    "Glide_Sine_bvpreset",
    "Lighthouse_bvpreset",
    "Mirror_Lead_bvpreset",
    "Pulse_Lead_bvpreset",
    "Reso_Sweep_Lead_bvpreset",
    "Soft_Legato_bvpreset",
    "Spectral_Lead_bvpreset",
    "Square_Whistle_bvpreset",
    "String_Pluck_Lead_bvpreset",
    "Supersaw_Lead_bvpreset",
    "Sync_Scream_bvpreset",
    "Talking_Lead_bvpreset",
    "Tube_Lead_bvpreset",
    "Wide_Twins_bvpreset",
    "Analog_Warmth_bvpreset",
    "Bend_Pad_bvpreset",
    "Breathing_Notch_bvpreset",
    "Comb_Pad_bvpreset",
    "Dark_Ocean_bvpreset",
    "Duv_Ire_Vode_bvpreset",
    "FM_Haze_bvpreset",
    "Glacier_bvpreset",
    "Grain_Cloud_bvpreset",
    "Mirror_Pad_bvpreset",
    "Night_Drive_bvpreset",
    "PWM_Strings_bvpreset",
    "Phase_Pad_bvpreset",
    "Reso_Motion_bvpreset",
    "Shimmer_bvpreset",
    "Spectral_Drift_bvpreset",
    "Sync_Sweep_Pad_bvpreset",
    "Tidal_Swell_bvpreset",
    "Velvet_Horizon_bvpreset",
    "Vowel_Choir_bvpreset",
    "Acid_Line_bvpreset",
    "Blues_Riff_bvpreset",
    "Deep_Chord_Seq_bvpreset",
    "Dorian_Groove_bvpreset",
    "Dub_Techno_Stabs_bvpreset",
    "Five_In_Sixteen_bvpreset",
    "Gated_Pad_Seq_bvpreset",
    "Grain_Seq_bvpreset",
    "House_Bassline_bvpreset",
    "Minimal_Pluck_bvpreset",
    "Minor_Progression_bvpreset",
    "Pentatonic_Bells_bvpreset",
    "Ping_Pong_Line_bvpreset",
    "Random_Glass_bvpreset",
    "Rising_Steps_bvpreset",
    "Rolling_Sub_bvpreset",
    "Stutter_Chords_bvpreset",
    "Sync_Sequence_bvpreset",
    "Techno_Rumble_bvpreset",
    "Triplet_Pulse_bvpreset",
    "Aurora_bvpreset",
    "Deep_Current_bvpreset",
    "Distant_Machines_bvpreset",
    "Drone_Floor_bvpreset",
    "Dust_Particles_bvpreset",
    "Frozen_Breath_bvpreset",
    "Glass_Swarm_bvpreset",
    "Granular_Snow_bvpreset",
    "Metal_Shimmer_bvpreset",
    "Night_Tide_bvpreset",
    "Organ_Ghost_bvpreset",
    "Reverse_Bloom_bvpreset",
    "Sonar_bvpreset",
    "Spectral_Rain_bvpreset",
    "Static_Bloom_bvpreset",
    "Tape_Memory_bvpreset",
    "Underwater_Cathedral_bvpreset",
    "Vocal_Fog_bvpreset",
    "Whale_Song_bvpreset",
    "Wind_Choir_bvpreset"
};

// Reads up to the terminating zero, so the pointer must not be null; an empty name gives 0. For
// "Ab" the steps are 0 x 31 + 65 = 65, then 65 x 31 + 98 = 2113.
juce::uint32 hashResourceName (const char* resourceName)
{
    juce::uint32 h = 0;
    // The cast to signed char makes bytes from 0x80 up negative whether or not the platform's
    // plain char is signed: 0xE9 counts as -23, which enters the unsigned sum as 2^32 - 23.
    // Unsigned arithmetic gives the overflow of long names a defined result.
    for (const char* c = resourceName; *c != 0; ++c)
        h = h * 31u + (juce::uint32) (juce::int32) (signed char) *c;
    return h;
}

// Hashes the listed names afresh on every call until one matches, so the cost grows with the
// length of the list. Upper and lower case count as different.
const char* findEmbeddedResource (const char* resourceName, int& size)
{
    // Cleared before any return, so a caller that reuses its variable does not keep the size of an
    // earlier lookup when nothing is found.
    size = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    const auto h = hashResourceName (resourceName);

    // The hash finds the candidate; the name must then match as well, so a name that merely shares
    // a hash with a resource finds nothing.
    for (int i = 0; i < BrimvolterResources::namedResourceListSize; ++i)
    {
        const char* candidate = BrimvolterResources::namedResourceList[i];
        // strcmp runs only when the hashes agree, and it is needed then: "Aa" and "BB" hash alike,
        // as 65 x 31 + 97 and 66 x 31 + 66 are both 2112.
        if (hashResourceName (candidate) == h && std::strcmp (candidate, resourceName) == 0)
            return BrimvolterResources::getNamedResource (candidate, size);
    }

    return nullptr;
}
} // namespace kv
