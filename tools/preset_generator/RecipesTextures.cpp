/*
 * Builds a bank of slow, evolving synth presets in code and appends them to a list supplied by the
 * caller. Each recipe function fills a local Recipe with oscillators, filter, envelopes, LFOs,
 * effects and output volume, then routes modulation sources to parameters named by string and
 * returns the result by value. The numbers tie the parts together: src::lfo2 refers to the LFO set
 * up with index 2, and src::macro1 to the macro labelled with index 1. All the recipe functions
 * share one signature, which lets the function at the end call them through a single loop.
 */
#include "PresetRecipe.h"

namespace kv::presetgen
{
namespace
{
// Four positions evenly spaced over 0 to 100: 100 / 3 = 33.3 and 200 / 3 = 66.7. The recipes pass
// them to pos() only on oscillators for which they name no table; with a named table the same
// number would select some unrelated point, so those recipes use plain numbers instead.
constexpr float sine = 0.0f, triangle = 33.3f, saw = 66.7f, square = 100.0f;

// Textures keep moving while a key is held: slow and random LFOs on the tables, the filter and
// the grains, long envelopes, and effects that smear the result.
Recipe& texture (Recipe& r, float attack, float release, float reverbMix)
{
    // Callers choose only attack, release and reverb mix; the 2000 and 90 between them, the
    // velocity amount and the other reverb values are common to the callers. Changing one here
    // alters every recipe in the bank except sonar, which sets its own envelope and reverb. The
    // Recipe is modified in place, so callers can ignore the returned reference.
    r.amp (attack, 2000, 90, release).ampVelocity (20);
    r.reverb ("Hall", 90, 50, reverbMix);
    return r;
}

Recipe aurora()
{
    // The two strings are the preset's name and its category, and the category is the same
    // throughout this bank. The object is local, so the function has to return by value; returning
    // a reference would leave it dangling.
    Recipe r ("Aurora", "Textures");
    r.osc (1).table ("Harmonics").pos (60).level (78).unison (5, 14, 100);
    r.osc (2).on().grainMode().table ("Vocal").pos (70).level (56).oct (1);
    // Grain settings go through string ids whose prefix must match the oscillator put into grain
    // mode, here osc2. The compiler cannot catch a misspelt id or a wrong number.
    r.set ("osc2_grain_size", 220).set ("osc2_grain_density", 18).set ("osc2_grain_spray", 60).set ("osc2_spread", 100);
    r.filter ("High Cut 12", 5500, 15);
    texture (r, 2000, 3500, 40);
    r.lfo (1, "Smooth Random", "4 Bars", 0, 70);
    r.lfo (2, "Sine", "8 Bars");
    r.chorus (0.2f, 60, 35);
    r.volume (-2.5);
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::lfo2, "osc2_pos", -0.4f)
     .route (src::lfo1, "filter_cutoff", 0.1f).route (src::macro1, "osc2_level", 0.3f);
    return r.macro (1, "GLOW");
}

Recipe deepCurrent()
{
    Recipe r ("Deep Current", "Textures");
    r.osc (1).pos (saw).level (55).unison (6, 24, 100).oct (-1);
    r.osc (2).on().table ("Reso").pos (30).level (40).oct (-1);
    r.filter ("High Cut 24", 500, 40).character ("Ladder");
    texture (r, 1500, 3000, 36);
    r.lfo (1, "Sine", "4 Bars");
    r.lfo (2, "Smooth Random", "2 Bars", 0, 60);
    r.volume (-6);
    // LFO 2 drives both the table position of oscillator 2 and the pan of oscillator 1, so the two
    // movements stay linked. LFO 1 moves the cutoff independently.
    r.route (src::lfo1, "filter_cutoff", 0.15f).route (src::lfo2, "osc2_pos", 0.5f)
     .route (src::lfo2, "osc1_pan", 0.4f).route (src::macro1, "filter_res", 0.3f);
    return r.macro (1, "UNDERTOW");
}

Recipe distantMachines()
{
    Recipe r ("Distant Machines", "Textures");
    r.osc (1).table ("Sync").pos (50).level (78).oct (-1);
    // Oscillator 1 sits an octave down at -12 semitones and this one at -5, so it sounds 7
    // semitones, a fifth, above oscillator 1.
    r.osc (2).on().table ("FM").pos (70).level (56).semi (-5);
    r.filter ("Band Pass", 900, 45);
    texture (r, 800, 2500, 40);
    r.lfo (1, "Square", "1/8");
    r.lfo (2, "Random", "1/4");
    r.lfo (3, "Smooth Random", "2 Bars", 0, 60);
    r.delay ("1/8D", 55, 70, 35, 30).crush (8, 8000, 35);
    r.volume (-2.5);
    // The square LFO makes the table position jump between two values in eighth notes, while the
    // random one shifts the cutoff in quarters. Only LFO 3 glides, which gives a mechanical rhythm
    // over a slow drift.
    r.route (src::lfo1, "osc1_pos", 0.25f).route (src::lfo2, "filter_cutoff", 0.15f)
     .route (src::lfo3, "osc2_pos", 0.4f).route (src::macro1, "fx_crush_mix", 0.4f);
    return r.macro (1, "RUST");
}

Recipe droneFloor()
{
    Recipe r ("Drone Floor", "Textures");
    r.osc (1).pos (saw).level (55).unison (5, 14, 90).oct (-1);
    // With oscillator 1 at -12 semitones, this one at +7 and oscillator 3 at -24, the drone is a
    // stack of octaves plus a fifth. One held key therefore already sounds an interval, and chords
    // thicken quickly.
    r.osc (2).on().pos (saw).level (40).semi (7).unison (3, 10, 80);
    r.osc (3).on().pos (sine).level (40).oct (-2).direct();
    r.filter ("High Cut 24", 700, 30);
    texture (r, 2500, 4000, 34);
    r.lfo (1, "Sine", "8 Bars");
    r.lfo (2, "Triangle", "4 Bars");
    r.volume (-6);
    r.route (src::lfo1, "filter_cutoff", 0.15f).route (src::lfo2, "osc2_level", -0.3f)
     .route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "OPEN");
}

