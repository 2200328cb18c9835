/*
 * Builds the twenty presets of the "Effects" category and appends them to a list the caller owns.
 * Each preset has its own function, which fills a local Recipe through chained calls and returns
 * it by value, so the presets share no state. Routes tie a modulation source to a parameter named
 * by its string id, with a signed amount that adds to or takes away from the base value set
 * elsewhere in the same function. addEffectRecipes() is the way in from outside: it runs the
 * functions and fixes their order in the list.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// Positions of the four basic shapes, spread over 0 to 100 in thirds. They are used on oscillators
// that name no table(); once a table is named, the position means a place in that table and is
// written as a plain number.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Sound effects move by themselves: the modulation envelope and the LFOs sweep the pitch (through
// the oscillators' semitone and fine settings), the tables and the filter while a key is held.

Recipe alarm()
{
    Recipe r ("Alarm", "Effects");
    r.mono();
    r.osc (1).pos (square).level (85).oct (1);
    r.osc (2).on().pos (saw).level (42).oct (1).semi (7);
    r.filter ("Band Pass", 2200, 35).amp (2, 100, 100, 150);
    // A square wave has two levels, so the pitch jumps between two notes instead of gliding, in
    // time with the tempo.
    r.lfo (1, "Square", "1/8");
    r.reverb ("Room", 40, 40, 16).drive ("Hard", 25, 60, 40);
    r.volume (-1.5);
    // Both oscillators get the same 0.25, so the seven semitones between them stay the same on
    // both notes of the alarm. Change the two amounts together.
    r.route (src::lfo1, "osc1_semi", 0.25f).route (src::lfo1, "osc2_semi", 0.25f)
     .route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "TONE");
}

Recipe bubbles()
{
    Recipe r ("Bubbles", "Effects");
    r.osc (1).pos (sine).level (99).oct (1).warp ("FM", 20);
    r.filter ("High Cut 12", 3000, 40).amp (1, 120, 0, 100);
    // Both LFOs and the arpeggiator run at 1/16, so every arpeggiator step meets a new random
    // pitch and a fresh upward ramp of the fine tuning.
    r.lfo (1, "Random", "1/16");
    r.lfo (2, "Saw Up", "1/16");
    r.arpeggiator ("Random", 3, "1/16", 35, 8);
    r.delay ("1/16D", 40, 80, 60, 22).reverb ("Plate", 55, 40, 22);
    r.volume (-1);
    r.route (src::lfo1, "osc1_semi", 0.3f).route (src::lfo2, "osc1_fine", 0.4f)
     .route (src::modEnv, "filter_cutoff", 0.3f).route (src::macro1, "osc1_warp", 0.5f);
    // The sustain is 0 here and in the amp envelope, so a bubble dies away by itself even when the
    // key stays down. The filter movement, at 90, is over before the sound, at 120.
    r.modEnv (1, 90, 0, 90);
    return r.macro (1, "FIZZ");
}

Recipe chaosEngine()
{
    Recipe r ("Chaos Engine", "Effects");
    r.osc (1).table ("FM").pos (60).level (78).warp ("Sync", 50);
    r.osc (2).on().table ("Spectral").pos (50).level (56).semi (-5);
    r.filter ("Band Pass", 1200, 55).amp (10, 400, 90, 600);
    // The three LFOs run in Hz and ignore the tempo. Rates of 7, 1.3 and 3.1 Hz share no cycle
    // shorter than ten seconds, so their movements hardly ever line up.
    r.lfoHz (1, "Random", 7.0f);
    r.lfoHz (2, "Smooth Random", 1.3f, 0, 50);
    r.lfoHz (3, "Square", 3.1f);
    r.stutter ("1/32", "1/8", 20, 5, 40).crush (6, 8000, 40).reverb ("Hall", 60, 40, 22);
    r.volume (-2.5);
    // LFO 1 drives both the table position and the warp of oscillator 1, so those two jump at the
    // same moments. LFO 2 likewise ties the filter to the amount of stutter.
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::lfo2, "filter_cutoff", 0.25f)
     .route (src::lfo3, "osc2_semi", 0.2f).route (src::lfo1, "osc1_warp", 0.4f)
     .route (src::lfo2, "fx_stutter_mix", 0.4f).route (src::macro1, "fx_crush_mix", 0.5f);
    return r.macro (1, "CHAOS");
}

Recipe computerTalk()
{
    Recipe r ("Computer Talk", "Effects");
    r.mono();
    r.osc (1).table ("Vocal").pos (30).level (70).warp ("Pulse", 20);
    r.filter ("High Cut 12", 3500, 20).amp (2, 100, 100, 120);
    // LFO 1 runs twice as fast as LFO 2, so the table position changes twice for each new pitch,
    // like two syllables on one note.
    r.lfo (1, "Random", "1/16");
    r.lfo (2, "Random", "1/8");
    r.crush (8, 9000, 60);
    r.volume (-1);
    // The macro amount is negative: turning ROBOT up lowers the crusher's rate and makes the voice
    // coarser.
    r.route (src::lfo1, "osc1_pos", 0.7f).route (src::lfo2, "osc1_semi", 0.12f)
     .route (src::macro1, "fx_crush_rate", -0.3f);
    return r.macro (1, "ROBOT");
}

Recipe downLifter()
{
    Recipe r ("Down Lifter", "Effects");
    r.osc (1).pos (saw).level (55).unison (5, 30, 90);
    r.osc (2).on().table ("Spectral").pos (80).level (35).oct (1);
    r.filter ("High Cut 24", 8000, 20).amp (1, 4000, 0, 1500);
    // The envelope jumps up within 1 and then falls for 4000 to a sustain of 0. The pitch and the
    // filter routed to it therefore start high and sink to their base values, in step with the amp
    // envelope's equally long decay.
    r.modEnv (1, 4000, 0, 1000);
    r.delay ("1/8D", 50, 70, 50, 25).reverb ("Hall", 80, 45, 35);
    r.volume (-3.5);
    r.route (src::modEnv, "osc1_semi", 0.5f).route (src::modEnv, "osc2_semi", 0.5f)
     .route (src::modEnv, "filter_cutoff", 0.2f);
    // The fall ends on the base pitch, so lowering both oscillators by 12 semitones makes the
    // sound land an octave below where it otherwise would. Oscillator 2 stays an octave above
    // oscillator 1 because of its oct (1).
    r.set ("osc1_semi", -12).set ("osc2_semi", -12);
    r.route (src::macro1, "fx_reverb_mix", 0.3f);
    return r.macro (1, "SPACE");
}

Recipe ghostVoice()
{
    Recipe r ("Ghost Voice", "Effects");
    r.osc (1).table ("Vocal").pos (75).level (85).unison (3, 25, 80);
    r.osc (2).on().grainMode().table ("Vocal").pos (40).level (56);
    // The grain settings are written by parameter id, so the oscillator number is part of each
    // string. If the layer moves to another oscillator, these ids have to change with it.
    r.set ("osc2_grain_size", 140).set ("osc2_grain_density", 20).set ("osc2_grain_spray", 60).set ("osc2_grain_random", 20);
    r.filter ("Band Pass", 1400, 30).amp (800, 1000, 80, 2000);
    r.lfo (1, "Smooth Random", "1 Bar", 0, 70);
    r.reverse ("1/2", 40).reverb ("Hall", 90, 50, 45);
    r.volume (-1.5);
    // One slow LFO moves both the vowel and, far less, the fine tuning, so the voice wavers in
    // pitch as it changes its vowel.
    r.route (src::lfo1, "osc1_pos", 0.4f).route (src::lfo1, "osc1_fine", 0.1f)
     .route (src::macro1, "fx_reverse_mix", 0.4f);
    return r.macro (1, "HAUNT");
}

Recipe glitchMachine()
{
    Recipe r ("Glitch Machine", "Effects");
    r.osc (1).table ("Sync").pos (40).level (60);
    r.osc (2).on().pos (square).level (35).oct (-1);
    r.filter ("High Cut 24", 3000, 30).amp (1, 200, 60, 100);
    r.lfo (1, "Random", "1/16");
    r.stutter ("1/32", "1/16", 30, -3, 85).crush (5, 6000, 45);
    r.arpeggiator ("Random", 2, "1/16", 40, 16);
    // The list holds sixteen entries, matching the 16 that ends the arpeggiator() call above.
    // Rests and ties take up a step as well, so adding or removing an entry means changing that
    // number too.
    r.arpSteps ({ note(), arpRest(), note (70, 1), note(), tie(), note (80, -1), arpRest(), note(),
                  chord (90), arpRest(), note (60, 2), note(), note (70), tie(), arpRest(), note (100, 1) });
    r.volume (-3.5);
    // The macro works backwards: CLEAN takes stutter away as it is turned up, so the preset starts
    // at its most broken.
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::lfo1, "fx_stutter_pitch", 0.3f)
     .route (src::macro1, "fx_stutter_mix", -0.5f);
    return r.macro (1, "CLEAN");
}

Recipe impactBoom()
{
    Recipe r ("Impact Boom", "Effects");
    r.mono();
    // direct() takes the sine past the filter, so the low end stays whole while the filter shapes
    // oscillator 2.
    r.osc (1).pos (sine).oct (-2).level (85).direct();
    r.osc (2).on().table ("Spectral").pos (90).level (45).oct (-1);
    // The envelope amount is negative. The hit starts with the cutoff pushed well below 2400, and
    // the filter opens back up to that value as the envelope decays to 0.
    r.filter ("High Cut 24", 2400, 20).filterEnv (-36, 1, 900, 0, 1200);
    r.amp (1, 2500, 0, 2000);
    r.modEnv (1, 700, 0, 700);
    r.drive ("Tube", 35, 45, 60).reverb ("Hall", 85, 55, 30);
    r.volume (-4);
    // The two routes go opposite ways from one envelope: the sine's pitch drops to its base while
    // the second table's position climbs back to 90.
    r.route (src::modEnv, "osc1_semi", 0.3f).route (src::modEnv, "osc2_pos", -0.5f)
     .route (src::macro1, "fx_reverb_size", 0.15f);
    return r.macro (1, "SIZE");
}

Recipe laserZap()
{
    Recipe r ("Laser Zap", "Effects");
    r.osc (1).pos (saw).level (92).oct (2).warp ("Sync", 60);
    r.filter ("High Cut 12", 9000, 30).amp (1, 260, 0, 120);
    // The sweep takes 180 and the amp decay 260, so the pitch has landed before the sound is gone.
    // A longer sweep would be cut off by the fade.
    r.modEnv (1, 180, 0, 150);
    r.delay ("1/16", 40, 70, 70, 22);
    r.volume (-0.5);
    r.route (src::modEnv, "osc1_semi", 0.5f).route (src::modEnv, "osc1_fine", 0.5f)
     .route (src::modEnv, "osc1_warp", 0.4f).route (src::macro1, "osc1_warp", 0.3f);
    return r.macro (1, "ZAP");
}

Recipe metallicHit()
{
    Recipe r ("Metallic Hit", "Effects");
    r.osc (1).table ("FM").pos (85).level (60).semi (7);
    r.osc (2).on().table ("Spectral").pos (65).level (40).fine (37);
    // A comb filter rings at a pitch set by its cutoff. Full key tracking makes that ring follow
    // the keyboard, and it is also why the macro on the cutoff below is called PITCH.
    r.filter ("Comb +", 320, 85).keyTrack (100).amp (1, 1800, 0, 1500);
    r.reverb ("Plate", 70, 30, 30);
    r.volume (-9);
    r.route (src::velocity, "filter_res", 0.1f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::random, "osc1_pos", 0.2f);
    return r.macro (1, "PITCH");
}

Recipe noiseSwell()
{
    Recipe r ("Noise Swell", "Effects");
    r.osc (1).grainMode().table ("Spectral").pos (50).level (100);
    r.set ("osc1_grain_size", 20).set ("osc1_grain_density", 100).set ("osc1_grain_spray", 100)
     .set ("osc1_grain_random", 100).set ("osc1_spread", 100);
    // osc (1) selects the same oscillator again, so this adds the octave shift to the grain setup
    // above rather than starting a new layer.
    r.osc (1).oct (2);
    r.filter ("Band Pass", 400, 30).amp (2500, 500, 100, 1500);
    // The attack of 3000 outlasts the amp attack of 2500, so the filter is still opening for a
    // while after the swell has reached full volume.
    r.modEnv (3000, 500, 100, 1500);
    r.crush (9, 16000, 40).reverb ("Hall", 80, 40, 35);
    r.volume (3);
    r.lfoHz (1, "Smooth Random", 0.5f, 0, 70);
    r.route (src::modEnv, "filter_cutoff", 0.45f).route (src::macro1, "filter_res", 0.4f)
     .route (src::lfo1, "osc1_pan", 0.4f).route (src::modWheel, "fx_crush_mix", 0.4f);
    return r.macro (1, "WHISTLE");
}

Recipe radioTune()
{
    Recipe r ("Radio Tune", "Effects");
    r.osc (1).table ("Vocal").pos (50).level (60);
    r.osc (2).on().table ("FM").pos (70).level (35).semi (5);
    r.filter ("Band Pass", 1500, 55).amp (20, 100, 100, 300);
    r.lfoHz (1, "Smooth Random", 0.6f, 0, 50);
    r.lfoHz (2, "Sine", 6.5f);
    r.crush (7, 7000, 55).drive ("Hard", 30, 40, 40);
    r.volume (-7);
    // LFO 1 drifts the tuning of both oscillators, but through different parameters and amounts,
    // so the interval between them wanders like a badly tuned station. The macro moves oscillator
    // 1 by hand on top of that.
    r.route (src::lfo1, "osc1_fine", 0.3f).route (src::lfo1, "osc2_semi", 0.15f)
     .route (src::lfo2, "filter_cutoff", 0.05f).route (src::lfo1, "osc1_pos", 0.5f)
     .route (src::macro1, "osc1_fine", 0.3f);
    return r.macro (1, "TUNE");
}

Recipe reverseSwell()
{
    Recipe r ("Reverse Swell", "Effects");
    r.osc (1).pos (saw).level (55).unison (5, 24, 90);
    r.osc (2).on().table ("Vocal").pos (50).level (40);
    // A slow attack of 1800 against a release of 200 gives the backwards shape: the sound grows
    // while the key is held and stops short when it is let go.
    r.filter ("High Cut 24", 3000, 20).amp (1800, 300, 90, 200);
    r.reverse ("1 Bar", 80).reverb ("Hall", 90, 50, 45);
    r.volume (-4.5);
    r.route (src::macro1, "fx_reverse_mix", 0.2f).route (src::lfo1, "filter_cutoff", 0.1f);
    r.lfo (1, "Saw Up", "1 Bar");
    return r.macro (1, "REVERSE");
}

Recipe riserSweep()
{
    Recipe r ("Riser Sweep", "Effects");
    r.osc (1).pos (saw).level (55).unison (7, 30, 100);
    r.osc (2).on().grainMode().table ("Spectral").pos (60).level (35);
    r.set ("osc2_grain_size", 25).set ("osc2_grain_density", 80).set ("osc2_grain_spray", 80).set ("osc2_grain_random", 60);
    r.filter ("High Cut 24", 200, 45).amp (3000, 500, 100, 1500);
    // With an attack of 5000 the riser keeps climbing long after the amp envelope peaks at 3000.
    // Let the key go earlier and the sweep turns back before reaching its top.
    r.modEnv (5000, 500, 100, 1500);
    r.delay ("1/8D", 40, 70, 60, 20).reverb ("Hall", 85, 40, 35);
    r.volume (-5);
    // Oscillator 2 gets twice the amount of oscillator 1, so the two pitches pull apart as the
    // riser climbs.
    r.route (src::modEnv, "filter_cutoff", 0.6f).route (src::modEnv, "osc1_semi", 0.25f)
     .route (src::modEnv, "osc2_semi", 0.5f).route (src::macro1, "filter_res", 0.3f);
    return r.macro (1, "SCREAM");
}

Recipe shimmerHit()
{
    Recipe r ("Shimmer Hit", "Effects");
    r.osc (1).table ("Harmonics").pos (70).level (60);
    r.osc (2).on().table ("FM").pos (35).level (40).semi (12);
    r.filter ("High Cut 12", 8000, 10).amp (1, 1500, 0, 2500);
    r.grainFx ("Both", 180, 20, 12, 45, 60, 45).reverb ("Hall", 90, 30, 45);
    r.volume (-5);
    // Playing harder brings up the FM layer an octave above. The macro feeds the grain effect back
    // into itself, for a longer tail.
    r.route (src::macro1, "fx_grain_feedback", 0.3f).route (src::velocity, "osc2_level", 0.3f);
    return r.macro (1, "SHIMMER");
}

Recipe siren()
{
    Recipe r ("Siren", "Effects");
    r.mono();
    r.osc (1).pos (triangle).level (70).oct (1);
    r.osc (2).on().pos (square).level (25).oct (1).fine (8);
    r.filter ("High Cut 12", 5000, 15).amp (20, 100, 100, 400);
    // At 0.4 Hz one full rise and fall takes 2.5 seconds, whatever the tempo.
    r.lfoHz (1, "Triangle", 0.4f);
    r.reverb ("Hall", 60, 40, 24).delay ("1/4", 30, 40, 50, 12);
    r.volume (-3.5);
    r.route (src::lfo1, "osc1_semi", 0.35f).route (src::lfo1, "osc2_semi", 0.35f)
     .route (src::modWheel, "filter_cutoff", -0.2f);
    // No macro is named here, so the recipe is returned as it stands. The mod wheel, which darkens
    // the sound through its negative amount, is the control for the player.
    return r;
}

Recipe spaceDrone()
{
    Recipe r ("Space Drone", "Effects");
    r.osc (1).table ("Reso").pos (30).level (55).unison (5, 15, 100).oct (-1);
    r.osc (2).on().table ("Spectral").pos (40).level (40).semi (7);
    r.filter ("High Cut 24", 1500, 40).amp (2000, 1000, 100, 3000);
    r.lfo (1, "Sine", "8 Bars");
    r.lfo (2, "Smooth Random", "4 Bars", 0, 60);
    r.flanger (0.1f, 70, 60, 35).reverb ("Hall", 95, 50, 45);
    r.volume (0);
    // LFO 1 takes eight bars for one cycle while LFO 2 wanders at random, so the drone does not
    // settle into a short loop.
    r.route (src::lfo1, "osc1_pos", 0.5f).route (src::lfo2, "filter_cutoff", 0.2f)
     .route (src::lfo2, "osc2_pos", 0.4f).route (src::macro1, "filter_res", 0.3f);
    return r.macro (1, "RESONANCE");
}

Recipe subDrop()
{
    Recipe r ("Sub Drop", "Effects");
    r.mono();
    // The sine bypasses the filter, so the 800 cutoff below acts on the triangle layer alone.
    r.osc (1).pos (sine).level (85).oct (-1).direct();
    r.osc (2).on().pos (triangle).level (25);
    r.filter ("High Cut 12", 800, 10).amp (1, 3000, 0, 1500);
    r.modEnv (1, 2500, 0, 1500);
    r.drive ("Soft", 25, 40, 50);
    r.volume (-7.5);
    // Equal amounts make both oscillators fall in parallel, keeping their octave. GRIT fades in
    // the triangle, whose overtones let the drop be heard on small speakers.
    r.route (src::modEnv, "osc1_semi", 0.5f).route (src::modEnv, "osc2_semi", 0.5f)
     .route (src::macro1, "osc2_level", 0.4f);
    return r.macro (1, "GRIT");
}

Recipe uplifter()
{
    Recipe r ("Uplifter", "Effects");
    r.osc (1).pos (saw).level (55).unison (7, 25, 90);
    r.osc (2).on().table ("Harmonics").pos (80).level (35).oct (1);
    r.filter ("High Cut 24", 400, 35).amp (2500, 500, 100, 1500);
    r.modEnv (5000, 500, 100, 1500);
    r.lfo (1, "Square", "1/16");
    r.reverb ("Hall", 85, 40, 35).delay ("1/8", 40, 60, 60, 18);
    r.volume (-4);
    // Both pitches rise by the same amount and stay an octave apart. The square LFO chops the
    // level of oscillator 1 at 1/16, while oscillator 2 runs through without gaps.
    r.route (src::modEnv, "osc1_semi", 0.5f).route (src::modEnv, "osc2_semi", 0.5f)
     .route (src::modEnv, "filter_cutoff", 0.5f).route (src::lfo1, "osc1_level", -0.3f)
     .route (src::macro1, "fx_reverb_mix", 0.3f);
    return r.macro (1, "SPACE");
}

Recipe windSweep()
{
    Recipe r ("Wind Sweep", "Effects");
    r.osc (1).grainMode().table ("Spectral").pos (50).level (100).oct (1);
    r.set ("osc1_grain_size", 15).set ("osc1_grain_density", 100).set ("osc1_grain_spray", 100)
     .set ("osc1_grain_random", 100).set ("osc1_spread", 100);
    r.filter ("Band Pass", 900, 35).amp (1500, 1000, 90, 2500);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 80);
    r.lfo (2, "Sine", "4 Bars");
    r.reverb ("Hall", 80, 50, 35).chorus (0.2f, 60, 30);
    r.volume (3);
    // The same random LFO drives the cutoff and the panning, so a gust changes colour as it moves
    // across the stereo field.
    r.route (src::lfo1, "filter_cutoff", 0.3f).route (src::lfo2, "filter_res", 0.2f)
     .route (src::lfo1, "osc1_pan", 0.5f).route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "GUST");
}
} // namespace

void addEffectRecipes (std::vector<Recipe>& list)
{
    // The braced list needs a single pointer type, so every function in it must take no arguments
    // and return a Recipe. A new recipe is built only once its name is added here.
    for (auto* make : { alarm, bubbles, chaosEngine, computerTalk, downLifter, ghostVoice, glitchMachine,
                        impactBoom, laserZap, metallicHit, noiseSwell, radioTune, reverseSwell, riserSweep,
                        shimmerHit, siren, spaceDrone, subDrop, uplifter, windSweep })
        list.push_back (make());
}
} // namespace kv::presetgen
