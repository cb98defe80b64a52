// The PCM dump: the four input channels and the output written as raw 16-bit
// files, switched by AUDIO_BF_DUMP and placed in AUDIO_DUMP_PATH.
#pragma once

#include <cstdint>

#include "bf/bf_state.h"

namespace bf {

// Set-up at OvnBf_Init / OvnBf_Reset; call_tag is "Init" or "Reset". Returns
// false after printing the failure line.
bool dump_setup(BfState *s, const char *call_tag);

// Follows AUDIO_BF_DUMP at the start of every OvnBf_Run. Returns false when a
// stream could not be opened (the frame is then not processed).
bool dump_control(BfState *s);

// Writes the four input frames / the output frame to the open streams.
void dump_write_inputs(BfState *s);
void dump_write_output(BfState *s, const int16_t *output);

// Closes the streams that are open.
void dump_close(BfState *s);

} // namespace bf