Recipe dustParticles()
{
    Recipe r ("Dust Particles", "Textures");
    r.osc (1).grainMode().table ("Spectral").pos (60).level (99).oct (1);
    // Small, sparse grains: size times density is 12 x 8 = 96, against 220 x 18 = 3960 for the
    // grain layer in aurora. That leaves separate specks rather than a continuous tone, and macro
    // 1 raises the density to fill the gaps.
    r.set ("osc1_grain_size", 12).set ("osc1_grain_density", 8).set ("osc1_grain_spray", 90)
     .set ("osc1_grain_random", 50).set ("osc1_spread", 100);
    r.osc (2).on().pos (sine).level (35);
    r.filter ("High Cut 12", 7000, 10);
    texture (r, 600, 2500, 40);
    r.lfo (1, "Random", "1/16");
    r.crush (10, 16000, 35).delay ("1/16D", 40, 80, 50, 20);
    r.volume (-1.5);
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::macro1, "osc1_grain_density", 0.4f);
    return r.macro (1, "DENSITY");
}

Recipe frozenBreath()
{
    Recipe r ("Frozen Breath", "Textures");
    r.osc (1).grainMode().table ("Vocal").pos (80).level (60);
    r.set ("osc1_grain_size", 160).set ("osc1_grain_density", 40).set ("osc1_grain_spray", 40)
     .set ("osc1_grain_random", 5).set ("osc1_spread", 100);
    r.osc (2).on().grainMode().table ("Spectral").pos (50).level (35).oct (1);
    // Very short grains at high density with spray and randomness at 100 blur the pitch into a
    // breathy noise layer. Oscillator 1 has longer grains and little randomness, so it carries the
    // note.
    r.set ("osc2_grain_size", 15).set ("osc2_grain_density", 100).set ("osc2_grain_spray", 100).set ("osc2_grain_random", 100);
    r.filter ("High Cut 12", 4500, 15);
    texture (r, 1800, 3500, 42);
    r.grainFx ("Freeze", 300, 12, 0, 50, 40, 35);
    r.lfo (1, "Smooth Random", "4 Bars", 0, 70);
    r.volume (0);
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::lfo1, "osc2_level", 0.2f)
     .route (src::macro1, "fx_grain_mix", 0.4f);
    return r.macro (1, "FREEZE");
}

