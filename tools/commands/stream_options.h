// Command-line options for headerless PCM (--raw, --rate, --channels),
// shared by the subcommands that read a signal.
#pragma once

#include "io/audio_io.h"

namespace CLI {
class App;
}

namespace ovntool {

// --raw needs --rate and --channels, and they need --raw.
void add_raw_options(CLI::App &cmd, RawFormat &raw);

} // namespace ovntool
