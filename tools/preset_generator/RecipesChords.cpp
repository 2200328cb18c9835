/*
 * Builds the chord presets and appends them to the caller's list. Half of the builders take their
 * amp envelope from keys, which fixes a quick attack and a velocity response; the stabs, strings,
 * swells and organ set their own. None of them selects mono play, so the notes of a chord sound
 * together. A typical builder layers two oscillators, sets filter and amp, adds chorus, delay or
 * reverb, sets the output volume and then routes the macros, LFOs and envelopes it has set up.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Chord sounds are played with both hands: polyphonic, a quick attack, a medium release and a
// level that leaves room for four and more notes.
Recipe& keys (Recipe& r, float decay, float sustain, float release)
{
    // Callers pass decays from 700 to 1800 and sustains from 15 to 70, so this one helper covers
    // both fading keys and nearly held chords.
    r.amp (2, decay, sustain, release);
    // Builders that call amp directly do not get this velocity setting; deepHouseStab and
    // housePiano add their own.
    return r.ampVelocity (60);
}

Recipe bentChord()
{
    Recipe r ("Bent Chord", "Chords");
    r.osc (1).pos (saw).level (60).warp ("Bend", 35).unison (3, 14, 70);
    r.osc (2).on().pos (triangle).level (40).oct (1);
    r.filter ("High Cut 24", 2200, 20).filterEnv (14, 2, 500, 40, 400);
    keys (r, 700, 55, 500);
    r.chorus (0.5f, 35, 30).reverb ("Hall", 55, 50, 20);
    r.volume (-4);
    // Envelope, macro and LFO all add to the bend of 35. The envelope dies away after the attack,
    // which leaves the slow LFO around the point set by the macro.
    r.route (src::modEnv, "osc1_warp", 0.3f).route (src::macro1, "osc1_warp", 0.4f)
     .route (src::lfo1, "osc1_warp", 0.1f);
    r.modEnv (1, 450, 0, 300);
    r.lfo (1, "Sine", "2 Bars");
    return r.macro (1, "BEND");
}

Recipe chordSwell()
{
    Recipe r ("Chord Swell", "Chords");
    r.osc (1).pos (saw).level (55).unison (5, 20, 85);
    r.osc (2).on().table ("PWM").pos (30).level (40).unison (3, 12, 70);
    // The filter attack of 1400 runs on after the amp attack of 900, so the chord is at full level
    // while it is still brightening. Macro 1 stretches the filter attack and widens that gap.
    r.filter ("High Cut 24", 700, 20).filterEnv (30, 1400, 1200, 60, 900);
    r.amp (900, 1200, 85, 1200);
    r.chorus (0.4f, 45, 35).reverb ("Hall", 75, 50, 30);
    r.volume (-2);
    r.route (src::macro1, "filter_attack", 0.3f).route (src::lfo1, "osc2_pos", 0.3f)
     .route (src::modWheel, "filter_cutoff", 0.3f);
    r.lfo (1, "Sine", "4 Bars");
    return r.macro (1, "SWELL");
}

Recipe combKeys()
{
    Recipe r ("Comb Keys", "Chords");
    r.osc (1).table ("Harmonics").pos (50).level (65);
    // direct() sends the sine around the comb, so the fundamental of each key stays even where the
    // comb would thin it out.
    r.osc (2).on().pos (sine).level (35).direct();
    r.filter ("Comb +", 600, 65).keyTrack (100).filterEnv (10, 1, 400, 20, 300);
    keys (r, 900, 30, 600);
    r.reverb ("Plate", 50, 45, 20).delay ("1/8D", 25, 50, 55, 10);
    r.volume (-2.5);
    // Macro and velocity both raise the resonance from 65, so hard playing with the macro up rings
    // longest.
    r.route (src::macro1, "filter_res", 0.2f).route (src::velocity, "filter_res", 0.1f);
    return r.macro (1, "RING");
}

Recipe deepHouseStab()
{
    Recipe r ("Deep House Stab", "Chords");
    r.osc (1).pos (saw).level (60).unison (3, 12, 60);
    r.osc (2).on().table ("PWM").pos (20).level (40);
    // The filter decay of 220 ends before the amp decay of 350, so the tail of the stab is dull
    // and leaves space for the echoes.
    r.filter ("High Cut 24", 650, 30).character ("Ladder").filterEnv (28, 1, 220, 10, 200);
    r.amp (1, 350, 20, 260).ampVelocity (60);
    r.delay ("1/8D", 35, 45, 45, 18).reverb ("Room", 45, 55, 16);
    r.volume (-2.5);
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::velocity, "filter_env", 0.15f);
    return r.macro (1, "CUTOFF");
}

Recipe detroitStrings()
{
    Recipe r ("Detroit Strings", "Chords");
    // Six unison voices here and four on oscillator 2 make ten for a note, so a chord of four
    // notes runs forty. The low output volume allows for that stack.
    r.osc (1).pos (saw).level (55).unison (6, 22, 90);
    r.osc (2).on().pos (saw).level (35).oct (1).unison (4, 16, 80);
    r.filter ("High Cut 12", 2600, 10).amp (220, 800, 85, 900);
    r.chorus (0.35f, 60, 45).reverb ("Hall", 70, 45, 26);
    r.volume (-5.5);
    r.lfoHz (1, "Sine", 5.5f);
    // The vibrato reaches oscillator 1 only. The upper saws hold their pitch, so the sound
    // shimmers instead of the whole chord swaying.
    r.route (src::lfo1, "osc1_fine", 0.015f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::modWheel, "osc2_level", 0.3f);
    return r.macro (1, "BRIGHT");
}

Recipe dreamKeys()
{
    Recipe r ("Dream Keys", "Chords");
    r.osc (1).table ("FM").pos (20).level (60);
    r.osc (2).on().pos (sine).level (45).semi (12);
    r.filter ("High Cut 12", 5200, 10);
    keys (r, 1800, 25, 1400);
    r.chorus (0.4f, 55, 40).delay ("1/4D", 40, 70, 50, 20).reverb ("Hall", 80, 50, 32);
    r.volume (-5);
    // The mod envelope decays in 800 against 1800 for the amp, so the FM colour fades first and a
    // softer tone rings on.
    r.route (src::modEnv, "osc1_pos", 0.3f).route (src::lfo1, "osc2_fine", 0.01f)
     .route (src::macro1, "fx_reverb_mix", 0.3f).route (src::velocity, "osc2_level", 0.2f);
    r.modEnv (1, 800, 0, 500);
    r.lfoHz (1, "Sine", 4.0f);
    return r.macro (1, "DREAM");
}

Recipe dubChord()
{
    Recipe r ("Dub Chord", "Chords");
    r.osc (1).pos (saw).level (55).unison (2, 10, 50);
    r.osc (2).on().pos (square).level (35);
    r.filter ("High Cut 24", 800, 30).character ("Ladder").filterEnv (22, 1, 220, 0, 200);
    // With a sustain of 0 the chord is gone quickly, and the dotted quarter echoes, three eighths
    // apart, are heard in the open.
    r.amp (1, 260, 0, 300);
    r.delay ("1/4D", 70, 60, 35, 40).reverb ("Plate", 60, 60, 24);
    r.volume (-2);
    // Macro 1 adds only 0.2, since the delay already repeats for a long time at its base setting.
    r.route (src::macro1, "fx_delay_feedback", 0.2f).route (src::lfo1, "filter_cutoff", 0.1f);
    r.lfo (1, "Sine", "8 Bars");
    return r.macro (1, "ECHO");
}

Recipe glassKeys()
{
    Recipe r ("Glass Keys", "Chords");
    r.osc (1).table ("Harmonics").pos (90).level (55);
    r.osc (2).on().table ("FM").pos (55).level (35).semi (12).fine (7);
    r.filter ("High Cut 12", 9000, 10);
    keys (r, 1400, 15, 1000);
    r.reverb ("Plate", 65, 30, 26).chorus (0.6f, 30, 25);
    r.volume (-6.5);
    // The negative depth makes macro 1 pull the position down from 90, so turning it up gives a
    // softer tone, as its label says. The high start leaves it the room to move that way.
    r.route (src::velocity, "osc2_level", 0.3f).route (src::modEnv, "osc2_pos", 0.2f)
     .route (src::macro1, "osc1_pos", -0.4f);
    r.modEnv (1, 500, 0, 400);
    return r.macro (1, "SOFTEN");
}

Recipe grainKeys()
{
    Recipe r ("Grain Keys", "Chords");
    r.osc (1).pos (triangle).level (55);
    r.osc (2).on().grainMode().table ("Vocal").pos (40).level (45);
    // The ids carry the osc2_ prefix because oscillator 2 is the one in grain mode; the triangle
    // on oscillator 1 stays a normal voice and holds the pitch.
    r.set ("osc2_grain_size", 60).set ("osc2_grain_density", 35).set ("osc2_grain_spray", 35).set ("osc2_spread", 80);
    r.filter ("High Cut 12", 4200, 10);
    keys (r, 1200, 45, 800);
    r.reverb ("Hall", 60, 45, 24).grainFx ("Forward", 120, 18, 0, 40, 15, 20);
    r.volume (-4);
    r.lfo (1, "Triangle", "2 Bars");
    // Both macros act on the grain oscillator, its spray and its level. The grain effect above
    // keeps its fixed settings.
    r.route (src::lfo1, "osc2_pos", 0.3f).route (src::macro1, "osc2_grain_spray", 0.4f)
     .route (src::macro2, "osc2_level", 0.3f);
    return r.macro (1, "SCATTER").macro (2, "GRAINS");
}

Recipe housePiano()
{
    Recipe r ("House Piano", "Chords");
    r.osc (1).table ("Harmonics").pos (40).level (60);
    r.osc (2).on().pos (saw).level (25).fine (5);
    r.filter ("High Cut 12", 3000, 10).filterEnv (18, 1, 500, 0, 400).filterVelocity (45);
    // A sustain of 0 with a long decay makes a held chord die away like struck strings. Release
    // matters only when the keys are let go before that.
    r.amp (1, 1100, 0, 400).ampVelocity (70);
    r.reverb ("Room", 40, 45, 16).drive ("Soft", 15, 80, 40);
    r.volume (-3);
    r.route (src::velocity, "filter_cutoff", 0.2f).route (src::macro1, "filter_cutoff", 0.25f);
    return r.macro (1, "BRIGHT");
}

Recipe mirrorChord()
{
    Recipe r ("Mirror Chord", "Chords");
    r.osc (1).pos (saw).level (60).warp ("Mirror", 40).unison (3, 12, 70);
    r.osc (2).on().pos (sine).level (35).oct (-1);
    r.filter ("High Cut 24", 3000, 15);
    keys (r, 900, 60, 700);
    r.chorus (0.5f, 40, 30).reverb ("Hall", 60, 45, 22);
    r.volume (-2.5);
    r.lfo (1, "Triangle", "2 Bars");
    // Only the saws are warped. The sine an octave below is untouched and keeps the root clear
    // when the macro is high.
    r.route (src::lfo1, "osc1_warp", 0.25f).route (src::macro1, "osc1_warp", 0.4f);
    return r.macro (1, "MIRROR");
}

Recipe organChord()
{
    Recipe r ("Organ Chord", "Chords");
    r.osc (1).table ("Harmonics").pos (55).level (55);
    r.osc (2).on().table ("Harmonics").pos (20).oct (-1).level (40);
    r.osc (3).on().pos (sine).oct (1).level (25);
    // With the filter off, the tone is shaped by the table position instead, so the routes below
    // avoid the filter parameters.
    r.filterOff();
    // A sustain of 100 keeps the level flat while keys are held, and the short attack and release
    // merely soften the edges.
    r.amp (4, 100, 100, 120);
    r.chorus (2.2f, 40, 35).drive ("Tube", 20, 70, 40).reverb ("Room", 45, 50, 16);
    r.volume (-4);
    r.route (src::modWheel, "fx_chorus_rate", 0.3f).route (src::macro1, "osc1_pos", 0.35f);
    return r.macro (1, "DRAWBAR");
}

Recipe pluckChords()
{
    Recipe r ("Pluck Chords", "Chords");
    r.osc (1).pos (saw).level (60).unison (3, 14, 70);
    r.osc (2).on().pos (square).level (30).oct (1);
    // Filter and amp both fall to 0, but the filter takes 200 and the amp 420. Macro 1 lengthens
    // the filter decay, so the pluck stays bright for more of its length.
    r.filter ("High Cut 24", 900, 25).filterEnv (34, 1, 200, 0, 180);
    r.amp (1, 420, 0, 300);
    r.delay ("1/8D", 30, 50, 55, 14).reverb ("Plate", 50, 40, 18);
    r.volume (-4);
    r.route (src::velocity, "filter_env", 0.15f).route (src::macro1, "filter_decay", 0.3f);
    return r.macro (1, "DECAY");
}

Recipe pulseStab()
{
    Recipe r ("Pulse Stab", "Chords");
    r.osc (1).pos (square).level (60).warp ("Pulse", 45).unison (2, 10, 60);
    r.osc (2).on().table ("PWM").pos (60).level (35);
    r.filter ("High Cut 24", 1400, 25).filterEnv (24, 1, 250, 10, 200);
    r.amp (1, 320, 15, 220);
    r.reverb ("Room", 45, 50, 16);
    r.volume (-0.5);
    // Envelope and macro move the pulse warp of oscillator 1, while the LFO shifts the PWM
    // position of oscillator 2. The two layers therefore change at different speeds.
    r.route (src::modEnv, "osc1_warp", 0.3f).route (src::macro1, "osc1_warp", 0.35f)
     .route (src::velocity, "filter_cutoff", 0.12f).route (src::lfo1, "osc2_pos", 0.25f);
    r.lfo (1, "Triangle", "2 Bars");
    r.modEnv (1, 200, 0, 200);
    return r.macro (1, "PULSE");
}

Recipe reverseStab()
{
    Recipe r ("Reverse Stab", "Chords");
    r.osc (1).pos (saw).level (60).unison (4, 18, 80);
    r.osc (2).on().table ("Vocal").pos (60).level (35);
    r.filter ("High Cut 24", 1800, 20).filterEnv (16, 1, 300, 20, 300);
    r.amp (1, 400, 30, 400);
    // The reverse effect works on quarter note lengths, so the backward swell follows the tempo.
    // Macro 1 adds to its mix from the 70 set here.
    r.reverse ("1/4", 70).reverb ("Hall", 65, 50, 24);
    r.volume (-0.5);
    r.route (src::macro1, "fx_reverse_mix", 0.3f).route (src::lfo1, "filter_cutoff", 0.08f);
    r.lfo (1, "Sine", "1 Bar");
    return r.macro (1, "REVERSE");
}

Recipe spectralKeys()
{
    Recipe r ("Spectral Keys", "Chords");
    r.osc (1).table ("Spectral").pos (50).level (60);
    r.osc (2).on().pos (sine).level (35);
    r.filter ("High Cut 12", 4000, 15).filterEnv (12, 1, 600, 30, 500);
    keys (r, 1200, 35, 800);
    r.reverb ("Plate", 55, 40, 20).delay ("1/8D", 25, 40, 50, 10);
    r.volume (-3);
    // The key route places higher notes further along the table, so the notes of one chord differ
    // in colour. Envelope and macro add to the same position, which starts at 50.
    r.route (src::modEnv, "osc1_pos", 0.25f).route (src::macro1, "osc1_pos", 0.5f)
     .route (src::key, "osc1_pos", 0.2f).route (src::velocity, "filter_cutoff", 0.15f);
    r.modEnv (1, 900, 0, 500);
    return r.macro (1, "SPECTRUM");
}

Recipe syncChord()
{
    Recipe r ("Sync Chord", "Chords");
    r.osc (1).pos (saw).level (60).warp ("Sync", 35).unison (2, 10, 50);
    r.osc (2).on().pos (triangle).level (35);
    r.filter ("High Cut 24", 2600, 20);
    keys (r, 800, 50, 500);
    r.chorus (0.6f, 30, 25).reverb ("Room", 50, 45, 18);
    r.volume (-3.5);
    r.route (src::modEnv, "osc1_warp", 0.35f).route (src::macro1, "osc1_warp", 0.4f);
    // The envelope settles at 10 and not at 0, so a little extra sync remains under a held chord.
    r.modEnv (1, 400, 10, 300);
    return r.macro (1, "SYNC");
}

Recipe tapeChord()
{
    Recipe r ("Tape Chord", "Chords");
    r.osc (1).pos (triangle).level (60).unison (2, 8, 40);
    r.osc (2).on().table ("Harmonics").pos (30).level (40);
    r.filter ("High Cut 12", 2800, 10);
    keys (r, 1200, 60, 700);
    // At 0.8 Hz one cycle takes 1.25 seconds, slow enough to sound like uneven tape speed and not
    // like vibrato.
    r.lfoHz (1, "Smooth Random", 0.8f, 0, 60);
    r.chorus (0.25f, 60, 40).crush (12, 22050, 40).reverb ("Room", 45, 60, 16);
    r.volume (-5.5);
    // The depths are equal and opposite, so one oscillator goes sharp as the other goes flat and
    // the chord stays centred on its pitch. With equal signs the whole chord would drift.
    r.route (src::lfo1, "osc1_fine", 0.02f).route (src::lfo1, "osc2_fine", -0.02f)
     .route (src::macro1, "fx_crush_mix", 0.4f);
    return r.macro (1, "WEAR");
}

Recipe velvetChord()
{
    Recipe r ("Velvet Chord", "Chords");
    r.osc (1).pos (triangle).level (60).unison (4, 14, 80);
    r.osc (2).on().pos (saw).level (30).oct (-1);
    // The filter attack of 60 trails the amp attack of 40 a little, which rounds off the front of
    // the chord.
    r.filter ("High Cut 24", 1300, 15).character ("Vintage").filterEnv (10, 60, 800, 50, 800);
    r.amp (40, 1000, 75, 900);
    r.chorus (0.35f, 50, 40).reverb ("Hall", 70, 60, 26);
    r.volume (-5);
    // Macro and key pressure both open the filter from 1300, so pressing into a held chord
    // brightens it without moving a control.
    r.route (src::macro1, "filter_cutoff", 0.3f).route (src::pressure, "filter_cutoff", 0.2f);
    return r.macro (1, "SOFT");
}

Recipe vocalChord()
{
    Recipe r ("Vocal Chord", "Chords");
    r.osc (1).table ("Vocal").pos (20).level (65).unison (3, 12, 70);
    r.osc (2).on().table ("Vocal").pos (70).level (35).oct (1);
    r.filter ("High Cut 12", 4500, 10);
    keys (r, 900, 70, 700);
    r.lfo (1, "Triangle", "2 Bars");
    r.chorus (0.4f, 40, 30).reverb ("Hall", 65, 50, 24);
    r.volume (-1);
    // The macro moves oscillator 1 upward from 20, while the mod envelope pulls oscillator 2 down
    // from 70. The two vowels begin closer together and part as the envelope falls.
    r.route (src::lfo1, "osc1_pos", 0.35f).route (src::macro1, "osc1_pos", 0.6f)
     .route (src::modEnv, "osc2_pos", -0.3f);
    r.modEnv (1, 400, 20, 400);
    return r.macro (1, "VOWEL");
}
} // namespace

void addChordRecipes (std::vector<Recipe>& list)
{
    // Results are appended in this order, and currentRecipes sorts them afterwards. A builder
    // missing from these braces compiles but adds no preset.
    for (auto* make : { bentChord, chordSwell, combKeys, deepHouseStab, detroitStrings, dreamKeys, dubChord,
                        glassKeys, grainKeys, housePiano, mirrorChord, organChord, pluckChords, pulseStab,
                        reverseStab, spectralKeys, syncChord, tapeChord, velvetChord, vocalChord })
        list.push_back (make());
}
} // namespace kv::presetgen
