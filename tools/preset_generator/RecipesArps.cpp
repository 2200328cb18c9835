/*
 * Builds the arpeggiator presets as small functions that each fill one Recipe and return it by
 * value. A builder sets the oscillators, then the filter and amp envelope (often through pluck),
 * then the arpeggiator pattern, effects, output volume and modulation routes. Whatever a route
 * uses is completed in the same builder: an LFO or mod envelope gets its shape, and a macro gets
 * its label. Oscillator 1 is used without on(), while oscillator 2 is switched on explicitly. The
 * loop at the end runs the builders and appends their results to the caller's list, leaving
 * earlier entries alone.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// Basic bank positions of the four key waveforms.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// A plucked voice for one-note-per-step patterns: fast attack, short decay to a low sustain, a
// filter that opens on every note and closes with it.
Recipe& pluck (Recipe& r, float cutoff, float envAmount, float decay)
{
    // Callers vary only the cutoff, envelope amount and decay; the fixed attack of 1 and sustain
    // of 10 are what make the sound a pluck.
    r.filter ("High Cut 24", cutoff, 28).filterEnv (envAmount, 1, decay, 10, 250);
    // The amp decay is 1.6 times the filter decay, so the filter has closed before the note has
    // faded. A decay of 220 gives the amp 352, and 150 gives 240.
    r.amp (1, decay * 1.6f, 20, 260);
    // Amp velocity is left alone here, so a caller that wants a particular loudness response sets
    // it afterwards, as accentArp does.
    return r.keyTrack (40).filterVelocity (35);
}

Recipe acidArp()
{
    Recipe r ("Acid Arp", "Arps");
    r.osc (1).pos (saw).level (75);
    r.osc (2).on().table ("PWM").pos (20).level (40).oct (-1);
    // The filter envelope falls to a sustain of 0 while the amp holds at 45, so a longer step
    // darkens to the low base cutoff but stays audible.
    r.filter ("High Cut 24", 520, 72).character ("Acid").filterEnv (34, 1, 180, 0, 120);
    r.amp (1, 240, 45, 90).keyTrack (30).filterVelocity (40).filterDrive (45);
    r.arpeggiator ("Up Down", 2, "1/16", 62, 16);
    // The sixteen entries match the 16 passed to arpeggiator above. Wherever this file lists steps
    // the two numbers agree, so change them together. Steps 5 and 14 rest and step 8 is a tie,
    // which leaves 13 steps that start a note.
    r.arpSteps ({ note (100), note (55), note (80, 1), note (60), arpRest(), note (95), note (60, 1), tie(),
                  note (100), note (55), note (85, -1), note (65), note (90, 1), arpRest(), note (70), note (100) });
    r.delay ("1/8D", 35, 40, 55, 18).drive ("Tube", 30, 70, 60);
    r.volume (-4);
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::macro2, "filter_res", 0.25f)
     .route (src::velocity, "filter_env", 0.15f).route (src::lfo1, "filter_cutoff", 0.08f);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "CUTOFF").macro (2, "SQUELCH");
}

Recipe accentArp()
{
    Recipe r ("Accent Arp", "Arps");
    r.osc (1).pos (saw).level (70).unison (3, 14, 60);
    r.osc (2).on().pos (square).level (35).oct (1);
    pluck (r, 1400, 30, 220);
    // A high amp velocity turns the gap between steps at 40 and steps at 100 into loudness, and
    // the velocity route below adds brightness to the same accents.
    r.ampVelocity (90);
    r.arpeggiator ("Up", 2, "1/16", 55, 16);
    // Steps at 90 or more fall on 1, 4, 7, 10, 13 and 15, which groups the sixteen as 3+3+3+3+2+2
    // against the straight pulse.
    r.arpSteps ({ note (100), note (40), note (45), note (95), note (40), note (50), note (100), note (45),
                  note (42), note (100), note (40), note (48), note (100), note (44), note (90, 1), note (50) });
    r.delay ("1/8D", 30, 50, 60, 15).reverb ("Room", 40, 45, 14);
    r.volume (-2.5);
    r.route (src::velocity, "filter_cutoff", 0.3f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::macro2, "amp_decay", 0.3f);
    return r.macro (1, "BRIGHT").macro (2, "DECAY");
}

Recipe asYouPlay()
{
    Recipe r ("As You Play", "Arps");
    r.osc (1).pos (triangle).level (70);
    r.osc (2).on().table ("Harmonics").pos (30).level (45).oct (1).fine (6);
    pluck (r, 2200, 24, 300);
    // No arpSteps call follows, so the eight steps keep the pattern a new Recipe starts with, and
    // the order of the held keys carries the melody.
    r.arpeggiator ("As Played", 1, "1/8", 70, 8);
    r.delay ("1/8", 30, 60, 65, 20).reverb ("Plate", 50, 40, 18);
    r.volume (-1.5);
    // The mod wheel raises oscillator 2 from its level of 45, which brings out the layer an octave
    // up without touching the main tone.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::modWheel, "osc2_level", 0.4f)
     .route (src::lfo1, "osc2_pos", 0.2f);
    r.lfo (1, "Sine", "4 Bars");
    return r.macro (1, "TONE");
}

Recipe chordPulse()
{
    Recipe r ("Chord Pulse", "Arps");
    r.osc (1).pos (saw).level (60).unison (5, 22, 80).warp ("Pulse", 30);
    r.osc (2).on().table ("PWM").pos (35).level (40).unison (3, 12, 70);
    r.filter ("High Cut 24", 1800, 20).filterEnv (20, 1, 160, 20, 160);
    // The amp decay of 180 is barely longer than the filter's 160, and the short release keeps one
    // chord from running into the rests of the pattern.
    r.amp (1, 180, 30, 140);
    r.arpeggiator ("Chord", 1, "1/8", 45, 16);
    // Rests sit on steps 3, 6, 11 and 16. The last one leaves a gap before the pattern starts
    // over, so the repeat is heard.
    r.arpSteps ({ chord (100), chord (55), arpRest(), chord (80), chord (100), arpRest(), chord (60), chord (75),
                  chord (100), chord (55), arpRest(), chord (80), chord (100), chord (60), chord (85, 1), arpRest() });
    r.chorus (0.6f, 35, 30).reverb ("Hall", 55, 50, 20).delay ("1/4", 25, 30, 55, 10);
    r.volume (2);
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::lfo1, "osc2_pos", 0.3f)
     .route (src::velocity, "filter_cutoff", 0.15f);
    r.lfo (1, "Sine", "2 Bars");
    return r.macro (1, "OPEN");
}

Recipe combArp()
{
    Recipe r ("Comb Arp", "Arps");
    r.osc (1).table ("Spectral").pos (30).level (99);
    // direct() takes the saw around the filter, so a plain pitched layer remains however strongly
    // the comb rings.
    r.osc (2).on().pos (saw).level (42).direct();
    // Key tracking at 100 moves the comb's resonance with the played note. A lower amount would
    // let the ring drift out of tune across the keyboard.
    r.filter ("Comb +", 440, 82).keyTrack (100).filterEnv (12, 1, 200, 0, 200);
    r.amp (1, 320, 15, 260);
    r.arpeggiator ("Up", 2, "1/16", 70, 8);
    r.arpSteps ({ note (100), note (70), note (85), note (65), note (100, 1), note (70), note (80), note (60) });
    r.delay ("1/8D", 40, 60, 45, 20).reverb ("Plate", 45, 50, 16);
    r.volume (-0.5);
    r.route (src::macro1, "filter_res", 0.15f).route (src::lfo1, "filter_cutoff", 0.05f)
     .route (src::macro2, "osc1_pos", 0.5f);
    r.lfo (1, "Triangle", "1 Bar");
    return r.macro (1, "RING").macro (2, "COLOUR");
}

Recipe downRain()
{
    Recipe r ("Down Rain", "Arps");
    r.osc (1).pos (sine).level (70).warp ("FM", 35);
    r.osc (2).on().pos (triangle).level (40).oct (1).fine (-7);
    pluck (r, 3200, 18, 260);
    r.arpeggiator ("Down", 3, "1/16", 50, 16);
    r.delay ("1/8D", 50, 80, 50, 26).reverb ("Hall", 70, 55, 28);
    r.volume (-1);
    // The random source pans oscillator 1 alone, so the upper layer keeps its place while the main
    // tone scatters.
    r.route (src::lfo1, "osc1_warp", 0.25f).route (src::macro1, "fx_reverb_mix", 0.3f)
     .route (src::random, "osc1_pan", 0.4f);
    r.lfo (1, "Smooth Random", "1 Bar", 0, 40);
    return r.macro (1, "WET");
}

Recipe dubEchoArp()
{
    Recipe r ("Dub Echo Arp", "Arps");
    // 90 lies between saw (66.7) and square (100), about 70 percent of the way to the square.
    r.osc (1).pos (90).level (100);
    r.osc (2).on().pos (sine).level (60).oct (-1);
    r.filter ("High Cut 24", 1100, 35).character ("Ladder").filterEnv (18, 1, 220, 20, 200);
    r.amp (1, 200, 25, 180);
    r.arpeggiator ("Up", 1, "1/8", 35, 8);
    // Notes start on steps 1, 4 and 6 of eight. The dotted quarter delay below spans three of
    // these eighth steps, so the echo of step 1 lands on step 4, that of step 4 on the empty step
    // 7, and that of step 6 on step 1 of the next round.
    r.arpSteps ({ note (100), arpRest(), arpRest(), note (80), arpRest(), note (90), arpRest(), arpRest() });
    r.delay ("1/4D", 72, 65, 35, 45).reverb ("Plate", 60, 60, 22);
    r.volume (3);
    r.route (src::macro1, "fx_delay_feedback", 0.2f).route (src::lfo1, "filter_cutoff", 0.12f)
     .route (src::macro2, "fx_delay_tone", -0.3f);
    r.lfo (1, "Sine", "4 Bars");
    return r.macro (1, "ECHO").macro (2, "DARK");
}

Recipe grainSparks()
{
    Recipe r ("Grain Sparks", "Arps");
    r.osc (1).grainMode().table ("Harmonics").pos (60).level (99);
    // These settings go in by parameter id, so the osc1_ prefix has to name the oscillator put in
    // grain mode above.
    r.set ("osc1_grain_size", 35).set ("osc1_grain_density", 60).set ("osc1_grain_spray", 40)
     .set ("osc1_grain_random", 10).set ("osc1_spread", 90);
    r.osc (2).on().pos (sine).level (56).oct (1);
    pluck (r, 5000, 12, 240);
    r.arpeggiator ("Random", 3, "1/16", 40, 16);
    r.grainFx ("Both", 60, 24, 12, 55, 20, 30).reverb ("Hall", 65, 40, 26);
    r.volume (-1.5);
    // Macro 1 raises the mix of the grain effect, which is separate from the grain oscillator; the
    // random source varies the oscillator's own spray.
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::macro1, "fx_grain_mix", 0.4f)
     .route (src::random, "osc1_grain_spray", 0.3f);
    r.lfo (1, "Random", "1/4");
    return r.macro (1, "SPARKS");
}

Recipe octaveBounce()
{
    Recipe r ("Octave Bounce", "Arps");
    r.osc (1).table ("PWM").pos (25).level (99).unison (2, 8, 40);
    r.osc (2).on().pos (saw).level (49).oct (-1);
    pluck (r, 1600, 26, 180);
    r.arpeggiator ("Up", 1, "1/16", 60, 8);
    // The arpeggiator range is 1, so the leaps come from the second argument of the steps: 0, 1,
    // -1, 1, 0, 2, -1, 1.
    r.arpSteps ({ note (100, 0), note (80, 1), note (90, -1), note (75, 1), note (100, 0), note (70, 2), note (85, -1), note (75, 1) });
    // The delay time equals the step rate, so a first echo falls exactly on the following step and
    // thickens it instead of adding a new rhythm.
    r.delay ("1/16", 25, 40, 60, 14).reverb ("Room", 35, 40, 12);
    r.volume (-2);
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::lfo1, "osc1_pos", 0.25f)
     .route (src::velocity, "filter_cutoff", 0.15f).route (src::macro2, "fx_delay_mix", 0.3f);
    r.lfo (1, "Triangle", "1 Bar");
    return r.macro (1, "BRIGHT").macro (2, "ECHO");
}

Recipe randomBells()
{
    Recipe r ("Random Bells", "Arps");
    r.osc (1).table ("FM").pos (45).level (70);
    r.osc (2).on().pos (sine).level (45).semi (12).fine (4);
    // With an amp sustain of 0 a bell rings out by itself even when the gate of 90 holds it for
    // most of the step. There is no filter envelope; the tone moves through the oscillator
    // position instead.
    r.filter ("High Cut 12", 7000, 10).amp (1, 900, 0, 900).keyTrack (50);
    r.arpeggiator ("Random", 2, "1/8", 90, 8);
    r.delay ("1/8D", 40, 70, 55, 22).reverb ("Hall", 75, 45, 30);
    r.volume (-7);
    // Velocity, the mod envelope and macro 1 all push the oscillator 1 position upward from 45 and
    // add together, so a higher starting position would leave them less room.
    r.route (src::velocity, "osc1_pos", 0.25f).route (src::random, "osc2_pan", 0.6f)
     .route (src::modEnv, "osc1_pos", 0.3f).route (src::macro1, "osc1_pos", 0.3f);
    r.modEnv (1, 350, 0, 300);
    return r.macro (1, "METAL");
}

Recipe slowGlowArp()
{
    Recipe r ("Slow Glow Arp", "Arps");
    r.osc (1).pos (triangle).level (65).unison (3, 10, 70);
    r.osc (2).on().table ("Vocal").pos (30).level (40);
    // The filter attack of 220 outlasts the amp attack of 180, so a note goes on brightening just
    // after it reaches full level.
    r.filter ("High Cut 24", 1300, 18).filterEnv (14, 220, 900, 40, 900);
    r.amp (180, 900, 55, 1400);
    r.arpeggiator ("Up Down", 2, "1/4", 95, 8);
    r.delay ("1/4D", 45, 60, 50, 24).reverb ("Hall", 80, 55, 34).chorus (0.3f, 40, 30);
    r.volume (-1);
    // Macro 1 lengthens the amp attack only. Turned up far enough, it reverses that relation and
    // the filter is open before the level arrives.
    r.route (src::lfo1, "osc2_pos", 0.4f).route (src::lfo2, "filter_cutoff", 0.1f)
     .route (src::macro1, "amp_attack", 0.3f);
    r.lfo (1, "Sine", "4 Bars");
    r.lfo (2, "Triangle", "2 Bars");
    return r.macro (1, "SWELL");
}

Recipe sparkle3Oct()
{
    Recipe r ("Sparkle 3 Oct", "Arps");
    r.osc (1).pos (square).level (78).warp ("Pulse", 30);
    r.osc (2).on().table ("Harmonics").pos (80).level (56).oct (1);
    pluck (r, 4500, 16, 160);
    r.arpeggiator ("Up", 3, "1/16", 45, 16);
    // A dotted sixteenth is one and a half steps at this rate, so the first echo falls halfway
    // between two steps and doubles the apparent speed.
    r.delay ("1/16D", 35, 70, 70, 18).reverb ("Plate", 55, 35, 20);
    r.volume (-2);
    // The key route opens the filter further for high notes, on top of the key tracking of 40 that
    // pluck has set.
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::key, "filter_cutoff", 0.1f)
     .route (src::macro1, "fx_delay_mix", 0.3f);
    r.lfo (1, "Sine", "1 Bar");
    return r.macro (1, "ECHO");
}

Recipe stringArp()
{
    Recipe r ("String Arp", "Arps");
    r.osc (1).pos (saw).level (60).unison (5, 18, 85);
    r.osc (2).on().pos (saw).level (40).oct (1).unison (3, 10, 60);
    r.filter ("High Cut 12", 3200, 12).filterEnv (8, 40, 400, 60, 500);
    r.amp (25, 500, 70, 500);
    r.arpeggiator ("Up", 2, "1/8", 85, 8);
    r.chorus (0.5f, 50, 35).reverb ("Hall", 70, 50, 26);
    r.volume (-3.5);
    r.route (src::lfo1, "osc1_fine", 0.02f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::modWheel, "amp_attack", 0.3f);
    // The rate is in Hz and not in bars, so this vibrato keeps its speed of 5.2 cycles a second at
    // any tempo. The route depth of 0.02 keeps the pitch movement small.
    r.lfoHz (1, "Sine", 5.2f);
    return r.macro (1, "BOW");
}

Recipe swingArp()
{
    Recipe r ("Swing Arp", "Arps");
    r.osc (1).table ("PWM").pos (15).level (70);
    r.osc (2).on().pos (triangle).level (40).oct (1);
    pluck (r, 1800, 22, 200);
    r.arpeggiator ("Up Down", 2, "1/16", 60, 8);
    r.arpSwing (62);
    r.arpSteps ({ note (100), note (60), note (85), note (55), note (95), note (60), note (80, 1), note (50) });
    r.delay ("1/8", 25, 45, 60, 14).reverb ("Room", 40, 50, 12);
    r.volume (-1);
    // Macro 1 starts from the swing of 62 set above and adds to it, so at rest the groove already
    // swings.
    r.route (src::macro1, "arp_swing", 0.3f).route (src::lfo1, "osc1_pos", 0.2f)
     .route (src::velocity, "filter_cutoff", 0.15f).route (src::macro2, "fx_delay_feedback", 0.25f);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "SWING").macro (2, "ECHO");
}

Recipe syncArp()
{
    Recipe r ("Sync Arp", "Arps");
    r.osc (1).pos (saw).level (70).warp ("Sync", 40);
    r.osc (2).on().pos (sine).level (35).oct (-1);
    pluck (r, 2600, 20, 200);
    r.arpeggiator ("Up", 2, "1/16", 55, 16);
    r.delay ("1/8D", 35, 50, 55, 16).drive ("Soft", 25, 80, 50);
    r.volume (-5.5);
    // Three sources add to the same warp on top of its base of 40: the mod envelope at the start
    // of a note, the LFO over two bars and macro 1 by hand. Raising one depth affects how much
    // range the others have left.
    r.route (src::modEnv, "osc1_warp", 0.4f).route (src::lfo1, "osc1_warp", 0.15f)
     .route (src::macro1, "osc1_warp", 0.4f).route (src::velocity, "filter_cutoff", 0.15f)
     .route (src::macro2, "fx_delay_mix", 0.3f);
    r.modEnv (1, 220, 0, 200);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "SYNC").macro (2, "ECHO");
}

Recipe tiedGroove()
{
    Recipe r ("Tied Groove", "Arps");
    r.osc (1).pos (saw).level (70);
    r.osc (2).on().table ("PWM").pos (30).level (45).oct (-1);
    r.filter ("High Cut 24", 900, 35).character ("Ladder").filterEnv (26, 1, 240, 15, 160);
    r.amp (1, 260, 55, 120);
    r.arpeggiator ("Up", 2, "1/16", 70, 16);
    // Ties on steps 2, 5, 6, 11, 13 and 16 leave ten note starts in sixteen steps. The note on
    // step 4 is the longest, covering steps 4 to 6, and step 16 carries the note of step 15 to the
    // end of the pattern.
    r.arpSteps ({ note (100), tie(), note (70), note (85), tie(), tie(), note (60, 1), note (90),
                  note (100), note (60), tie(), note (80, -1), tie(), note (75), note (95, 1), tie() });
    r.delay ("1/8D", 30, 35, 50, 14);
    r.volume (-3);
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "filter_cutoff", 0.1f);
    r.lfo (1, "Sine", "2 Bars");
    return r.macro (1, "CUTOFF");
}

Recipe tranceGate()
{
    Recipe r ("Trance Gate", "Arps");
    r.osc (1).pos (saw).level (60).unison (7, 26, 90);
    r.osc (2).on().pos (saw).level (35).oct (1).unison (5, 18, 80);
    // There is no filter envelope here; the rhythm comes from the gate and the rests cutting into
    // a sustain of 85. A much longer release than 70 would fill the gaps.
    r.filter ("High Cut 24", 2400, 18).amp (1, 120, 85, 70);
    r.arpeggiator ("Chord", 1, "1/16", 55, 16);
    r.arpSteps ({ chord (100), chord (70), arpRest(), chord (90), chord (100), arpRest(), chord (80), chord (70),
                  chord (100), chord (70), chord (85), arpRest(), chord (100), chord (75), arpRest(), chord (90) });
    r.reverb ("Hall", 75, 45, 28).delay ("1/8D", 30, 60, 60, 14);
    r.volume (-5.5);
    // Macro 2 lengthens the gate from 55, which closes the gaps between steps while the rests stay
    // in place.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::lfo1, "filter_cutoff", 0.12f)
     .route (src::macro2, "arp_gate", 0.35f);
    r.lfo (1, "Saw Up", "4 Bars");
    return r.macro (1, "OPEN").macro (2, "GATE");
}

Recipe tripletRun()
{
    Recipe r ("Triplet Run", "Arps");
    r.osc (1).pos (triangle).level (70).warp ("Mirror", 25);
    r.osc (2).on().table ("Harmonics").pos (45).level (35).oct (1);
    pluck (r, 2600, 20, 180);
    // Twelve sixteenth triplets last two beats, at six to a beat. The eighth triplet delay below
    // equals two steps, so its echoes stay on the triplet grid.
    r.arpeggiator ("Up", 3, "1/16T", 60, 12);
    r.delay ("1/8T", 30, 50, 60, 16).reverb ("Room", 45, 45, 14);
    r.volume (-4.5);
    r.route (src::lfo1, "osc1_warp", 0.3f).route (src::macro1, "filter_cutoff", 0.3f);
    r.lfo (1, "Triangle", "1 Bar");
    return r.macro (1, "BRIGHT");
}

Recipe upPluckArp()
{
    Recipe r ("Up Pluck Arp", "Arps");
    r.osc (1).pos (saw).level (70).unison (2, 10, 50);
    r.osc (2).on().pos (square).level (30).oct (1);
    pluck (r, 1500, 30, 150);
    r.arpeggiator ("Up", 2, "1/16", 50, 8);
    r.delay ("1/8D", 30, 45, 60, 16).reverb ("Plate", 45, 40, 14);
    r.volume (-5);
    // Velocity changes the depth of the filter envelope and not the base cutoff, so soft notes
    // keep the same closed tone but open less.
    r.route (src::macro1, "filter_cutoff", 0.35f).route (src::velocity, "filter_env", 0.12f);
    return r.macro (1, "BRIGHT");
}

Recipe vocalArp()
{
    Recipe r ("Vocal Arp", "Arps");
    r.osc (1).table ("Vocal").pos (10).level (75).unison (3, 12, 60);
    r.osc (2).on().pos (saw).level (25);
    r.filter ("High Cut 12", 3800, 15).amp (2, 300, 50, 260);
    r.arpeggiator ("Up Down", 2, "1/16", 65, 16);
    r.delay ("1/8D", 35, 60, 55, 18).reverb ("Hall", 60, 50, 22);
    r.volume (-2);
    // All three routes push the position upward, and the low start at 10 leaves them room to
    // travel through the table.
    r.route (src::lfo1, "osc1_pos", 0.8f).route (src::modEnv, "osc1_pos", 0.2f)
     .route (src::macro1, "osc1_pos", 0.5f);
    r.modEnv (1, 260, 0, 200);
    r.lfo (1, "Triangle", "2 Bars");
    return r.macro (1, "VOWEL");
}
} // namespace

void addArpRecipes (std::vector<Recipe>& list)
{
    // The braces only work while all builders share the signature Recipe(), since a single pointer
    // type is deduced from them. The builders are local to this file, so one left out of the list
    // yields no preset. The order here is free, because currentRecipes sorts by name.
    for (auto* make : { accentArp, acidArp, asYouPlay, chordPulse, combArp, downRain, dubEchoArp, grainSparks,
                        octaveBounce, randomBells, slowGlowArp, sparkle3Oct, stringArp, swingArp, syncArp,
                        tiedGroove, tranceGate, tripletRun, upPluckArp, vocalArp })
        list.push_back (make());
}
} // namespace kv::presetgen
