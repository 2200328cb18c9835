/*
 * Builds the twenty presets of the "Leads" category and appends them to the caller's list. Most of
 * them first pass a new Recipe through lead(), which sets up the playing style they have in
 * common, and then add their own oscillators, filter, effects and macros. lead() takes LFO 4 and a
 * mod wheel route for itself, so the recipes use LFO 1 and the modulation envelope for their own
 * movement. Three recipes set up their playing style by hand instead. addLeadRecipes() calls the
 * functions one after another and decides their order.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// The basic shapes sit at thirds of the position range. The constants belong to this file's
// unnamed namespace, so the same names in another file do not clash.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Leads play one line: legato with a short glide, a light vibrato from LFO 4 on the master tune,
// the mod wheel opening the filter, a filter open enough to cut through a mix and a delay that
// leaves the line dry in front.
Recipe& lead (Recipe& r, float glide, float vibratoDepth = 0.015f, int bendRange = 7)
{
    // Works on the caller's recipe in place and hands the same reference back, so callers can
    // ignore the result. The defaults are filled from the right: to change the bend range, a
    // caller has to give the vibrato depth as well, as bendLead() does.
    r.legato (glide).bendRange (bendRange);
    r.lfoHz (4, "Sine", 5.5f);
    r.route (src::lfo4, "master_tune", vibratoDepth);
    return r.route (src::modWheel, "filter_cutoff", 0.2f);
}

Recipe acidLead()
{
    Recipe r ("Acid Lead", "Leads");
    lead (r, 70);
    r.osc (1).pos (saw).level (75);
    r.osc (2).on().table ("PWM").pos (25).level (35).fine (8);
    // The filter starts low at 900 and the envelope throws it open, then lets it close within 260
    // to a sustain of 20. That quick fall at high resonance makes the acid sound.
    r.filter ("High Cut 24", 900, 70).character ("Acid").filterEnv (32, 1, 260, 20, 150);
    r.amp (1, 300, 85, 120).filterDrive (40);
    r.delay ("1/8D", 30, 50, 55, 16).drive ("Tube", 25, 70, 50);
    r.volume (-3);
    // Velocity changes the depth of the filter envelope, not the cutoff itself, so harder notes
    // sweep further from the same starting point.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::velocity, "filter_env", 0.15f);
    return r.macro (1, "CUTOFF");
}

Recipe bendLead()
{
    Recipe r ("Bend Lead", "Leads");
    // Repeats the default vibrato depth in order to reach the last argument, a bend range of 12
    // instead of 7.
    lead (r, 60, 0.015f, 12);
    r.osc (1).pos (saw).level (70).warp ("Bend", 50);
    r.osc (2).on().pos (square).level (30).oct (-1);
    r.filter ("High Cut 24", 6500, 30).amp (2, 400, 90, 200);
    r.delay ("1/4", 30, 50, 55, 14).reverb ("Plate", 45, 40, 14);
    r.volume (-2.5);
    // The envelope, key pressure and the macro all push the same warp up from its base of 50.
    // Raising one amount leaves less room for the other two.
    r.route (src::modEnv, "osc1_warp", 0.3f).route (src::pressure, "osc1_warp", 0.4f)
     .route (src::macro1, "osc1_warp", 0.4f);
    r.modEnv (1, 300, 20, 200);
    return r.macro (1, "BEND");
}

Recipe breathFlute()
{
    Recipe r ("Breath Flute", "Leads");
    lead (r, 90, 0.02f);
    r.osc (1).pos (triangle).level (70);
    r.osc (2).on().grainMode().table ("Spectral").pos (70).level (20).oct (1);
    // Very short, dense and fully scattered grains turn the table into breath noise. Pressure and
    // the macro then raise the level of this layer from a low 20.
    r.set ("osc2_grain_size", 15).set ("osc2_grain_density", 100).set ("osc2_grain_spray", 100).set ("osc2_grain_random", 100);
    r.filter ("High Cut 12", 2800, 15).filterEnv (8, 60, 300, 50, 300);
    r.amp (90, 300, 85, 260);
    r.reverb ("Hall", 60, 55, 22);
    r.volume (-2.5);
    r.route (src::pressure, "osc2_level", 0.3f).route (src::macro1, "osc2_level", 0.3f);
    return r.macro (1, "BREATH");
}

Recipe chipLead()
{
    Recipe r ("Chip Lead", "Leads");
    // Does not use lead(), so there is no vibrato and the glide is 0, which makes the notes step
    // cleanly.
    r.mono (0);
    r.osc (1).pos (square).level (100).warp ("Pulse", 35);
    r.filterOff();
    r.amp (1, 200, 80, 80);
    r.lfo (1, "Triangle", "1/8");
    r.crush (6, 12000, 70).delay ("1/8", 30, 60, 80, 16);
    r.volume (-0.5);
    // With the filter off, the wheel would have nothing to open, so here it bends the pitch of the
    // oscillator. The macro lowers the bit depth from 6, hence the negative amount.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::modWheel, "osc1_semi", 0.25f)
     .route (src::macro1, "fx_crush_bits", -0.3f);
    return r.macro (1, "CRUNCH");
}

Recipe fmBellLead()
{
    Recipe r ("FM Bell Lead", "Leads");
    lead (r, 40);
    r.osc (1).pos (sine).level (70).warp ("FM", 55);
    r.osc (2).on().table ("FM").pos (30).level (35).oct (1);
    r.filter ("High Cut 12", 6000, 10).amp (1, 1200, 50, 500);
    r.delay ("1/8D", 35, 60, 60, 18).reverb ("Plate", 55, 35, 20);
    r.volume (-1);
    // The envelope decays to a sustain of 20, so after the strike about a fifth of its 0.3
    // remains, or 0.06 on top of the base warp of 55. Velocity makes the strike brighter as well.
    r.route (src::modEnv, "osc1_warp", 0.3f).route (src::velocity, "osc1_warp", 0.15f)
     .route (src::macro1, "osc1_warp", 0.3f);
    r.modEnv (1, 600, 20, 400);
    return r.macro (1, "BELL");
}

Recipe fifthLead()
{
    Recipe r ("Fifth Lead", "Leads");
    lead (r, 50);
    r.osc (1).pos (saw).level (65).unison (2, 8, 30);
    r.osc (2).on().pos (saw).level (50).semi (7);
    r.filter ("High Cut 24", 2600, 30).filterEnv (12, 1, 400, 50, 200);
    r.amp (2, 300, 90, 200);
    r.delay ("1/8D", 30, 40, 55, 14);
    r.volume (-4);
    // FIFTH has a negative amount: turning it up fades out the saw seven semitones above and
    // leaves the root alone.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::macro2, "osc2_level", -0.4f);
    return r.macro (1, "BRIGHT").macro (2, "FIFTH");
}

Recipe glideSine()
{
    Recipe r ("Glide Sine", "Leads");
    // Sets up mono playing by hand, because the long glide of 220 is the point of this preset. The
    // next two lines repeat the vibrato of lead() with a slower rate and leave out the wheel
    // route, as the filter is off.
    r.mono (220).bendRange (12);
    r.lfoHz (4, "Sine", 5.0f);
    r.route (src::lfo4, "master_tune", 0.02f);
    r.osc (1).pos (sine).level (80);
    r.osc (2).on().pos (triangle).level (20).oct (1);
    r.filterOff();
    r.amp (10, 300, 90, 300);
    r.delay ("1/4D", 35, 60, 60, 18).reverb ("Hall", 55, 50, 16);
    r.volume (-1);
    r.route (src::macro1, "master_glide", 0.3f);
    return r.macro (1, "GLIDE");
}

Recipe lighthouse()
{
    Recipe r ("Lighthouse", "Leads");
    lead (r, 80);
    r.osc (1).pos (square).level (100).unison (3, 12, 60);
    r.osc (2).on().table ("Harmonics").pos (70).level (88).oct (1);
    r.filter ("High Cut 24", 4000, 20).amp (20, 500, 85, 600);
    r.lfo (1, "Sine", "2 Bars");
    r.delay ("1/4D", 50, 80, 50, 28).reverb ("Hall", 80, 45, 30);
    r.volume (-1.5);
    // One LFO over two bars moves both panning and brightness, so the sound swings round like a
    // beam.
    r.route (src::lfo1, "filter_cutoff", 0.1f).route (src::lfo1, "osc1_pan", 0.4f)
     .route (src::macro1, "fx_delay_mix", 0.3f);
    return r.macro (1, "BEAM");
}

Recipe mirrorLead()
{
    Recipe r ("Mirror Lead", "Leads");
    lead (r, 60);
    r.osc (1).pos (saw).level (70).warp ("Mirror", 50);
    r.osc (2).on().pos (triangle).level (35).oct (-1);
    r.filter ("High Cut 24", 6000, 30).amp (2, 400, 85, 200);
    r.lfo (1, "Triangle", "1 Bar");
    r.delay ("1/8D", 30, 50, 55, 14);
    r.volume (-0.5);
    // The LFO keeps moving the fold around its base of 50, and the macro shifts the point it moves
    // around.
    r.route (src::lfo1, "osc1_warp", 0.25f).route (src::macro1, "osc1_warp", 0.4f);
    return r.macro (1, "MIRROR");
}

Recipe pulseLead()
{
    Recipe r ("Pulse Lead", "Leads");
    lead (r, 50);
    r.osc (1).pos (square).level (99).warp ("Pulse", 45);
    r.osc (2).on().table ("PWM").pos (50).level (42).fine (-9);
    r.filter ("High Cut 24", 3000, 25).character ("Vintage").amp (2, 300, 90, 180);
    r.lfo (1, "Sine", "1/2");
    r.delay ("1/8D", 30, 50, 55, 14);
    r.volume (-2);
    // The LFO and the macro share the pulse warp of oscillator 1. Oscillator 2 keeps its own fixed
    // width, so the sound does not thin out completely when the first pulse gets narrow.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::macro1, "osc1_warp", 0.3f);
    return r.macro (1, "WIDTH");
}

Recipe resoSweepLead()
{
    Recipe r ("Reso Sweep Lead", "Leads");
    lead (r, 60);
    r.osc (1).table ("Reso").pos (20).level (70);
    r.osc (2).on().pos (saw).level (30).oct (-1);
    // Unlike the quick envelopes of the other leads, this one takes 200 to open, so the resonance
    // is heard rising before it falls back.
    r.filter ("High Cut 24", 1200, 65).character ("Ladder").filterEnv (24, 200, 800, 30, 300);
    r.amp (2, 400, 90, 200);
    r.lfo (1, "Triangle", "2 Bars");
    r.delay ("1/8D", 30, 50, 55, 14);
    r.volume (-4.5);
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::modEnv, "osc1_pos", 0.3f)
     .route (src::macro1, "filter_res", 0.2f);
    // The attack of 150 is close to the filter's 200, so the table position and the cutoff rise
    // nearly together at the start of a note.
    r.modEnv (150, 900, 20, 300);
    return r.macro (1, "RESO");
}

Recipe softLegato()
{
    Recipe r ("Soft Legato", "Leads");
    // The glide of 140 is the longest passed to lead(), with a slightly deeper vibrato than the
    // default.
    lead (r, 140, 0.02f);
    r.osc (1).pos (triangle).level (99).unison (2, 6, 30);
    r.osc (2).on().pos (sine).level (56).oct (-1);
    r.filter ("High Cut 12", 1800, 10).amp (60, 500, 85, 500);
    r.chorus (0.4f, 40, 30).reverb ("Hall", 60, 55, 20);
    r.volume (-4);
    r.route (src::velocity, "filter_cutoff", 0.15f).route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "BRIGHT");
}

Recipe spectralLead()
{
    Recipe r ("Spectral Lead", "Leads");
    lead (r, 60);
    r.osc (1).table ("Spectral").pos (35).level (100).unison (2, 10, 40);
    r.osc (2).on().pos (saw).level (40);
    r.filter ("High Cut 24", 4200, 20).amp (2, 400, 85, 250);
    r.lfo (1, "Smooth Random", "1 Bar", 0, 50);
    r.delay ("1/8D", 35, 60, 55, 18).reverb ("Plate", 45, 40, 14);
    r.volume (1.5);
    // Three sources add to the position, which starts at 35: a slow random drift, the macro and
    // key pressure. The low start leaves them room to move upwards.
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::macro1, "osc1_pos", 0.5f)
     .route (src::pressure, "osc1_pos", 0.3f);
    return r.macro (1, "SPECTRUM");
}

Recipe squareWhistle()
{
    Recipe r ("Square Whistle", "Leads");
    lead (r, 100, 0.025f);
    r.osc (1).pos (square).level (55).oct (1);
    r.osc (2).on().pos (sine).level (45).oct (2);
    r.filter ("High Cut 12", 3500, 10).amp (30, 300, 90, 250);
    r.delay ("1/4", 30, 60, 70, 16).reverb ("Room", 45, 40, 14);
    r.volume (-2);
    // Turning the macro up lowers the square and leaves the sine an octave above it, which is the
    // purer tone.
    r.route (src::macro1, "osc1_level", -0.4f);
    return r.macro (1, "PURE");
}

Recipe stringPluckLead()
{
    Recipe r ("String Pluck Lead", "Leads");
    // Skips lead(), so this pluck has no vibrato and no wheel route.
    r.mono (20);
    r.osc (1).pos (saw).level (70);
    r.osc (2).on().pos (triangle).level (40).oct (1).fine (5);
    // The filter closes within 260 while the amp takes 900 to fade, so the bright pluck is
    // followed by a darker ring. Key tracking of 60 keeps high notes from getting dull.
    r.filter ("High Cut 24", 700, 30).filterEnv (36, 1, 260, 10, 200).keyTrack (60);
    r.amp (1, 900, 10, 400);
    r.delay ("1/8D", 35, 55, 55, 18).reverb ("Plate", 50, 40, 16);
    r.volume (0);
    r.route (src::velocity, "filter_env", 0.15f).route (src::macro1, "filter_decay", 0.3f);
    return r.macro (1, "DECAY");
}

Recipe supersawLead()
{
    Recipe r ("Supersaw Lead", "Leads");
    lead (r, 40);
    r.osc (1).pos (saw).level (65).unison (7, 28, 90);
    r.osc (2).on().pos (saw).level (40).oct (-1).unison (3, 14, 60);
    r.filter ("High Cut 24", 5000, 15).amp (2, 400, 90, 300);
    r.delay ("1/8D", 30, 60, 60, 16).reverb ("Hall", 60, 45, 20);
    r.volume (-2.5);
    // DARK closes the filter through a negative amount, in the opposite direction to the wheel
    // route from lead(). Used together, the two work against each other.
    r.route (src::macro1, "osc1_detune", 0.3f).route (src::macro2, "filter_cutoff", -0.3f);
    return r.macro (1, "WIDTH").macro (2, "DARK");
}

Recipe syncScream()
{
    Recipe r ("Sync Scream", "Leads");
    lead (r, 50);
    r.osc (1).pos (saw).level (70).warp ("Sync", 55);
    r.osc (2).on().pos (square).level (30).oct (-1);
    r.filter ("High Cut 24", 5000, 30).amp (1, 300, 90, 200);
    r.drive ("Hard", 40, 60, 50).delay ("1/8D", 25, 50, 55, 12);
    r.volume (-4.5);
    // The sync sweep follows the envelope on each attack and settles at its sustain of 30.
    // Pressure and the macro can then push the scream back up while the note is held.
    r.route (src::modEnv, "osc1_warp", 0.35f).route (src::pressure, "osc1_warp", 0.3f)
     .route (src::macro1, "osc1_warp", 0.4f);
    r.modEnv (1, 500, 30, 300);
    return r.macro (1, "SCREAM");
}

Recipe talkingLead()
{
    Recipe r ("Talking Lead", "Leads");
    lead (r, 60);
    // The position starts at the very bottom of the table, so the wheel and the macro have the
    // full range of vowels above them.
    r.osc (1).table ("Vocal").pos (0).level (75);
    r.osc (2).on().pos (saw).level (25);
    r.filter ("High Cut 12", 4500, 15).amp (2, 300, 90, 200);
    r.lfo (1, "Smooth Random", "1/4", 0, 40);
    r.delay ("1/8D", 30, 50, 55, 14);
    r.volume (-1);
    // lead() has already tied the wheel to the cutoff, so moving it here changes the vowel and
    // opens the filter at once.
    r.route (src::lfo1, "osc1_pos", 0.7f).route (src::modWheel, "osc1_pos", 0.5f)
     .route (src::macro1, "osc1_pos", 0.5f);
    return r.macro (1, "VOWEL");
}

Recipe tubeLead()
{
    Recipe r ("Tube Lead", "Leads");
    lead (r, 50);
    r.osc (1).pos (saw).level (65);
    r.osc (2).on().pos (square).level (35).fine (6);
    r.filter ("High Cut 24", 2200, 30).character ("Vintage").filterEnv (10, 1, 400, 60, 200);
    r.amp (2, 300, 90, 200).fat();
    r.drive ("Tube", 55, 60, 70).reverb ("Room", 40, 50, 12);
    r.volume (-10);
    // The macro raises the drive from a base of 55. Louder playing opens the filter a little,
    // which also sends more overtones into the sound.
    r.route (src::macro1, "fx_drive_amount", 0.3f).route (src::velocity, "filter_cutoff", 0.1f);
    return r.macro (1, "DRIVE");
}

Recipe wideTwins()
{
    Recipe r ("Wide Twins", "Leads");
    lead (r, 50);
    r.osc (1).pos (saw).level (60).pan (-70).fine (-8);
    r.osc (2).on().pos (saw).level (60).pan (70).fine (8);
    r.filter ("High Cut 24", 3600, 20).amp (2, 400, 90, 250);
    r.chorus (0.5f, 30, 25).delay ("1/8D", 30, 80, 55, 16);
    r.volume (-1);
    // The amounts are equal and opposite, so the detuning grows evenly on both sides of the -8 and
    // +8 set above, and the pitch stays centred.
    r.route (src::macro1, "osc1_fine", -0.05f).route (src::macro1, "osc2_fine", 0.05f);
    return r.macro (1, "SPREAD");
}
} // namespace

void addLeadRecipes (std::vector<Recipe>& list)
{
    // The names must all be functions without arguments that return a Recipe, or the type of make
    // cannot be deduced. The list order is the order in which the presets are appended.
    for (auto* make : { acidLead, bendLead, breathFlute, chipLead, fmBellLead, fifthLead, glideSine, lighthouse,
                        mirrorLead, pulseLead, resoSweepLead, softLegato, spectralLead, squareWhistle,
                        stringPluckLead, supersawLead, syncScream, talkingLead, tubeLead, wideTwins })
        list.push_back (make());
}
} // namespace kv::presetgen
