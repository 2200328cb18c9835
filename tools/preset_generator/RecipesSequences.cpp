/*
 * Builds the presets that play through the step sequencer, one function per preset, and appends
 * them to the caller's list. Each function fills a local Recipe with oscillators, filter,
 * envelopes, step pattern, effects and modulation routes, then returns it with its macros named.
 * The step count given to sequencer() equals the number of entries in seqSteps(), rests included,
 * so the two have to change together. Each macro that is named also drives a route, and each LFO
 * or modulation envelope used as a source is set up in the same function. RecipesRevision1.cpp
 * derives earlier revisions from many of these recipes, so an edit here can reach those too.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// Wavetable positions from 0 to 100, a third apart. They are used on oscillators that do not
// choose a table; after table() the same number would point into a different set of waves, which
// is why those oscillators give plain numbers.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Sequences run the step sequencer: the held key (or C when the host plays without one) is the
// root, the steps give scale degrees, velocities, gates and chords.

Recipe acidLine()
{
    // The constructor takes the name and then the category. Both are also the key by which the
    // table of earlier revisions finds a recipe.
    Recipe r ("Acid Line", "Sequences");
    r.legato (60);
    r.osc (1).pos (saw).level (80);
    r.filter ("High Cut 24", 420, 75).character ("Acid").filterEnv (36, 1, 190, 0, 90);
    r.amp (1, 300, 70, 60).filterVelocity (50).filterDrive (50);
    r.sequencer ("1/16", 16, "C", "Minor");
    r.seqOctave (-1);
    // The arguments are degree, velocity and gate, with degrees counted from 0. Three steps have
    // gate 100 where the others have 40 to 60; they last until the next step begins, which gives
    // the legato mode a held note to tie to.
    r.seqSteps ({ step (0, 120, 60), step (0, 80, 40), step (7, 100, 100), step (0, 70, 40),
                  step (3, 110, 60), rest(), step (0, 90, 100), step (5, 127, 50),
                  step (0, 100, 60), step (10, 80, 40), step (0, 110, 60), step (3, 70, 100),
                  step (4, 120, 50), rest(), step (7, 90, 60), step (6, 100, 40) });
    r.drive ("Tube", 30, 60, 60).delay ("1/8D", 25, 40, 45, 12);
    r.volume (-3);
    // Velocity reaches the filter envelope amount, so the pattern's accents, up to 127 on the
    // eighth step, also change how far the filter opens.
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::macro2, "filter_res", 0.2f)
     .route (src::velocity, "filter_env", 0.2f);
    return r.macro (1, "CUTOFF").macro (2, "RESO");
}

Recipe bluesRiff()
{
    Recipe r ("Blues Riff", "Sequences");
    r.mono (15);
    r.osc (1).pos (saw).level (70);
    r.osc (2).on().pos (square).level (30).oct (-1);
    r.filter ("High Cut 24", 1200, 25).character ("Vintage").filterEnv (16, 1, 300, 30, 200);
    r.amp (1, 400, 60, 150);
    // Twelve eighths last a bar and a half in 4/4, so the riff starts on a downbeat only every
    // second pass, after three bars.
    r.sequencer ("1/8", 12, "C", "Blues");
    r.seqSwing (55);
    r.seqOctave (-1);
    // In the usual six-note blues scale, degree 3 is the flattened fifth. It gets a short gate of
    // 40 here and leads into the fifth, degree 4, which is held for 90.
    r.seqSteps ({ step (0, 120, 70), step (0, 80, 40), step (1, 100), step (2, 90),
                  step (3, 110, 40), step (4, 100, 90), step (5, 100, 60), step (4, 80, 40),
                  step (2, 110), step (1, 90), step (0, 100, 90), rest() });
    r.drive ("Tube", 35, 60, 60).reverb ("Room", 40, 50, 14);
    r.volume (-3);
    r.route (src::velocity, "filter_cutoff", 0.15f).route (src::macro1, "fx_drive_amount", 0.4f);
    return r.macro (1, "GRIT");
}

Recipe deepChordSeq()
{
    Recipe r ("Deep Chord Seq", "Sequences");
    r.osc (1).pos (saw).level (55).unison (3, 14, 70);
    r.osc (2).on().table ("PWM").pos (30).level (35);
    r.filter ("High Cut 24", 800, 25).character ("Ladder").filterEnv (24, 1, 260, 10, 300);
    r.amp (1, 400, 20, 400);
    r.sequencer ("1/8", 16, "C", "Minor");
    // The fourth argument names the chord built on the degree. Sixteen eighths make two bars, with
    // the chords placed unevenly across them.
    r.seqSteps ({ step (0, 110, 50, "Min 9"), rest(), rest(), step (0, 80, 40, "Min 9"),
                  rest(), rest(), step (3, 100, 50, "Maj 7"), rest(),
                  rest(), step (3, 80, 40, "Maj 7"), rest(), rest(),
                  step (5, 110, 60, "Maj 9"), rest(), step (4, 90, 40, "Min 7"), rest() });
    r.delay ("1/4D", 50, 70, 40, 30).reverb ("Hall", 70, 60, 28);
    r.volume (-1);
    // The last of these routes, macro2 to fx_delay_feedback, is the one the earlier revision drops
    // through lastRouteAdded(). A route added after it would be dropped in its place.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "filter_cutoff", 0.08f)
     .route (src::macro2, "fx_delay_feedback", 0.2f);
    // Four bars is twice the length of the pattern, so the filter movement differs between one
    // pass and the next.
    r.lfo (1, "Sine", "4 Bars");
    return r.macro (1, "CUTOFF").macro (2, "ECHO");
}

Recipe dorianGroove()
{
    Recipe r ("Dorian Groove", "Sequences");
    r.osc (1).pos (saw).level (65).unison (2, 10, 50);
    r.osc (2).on().table ("Harmonics").pos (40).level (35).oct (1);
    r.filter ("High Cut 24", 1400, 25).filterEnv (20, 1, 220, 20, 160);
    r.amp (1, 300, 40, 160);
    r.sequencer ("1/16", 16, "C", "Dorian");
    // Revision one takes this swing back to 20 through "seq_swing".
    r.seqSwing (30);
    // Degree 5 is the major sixth that makes the minor scale Dorian.
    r.seqSteps ({ step (0, 120, 60), rest(), step (2, 90, 40), step (4, 100, 50),
                  rest(), step (5, 110, 60), step (4, 80, 40), rest(),
                  step (6, 100, 60), step (5, 90, 40), rest(), step (3, 100, 50),
                  step (2, 90, 40), step (5, 120, 70), rest(), step (7, 100, 50) });
    r.delay ("1/8D", 30, 50, 55, 14).reverb ("Room", 40, 50, 12);
    r.volume (0);
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::velocity, "filter_env", 0.15f);
    return r.macro (1, "BRIGHT");
}

Recipe dubTechnoStabs()
{
    Recipe r ("Dub Techno Stabs", "Sequences");
    r.osc (1).pos (saw).level (55).unison (2, 10, 50);
    r.osc (2).on().pos (square).level (35);
    r.filter ("High Cut 24", 700, 30).character ("Ladder").filterEnv (24, 1, 200, 0, 200);
    r.amp (1, 320, 0, 260);
    r.sequencer ("1/16", 16, "C", "Minor");
    // The stabs fall on steps 2, 6, 10 and 13, counting from 0. The delay time of a dotted quarter
    // is six sixteenths, so their first echoes land on steps 8 and 12 and on steps 0 and 3 of the
    // next pass, all of which are rests. Moving a stab or changing the delay time can put echoes
    // on top of played chords.
    r.seqSteps ({ rest(), rest(), step (0, 110, 30, "Min 7"), rest(),
                  rest(), rest(), step (0, 80, 30, "Min 7"), rest(),
                  rest(), rest(), step (0, 110, 30, "Min 7"), rest(),
                  rest(), step (3, 70, 30, "Min 7"), rest(), rest() });
    r.delay ("1/4D", 75, 70, 35, 45).reverb ("Plate", 70, 65, 30);
    // One cycle spans eight passes of the one-bar pattern, so the repeated stabs slowly change
    // colour.
    r.lfo (1, "Sine", "8 Bars");
    r.volume (0);
    r.route (src::lfo1, "filter_cutoff", 0.12f).route (src::macro1, "fx_delay_feedback", 0.15f)
     .route (src::macro2, "filter_cutoff", 0.25f);
    return r.macro (1, "ECHO").macro (2, "OPEN");
}

Recipe fiveInSixteen()
{
    Recipe r ("Five In Sixteen", "Sequences");
    r.osc (1).table ("FM").pos (30).level (65);
    r.osc (2).on().pos (triangle).level (40).oct (-1);
    r.filter ("High Cut 24", 2200, 20).filterEnv (18, 1, 200, 10, 200);
    r.amp (1, 320, 10, 260);
    r.sequencer ("1/16", 16, "C", "Min Pent");
    // Five onsets spread as evenly as sixteen steps allow: 3 + 3 + 3 + 3 + 4.
    r.seqSteps ({ step (0, 120, 60), rest(), rest(), step (2, 90, 50), rest(), rest(),
                  step (4, 100, 50), rest(), rest(), step (3, 90, 50), rest(), rest(),
                  step (5, 110, 60), rest(), rest(), rest() });
    // A dotted eighth equals three sixteenths, the same as the gap between most onsets, so the
    // first echo of steps 0, 3, 6 and 9 coincides with the next note. The echo of step 12 falls on
    // step 15, a rest.
    r.delay ("1/8D", 40, 60, 55, 20).reverb ("Plate", 50, 40, 16);
    r.volume (0);
    // The envelope and macro 1 both move osc1_pos, so the macro shifts the position around which
    // the envelope sweeps.
    r.route (src::modEnv, "osc1_pos", 0.3f).route (src::macro1, "osc1_pos", 0.4f)
     .route (src::velocity, "filter_cutoff", 0.15f).route (src::macro2, "fx_delay_mix", 0.3f);
    r.modEnv (1, 180, 0, 150);
    return r.macro (1, "METAL").macro (2, "ECHO");
}

Recipe gatedPadSeq()
{
    Recipe r ("Gated Pad Seq", "Sequences");
    r.osc (1).pos (saw).level (55).unison (6, 20, 90);
    r.osc (2).on().table ("Vocal").pos (40).level (35).unison (3, 12, 80);
    r.filter ("High Cut 24", 2000, 15).amp (5, 200, 90, 60);
    r.sequencer ("1/16", 16, "C", "Minor");
    // Both halves share one rhythm: pairs of chords in groups of three, three and two steps. The
    // first chord of each pair is louder and has the longer gate. The second half moves to degree
    // 5 for two pairs and to degree 6 for the last.
    r.seqSteps ({ step (0, 120, 70, "Min 9"), step (0, 80, 40, "Min 9"), rest(), step (0, 100, 60, "Min 9"),
                  step (0, 90, 40, "Min 9"), rest(), step (0, 110, 70, "Min 9"), step (0, 80, 40, "Min 9"),
                  step (5, 120, 70, "Maj 7"), step (5, 80, 40, "Maj 7"), rest(), step (5, 100, 60, "Maj 7"),
                  step (5, 90, 40, "Maj 7"), rest(), step (6, 110, 70, "Major"), step (6, 80, 40, "Major") });
    r.chorus (0.3f, 50, 35).reverb ("Hall", 75, 50, 28);
    r.lfo (1, "Sine", "4 Bars");
    r.volume (-3);
    r.route (src::lfo1, "filter_cutoff", 0.1f).route (src::macro1, "filter_cutoff", 0.25f);
    return r.macro (1, "OPEN");
}

Recipe grainSeq()
{
    Recipe r ("Grain Seq", "Sequences");
    r.osc (1).grainMode().table ("Spectral").pos (40).level (100);
    // Written by parameter id. Revision one revises "osc1_grain_size" from this 45 to 60, so the
    // id has to stay the same in both places.
    r.set ("osc1_grain_size", 45).set ("osc1_grain_density", 50).set ("osc1_grain_spray", 30).set ("osc1_spread", 90);
    r.osc (2).on().pos (sine).level (50);
    r.filter ("High Cut 12", 4000, 15).amp (1, 260, 20, 200);
    r.sequencer ("1/16", 16, "C", "Min Pent");
    // Steps such as step (4) give only the degree and take the default velocity and gate.
    r.seqSteps ({ step (0, 110, 50), step (2, 80, 30), step (4), rest(), step (7, 100, 40), step (5, 80, 30),
                  rest(), step (3), step (0, 110, 50), rest(), step (9, 90, 30), step (7), rest(),
                  step (4, 100, 40), step (2, 80, 30), rest() });
    // The LFO rate matches the step length, so the random movement of osc1_pos keeps pace with the
    // notes.
    r.lfo (1, "Random", "1/16");
    r.grainFx ("Both", 80, 20, 0, 50, 20, 25).reverb ("Hall", 60, 40, 22);
    r.volume (3);
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::macro1, "osc1_grain_spray", 0.4f);
    return r.macro (1, "SCATTER");
}

Recipe houseBassline()
{
    Recipe r ("House Bassline", "Sequences");
    r.mono (0);
    r.osc (1).pos (saw).level (70);
    r.osc (2).on().pos (sine).level (50).oct (-1).direct();
    r.filter ("High Cut 24", 600, 35).character ("Ladder").filterEnv (24, 1, 180, 10, 120);
    r.amp (1, 250, 60, 80);
    r.sequencer ("1/16", 16, "C", "Minor");
    r.seqOctave (-1);
    // Steps 0, 4, 8 and 12 are rests: the line leaves all four beats of the bar empty and plays
    // around them.
    r.seqSteps ({ rest(), rest(), step (0, 120, 60), rest(), rest(), rest(), step (0, 100, 60), step (7, 80, 40),
                  rest(), rest(), step (0, 120, 60), rest(), rest(), step (3, 90, 50), step (0, 110, 60), rest() });
    r.volume (-0.5);
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::velocity, "filter_env", 0.15f);
    return r.macro (1, "CUTOFF");
}

Recipe minimalPluck()
{
    Recipe r ("Minimal Pluck", "Sequences");
    r.osc (1).pos (triangle).level (100);
    r.osc (2).on().table ("Harmonics").pos (30).level (50).oct (1);
    r.filter ("High Cut 24", 1800, 25).filterEnv (22, 1, 140, 0, 120);
    r.amp (1, 200, 0, 150);
    r.sequencer ("1/16", 16, "C", "Min Pent");
    // The onsets are steps 0, 3, 6, 9 and 12, the same spacing as in fiveInSixteen(), again with a
    // delay of three sixteenths.
    r.seqSteps ({ step (0, 110, 40), rest(), rest(), step (0, 70, 30), rest(), rest(), step (3, 90, 40), rest(),
                  rest(), step (0, 80, 30), rest(), rest(), step (2, 100, 40), rest(), rest(), rest() });
    r.delay ("1/8D", 40, 70, 55, 22).reverb ("Room", 40, 45, 12);
    r.volume (0.5);
    // The earlier revision drops the last route in this chain, macro2 to fx_delay_mix, so new
    // routes belong before it.
    r.route (src::macro1, "filter_decay", 0.3f).route (src::lfo1, "filter_cutoff", 0.06f)
     .route (src::velocity, "filter_env", 0.15f).route (src::macro2, "fx_delay_mix", 0.3f);
    r.lfo (1, "Sine", "4 Bars");
    return r.macro (1, "DECAY").macro (2, "ECHO");
}

Recipe minorProgression()
{
    Recipe r ("Minor Progression", "Sequences");
    r.osc (1).pos (saw).level (55).unison (4, 16, 80);
    r.osc (2).on().pos (triangle).level (40).oct (-1);
    r.filter ("High Cut 24", 1800, 15).amp (60, 800, 80, 600);
    r.sequencer ("1 Bar", 4, "C", "Minor");
    // i - VI - III - VII
    r.seqSteps ({ step (0, 100, 95, "Minor"), step (5, 100, 95, "Major"), step (2, 100, 95, "Major"),
                  step (6, 100, 95, "Major") });
    r.chorus (0.4f, 45, 35).reverb ("Hall", 70, 50, 26);
    r.volume (-4);
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "osc1_fine", 0.01f);
    // lfoHz() sets the rate in hertz, so this vibrato does not follow the tempo: 4.8 Hz is a cycle
    // of about 208 ms.
    r.lfoHz (1, "Sine", 4.8f);
    return r.macro (1, "BRIGHT");
}

Recipe pentatonicBells()
{
    Recipe r ("Pentatonic Bells", "Sequences");
    r.osc (1).table ("FM").pos (45).level (65);
    r.osc (2).on().pos (sine).level (40).semi (12);
    r.filter ("High Cut 12", 8000, 10).amp (1, 900, 0, 800).keyTrack (40);
    r.sequencer ("1/8", 16, "C", "Maj Pent");
    r.seqSteps ({ step (0, 110), step (2, 80), step (4, 90), step (7, 100), step (5, 80), step (4, 90), step (2, 80), step (9, 100),
                  step (7, 90), step (4, 80), step (5, 90), step (2, 80), step (3, 100), step (1, 80), step (0, 90), rest() });
    // A dotted eighth is one and a half steps at this rate, so the first echoes fall halfway
    // between the notes.
    r.delay ("1/8D", 40, 70, 55, 22).reverb ("Hall", 70, 45, 28);
    r.volume (-5);
    r.route (src::velocity, "osc1_pos", 0.2f).route (src::modEnv, "osc1_pos", 0.25f);
    r.modEnv (1, 400, 0, 300);
    // The macro's route is added after its name, in the same chain, and ends up on the recipe like
    // the routes above.
    return r.macro (1, "METAL").route (src::macro1, "osc1_pos", 0.35f);
}

Recipe pingPongLine()
{
    Recipe r ("Ping Pong Line", "Sequences");
    r.osc (1).table ("PWM").pos (30).level (99);
    r.osc (2).on().pos (saw).level (42).fine (7);
    r.filter ("High Cut 24", 1600, 25).filterEnv (20, 1, 180, 10, 150);
    r.amp (1, 250, 20, 160);
    r.sequencer ("1/16", 8, "C", "Minor");
    r.seqDirection ("Ping Pong");
    // The degrees only climb, from 0 to 14. The way back down comes from the Ping Pong direction,
    // so writing a descent into the list would double it.
    r.seqSteps ({ step (0, 120, 50), step (2, 90, 40), step (4, 100, 40), step (6, 90, 40),
                  step (7, 110, 50), step (9, 90, 40), step (11, 100, 40), step (14, 120, 60) });
    r.delay ("1/8D", 45, 100, 55, 26);
    r.volume (-0.5);
    // The amount is negative, so turning the macro up reduces the ping-pong width, hence NARROW.
    // Velocity to filter_cutoff has to stay the last route, because the earlier revision drops
    // whichever comes last.
    r.route (src::macro1, "fx_delay_pingpong", -0.5f).route (src::lfo1, "osc1_pos", 0.3f)
     .route (src::velocity, "filter_cutoff", 0.15f);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "NARROW");
}

Recipe randomGlass()
{
    Recipe r ("Random Glass", "Sequences");
    r.osc (1).table ("Harmonics").pos (90).level (78);
    r.osc (2).on().table ("FM").pos (60).level (49).semi (12).fine (6);
    r.filter ("High Cut 12", 9000, 10).amp (1, 700, 0, 700);
    r.sequencer ("1/16", 16, "C", "Maj Pent");
    r.seqDirection ("Random");
    // With a random direction this is a pool to draw from and not a melody. Each degree from 0 to
    // 10 occurs once, so none is favoured, and the five rests supply the gaps.
    r.seqSteps ({ step (0), step (2, 80), rest(), step (4, 90), step (5, 70), rest(), step (7), step (9, 80),
                  rest(), step (3, 90), step (6, 70), rest(), step (10), step (8, 80), rest(), step (1, 90) });
    r.delay ("1/16D", 40, 80, 60, 22).reverb ("Plate", 65, 30, 28);
    r.volume (-2.5);
    r.route (src::random, "osc2_pan", 0.8f).route (src::random, "osc1_pos", -0.2f);
    return r.macro (1, "SPACE").route (src::macro1, "fx_reverb_mix", 0.3f);
}

Recipe risingSteps()
{
    Recipe r ("Rising Steps", "Sequences");
    r.osc (1).pos (saw).level (60).unison (3, 12, 60);
    r.osc (2).on().pos (square).level (30).oct (1);
    r.filter ("High Cut 24", 900, 30).filterEnv (20, 1, 200, 20, 160);
    r.amp (1, 240, 30, 160);
    r.sequencer ("1/16", 16, "C", "Major");
    // Climbs one degree per step, passing the octave at degree 7 and reaching the second octave at
    // 14, followed by a rest. The louder steps, 0, 4, 8 and 12, mark the beats.
    r.seqSteps ({ step (0, 120), step (1, 80), step (2, 90), step (3, 85), step (4, 110), step (5, 80), step (6, 90), step (7, 100),
                  step (8, 115), step (9, 80), step (10, 90), step (11, 85), step (12, 110), step (13, 80), step (14, 100), rest() });
    // One rising cycle is as long as the sixteen-step climb, so filter and pitch rise over the
    // same span.
    r.lfo (1, "Saw Up", "1 Bar");
    r.delay ("1/8D", 30, 50, 55, 14);
    r.volume (-3.5);
    r.route (src::lfo1, "filter_cutoff", 0.15f).route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "BRIGHT");
}

Recipe rollingSub()
{
    Recipe r ("Rolling Sub", "Sequences");
    r.mono (0);
    r.osc (1).pos (sine).level (80).direct();
    r.osc (2).on().pos (triangle).level (35);
    r.filter ("High Cut 12", 700, 20).amp (1, 160, 40, 60);
    r.sequencer ("1/16", 16, "C", "Minor");
    r.seqOctave (-2);
    // There are no rests; the pulse comes from velocity and gate alone. The beats have 120 or 127
    // with gate 70, the steps between them at most 90 with gate 50, and velocity also moves the
    // filter cutoff.
    r.seqSteps ({ step (0, 127, 70), step (0, 70, 50), step (0, 90, 50), step (0, 70, 50),
                  step (0, 120, 70), step (0, 70, 50), step (7, 90, 50), step (0, 70, 50),
                  step (0, 127, 70), step (0, 70, 50), step (0, 90, 50), step (3, 80, 50),
                  step (0, 120, 70), step (0, 70, 50), step (5, 90, 50), step (4, 80, 50) });
    r.drive ("Soft", 20, 50, 40);
    r.volume (-6);
    r.route (src::macro1, "osc2_level", 0.4f).route (src::velocity, "filter_cutoff", 0.15f);
    return r.macro (1, "EDGE");
}

Recipe stutterChords()
{
    Recipe r ("Stutter Chords", "Sequences");
    r.osc (1).pos (saw).level (55).unison (4, 16, 80);
    r.osc (2).on().table ("PWM").pos (40).level (35);
    r.filter ("High Cut 24", 2200, 20).amp (1, 300, 60, 200);
    r.sequencer ("1/8", 16, "C", "Minor");
    r.seqSteps ({ step (0, 110, 90, "Minor"), rest(), step (0, 90, 60, "Minor"), rest(),
                  step (5, 110, 90, "Major"), rest(), step (5, 90, 60, "Major"), rest(),
                  step (3, 110, 90, "Major"), rest(), step (3, 90, 60, "Major"), rest(),
                  step (4, 110, 90, "Minor"), step (4, 80, 40, "Minor"), step (6, 100, 60, "Major"), rest() });
    r.stutter ("1/32", "1/8", 20, 0, 70).reverb ("Room", 45, 45, 14);
    r.volume (-1.5);
    // A negative amount again: raising the macro lowers the stutter mix, which is why it is called
    // CLEAN.
    r.route (src::macro1, "fx_stutter_mix", -0.5f).route (src::lfo1, "fx_stutter_decay", 0.3f);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "CLEAN");
}

Recipe syncSequence()
{
    Recipe r ("Sync Sequence", "Sequences");
    r.mono (0);
    r.osc (1).pos (saw).level (70).warp ("Sync", 40);
    r.osc (2).on().pos (sine).level (35).oct (-1);
    r.filter ("High Cut 24", 2400, 25).amp (1, 220, 40, 120);
    r.sequencer ("1/16", 16, "C", "Minor");
    r.seqSteps ({ step (0, 120, 60), step (0, 80, 40), step (7, 100, 50), step (0, 90, 40),
                  step (3, 110, 60), step (0, 80, 40), step (5, 100, 50), step (7, 90, 40),
                  step (0, 120, 60), step (10, 80, 40), step (7, 100, 50), step (0, 90, 40),
                  step (3, 110, 60), step (5, 80, 40), step (7, 100, 50), step (8, 90, 40) });
    r.lfo (1, "Saw Down", "1 Bar");
    r.delay ("1/8D", 25, 40, 55, 12);
    r.volume (-1.5);
    // Three sources add to the sync amount set by warp() above. Revision one lowers that starting
    // value to 30 and keeps these routes.
    r.route (src::lfo1, "osc1_warp", 0.35f).route (src::velocity, "osc1_warp", 0.15f)
     .route (src::macro1, "osc1_warp", 0.3f);
    return r.macro (1, "SYNC");
}

Recipe technoRumble()
{
    Recipe r ("Techno Rumble", "Sequences");
    r.mono (0);
    r.osc (1).pos (saw).level (65);
    r.osc (2).on().pos (sine).level (60).oct (-1).direct();
    r.filter ("High Cut 24", 260, 40).character ("Ladder").filterEnv (16, 1, 140, 0, 100);
    r.amp (1, 200, 20, 80);
    r.sequencer ("1/16", 16, "C", "Minor");
    r.seqOctave (-2);
    // The first step of every group of four is a rest, so nothing starts on the beat. The only
    // change of pitch is degree 1 on step 14, just before the pattern repeats.
    r.seqSteps ({ rest(), step (0, 90, 50), step (0, 110, 50), step (0, 80, 50),
                  rest(), step (0, 90, 50), step (0, 110, 50), step (0, 80, 50),
                  rest(), step (0, 90, 50), step (0, 110, 50), step (0, 80, 50),
                  rest(), step (0, 90, 50), step (1, 110, 50), step (0, 80, 50) });
    r.drive ("Hard", 35, 35, 60).reverb ("Hall", 60, 75, 24);
    r.volume (-1);
    r.route (src::macro1, "filter_cutoff", 0.25f).route (src::macro2, "fx_reverb_mix", 0.3f);
    return r.macro (1, "CUTOFF").macro (2, "RUMBLE");
}

Recipe tripletPulse()
{
    Recipe r ("Triplet Pulse", "Sequences");
    r.osc (1).pos (square).level (80).unison (2, 10, 60).warp ("Pulse", 40);
    r.osc (2).on().pos (triangle).level (56).oct (-1);
    r.filter ("High Cut 24", 1500, 25).filterEnv (18, 1, 160, 10, 140);
    r.amp (1, 220, 30, 140);
    // Three eighth triplets fill a beat, so twelve steps are one bar in 4/4. The accents of 120
    // and 110 fall on every third step, which is each beat.
    r.sequencer ("1/8T", 12, "C", "Minor");
    r.seqSteps ({ step (0, 120, 50), step (0, 70, 40), step (7, 90, 40), step (3, 110, 50), step (0, 70, 40), step (5, 90, 40),
                  step (0, 120, 50), step (7, 70, 40), step (3, 90, 40), step (4, 110, 50), step (3, 70, 40), step (2, 90, 40) });
    // A quarter triplet is exactly two of these steps, so the echoes stay on the triplet grid.
    r.delay ("1/4T", 35, 60, 55, 18).reverb ("Room", 45, 45, 14);
    r.volume (-0.5);
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::macro1, "filter_cutoff", 0.3f);
    r.lfo (1, "Triangle", "1 Bar");
    return r.macro (1, "BRIGHT");
}
} // namespace

// Appends to whatever the list already holds, in the order written below, and clears nothing.
void addSequenceRecipes (std::vector<Recipe>& list)
{
    // A recipe function is built only if it is named here, so a new one has to be added to this
    // list. The braces need a single element type, which means every function must take no
    // arguments and return a Recipe.
    for (auto* make : { acidLine, bluesRiff, deepChordSeq, dorianGroove, dubTechnoStabs, fiveInSixteen,
                        gatedPadSeq, grainSeq, houseBassline, minimalPluck, minorProgression, pentatonicBells,
                        pingPongLine, randomGlass, risingSteps, rollingSub, stutterChords, syncSequence,
                        technoRumble, tripletPulse })
        list.push_back (make());
}
} // namespace kv::presetgen
