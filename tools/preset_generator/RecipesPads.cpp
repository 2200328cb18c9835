/*
 * Builds the twenty presets of the "Pads" category and appends them to the caller's list. Nineteen
 * of them set their oscillators and filter and call pad(), which supplies the amp envelope, chorus
 * and reverb; slow LFOs and macros then move values around those bases. The twentieth,
 * duvIreVode(), sets everything itself because some of its values must be stored exactly.
 * addPadRecipes() runs all the functions and sets the order of the result.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// These positions hold for oscillators without a named table. A number between two of them lies
// between two shapes, such as the 55 in duvIreVode(), about two thirds of the way from triangle to
// saw.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Pads are slow and wide: a long attack and release, detuned unison spread across the stereo
// field, chorus and a large reverb.
Recipe& pad (Recipe& r, float attack, float release, float reverbMix = 30.0f)
{
    // Decay and sustain are the same for every pad that comes through here; only attack, release
    // and reverb mix can be passed in. The recipes that call pad() do not call amp(), chorus() or
    // reverb() themselves.
    r.amp (attack, 1500, 85, release).ampVelocity (25);
    r.chorus (0.3f, 50, 35).reverb ("Hall", 80, 50, reverbMix);
    return r;
}

Recipe analogWarmth()
{
    Recipe r ("Analog Warmth", "Pads");
    r.osc (1).pos (saw).level (60).unison (5, 20, 85);
    r.osc (2).on().table ("PWM").pos (20).level (45).unison (3, 14, 80).fine (-5);
    r.filter ("High Cut 24", 1400, 18).character ("Vintage").filterEnv (10, 900, 1500, 60, 1500);
    pad (r, 700, 1800);
    r.lfo (1, "Triangle", "2 Bars");
    r.lfo (2, "Sine", "4 Bars");
    r.volume (-4);
    // LFO 1 moves the pulse width of oscillator 2 widely and the tuning of oscillator 1 by a mere
    // 0.01. A larger amount on the tuning would be heard as the pad going out of tune, not as
    // warmth.
    r.route (src::lfo1, "osc2_pos", 0.3f).route (src::lfo2, "filter_cutoff", 0.06f)
     .route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "osc1_fine", 0.01f);
    return r.macro (1, "WARMTH");
}

Recipe bendPad()
{
    Recipe r ("Bend Pad", "Pads");
    r.osc (1).pos (saw).level (60).warp ("Bend", 30).unison (5, 18, 90);
    r.osc (2).on().pos (triangle).level (40).oct (-1).unison (3, 10, 70);
    r.filter ("High Cut 24", 1800, 15);
    pad (r, 900, 2200);
    r.lfo (1, "Sine", "4 Bars");
    r.volume (-6);
    // The LFO and the macro add up on the same warp, starting from a low 30, so turning BEND up
    // moves the whole slow sweep higher.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::macro1, "osc1_warp", 0.4f)
     .route (src::modWheel, "filter_cutoff", 0.25f);
    return r.macro (1, "BEND");
}

Recipe breathingNotch()
{
    Recipe r ("Breathing Notch", "Pads");
    r.osc (1).pos (saw).level (60).unison (5, 22, 90);
    r.osc (2).on().table ("Harmonics").pos (60).level (40).unison (2, 8, 60);
    r.filter ("Notch", 900, 55);
    pad (r, 1000, 2400);
    r.lfo (1, "Sine", "2 Bars");
    r.lfo (2, "Triangle", "8 Bars");
    r.volume (-4);
    // LFO 1 moves the notch up and down in two bars while LFO 2 changes its resonance over eight,
    // so four sweeps pass before the pair repeats.
    r.route (src::lfo1, "filter_cutoff", 0.25f).route (src::lfo2, "filter_res", 0.2f)
     .route (src::macro1, "filter_res", 0.3f);
    return r.macro (1, "DEPTH");
}

Recipe combPad()
{
    Recipe r ("Comb Pad", "Pads");
    r.osc (1).table ("Spectral").pos (40).level (60).unison (4, 16, 90);
    r.osc (2).on().pos (saw).level (35).unison (3, 12, 80);
    // With full key tracking the comb's ring follows the notes played, starting from a cutoff of
    // 220.
    r.filter ("Comb +", 220, 75).keyTrack (100);
    pad (r, 1200, 2500, 34);
    r.lfo (1, "Sine", "4 Bars");
    r.volume (-2.5);
    // The cutoff sets the pitch of the comb, so the LFO gets just 0.04 here. The amounts used on
    // ordinary filters in this file would bend the ring audibly away from the note.
    r.route (src::lfo1, "filter_cutoff", 0.04f).route (src::lfo1, "osc1_pos", 0.3f)
     .route (src::macro1, "filter_res", 0.2f);
    return r.macro (1, "RING");
}

Recipe darkOcean()
{
    Recipe r ("Dark Ocean", "Pads");
    r.osc (1).pos (saw).level (60).unison (6, 24, 100).oct (-1);
    r.osc (2).on().table ("Vocal").pos (80).level (40).unison (3, 12, 80);
    r.filter ("High Cut 24", 420, 30).character ("Ladder");
    pad (r, 1800, 3500, 36);
    r.lfo (1, "Smooth Random", "8 Bars", 0, 60);
    r.lfo (2, "Sine", "4 Bars");
    r.volume (-3.5);
    // The random LFO moves both the cutoff and the panning of oscillator 1, so the low layer
    // drifts sideways as it gets brighter or darker.
    r.route (src::lfo1, "filter_cutoff", 0.12f).route (src::lfo2, "osc2_pos", 0.3f)
     .route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "osc1_pan", 0.3f);
    return r.macro (1, "DEPTH");
}

Recipe fmHaze()
{
    Recipe r ("FM Haze", "Pads");
    r.osc (1).pos (sine).level (60).warp ("FM", 35).unison (4, 14, 90);
    r.osc (2).on().table ("FM").pos (25).level (40).oct (1).unison (3, 10, 80);
    r.filter ("High Cut 12", 3500, 10);
    pad (r, 1100, 2500);
    r.lfo (1, "Triangle", "4 Bars");
    r.lfo (2, "Smooth Random", "2 Bars", 0, 50);
    r.volume (-5);
    // Each oscillator has a different LFO: a regular one for the FM depth of the first and a
    // random one for the table of the second. The macro adds to the FM depth alone.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::lfo2, "osc2_pos", 0.3f)
     .route (src::macro1, "osc1_warp", 0.4f);
    return r.macro (1, "HAZE");
}

Recipe glacier()
{
    Recipe r ("Glacier", "Pads");
    r.osc (1).table ("Harmonics").pos (85).level (78).unison (5, 12, 100);
    r.osc (2).on().pos (sine).level (56).oct (1).unison (3, 8, 90);
    r.filter ("High Cut 12", 6500, 10);
    pad (r, 1500, 3500, 40);
    r.lfo (1, "Sine", "8 Bars");
    // The grain effect is set up quietly in its Freeze mode, so that the FREEZE macro below has
    // something to fade in.
    r.grainFx ("Freeze", 250, 10, 12, 40, 40, 25);
    r.volume (-2);
    // SPACE adds to the reverb mix of 40 that pad() was given above, which is already the highest
    // mix used in this file.
    r.route (src::lfo1, "osc1_pos", 0.2f).route (src::macro1, "fx_grain_mix", 0.4f)
     .route (src::pressure, "filter_cutoff", 0.2f).route (src::macro2, "fx_reverb_mix", 0.3f);
    return r.macro (1, "FREEZE").macro (2, "SPACE");
}

Recipe grainCloud()
{
    Recipe r ("Grain Cloud", "Pads");
    r.osc (1).grainMode().table ("Vocal").pos (30).level (65);
    r.set ("osc1_grain_size", 200).set ("osc1_grain_density", 30).set ("osc1_grain_spray", 60)
     .set ("osc1_grain_random", 8).set ("osc1_spread", 100);
    r.osc (2).on().grainMode().table ("Harmonics").pos (50).level (45).oct (1);
    // No grain_random is set for oscillator 2, so that parameter keeps the value it already has,
    // unlike the 8 given to oscillator 1.
    r.set ("osc2_grain_size", 120).set ("osc2_grain_density", 25).set ("osc2_grain_spray", 70).set ("osc2_spread", 100);
    r.filter ("High Cut 12", 5000, 10);
    pad (r, 1400, 3000, 36);
    r.lfo (1, "Smooth Random", "4 Bars", 0, 60);
    r.volume (-2);
    // The amounts have opposite signs, so the two clouds move through their tables in contrary
    // directions. Both macros act on oscillator 1 alone, and the upper cloud stays as it is.
    r.route (src::lfo1, "osc1_pos", 0.4f).route (src::lfo1, "osc2_pos", -0.3f)
     .route (src::macro1, "osc1_grain_spray", 0.4f).route (src::macro2, "osc1_grain_density", 0.3f);
    return r.macro (1, "SCATTER").macro (2, "DENSITY");
}

Recipe mirrorPad()
{
    Recipe r ("Mirror Pad", "Pads");
    r.osc (1).pos (saw).level (60).warp ("Mirror", 35).unison (5, 18, 90);
    r.osc (2).on().pos (triangle).level (40).warp ("Mirror", 20).oct (1).unison (3, 10, 80);
    r.filter ("High Cut 24", 2600, 15);
    pad (r, 1000, 2500);
    r.lfo (1, "Triangle", "4 Bars");
    r.volume (-2.5);
    // Oscillator 1 folds more while oscillator 2 folds less, and the reverse, so the overall
    // brightness stays steadier than if both moved the same way.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::lfo1, "osc2_warp", -0.2f)
     .route (src::macro1, "osc1_warp", 0.4f);
    return r.macro (1, "MIRROR");
}

Recipe nightDrive()
{
    Recipe r ("Night Drive", "Pads");
    r.osc (1).pos (saw).level (60).unison (6, 20, 90);
    r.osc (2).on().table ("PWM").pos (40).level (40).oct (-1);
    // The filter envelope takes 800 to open, a little longer than the amp attack of 600 below, so
    // the pad keeps brightening just after it is fully in.
    r.filter ("High Cut 24", 1100, 30).character ("Ladder").filterEnv (12, 800, 2000, 50, 1500);
    pad (r, 600, 2000);
    r.lfo (1, "Sine", "2 Bars");
    r.delay ("1/4D", 40, 70, 45, 20);
    r.volume (-1);
    r.route (src::lfo1, "filter_cutoff", 0.08f).route (src::lfo1, "osc2_pos", 0.3f)
     .route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "CUTOFF");
}

Recipe pwmStrings()
{
    Recipe r ("PWM Strings", "Pads");
    r.osc (1).table ("PWM").pos (30).level (100).unison (5, 18, 90);
    r.osc (2).on().table ("PWM").pos (60).level (67).oct (1).unison (3, 12, 80);
    r.filter ("High Cut 12", 3800, 10);
    pad (r, 500, 1800, 28);
    r.lfo (1, "Triangle", "1 Bar");
    r.lfo (2, "Sine", "2 Bars", 50);
    r.volume (-0.5);
    // The two pulse widths move at different speeds, one bar and two bars, which gives the
    // shifting beat of a string section.
    r.route (src::lfo1, "osc1_pos", 0.35f).route (src::lfo2, "osc2_pos", 0.3f)
     .route (src::macro1, "filter_cutoff", 0.25f);
    return r.macro (1, "BRIGHT");
}

Recipe phasePad()
{
    Recipe r ("Phase Pad", "Pads");
    r.osc (1).pos (saw).level (60).unison (5, 16, 90);
    r.osc (2).on().pos (square).level (35).oct (-1);
    r.filter ("High Cut 24", 3000, 15);
    pad (r, 800, 2200);
    // This comes in addition to the chorus that pad() has switched in.
    r.flanger (0.12f, 80, 65, 45);
    r.lfo (1, "Sine", "4 Bars");
    r.volume (-1.5);
    // Four controls share the work: the LFO changes the depth of the flanger, the macro its
    // feedback, the wheel its mix, and pressure opens the filter.
    r.route (src::lfo1, "fx_flanger_depth", 0.2f).route (src::macro1, "fx_flanger_feedback", 0.3f)
     .route (src::pressure, "filter_cutoff", 0.2f).route (src::modWheel, "fx_flanger_mix", 0.3f);
    return r.macro (1, "PHASE");
}

Recipe resoMotion()
{
    Recipe r ("Reso Motion", "Pads");
    r.osc (1).table ("Reso").pos (30).level (60).unison (5, 16, 90);
    r.osc (2).on().table ("Reso").pos (70).level (40).oct (1).unison (3, 10, 80);
    r.filter ("High Cut 24", 2400, 35);
    pad (r, 900, 2500);
    r.lfo (1, "Triangle", "2 Bars");
    r.lfo (2, "Sine", "4 Bars", 25);
    r.volume (-0.5);
    // The tables are swept in opposite directions, one from 30 and one from 70, so the resonant
    // peaks cross instead of rising together.
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::lfo2, "osc2_pos", -0.4f)
     .route (src::macro1, "filter_res", 0.3f);
    return r.macro (1, "RESO");
}

Recipe shimmer()
{
    Recipe r ("Shimmer", "Pads");
    r.osc (1).pos (triangle).level (60).unison (5, 14, 100);
    r.osc (2).on().table ("Harmonics").pos (60).level (40).oct (1).unison (3, 10, 90);
    r.filter ("High Cut 12", 7000, 10);
    pad (r, 1200, 3000, 40);
    r.grainFx ("Forward", 200, 14, 12, 40, 55, 35);
    r.volume (0.5);
    // SHIMMER sets how much of the grain effect is heard and TRAILS how long it feeds itself. With
    // little SHIMMER, TRAILS has less to act on.
    r.route (src::macro1, "fx_grain_mix", 0.4f).route (src::macro2, "fx_grain_feedback", 0.3f);
    return r.macro (1, "SHIMMER").macro (2, "TRAILS");
}

Recipe spectralDrift()
{
    Recipe r ("Spectral Drift", "Pads");
    r.osc (1).table ("Spectral").pos (20).level (100).unison (5, 16, 90);
    r.osc (2).on().table ("Spectral").pos (70).level (80).oct (1).unison (2, 8, 80);
    r.filter ("High Cut 24", 3000, 15);
    pad (r, 1300, 3000, 34);
    r.lfo (1, "Smooth Random", "8 Bars", 0, 60);
    r.lfo (2, "Sine", "4 Bars");
    r.volume (3);
    // LFO 1 and the macro both move oscillator 1 upwards from a low 20. Oscillator 2 drifts on its
    // own regular LFO and is not touched by the macro.
    r.route (src::lfo1, "osc1_pos", 0.4f).route (src::lfo2, "osc2_pos", 0.3f)
     .route (src::macro1, "osc1_pos", 0.5f);
    return r.macro (1, "DRIFT");
}

Recipe syncSweepPad()
{
    Recipe r ("Sync Sweep Pad", "Pads");
    r.osc (1).pos (saw).level (60).warp ("Sync", 20).unison (5, 16, 90);
    r.osc (2).on().pos (saw).level (40).oct (-1).unison (3, 10, 70);
    r.filter ("High Cut 24", 2200, 20);
    pad (r, 900, 2500);
    r.lfo (1, "Triangle", "4 Bars");
    r.volume (-4);
    // LFO and macro have equal weight on the sync warp. The base of 20 keeps the sound mild until
    // one of them raises it.
    r.route (src::lfo1, "osc1_warp", 0.4f).route (src::macro1, "osc1_warp", 0.4f);
    return r.macro (1, "SYNC");
}

Recipe tidalSwell()
{
    Recipe r ("Tidal Swell", "Pads");
    r.osc (1).pos (saw).level (60).unison (6, 20, 95);
    r.osc (2).on().table ("Vocal").pos (40).level (40).unison (3, 12, 80);
    r.filter ("High Cut 24", 900, 25);
    pad (r, 2000, 3000, 34);
    r.lfo (1, "Sine", "2 Bars");
    r.lfo (2, "Sine", "8 Bars");
    r.volume (-2.5);
    // LFO 2 lowers the saw while it moves the vocal table forward, so over eight bars the balance
    // shifts towards the voices and back. The filter rises and falls four times in that span.
    r.route (src::lfo1, "filter_cutoff", 0.15f).route (src::lfo2, "osc1_level", -0.2f)
     .route (src::lfo2, "osc2_pos", 0.4f).route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "TIDE");
}

Recipe velvetHorizon()
{
    Recipe r ("Velvet Horizon", "Pads");
    r.osc (1).pos (triangle).level (60).unison (6, 16, 100);
    r.osc (2).on().pos (saw).level (35).oct (-1).unison (3, 10, 80);
    r.filter ("High Cut 24", 1500, 12).character ("Vintage");
    pad (r, 1400, 3200, 34);
    r.lfo (1, "Sine", "8 Bars");
    r.volume (-2.5);
    // The LFO amount is small because the macro and key pressure open the same filter. Together
    // they build on a cutoff of 1500.
    r.route (src::lfo1, "filter_cutoff", 0.06f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::pressure, "filter_cutoff", 0.2f);
    return r.macro (1, "HORIZON");
}

Recipe vowelChoir()
{
    Recipe r ("Vowel Choir", "Pads");
    r.osc (1).table ("Vocal").pos (10).level (85).unison (6, 18, 95);
    r.osc (2).on().table ("Vocal").pos (60).level (56).oct (1).unison (3, 12, 80);
    r.filter ("High Cut 12", 4500, 10);
    pad (r, 900, 2500, 36);
    r.lfo (1, "Triangle", "4 Bars");
    r.lfo (2, "Sine", "2 Bars", 50);
    r.volume (-2.5);
    // Low and high voices change their vowels against each other and at different speeds, so the
    // choir does not seem to sing one word in unison. The macro shifts the low voices alone.
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::lfo2, "osc2_pos", -0.4f)
     .route (src::macro1, "osc1_pos", 0.5f);
    return r.macro (1, "VOWEL");
}

// The preset a new processor starts with: a slow, wide pad of a detuned stack, a vocal layer, a
// spectral grain cloud and a sub octave that bypasses the filter, with four macros.
//
// Four of its values are carried over exactly as the first file of this preset stored them: that
// file was made where the parameter ranges' conversions are computed with fused multiply-adds, and
// the float steps here cannot reach those values (they differ by one or two float steps).
Recipe duvIreVode()
{
    Recipe r ("Duv Ire Vode", "Pads");
    r.osc (1).pos (55).unison (7, 30, 85);
    r.osc (2).on().table ("Vocal").pos (20).level (60);
    // Unison count and detune are set by id and not through unison(), which leaves the third value
    // that call takes untouched for oscillator 2.
    r.set ("osc2_unison", 3).set ("osc2_detune", 12);
    r.osc (3).on().grainMode().table ("Spectral").pos (40).level (55);
    r.set ("osc3_spread", 90).set ("osc3_grain_size", 180).set ("osc3_grain_density", 26)
     .set ("osc3_grain_spray", 55).set ("osc3_grain_random", 12);
    r.osc (4).on().oct (-1).level (45).direct();
    r.filter ("High Cut 24", 950, 25).fat();
    // The second number is the one written out. It lies a single float step below 16, where the
    // steps are about 0.00000095 wide, so rounding it to 16 would change the stored preset.
    r.setAsStored ("filter_env", 16, 15.99999904632568).set ("filter_attack", 2200).set ("filter_decay", 3000)
     .set ("filter_sustain", 60).set ("filter_release", 3000);
    r.amp (1200, 2000, 90, 3000).ampVelocity (20);
    r.setAsStored ("master_volume", -12.924699f, -12.92469882965088);
    r.lfo (1, "Smooth Random", "8 Bars", 0, 50);
    // LFO 2 gets a rate and nothing else; its shape stays as the parameter has it.
    r.set ("lfo2_rate", "4 Bars");
    r.lfo (3, "Triangle", "2 Bars", 25);
    // The stored number is the next float above 0.35f. The chorus is therefore written by id,
    // since chorus() takes the rate as a plain value, and the line below has to switch the effect
    // on explicitly.
    r.setAsStored ("fx_chorus_rate", 0.35f, 0.3500000238418579);
    r.set ("fx_chorus_on", 1).set ("fx_chorus_depth", 45).set ("fx_chorus_mix", 30);
    r.setAsStored ("fx_flanger_rate", 0.3f, 0.300000011920929); // the default, stored as the float 0.3
    r.delay ("1/4D", 45, 70, 60, 16);
    r.reverb ("Hall", 85, 45, 32);

    // Several macros move more than one parameter: SPACE raises reverb and delay together, and
    // TIDE brings up the grain layer, its density and the detuning of the main stack. Pressure and
    // slide are left for expressive playing.
    r.route (src::lfo1, "filter_cutoff", 0.22f)
     .route (src::lfo2, "osc2_pos", 0.6f)
     .route (src::lfo3, "osc1_pos", 0.3f)
     .route (src::lfo1, "osc3_pos", 0.4f)
     .route (src::macro3, "fx_reverb_mix", 0.28f)
     .route (src::macro3, "fx_delay_mix", 0.3f)
     .route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::macro1, "filter_res", 0.1f)
     .route (src::macro2, "osc2_pos", 0.4f)
     .route (src::macro2, "osc3_grain_spray", 0.4f)
     .route (src::macro4, "osc3_level", 0.45f)
     .route (src::macro4, "osc3_grain_density", 0.4f)
     .route (src::macro4, "osc1_detune", 0.3f)
     .route (src::pressure, "filter_cutoff", 0.25f)
     .route (src::slide, "osc1_pos", 0.3f);
    r.macro (1, "TONE").macro (2, "MOTION").macro (3, "SPACE").macro (4, "TIDE");
    return r;
}
} // namespace

void addPadRecipes (std::vector<Recipe>& list)
{
    // duvIreVode is defined last but placed after darkOcean here; the position in this list
    // decides, not the order of the functions above.
    for (auto* make : { analogWarmth, bendPad, breathingNotch, combPad, darkOcean, duvIreVode, fmHaze, glacier,
                        grainCloud, mirrorPad, nightDrive, pwmStrings, phasePad, resoMotion, shimmer, spectralDrift,
                        syncSweepPad, tidalSwell, velvetHorizon, vowelChoir })
        list.push_back (make());
}
} // namespace kv::presetgen