Recipe glassSwarm()
{
    Recipe r ("Glass Swarm", "Textures");
    r.osc (1).grainMode().table ("FM").pos (60).level (60).oct (1);
    r.set ("osc1_grain_size", 30).set ("osc1_grain_density", 70).set ("osc1_grain_spray", 50)
     .set ("osc1_grain_random", 25).set ("osc1_spread", 100);
    r.osc (2).on().table ("Harmonics").pos (95).level (30).oct (1).unison (5, 30, 100);
    r.filter ("High Cut 12", 9000, 15);
    texture (r, 900, 2500, 36);
    r.lfo (1, "Random", "1/8");
    r.lfo (2, "Sine", "2 Bars");
    r.volume (-9.5);
    // LFO 2 varies the grain randomness around its base of 25, so the swarm tightens and loosens
    // over two bars, while macro 1 only changes how dense it is.
    r.route (src::lfo1, "osc1_pos", 0.3f).route (src::lfo2, "osc1_grain_random", 0.2f)
     .route (src::macro1, "osc1_grain_density", 0.3f);
    return r.macro (1, "SWARM");
}

Recipe granularSnow()
{
    Recipe r ("Granular Snow", "Textures");
    r.osc (1).grainMode().table ("Harmonics").pos (75).level (65).oct (1);
    r.set ("osc1_grain_size", 40).set ("osc1_grain_density", 25).set ("osc1_grain_spray", 70)
     .set ("osc1_grain_random", 12).set ("osc1_spread", 100);
    r.osc (2).on().grainMode().table ("Vocal").pos (20).level (35);
    // Large, sparse grains form a slow bed under the finer grains of oscillator 1. The LFO and the
    // macro both target oscillator 1, so this layer stays steady while the snowfall thickens.
    r.set ("osc2_grain_size", 250).set ("osc2_grain_density", 10).set ("osc2_grain_spray", 50).set ("osc2_spread", 100);
    r.filter ("High Cut 12", 8000, 10);
    texture (r, 1200, 3000, 42);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 50);
    r.delay ("1/4D", 40, 80, 60, 18);
    r.volume (-0.5);
    r.route (src::lfo1, "osc1_pos", 0.25f).route (src::macro1, "osc1_grain_density", 0.4f);
    return r.macro (1, "SNOWFALL");
}

Recipe metalShimmer()
{
    Recipe r ("Metal Shimmer", "Textures");
    r.osc (1).table ("FM").pos (80).level (55).unison (4, 20, 100);
    r.osc (2).on().table ("Spectral").pos (90).level (35).semi (12).fine (13);
    // The cutoff of a comb filter sets the pitch of its resonance, so key tracking makes the ring
    // follow the notes played. For the same reason the LFO depth on the cutoff below is only 0.04;
    // a larger one would be heard as detuning.
    r.filter ("Comb +", 500, 70).keyTrack (100);
    texture (r, 1000, 3000, 40);
    r.lfo (1, "Triangle", "4 Bars");
    r.flanger (0.15f, 70, 70, 40);
    r.volume (-6.5);
    r.route (src::lfo1, "osc1_pos", 0.2f).route (src::lfo1, "filter_cutoff", 0.04f)
     .route (src::macro1, "fx_flanger_feedback", 0.3f);
    return r.macro (1, "RING");
}

