/*
 * Builds the id list whose positions are the pointer indices of VoiceParameters, so a voice reads
 * the right value only while both orders agree.
 */
#include "VoiceParameters.h"
#include "parameters/ParamSpec.h"

namespace kv
{
juce::StringArray VoiceParameters::getParameterIds()
{
    // Same order as OscOffset; a suffix moved here alone would shift what osc() finds.
    static const char* oscSuffixes[] = { "on", "mode", "table", "pos", "oct", "semi", "fine", "level", "pan",
                                         "warp_mode", "warp", "unison", "detune", "spread", "to_filter",
                                         "grain_size", "grain_density", "grain_spray", "grain_random" };
    juce::StringArray ids;
    // Each oscillator takes 19 consecutive slots: "level" of oscillator 1 lands at 1 * 19 + 7 =
    // 26.
    for (int o = 0; o < 4; ++o)
        for (auto* suffix : oscSuffixes)
            ids.add (oscParamId (o, suffix));

    ids.addArray ({ "filter_on", "filter_type", "filter_cutoff", "filter_res", "filter_character",
                    "filter_drive_on", "filter_drive", "filter_fat", "filter_key", "filter_velocity",
                    "filter_env", "filter_attack", "filter_decay", "filter_sustain", "filter_release",
                    "amp_attack", "amp_decay", "amp_sustain", "amp_release", "amp_velocity",
                    "master_glide", "master_glide_mode", "master_bend_range", "master_tune",
                    "master_transpose", "master_voices", "master_mode",
                    "mod_env_attack", "mod_env_decay", "mod_env_sustain", "mod_env_release",
                    "mpe_on", "mpe_bend_range" });
    // 4 * 19 + 33 = 109; this catches a missing id, not two swapped ones.
    jassert (ids.size() == count);
    return ids;
}
} // namespace kv
