// Runs one frozen scenario through the public calls and digests everything
// the library hands back: every result code, every output sample, the
// records the calls fill in or write back, the look angle after each frame,
// and the text printed on standard output.
#pragma once

#include <cstdint>

#include "frozen/scenarios.h"

namespace frozen {

uint64_t run_scenario(const Scenario &s);

} // namespace frozen
