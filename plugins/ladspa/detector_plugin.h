// The voice activity detector as a LADSPA plugin: one channel in, a control
// output that is 1 while speech is detected.
#pragma once

#include <ladspa.h>

namespace ovnladspa {

LADSPA_Handle vad_instantiate(const LADSPA_Descriptor *descriptor, unsigned long rate);
void vad_connect_port(LADSPA_Handle instance, unsigned long port, LADSPA_Data *data);
void vad_activate(LADSPA_Handle instance);
void vad_run(LADSPA_Handle instance, unsigned long samples);
void vad_cleanup(LADSPA_Handle instance);

} // namespace ovnladspa
