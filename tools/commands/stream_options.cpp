// Command-line options for headerless PCM: the implementation of
// stream_options.h.
#include "commands/stream_options.h"

#include <CLI/CLI.hpp>

#include "commands/option_checks.h"

namespace ovntool {

// Binds the options for headerless PCM to the caller's RawFormat, which must stay in place until
// parsing ends.
void add_raw_options(CLI::App &cmd, RawFormat &raw) {
    CLI::Option *flag = cmd.add_flag("--raw", raw.enabled,
                                     "Headerless signed 16-bit little-endian PCM in (and out), "
                                     "e.g. from arecord -t raw -f S16_LE");
    CLI::Option *rate = cmd.add_option("--rate", raw.rate, "Sample rate of the raw input in Hz")
                            ->check(finite_range(1, 1000000));
    CLI::Option *channels = cmd.add_option("--channels", raw.channels, "Channels of the raw input")
                                ->check(finite_range(1, 64));
    // needs() works in one direction only, so each tie is declared twice; without the last two,
    // --rate alone would be accepted and have no --raw to describe.
    flag->needs(rate);
    flag->needs(channels);
    rate->needs(flag);
    channels->needs(flag);
}

} // namespace ovntool