Recipe nightTide()
{
    Recipe r ("Night Tide", "Textures");
    r.osc (1).table ("Vocal").pos (90).level (55).unison (5, 16, 100);
    r.osc (2).on().pos (saw).level (35).oct (-1).unison (3, 12, 80);
    r.filter ("High Cut 24", 800, 25);
    texture (r, 2200, 3500, 38);
    r.lfo (1, "Sine", "4 Bars");
    r.lfo (2, "Sine", "8 Bars", 50);
    r.delay ("1/2", 40, 70, 40, 16);
    r.volume (-1.5);
    // LFO 2 lowers the level and the table position of oscillator 1 together, both with negative
    // depth, so that layer fades and changes colour as one gesture. Its 8-bar cycle is twice that
    // of LFO 1, so the pair repeats every 8 bars.
    r.route (src::lfo1, "filter_cutoff", 0.15f).route (src::lfo2, "osc1_level", -0.25f)
     .route (src::lfo2, "osc1_pos", -0.3f).route (src::macro1, "filter_cutoff", 0.3f);
    return r.macro (1, "MOON");
}

Recipe organGhost()
{
    Recipe r ("Organ Ghost", "Textures");
    r.osc (1).table ("Harmonics").pos (45).level (100).unison (3, 10, 90);
    r.osc (2).on().table ("Harmonics").pos (15).level (75).oct (1);
    r.filter ("High Cut 12", 3000, 10);
    texture (r, 1500, 3000, 45);
    r.reverse ("1/2", 40).chorus (0.2f, 50, 35);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 60);
    r.volume (1);
    // LFO 1 is routed with opposite signs: as the table position of oscillator 1 rises, the level
    // of oscillator 2 falls, so the upper octave recedes while the lower one changes tone.
    r.route (src::lfo1, "osc1_pos", 0.25f).route (src::lfo1, "osc2_level", -0.3f)
     .route (src::macro1, "fx_reverse_mix", 0.4f);
    return r.macro (1, "GHOST");
}

Recipe reverseBloom()
{
    Recipe r ("Reverse Bloom", "Textures");
    r.osc (1).pos (triangle).level (60).unison (5, 14, 100);
    r.osc (2).on().table ("Harmonics").pos (70).level (40).oct (1);
    r.filter ("High Cut 24", 3500, 15);
    texture (r, 1000, 3000, 40);
    r.reverse ("1 Bar", 75).delay ("1/4D", 40, 60, 50, 16);
    r.lfo (1, "Sine", "2 Bars");
    r.volume (-3.5);
    // The macro adds to a reverse effect that is already strong. Its depth is 0.25, against 0.4 in
    // organGhost, where the effect starts at 40 instead of 75.
    r.route (src::lfo1, "osc2_pos", 0.3f).route (src::macro1, "fx_reverse_mix", 0.25f);
    return r.macro (1, "BLOOM");
}

Recipe sonar()
{
    Recipe r ("Sonar", "Textures");
    r.osc (1).pos (sine).level (100).oct (1);
    r.osc (2).on().pos (triangle).level (30).oct (2);
    // The sustain of 0 makes each note a ping that dies away even while the key is held, so this
    // recipe sets its own envelope instead of calling texture(), whose sustain is 90.
    r.filter ("High Cut 12", 4000, 20).amp (1, 900, 0, 1500);
    r.lfo (1, "Sine", "2 Bars");
    r.arpeggiator ("Up", 1, "1/2", 30, 4);
    // Four steps of a half note last two bars in 4/4, the same length as the LFO cycle. Notes fall
    // on steps 1 and 3, the second one softer, and the rests leave room for the delay and reverb
    // tails.
    r.arpSteps ({ note (100), arpRest(), note (60, 1), arpRest() });
    r.delay ("1/4D", 65, 60, 35, 42).reverb ("Hall", 95, 60, 45);
    r.volume (1);
    r.route (src::lfo1, "fx_delay_tone", 0.2f).route (src::macro1, "fx_delay_feedback", 0.2f);
    return r.macro (1, "DEPTH");
}

