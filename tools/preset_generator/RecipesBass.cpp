/*
 * Builds the bass presets around two helpers: bassVoice selects mono play and lowers oscillator 1
 * by an octave, and sub adds a sine one octave further down that skips the filter. Most builders
 * call bassVoice first, shape oscillator 1, give the sub a free oscillator, and then set filter,
 * envelopes, effects and routes. acidKelvarin, dubSub and subCurrent set their play mode and
 * octaves by hand, and organFloor makes its own low layer. The loop at the end runs the builders
 * and appends the results to the caller's list.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Every bass plays one note at a time, an octave down, with a sine sub below the main oscillator
// that bypasses the filter so the low end stays whole while the filter moves.
Recipe& bassVoice (Recipe& r, float glide = 0.0f)
{
    // The glide stays 0 unless the caller passes one, as hooverLow (60), reeseTide (30) and
    // rubberPluck (25) do.
    r.mono (glide);
    // Callers select oscillator 1 again for its sound but do not repeat the octave, so they rely
    // on this value. Without it the main voice would sit two octaves above the sub.
    r.osc (1).oct (-1);
    return r;
}

Recipe& sub (Recipe& r, int n, float level)
{
    // n is 2 when the second oscillator is free and 3 when it already carries a layer. Position 0
    // means a sine in the basic bank, so do not pass an oscillator that has been given another
    // table.
    r.osc (n).on().pos (sine).oct (-2).level (level).direct();
    return r;
}

Recipe acidKelvarin()
{
    Recipe r ("Acid Kelvarin", "Bass");
    // legato takes the place of bassVoice here, so both oscillators set their octave themselves.
    // There is no sub either, which lets the resonant filter sweep act on the whole sound.
    r.legato (90);
    r.osc (1).pos (saw).level (80).oct (-1);
    r.osc (2).on().table ("PWM").pos (10).level (30).oct (-1);
    // The filter falls to a sustain of 0 while the amp holds at 70, so a held note turns dark but
    // does not stop. Macro 3 stretches that fall through filter_decay.
    r.filter ("High Cut 24", 380, 78).character ("Acid").filterEnv (40, 1, 200, 0, 90);
    r.amp (1, 300, 70, 60).filterVelocity (50).filterDrive (55);
    r.drive ("Tube", 35, 65, 70).delay ("1/8D", 25, 30, 45, 10);
    r.volume (-1.5);
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::macro2, "filter_res", 0.2f)
     .route (src::velocity, "filter_env", 0.2f).route (src::macro3, "filter_decay", 0.3f);
    return r.macro (1, "CUTOFF").macro (2, "RESO").macro (3, "DECAY");
}

Recipe bentPick()
{
    Recipe r ("Bent Pick", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (75).warp ("Bend", 45);
    sub (r, 2, 45);
    r.filter ("High Cut 24", 700, 30).filterEnv (30, 1, 160, 10, 120);
    r.amp (1, 400, 40, 120);
    r.volume (-1.5);
    // The mod envelope and macro 1 both add to the bend of 45: the envelope gives the pick at the
    // front of the note, the macro a lasting offset.
    r.route (src::modEnv, "osc1_warp", 0.4f).route (src::macro1, "osc1_warp", 0.4f)
     .route (src::velocity, "filter_cutoff", 0.15f);
    r.modEnv (1, 180, 0, 120);
    return r.macro (1, "BEND");
}

Recipe combThump()
{
    Recipe r ("Comb Thump", "Bass");
    bassVoice (r);
    // 50 is the midpoint between triangle (33.3) and saw (66.7), and the mod envelope briefly
    // pushes it toward the saw.
    r.osc (1).pos (50).level (90);
    sub (r, 2, 70);
    // The comb follows the keys fully so that its notches stay in the same place relative to the
    // note. The sub goes around it and keeps the bottom that a comb can cancel.
    r.filter ("Comb -", 110, 70).keyTrack (100).filterEnv (24, 1, 120, 0, 100);
    r.amp (1, 280, 20, 140);
    r.drive ("Soft", 30, 60, 60);
    r.volume (-0.5);
    r.route (src::macro1, "filter_res", 0.2f).route (src::modEnv, "osc1_pos", 0.3f);
    r.modEnv (1, 90, 0, 90);
    return r.macro (1, "RING");
}

Recipe dubSub()
{
    Recipe r ("Dub Sub", "Bass");
    r.mono (40);
    // Oscillator 1 is itself the sub here. Without direct() it passes through the filter, so the
    // cutoff of 420 and the mod wheel shape the low layer as well as the triangle.
    r.osc (1).pos (sine).oct (-2).level (85);
    r.osc (2).on().pos (triangle).oct (-1).level (20);
    r.filter ("High Cut 12", 420, 10).amp (4, 600, 85, 220);
    r.drive ("Tube", 20, 40, 40);
    r.volume (-1.5);
    // A depth of 0.01 keeps the vibrato slight; at this octave a wide one would blur the pitch.
    r.route (src::lfo1, "osc1_fine", 0.01f).route (src::macro1, "osc2_level", 0.4f)
     .route (src::modWheel, "filter_cutoff", 0.2f);
    r.lfoHz (1, "Sine", 4.5f);
    return r.macro (1, "GROWL");
}

Recipe fmGrowl()
{
    Recipe r ("FM Growl", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (70).warp ("FM", 40);
    r.osc (2).on().table ("FM").pos (35).level (40).oct (-1);
    sub (r, 3, 50);
    r.filter ("High Cut 24", 900, 35).character ("Ladder").filterEnv (18, 1, 300, 40, 160);
    r.amp (1, 400, 85, 120);
    r.drive ("Hard", 35, 55, 50);
    r.volume (-5);
    r.lfo (1, "Sine", "1/8");
    // One LFO drives both warp and cutoff, so the harmonics grow at the moment the filter opens to
    // let them through. Two separate LFOs could drift out of step.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::lfo1, "filter_cutoff", 0.12f)
     .route (src::macro1, "osc2_pos", 0.5f).route (src::modWheel, "osc1_warp", 0.4f);
    return r.macro (1, "GROWL");
}

Recipe foldedBass()
{
    Recipe r ("Folded Bass", "Bass");
    bassVoice (r);
    r.osc (1).pos (triangle).level (75);
    sub (r, 2, 45);
    r.filter ("High Cut 24", 1400, 20).filterEnv (16, 1, 250, 40, 140);
    r.amp (1, 300, 80, 120);
    r.drive ("Fold", 45, 55, 70);
    r.volume (-4.5);
    // Velocity raises the oscillator level and not the drive amount. A folder adds harmonics as
    // its input grows, so harder playing also sounds brighter.
    r.route (src::macro1, "fx_drive_amount", 0.4f).route (src::velocity, "osc1_level", 0.15f)
     .route (src::lfo1, "fx_drive_amount", 0.15f);
    r.lfo (1, "Triangle", "1/2");
    return r.macro (1, "FOLD");
}

Recipe hooverLow()
{
    Recipe r ("Hoover Low", "Bass");
    bassVoice (r, 60);
    r.osc (1).table ("PWM").pos (50).level (92).unison (7, 45, 90);
    r.osc (2).on().pos (saw).level (56).oct (-1).unison (3, 25, 60);
    sub (r, 3, 40);
    r.filter ("High Cut 24", 1800, 15).amp (2, 500, 85, 200);
    r.chorus (0.8f, 50, 35);
    r.volume (1.5);
    r.lfo (1, "Sine", "1/4");
    // The negative depth starts oscillator 1 flat, and it rises to pitch as the mod envelope falls
    // to 0. Oscillator 2 and the sub stay in tune and hold the note meanwhile.
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::modEnv, "osc1_fine", -0.06f)
     .route (src::macro1, "osc1_detune", 0.3f);
    r.modEnv (1, 220, 0, 200);
    return r.macro (1, "WIDTH");
}

Recipe organFloor()
{
    Recipe r ("Organ Floor", "Bass");
    bassVoice (r);
    r.osc (1).table ("Harmonics").pos (35).level (100);
    // Does the job of sub() with the same octave and filter bypass, but takes a position in the
    // Harmonics table and so carries some overtones.
    r.osc (2).on().table ("Harmonics").pos (10).oct (-2).level (75).direct();
    // With a sustain of 100 the decay has nothing to fall to, so the level stays flat for as long
    // as the key is held, as on an organ.
    r.filter ("High Cut 12", 2400, 10).amp (3, 100, 100, 80);
    r.chorus (1.8f, 30, 25).drive ("Tube", 20, 60, 40);
    r.volume (0.5);
    r.route (src::macro1, "osc1_pos", 0.4f).route (src::modWheel, "fx_chorus_depth", 0.4f);
    return r.macro (1, "DRAWBAR");
}

Recipe pulseSub()
{
    Recipe r ("Pulse Sub", "Bass");
    bassVoice (r);
    r.osc (1).pos (square).level (65).warp ("Pulse", 35);
    sub (r, 2, 60);
    r.filter ("High Cut 24", 600, 25).filterEnv (20, 1, 220, 20, 120);
    r.amp (1, 400, 80, 120);
    r.volume (-2);
    r.lfo (1, "Triangle", "1 Bar");
    // The LFO and macro 1 move the same pulse warp from its base of 35, so the macro shifts the
    // centre around which the LFO works.
    r.route (src::lfo1, "osc1_warp", 0.25f).route (src::macro1, "osc1_warp", 0.4f)
     .route (src::velocity, "filter_cutoff", 0.12f);
    return r.macro (1, "WIDTH");
}

Recipe reeseTide()
{
    Recipe r ("Reese Tide", "Bass");
    bassVoice (r, 30);
    r.osc (1).pos (saw).level (60).unison (2, 28, 40);
    // Both saws play at octave -1, the first through bassVoice, so the offset of -14 makes them
    // beat against each other instead of forming an interval.
    r.osc (2).on().pos (saw).level (50).oct (-1).fine (-14);
    sub (r, 3, 45);
    r.filter ("High Cut 24", 650, 30).character ("Ladder").amp (3, 500, 90, 220);
    r.lfo (1, "Sine", "2 Bars");
    r.lfo (2, "Triangle", "1 Bar");
    r.chorus (0.2f, 30, 20);
    r.volume (-3);
    // LFO 2 runs two cycles for each cycle of LFO 1, so the combined movement of detune and cutoff
    // repeats every two bars.
    r.route (src::lfo1, "filter_cutoff", 0.12f).route (src::lfo2, "osc1_detune", 0.15f)
     .route (src::macro1, "filter_cutoff", 0.3f).route (src::macro2, "osc1_detune", 0.3f);
    return r.macro (1, "TIDE").macro (2, "WIDTH");
}

Recipe resoStabBass()
{
    Recipe r ("Reso Stab Bass", "Bass");
    bassVoice (r);
    r.osc (1).table ("Reso").pos (8).level (80);
    sub (r, 2, 70);
    r.filter ("High Cut 24", 420, 55).character ("Ladder").filterEnv (30, 1, 140, 0, 90);
    // A sustain of 0 ends the stab after its decay however long the key is held. This amp envelope
    // also shapes the sub, so no low tone is left hanging.
    r.amp (1, 320, 0, 90);
    r.volume (3);
    r.route (src::modEnv, "osc1_pos", 0.3f).route (src::macro1, "filter_res", 0.2f)
     .route (src::velocity, "filter_env", 0.15f);
    r.modEnv (1, 120, 0, 100);
    return r.macro (1, "RESO");
}

Recipe rubberPluck()
{
    Recipe r ("Rubber Pluck", "Bass");
    bassVoice (r, 25);
    r.osc (1).pos (triangle).level (100).warp ("Bend", 20);
    sub (r, 2, 35);
    r.filter ("High Cut 24", 300, 40).filterEnv (36, 1, 110, 0, 80);
    r.amp (1, 280, 0, 90);
    r.volume (1.5);
    // The mod envelope nudges pitch and bend together and is gone after a decay of 60, which gives
    // the snap. The pitch route reaches oscillator 1 only, so the sub stays steady.
    r.route (src::modEnv, "osc1_semi", 0.04f).route (src::modEnv, "osc1_warp", 0.3f)
     .route (src::macro1, "filter_decay", 0.3f);
    r.modEnv (1, 60, 0, 60);
    return r.macro (1, "SNAP");
}

Recipe sawStack()
{
    Recipe r ("Saw Stack", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (60).unison (5, 16, 60);
    r.osc (2).on().pos (saw).level (40).oct (-1).fine (6);
    sub (r, 3, 40);
    r.filter ("High Cut 24", 1100, 20).filterEnv (18, 1, 320, 40, 160);
    r.amp (1, 400, 90, 150);
    r.volume (-3);
    // No LFO is used; movement comes from the filter envelope, velocity and the macro, so repeated
    // notes at one velocity sound alike.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::velocity, "filter_cutoff", 0.12f);
    return r.macro (1, "CUTOFF");
}

Recipe spectralLow()
{
    Recipe r ("Spectral Low", "Bass");
    bassVoice (r);
    r.osc (1).table ("Spectral").pos (15).level (99);
    sub (r, 2, 55);
    r.filter ("High Cut 24", 800, 20).amp (2, 500, 85, 180);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 40);
    r.volume (0);
    // The position starts low at 15, which leaves the macro a long way to travel upward while the
    // LFO wanders around it.
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::macro1, "osc1_pos", 0.6f)
     .route (src::modWheel, "filter_cutoff", 0.25f);
    return r.macro (1, "SPECTRUM");
}

Recipe subCurrent()
{
    Recipe r ("Sub Current", "Bass");
    r.mono (20);
    // The sub sits on oscillator 1 and goes around the filter, so the cutoff movement below is
    // heard on the triangle layer only.
    r.osc (1).pos (sine).oct (-2).level (80).direct();
    r.osc (2).on().pos (triangle).oct (-1).level (35);
    r.filter ("High Cut 24", 500, 20).amp (5, 500, 90, 200);
    r.lfo (1, "Sine", "1 Bar");
    r.volume (-4);
    // Macro 1 moves oscillator 2 up from triangle (33.3) toward saw and square, adding overtones
    // while the sine stays as it is.
    r.route (src::lfo1, "filter_cutoff", 0.1f).route (src::lfo1, "osc2_level", 0.2f)
     .route (src::macro1, "osc2_pos", 0.5f);
    return r.macro (1, "EDGE");
}

Recipe syncSnarl()
{
    Recipe r ("Sync Snarl", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (70).warp ("Sync", 50);
    sub (r, 2, 50);
    r.filter ("High Cut 24", 1500, 25).character ("Vintage").filterEnv (14, 1, 300, 30, 140);
    r.amp (1, 350, 85, 130);
    r.drive ("Hard", 30, 55, 45);
    r.volume (-4);
    r.route (src::modEnv, "osc1_warp", 0.35f).route (src::modWheel, "osc1_warp", 0.4f)
     .route (src::macro1, "osc1_warp", 0.4f);
    // The sustain of 20 keeps part of the extra sync warp for as long as the note is held; at 0
    // the snarl would be confined to the attack.
    r.modEnv (1, 260, 20, 150);
    return r.macro (1, "SNARL");
}

Recipe velocitySaw()
{
    Recipe r ("Velocity Saw", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (75);
    sub (r, 2, 40);
    // Velocity acts in four places: the filter velocity here, the amp velocity, and the two routes
    // to cutoff and resonance. The low cutoff of 350 leaves room for them, and changing one shifts
    // the balance of all.
    r.filter ("High Cut 24", 350, 30).filterEnv (30, 1, 260, 20, 140).filterVelocity (80);
    r.amp (1, 400, 80, 130).ampVelocity (70);
    r.volume (-2);
    r.route (src::velocity, "filter_cutoff", 0.35f).route (src::velocity, "filter_res", 0.15f);
    return r.macro (1, "CUTOFF").route (src::macro1, "filter_cutoff", 0.3f);
}

Recipe vowelBass()
{
    Recipe r ("Vowel Bass", "Bass");
    bassVoice (r);
    // The vowel position starts at 0 because the LFO, mod envelope and macro routes all have
    // positive depths and add to it.
    r.osc (1).table ("Vocal").pos (0).level (75);
    sub (r, 2, 50);
    r.filter ("High Cut 12", 1600, 20).amp (2, 400, 85, 150);
    r.lfo (1, "Triangle", "1/2");
    r.volume (-1.5);
    r.route (src::lfo1, "osc1_pos", 0.6f).route (src::modEnv, "osc1_pos", 0.3f)
     .route (src::macro1, "osc1_pos", 0.7f);
    r.modEnv (1, 300, 0, 200);
    return r.macro (1, "VOWEL");
}

Recipe wheelWobble()
{
    Recipe r ("Wheel Wobble", "Bass");
    bassVoice (r);
    r.osc (1).pos (saw).level (70).unison (3, 14, 50);
    sub (r, 2, 50);
    // No filter envelope is set, so the LFO, the wheel and macro 1 account for the routed cutoff
    // movement.
    r.filter ("High Cut 24", 400, 45).character ("Ladder").amp (1, 400, 90, 150);
    r.lfo (1, "Sine", "1/8");
    r.volume (-3.5);
    // The wheel opens the filter into the LFO's reach: at rest a plain bass, pushed a wobble.
    r.route (src::lfo1, "filter_cutoff", 0.14f).route (src::modWheel, "filter_cutoff", 0.3f)
     .route (src::modWheel, "filter_res", 0.25f).route (src::macro1, "filter_cutoff", 0.2f);
    return r.macro (1, "CUTOFF");
}

Recipe wobbleShelf()
{
    Recipe r ("Wobble Shelf", "Bass");
    bassVoice (r);
    r.osc (1).pos (square).level (60).unison (2, 10, 40);
    r.osc (2).on().table ("Reso").pos (30).level (40).oct (-1);
    sub (r, 3, 45);
    r.filter ("High Cut 24", 700, 50).character ("Ladder").amp (1, 400, 90, 130);
    // An eighth triplet gives three wobbles to a beat, against two for the plain eighth in
    // wheelWobble.
    r.lfo (1, "Triangle", "1/8T");
    r.volume (-2.5);
    // The LFO moves the cutoff and the Reso table position in step, while the sub on oscillator 3
    // bypasses the filter and keeps the low end even.
    r.route (src::lfo1, "filter_cutoff", 0.22f).route (src::lfo1, "osc2_pos", 0.3f)
     .route (src::macro1, "filter_res", 0.2f);
    return r.macro (1, "RESO");
}
} // namespace

void addBassRecipes (std::vector<Recipe>& list)
{
    // Add a new builder here as well as above; nothing outside this file can reach it by name. It
    // must take no arguments and return a Recipe, like the others, for the list to compile.
    for (auto* make : { acidKelvarin, bentPick, combThump, dubSub, fmGrowl, foldedBass, hooverLow, organFloor,
                        pulseSub, reeseTide, resoStabBass, rubberPluck, sawStack, spectralLow, subCurrent,
                        syncSnarl, velocitySaw, vowelBass, wheelWobble, wobbleShelf })
        list.push_back (make());
}
} // namespace kv::presetgen
