// ovnaudio beamform IN OUT: a 4-channel recording in, the beamformer's mono
// output out, frame by frame through OvnBf_Run. Either side may be a stream
// ("-", a FIFO): each frame's output is written as soon as it is made.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>

#include "io/angle_track.h"
#include "io/audio_io.h"
#include "processing/beamformer.h"
#include "commands/bf_options.h"
#include "commands/commands.h"
#include "commands/option_checks.h"
#include "commands/stream_options.h"
#include "processing/frame_loop.h"
#include "io/input_checks.h"
#include "io/progress.h"
#include "io/library_lines.h"
#include "io/same_file.h"
#include "io/wav_length.h"
#include "tool_error.h"

namespace ovntool {
namespace {

struct BeamformArgs {
    std::string in;
    std::string out;
    BeamformerOptions bf;
    std::string angle_track;
    RawFormat raw;
    bool keep_latency = false;
    bool quiet = false;
    bool strict = false;
};

void run_beamform(const BeamformArgs &args_in) {
    BeamformArgs args = args_in;
    finish_options(args.bf);
    const BeamformerSettings &s = args.bf.settings;
    refuse_output_over_input(args.out, args.in, "the input recording");
    if (!args.angle_track.empty()) refuse_output_over_input(args.out, args.angle_track, "the angle track");
    check_wav_length(args.in, "beamform", args.strict);

    AudioReader reader(args.in, args.raw);
    const AudioInfo info = reader.info();
    require_channels(info, args.in, "beamform needs a 4-channel recording (microphone 0 first)", {4});
    require_rate(info, args.in, "beamform", {8000, 16000, 32000, 48000});
    std::optional<AngleTrack> track;
    if (!args.angle_track.empty()) track = read_angle_track(args.angle_track);

    AudioWriter writer(args.out, 1, info.rate, info.major_format, args.raw.enabled);
    uint64_t written = 0;
    {
        route_library_lines(args.quiet);
        Beamformer bf(info.rate, s);
        Progress progress("beamform", static_cast<uint64_t>(info.frames));
        FrameLoopIo io;
        io.read = [&](int16_t *dst, size_t n) { return reader.read(dst, n); };
        io.write = [&](const int16_t *src, size_t n) { writer.write(src, n); };
        io.angle = [&](long frame) {
            return track ? static_cast<float>(angle_at(*track, frame_time(frame, info.rate))) : s.angle;
        };
        io.progress = [&](uint64_t written) { progress.update(written); };
        written = run_frame_loop(bf, io, args.keep_latency);
        progress.finish();
    }
    writer.commit();
    report_sample_repairs("beamform", reader.clipped(), reader.nonfinite());
    if (!args.quiet) {
        std::fprintf(stderr, "ovnaudio beamform: wrote '%s' (%lld samples at %d Hz, mode %u).\n",
                     args.out.c_str(), static_cast<long long>(written), info.rate, s.mode);
    }
}

} // namespace

Subcommand add_beamform_command(CLI::App &app) {
    auto args = std::make_shared<BeamformArgs>();
    CLI::App *cmd = app.add_subcommand("beamform", "Beamform a 4-channel recording into one channel");
    cmd->add_option("IN", args->in, "4-channel input (8, 16, 32 or 48 kHz); '-' reads standard input")
        ->required();
    cmd->add_option("OUT", args->out,
                    "Mono output (container from the extension, else as IN); '-' writes standard output")
        ->required();
    add_mode_option(*cmd, args->bf);
    CLI::Option *angle = cmd->add_option("--angle", args->bf.settings.angle,
                                         "Look direction in degrees (0: broadside, the +y axis)")
                             ->check(finite_range(kMinAngle, kMaxAngle))
                             ->capture_default_str();
    cmd->add_option("--angle-track", args->angle_track,
                    "Text file of 'time_seconds angle_degrees' lines for a moving talker")
        ->excludes(angle);
    add_array_options(*cmd, args->bf);
    add_tuning_options(*cmd, args->bf);
    add_raw_options(*cmd, args->raw);
    cmd->add_flag("--keep-latency", args->keep_latency,
                  "Keep the beamformer's one-frame (128-sample) delay in the output");
    cmd->add_flag("-q,--quiet", args->quiet, "Hide the library's diagnostic lines and the summary");
    cmd->add_flag("--strict", args->strict, "Refuse a WAV file that holds less than its header announces");
    return {cmd, [args] { run_beamform(*args); }};
}

} // namespace ovntool