Recipe spectralRain()
{
    Recipe r ("Spectral Rain", "Textures");
    r.osc (1).grainMode().table ("Spectral").pos (30).level (100).oct (1);
    r.set ("osc1_grain_size", 25).set ("osc1_grain_density", 35).set ("osc1_grain_spray", 80)
     .set ("osc1_grain_random", 30).set ("osc1_spread", 100);
    r.osc (2).on().table ("Spectral").pos (70).level (45).unison (3, 12, 90);
    r.filter ("High Cut 12", 6000, 15);
    texture (r, 800, 2500, 38);
    r.lfo (1, "Random", "1/16");
    r.lfo (2, "Smooth Random", "4 Bars", 0, 60);
    r.delay ("1/16D", 35, 80, 50, 18);
    r.volume (0.5);
    // The fast random LFO scatters the grain layer while the slow one drifts through the table of
    // oscillator 2, so the drops flicker over a calmer background.
    r.route (src::lfo1, "osc1_pos", 0.4f).route (src::lfo2, "osc2_pos", 0.4f)
     .route (src::macro1, "osc1_grain_density", 0.4f);
    return r.macro (1, "DOWNPOUR");
}

Recipe staticBloom()
{
    Recipe r ("Static Bloom", "Textures");
    r.osc (1).pos (saw).level (55).unison (5, 20, 100);
    r.osc (2).on().grainMode().table ("Spectral").pos (50).level (40);
    r.set ("osc2_grain_size", 10).set ("osc2_grain_density", 100).set ("osc2_grain_spray", 100).set ("osc2_grain_random", 100);
    r.filter ("High Cut 24", 1200, 25).filterEnv (30, 2500, 3000, 50, 3000);
    texture (r, 1500, 3000, 36);
    r.crush (6, 6000, 45);
    r.lfo (1, "Random", "1/8");
    r.volume (-5.5);
    // The negative depth means that turning macro 1 up lowers the bit count from its starting
    // value of 6, which makes the sound coarser. Macro 2 raises the noisy grain layer of
    // oscillator 2, so grit and noise can be set separately.
    r.route (src::lfo1, "fx_crush_mix", 0.2f).route (src::macro1, "fx_crush_bits", -0.3f)
     .route (src::macro2, "osc2_level", 0.3f);
    return r.macro (1, "STATIC").macro (2, "NOISE");
}

Recipe tapeMemory()
{
    Recipe r ("Tape Memory", "Textures");
    r.osc (1).pos (triangle).level (60).unison (3, 10, 80);
    r.osc (2).on().table ("Harmonics").pos (35).level (40);
    r.filter ("High Cut 12", 2500, 10);
    texture (r, 900, 2500, 30);
    // These LFOs run in Hz instead of bars, so the wobble keeps its speed when the tempo changes:
    // 0.25 Hz is one cycle every 4 seconds. LFO 1 goes to the master tuning, where a depth of 0.06
    // gives unsteady pitch; a much larger value would put the preset out of tune.
    r.lfoHz (1, "Smooth Random", 0.7f, 0, 70);
    r.lfoHz (2, "Sine", 0.25f);
    r.chorus (0.2f, 70, 45).crush (11, 18000, 40).delay ("1/2", 45, 40, 30, 22);
    r.volume (-4.5);
    r.route (src::lfo1, "master_tune", 0.06f).route (src::lfo2, "filter_cutoff", 0.06f)
     .route (src::macro1, "fx_crush_mix", 0.4f);
    return r.macro (1, "WEAR");
}

Recipe underwaterCathedral()
{
    Recipe r ("Underwater Cathedral", "Textures");
    r.osc (1).table ("Harmonics").pos (50).level (55).unison (5, 12, 100);
    r.osc (2).on().table ("Harmonics").pos (25).level (40).oct (-1);
    r.osc (3).on().pos (sine).level (30).oct (1);
    r.filter ("High Cut 24", 600, 25);
    texture (r, 2500, 4000, 48);
    r.lfo (1, "Sine", "4 Bars");
    r.chorus (0.15f, 80, 40);
    r.volume (-2.5);
    // LFO 1 moves the cutoff and the table position of oscillator 1 in the same direction. Macro 1
    // shares the cutoff with it, so it opens the low starting point of 600 while the slow swell
    // continues.
    r.route (src::lfo1, "filter_cutoff", 0.1f).route (src::macro1, "filter_cutoff", 0.3f)
     .route (src::lfo1, "osc1_pos", 0.2f);
    return r.macro (1, "SURFACE");
}

