/*
 * Supplies the benchmarks with a constant table of parameter ids and values that they walk to put
 * a processor into its initial sound. The whole-engine benchmark applies every row through the
 * parameters, while the effects benchmark takes just the rows whose id begins with "fx_" and
 * writes them straight into the effective values. Since parameters left at their default have no
 * row, the table gives the intended sound only on a processor that still holds its defaults.
 * Modulation routes are not part of it; the engine benchmark adds those itself.
 */
#pragma once

// The values of the preset a new processor starts with where they differ from the parameter
// defaults (the benchmarks set them explicitly so that they measure that sound whatever the build
// embeds).

#include <utility>

namespace test
{
// Values are in each parameter's own units, not normalised to 0..1. The long decimals are exact
// floats: 30.00000190734863f is one float step above 30, so rounding it would change the value.
// Each id occurs once, so the order of the rows does not affect the result.
inline constexpr std::pair<const char*, float> initialPresetValues[] = {
    { "osc1_pos", 55.0f }, { "osc1_unison", 7.0f }, { "osc1_detune", 30.00000190734863f },
    { "osc1_spread", 85.0f }, { "osc1_grain_size", 79.99999237060547f },
    { "osc2_on", 1.0f }, { "osc2_table", 3.0f }, { "osc2_pos", 20.0f }, { "osc2_level", 60.00000381469727f },
    { "osc2_unison", 3.0f }, { "osc2_detune", 12.0f }, { "osc2_grain_size", 79.99999237060547f },
    { "osc3_on", 1.0f }, { "osc3_mode", 1.0f }, { "osc3_table", 7.0f }, { "osc3_pos", 40.0f },
    { "osc3_level", 55.0f }, { "osc3_spread", 90.0f }, { "osc3_grain_size", 180.0000152587891f },
    { "osc3_grain_density", 25.99999809265137f }, { "osc3_grain_spray", 55.0f }, { "osc3_grain_random", 12.0f },
    { "osc4_on", 1.0f }, { "osc4_oct", -1.0f }, { "osc4_level", 45.0f }, { "osc4_to_filter", 0.0f },
    { "osc4_grain_size", 79.99999237060547f },
    { "filter_type", 3.0f }, { "filter_cutoff", 949.9999389648438f }, { "filter_res", 25.0f },
    { "filter_drive", 30.00000190734863f }, { "filter_fat", 1.0f }, { "filter_env", 15.99999904632568f },
    { "filter_attack", 2200.0f }, { "filter_decay", 2999.999755859375f }, { "filter_sustain", 60.00000381469727f },
    { "filter_release", 2999.999755859375f },
    { "amp_attack", 1200.000122070312f }, { "amp_decay", 1999.999633789062f }, { "amp_sustain", 90.0f },
    { "amp_release", 2999.999755859375f }, { "amp_velocity", 20.0f },
    { "master_volume", -12.92469882965088f },
    { "mod_env_attack", 4.999998569488525f }, { "mod_env_decay", 400.0000610351562f },
    { "mod_env_release", 299.9999694824219f },
    { "lfo1_shape", 6.0f }, { "lfo1_rate", 0.0f }, { "lfo1_smooth", 50.0f }, { "lfo2_rate", 1.0f },
    { "lfo3_shape", 1.0f }, { "lfo3_rate", 2.0f }, { "lfo3_phase", 25.0f },
    { "fx_chorus_on", 1.0f }, { "fx_delay_on", 1.0f }, { "fx_reverb_on", 1.0f },
    { "fx_crush_rate", 11024.9990234375f }, { "fx_chorus_rate", 0.3500000238418579f },
    { "fx_chorus_depth", 45.0f }, { "fx_chorus_mix", 30.00000190734863f }, { "fx_delay_time", 9.0f },
    { "fx_delay_feedback", 45.0f }, { "fx_delay_pingpong", 70.0f }, { "fx_delay_tone", 60.00000381469727f },
    { "fx_delay_mix", 16.0f }, { "fx_reverb_size", 85.0f }, { "fx_reverb_damping", 45.0f },
    { "fx_reverb_mix", 32.0f }, { "fx_flanger_depth", 60.00000381469727f },
    { "fx_grain_density", 15.99999904632568f }, { "fx_grain_spray", 30.00000190734863f },
};
} // namespace test
