// Engine stages whose subsystems are still being written. Each definition here leaves the signal
// and the MIDI untouched; it is removed from this file when the stage's own file defines it.
#include "PluginProcessor.h"

void BrimvolterAudioProcessor::updateModulation (int) {}