Recipe vocalFog()
{
    Recipe r ("Vocal Fog", "Textures");
    r.osc (1).table ("Vocal").pos (40).level (55).unison (6, 22, 100);
    r.osc (2).on().grainMode().table ("Vocal").pos (60).level (40);
    r.set ("osc2_grain_size", 180).set ("osc2_grain_density", 22).set ("osc2_grain_spray", 70).set ("osc2_spread", 100);
    r.filter ("High Cut 24", 2200, 15);
    texture (r, 1800, 3500, 42);
    r.lfo (1, "Smooth Random", "4 Bars", 0, 60);
    r.lfo (2, "Triangle", "8 Bars");
    r.volume (-2.5);
    // LFO 1 and macro 1 both act on the table position of oscillator 1, so the macro shifts the
    // region through which the LFO wanders instead of stopping the movement.
    r.route (src::lfo1, "osc1_pos", 0.4f).route (src::lfo2, "osc2_pos", -0.4f)
     .route (src::macro1, "osc1_pos", 0.4f);
    return r.macro (1, "VOWEL");
}

Recipe whaleSong()
{
    Recipe r ("Whale Song", "Textures");
    r.legato (600);
    r.osc (1).table ("Vocal").pos (85).level (92).oct (-1);
    r.osc (2).on().pos (sine).level (56).oct (-1);
    r.filter ("High Cut 24", 900, 35);
    texture (r, 1200, 3500, 45);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 80);
    r.lfo (2, "Sine", "4 Bars");
    r.delay ("1/2", 50, 60, 35, 24);
    r.volume (0);
    // Both oscillators get the same pitch depth from the same LFO, so they bend together and keep
    // their tuning to each other. Change these two values as a pair, or the layers will drift
    // apart. Macro 1 adjusts the glide that legato() sets up at the top.
    r.route (src::lfo1, "osc1_semi", 0.08f).route (src::lfo1, "osc2_semi", 0.08f)
     .route (src::lfo2, "osc1_pos", 0.2f).route (src::lfo2, "filter_cutoff", 0.1f)
     .route (src::macro1, "master_glide", 0.3f);
    return r.macro (1, "GLIDE");
}

Recipe windChoir()
{
    Recipe r ("Wind Choir", "Textures");
    r.osc (1).table ("Vocal").pos (20).level (80).unison (6, 18, 100);
    r.osc (2).on().grainMode().table ("Spectral").pos (50).level (60).oct (1);
    r.set ("osc2_grain_size", 15).set ("osc2_grain_density", 100).set ("osc2_grain_spray", 100).set ("osc2_grain_random", 100);
    r.filter ("Band Pass", 1200, 25);
    texture (r, 2000, 3500, 42);
    r.lfo (1, "Smooth Random", "2 Bars", 0, 70);
    r.lfo (2, "Sine", "4 Bars");
    r.volume (0);
    // LFO 1 raises the band-pass cutoff and the noisy layer of oscillator 2 together, which
    // produces gusts. Macro 1 targets that same level, so it sets how much wind there is around
    // the gusts.
    r.route (src::lfo1, "filter_cutoff", 0.2f).route (src::lfo2, "osc1_pos", 0.4f)
     .route (src::lfo1, "osc2_level", 0.25f).route (src::macro1, "osc2_level", 0.3f);
    return r.macro (1, "WIND");
}
} // namespace

// Appends the recipes in the order listed and leaves existing entries alone, so a second call on
// the same list would add them all again.
void addTextureRecipes (std::vector<Recipe>& list)
{
    // A new recipe must be added here as well, because the functions have internal linkage and
    // nothing else calls them. The names decay to function pointers, and the braced list compiles
    // only if they all have the same type: no parameters, returning Recipe.
    for (auto* make : { aurora, deepCurrent, distantMachines, droneFloor, dustParticles, frozenBreath,
                        glassSwarm, granularSnow, metalShimmer, nightTide, organGhost, reverseBloom, sonar,
                        spectralRain, staticBloom, tapeMemory, underwaterCathedral, vocalFog, whaleSong,
                        windChoir })
        list.push_back (make());
}
} // namespace kv::presetgen
