// ovnaudio beamform IN OUT: a 4-channel recording in, the beamformer's mono
// output out, frame by frame through OvnBf_Run. Either side may be a stream
// ("-", a FIFO): each frame's output is written as soon as it is made. The
// beam follows a fixed angle, an angle track, or (--angle auto) the
// direction finder, which sees each frame just before the beamformer does.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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
#include "io/stems.h"
#include "processing/score.h"
#include "processing/direction_finder.h"
#include "io/same_file.h"
#include "io/wav_length.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Cleans one multichannel recording into a mono file or stream, steering as it goes.
// add_beamform_command binds the command line to a BeamformArgs, and run_beamform turns the text
// options into settings, checks the input, and only then builds the writer and runs the frame
// loop. The loop reaches the files through callbacks that share local state: the reader callback
// may update the steering angle that the angle callback then hands out, and the writer callback
// may keep a copy of the output. That copy is what print_score compares with the reference once
// the output has been committed.
struct BeamformArgs {
    std::string in;
    std::string out;
    BeamformerOptions bf;
    std::string angle_track;
    std::string angle_text;  // degrees, or "auto": the direction finder's track
    RawFormat raw;
    bool keep_latency = false;
    bool quiet = false;
    std::string score_reference;  // score the output against this clean talker
    bool json = false;
    bool strict = false;
};

// The output scored against the reference and its scene's stems, on stdout.
void print_score(const BeamformArgs &args, const std::vector<int16_t> &out, int rate) {
    // The rates must match because nothing here resamples: score_output compares the two signals
    // sample by sample.
    int reference_rate = 0;
    const std::vector<double> reference = read_mono(args.score_reference, &reference_rate);
    if (reference_rate != rate) {
        throw ToolError("'" + args.score_reference + "' is at " + std::to_string(reference_rate) +
                        " Hz, the output at " + std::to_string(rate) + " Hz.");
    }
    // A stem that is not there is no error. Its name becomes an empty string, as does the name
    // sibling_stem leaves empty, so a reference without stems beside it can still be scored.
    auto existing = [](const std::string &path) {
        std::FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
        if (f == nullptr) return std::string();
        std::fclose(f);
        return path;
    };
    const ScoreStems stems = read_stems(existing(sibling_stem(args.score_reference, "interferer")),
                                        existing(sibling_stem(args.score_reference, "noise")), rate);
    std::vector<double> y(out.size());
    // Full scale maps to -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (size_t i = 0; i < out.size(); ++i) y[i] = out[i] / 32768.0;
    // The last argument bounds the delay searched for, in samples. Half the rate is half a second,
    // 8000 samples at 16 kHz.
    const ScoreResult r = score_output(reference, y, stems, rate / 2);
    std::printf("%s", args.json ? (score_json(r, rate) + "\n").c_str() : score_text(r, rate).c_str());
    std::fflush(stdout);
}

