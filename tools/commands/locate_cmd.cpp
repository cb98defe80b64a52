// ovnaudio locate IN: where the talker is, frame by frame, through the
// library's direction finder. Writes the track in the --angle-track format
// (to a file or standard output), as JSON, or as an SVG of direction over time.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "commands/bf_options.h"
#include "commands/commands.h"
#include "commands/stream_options.h"
#include "io/atomic_file.h"
#include "io/input_checks.h"
#include "processing/direction_finder.h"
#include "signals/geometry.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Estimates a direction for every frame of a recording and reports the track as text, JSON or a
// picture. run_locate finishes the options, checks the input's format and lets locate_all work
// through the reader; all outputs are then made from that one list of frames. Nothing is written
// until the whole input has been processed, so a stream yields its track only after it ends.
struct LocateArgs {
    std::string in;
    BeamformerOptions bf;
    std::string track;
    std::string svg;
    RawFormat raw;
    bool json = false;
};

void run_locate(const LocateArgs &args_in) {
    LocateArgs args = args_in;
    // Needed even without tuning options, because it turns the --layout text into the positions
    // the finder uses.
    finish_options(args.bf);
    AudioReader reader(args.in, args.raw);
    const AudioInfo info = reader.info();
    require_channels(info, args.in, "locate needs a 4-channel recording (microphone 0 first)", {4});
    require_rate(info, args.in, "locate", {8000, 16000, 32000, 48000});
    const std::vector<DirectionFrame> frames = locate_all(reader, args.bf.settings);
    const std::string layout = describe_layout(args.bf.settings.layout, args.bf.settings.spacing_cm);
    if (!args.track.empty()) write_text_file(args.track, track_text(frames));
    if (!args.svg.empty()) {
        // Microphones on a line hear a direction and its mirror image across that line alike, so
        // the picture is told when the layout is a line.
        const bool folded = args.bf.settings.layout.kind == ArrayLayout::kLine;
        write_text_file(args.svg, track_svg(frames, folded, "Direction over time: " + args.in + " (" + layout + ")"));
    }
    // JSON takes stdout whenever it is asked for, even next to --track. Otherwise the text track
    // is printed unless it went to a file, so --svg alone still prints it.
    if (args.json) {
        std::fputs(track_json(frames, info.rate, layout).c_str(), stdout);
    } else if (args.track.empty()) {
        std::fputs(track_text(frames).c_str(), stdout);
    }
}

} // namespace

Subcommand add_locate_command(CLI::App &app) {
    auto args = std::make_shared<LocateArgs>();
    CLI::App *cmd = app.add_subcommand("locate", "Find the talker's direction in a 4-channel recording");
    cmd->add_option("IN", args->in, "4-channel input (8, 16, 32 or 48 kHz); '-' reads standard input")->required();
    cmd->add_option("--track", args->track,
                    "Write the track here as 'time_seconds angle_degrees' lines (the --angle-track format)");
    cmd->add_flag("--json", args->json, "Print every frame's direction, confidence and speech flag as JSON");
    cmd->add_option("--svg", args->svg, "Write a picture of the direction over time");
    add_array_options(*cmd, args->bf);
    add_raw_options(*cmd, args->raw);
    return {cmd, [args] { run_locate(*args); }};
}

} // namespace ovntool
