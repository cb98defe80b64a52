// The beamformer as a LADSPA plugin: four microphones in, the beamformed
// channel out, re-blocked into the library's 128-sample frames.
#pragma once

#include <ladspa.h>

namespace ovnladspa {

// The delay from input to output in samples: one frame of re-blocking plus
// the beamformer's own frame of overlap-add.
constexpr unsigned long kBfLatencySamples = 256;

LADSPA_Handle bf_instantiate(const LADSPA_Descriptor *descriptor, unsigned long rate);
void bf_connect_port(LADSPA_Handle instance, unsigned long port, LADSPA_Data *data);
void bf_activate(LADSPA_Handle instance);
void bf_run(LADSPA_Handle instance, unsigned long samples);
void bf_cleanup(LADSPA_Handle instance);

} // namespace ovnladspa