void run_beamform(const BeamformArgs &args_in) {
    // Worked on as a copy, since the angle and finish_options write into the settings while the
    // parsed arguments stay as they were.
    BeamformArgs args = args_in;
    const bool automatic = args.angle_text == "auto";
    if (!args.angle_text.empty() && !automatic) {
        char *end = nullptr;
        const double v = std::strtod(args.angle_text.c_str(), &end);
        // Rejects text with no number in it, trailing characters as in '30deg', and the 'nan' and
        // 'inf' that strtod accepts.
        if (end == args.angle_text.c_str() || *end != '\0' || !std::isfinite(v)) {
            throw ToolError("--angle needs a number of degrees or 'auto', not '" + args.angle_text + "'.");
        }
        args.bf.settings.angle = static_cast<float>(v);
    }
    finish_options(args.bf);
    // Audio and score text on one stream would corrupt both, so the clash is refused before a file
    // is opened.
    if (!args.score_reference.empty() && args.out == "-") {
        throw ToolError("--score prints to standard output, which OUT already takes.");
    }
    std::vector<int16_t> kept;  // the output, when it is to be scored
    const BeamformerSettings &s = args.bf.settings;
    // Must come before the writer exists, because the input is still being read while the output
    // is written.
    refuse_output_over_input(args.out, args.in, "the input recording");
    if (!args.angle_track.empty()) refuse_output_over_input(args.out, args.angle_track, "the angle track");
    check_wav_length(args.in, "beamform", args.strict);

    AudioReader reader(args.in, args.raw);
    const AudioInfo info = reader.info();
    // The buffers below hold kMics interleaved samples per time step, so another channel count
    // would break their indexing.
    require_channels(info, args.in, "beamform needs a 4-channel recording (microphone 0 first)", {4});
    require_rate(info, args.in, "beamform", {8000, 16000, 32000, 48000});
    std::optional<AngleTrack> track;
    if (!args.angle_track.empty()) track = read_angle_track(args.angle_track);

    // Built after the input checks and the angle track, so that an error in those ends the run
    // before the output is touched.
    AudioWriter writer(args.out, 1, info.rate, info.major_format, args.raw.enabled);
    uint64_t written = 0;
    {
        route_library_lines(args.quiet);
        Beamformer bf(info.rate, s);
        std::optional<DirectionFinder> finder;
        if (automatic) finder.emplace(info.rate, s);
        // With 'auto' no angle was parsed, so the settings' default steers the first frames. After
        // that it holds the last angle found with confidence above zero.
        float found = s.angle;  // until the finder has found a talker
        std::vector<int16_t> padded(static_cast<size_t>(kFrame) * kMics);
        Progress progress("beamform", static_cast<uint64_t>(info.frames));
        FrameLoopIo io;
        // Counts are time steps and not samples: got steps fill got * kMics values. The copy into
        // padded relies on got staying within kFrame.
        io.read = [&](int16_t *dst, size_t n) {
            const size_t got = reader.read(dst, n);
            if (finder && got > 0) {
                // The frame as the beamformer will see it (the loop pads the last one).
                std::copy(dst, dst + got * kMics, padded.begin());
                // Clears what the previous frame left behind. A last read of 50 steps from four
                // microphones copies 200 samples and zeroes the rest.
                std::fill(padded.begin() + static_cast<long>(got) * kMics, padded.end(), int16_t{0});
                const DoaResult r = finder->run(padded.data());
                // Zero confidence means no direction for this frame, so the beam stays where it
                // was and does not jump.
                if (r.confidence > 0.0f) found = r.angle;
            }
            return got;
        };
        // The output is mono, so n is both time steps and samples. The copy grows with the length
        // of the recording and is therefore kept only for scoring.
        io.write = [&](const int16_t *src, size_t n) {
            writer.write(src, n);
            if (!args.score_reference.empty()) kept.insert(kept.end(), src, src + n);
        };
        // With 'auto' the answer is whatever the latest read left in found, so the loop has to
        // read a frame before asking for its angle. Otherwise a track is looked up at the frame's
        // time, and without one the fixed angle holds.
        io.angle = [&](long frame) {
            if (automatic) return found;
            return track ? static_cast<float>(angle_at(*track, frame_time(frame, info.rate))) : s.angle;
        };
        io.progress = [&](uint64_t written) { progress.update(written); };
        written = run_frame_loop(bf, io, args.keep_latency);
        progress.finish();
    }
    // Reached only when the whole loop succeeded; an exception above skips it. Scoring comes
    // afterwards, so a problem with the reference is reported when the output is already in place.
    writer.commit();
    if (!args.score_reference.empty()) print_score(args, kept, info.rate);
    // The reader's counts are complete only after the loop has drained the input. This report does
    // not depend on --quiet.
    report_sample_repairs("beamform", reader.clipped(), reader.nonfinite());
    if (!args.quiet) {
        // Goes to stderr because stdout may be carrying the audio or the score.
        std::fprintf(stderr, "ovnaudio beamform: wrote '%s' (%lld samples at %d Hz, mode %u).\n",
                     args.out.c_str(), static_cast<long long>(written), info.rate, s.mode);
    }
}

} // namespace

Subcommand add_beamform_command(CLI::App &app) {
    // The options write into this object during parsing, after this function has returned. The
    // shared pointer captured by the returned function keeps it alive until then and through the
    // run.
    auto args = std::make_shared<BeamformArgs>();
    CLI::App *cmd = app.add_subcommand("beamform", "Beamform a 4-channel recording into one channel");
    cmd->add_option("IN", args->in, "4-channel input (8, 16, 32 or 48 kHz); '-' reads standard input")
        ->required();
    cmd->add_option("OUT", args->out,
                    "Mono output (container from the extension, else as IN); '-' writes standard output")
        ->required();
    add_mode_option(*cmd, args->bf);
    CLI::Option *angle = cmd->add_option("--angle", args->angle_text,
                                         "Look direction in degrees (0: broadside, the +y axis), or 'auto' to "
                                         "steer every frame with the direction finder's track (default 0)")
                             ->check(finite_range_or_word(kMinAngle, kMaxAngle, "auto"));
    // Excluding --angle means a track never competes with a fixed angle or with the finder.
    cmd->add_option("--angle-track", args->angle_track,
                    "Text file of 'time_seconds angle_degrees' lines for a moving talker")
        ->excludes(angle);
    add_array_options(*cmd, args->bf);
    add_tuning_options(*cmd, args->bf);
    add_raw_options(*cmd, args->raw);
    cmd->add_flag("--keep-latency", args->keep_latency,
                  "Keep the beamformer's one-frame (128-sample) delay in the output");
    cmd->add_flag("-q,--quiet", args->quiet, "Hide the library's diagnostic lines and the summary");
    cmd->add_option("--score", args->score_reference,
                    "Score the output against this clean talker (as ovnaudio score does) on standard output");
    cmd->add_flag("--json", args->json, "With --score: the figures as one JSON object");
    cmd->add_flag("--strict", args->strict, "Refuse a WAV file that holds less than its header announces");
    return {cmd, [args] { run_beamform(*args); }};
}

} // namespace ovntool
