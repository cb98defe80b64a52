// ovnaudio vad IN: the voice activity detector over a mono or two-channel
// file; prints the speech segments and the share of speech. On standard
// input it prints each change ("1.024\tspeech on") as it happens.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "io/atomic_file.h"
#include "io/audio_io.h"
#include "commands/commands.h"
#include "commands/stream_options.h"
#include "io/input_checks.h"
#include "ovnaudio.h"
#include "io/library_lines.h"
#include "io/same_file.h"
#include "io/wav_length.h"
#include "tool_error.h"
#include "processing/vad_segments.h"

namespace ovntool {
namespace {

// Runs a voice activity detector over a recording in frames of 128 samples and reports where
// speech lies. run_vad checks the input, passes each frame to a Detector and collects one 0 or 1
// per frame. speech_segments turns that list into the segments for the table and the label file,
// and the same list gives the speech ratio. Standard input takes a live path, which prints changes
// during the loop in place of the table.
constexpr size_t kVadFrame = 128;  // samples per channel per OvnVad_Run

struct VadArgs {
    std::string in;
    std::string sensitivity = "mid";
    std::string labels;
    RawFormat raw;
    bool quiet = false;
    bool strict = false;
};

// One detector handle in its own malloc'd buffer (OvnVad_Free frees it).
class Detector {
public:
    Detector(int rate, int channels, uint32_t sensitivity) {
        void *buffer = std::malloc(OvnVad_GetBufferSize());
        if (buffer == nullptr) throw ToolError("out of memory for the detector.");
        VadInit init{};
        init.point_number = static_cast<int32_t>(kVadFrame);
        init.channel_num = channels;
        init.sample_rate = rate;
        handle_ = OvnVad_Init(buffer, &init);
        VadConfig config{};
        config.delay_frame = 0;
        config.sensitivity = sensitivity;
        if (handle_ == nullptr || OvnVad_Config(handle_, &config) != 0 || OvnVad_SetMode(handle_, 1) != 0) {
            // The destructor does not run when a constructor throws, so the buffer has to be freed
            // by hand here.
            std::free(buffer);
            throw ToolError("the voice activity detector could not be set up at " + std::to_string(rate) +
                            " Hz.");
        }
    }
    ~Detector() { OvnVad_Free(handle_); }
    // A copy would share the handle, and both destructors would free it.
    Detector(const Detector &) = delete;
    Detector &operator=(const Detector &) = delete;

    // Any result other than 1 counts as no speech, so decisions hold only 0 and 1 and can be
    // summed later.
    int run(const int16_t *frame) { return OvnVad_Run(handle_, frame) == 1 ? 1 : 0; }

private:
    void *handle_ = nullptr;
};

void print_event(bool speech, size_t sample, int rate) {
    std::printf("%.3f\tspeech %s\n", static_cast<double>(sample) / rate, speech ? "on" : "off");
    // Standard output into a pipe is buffered in blocks; without the flush a reader would see
    // changes late.
    std::fflush(stdout);
}

void run_vad(const VadArgs &args) {
    static const std::map<std::string, uint32_t> kSensitivity = {{"low", 0}, {"mid", 1}, {"high", 2}};
    // Done before the labels are written, so that they cannot replace the recording being read.
    if (!args.labels.empty()) refuse_output_over_input(args.labels, args.in, "the input recording");
    check_wav_length(args.in, "vad", args.strict);
    // Comes before the detector is created, so that lines the library prints during its set-up are
    // covered too.
    route_library_lines(args.quiet);
    AudioReader reader(args.in, args.raw);
    const AudioInfo info = reader.info();
    require_channels(info, args.in, "vad needs a mono or two-channel file", {1, 2});
    require_rate(info, args.in, "vad", {8000, 16000});

    // One decision per frame of 128 samples, the last frame padded with
    // silence. On standard input the changes are printed as they happen.
    const bool live = args.in == "-";
    // at() throws for an unknown word. The IsMember list of --sensitivity admits just the keys of
    // this map, so the two must change together.
    Detector detector(info.rate, info.channels, kSensitivity.at(args.sensitivity));
    std::vector<int> decisions;
    std::vector<int16_t> frame(kVadFrame * static_cast<size_t>(info.channels));
    size_t total = 0;
    int previous = 0;
    for (;;) {
        // A short read fills only the start of the buffer; without clearing, the rest would still
        // hold samples of the previous frame.
        std::fill(frame.begin(), frame.end(), int16_t{0});
        const size_t got = reader.read(frame.data(), kVadFrame);
        if (got == 0) break;
        const int decision = detector.run(frame.data());
        // total has not yet grown by this frame, so the event carries the time of the frame's
        // first sample: 128 full frames before it at 16000 Hz give 16384 / 16000 = 1.024 s.
        if (live && decision != previous) print_event(decision == 1, total, info.rate);
        decisions.push_back(decision);
        previous = decision;
        // Counts samples per channel without the padding: 300 samples give three decisions but a
        // total of 300, not 384.
        total += got;
        // A short read is taken as the end of the input.
        if (got < kVadFrame) break;
    }
    // Speech that lasts to the end gets its closing "off" here, so every "on" printed has a
    // partner.
    if (live && previous == 1) print_event(false, total, info.rate);
    report_sample_repairs("vad", reader.clipped(), reader.nonfinite());

    const std::vector<Segment> segments = speech_segments(decisions, kVadFrame, total, info.rate);
    if (!args.labels.empty()) write_text_file(args.labels, audacity_labels(segments));

    size_t speech = 0;
    for (int d : decisions) speech += static_cast<size_t>(d);
    if (!live) {
        std::printf("start_s\tend_s\n");
        for (const Segment &s : segments) std::printf("%.3f\t%.3f\n", s.start_s, s.end_s);
    }
    // An input without samples gives no decisions, and the ratio is then 0 instead of a division
    // by zero.
    const double ratio = decisions.empty() ? 0.0 : static_cast<double>(speech) / decisions.size();
    // The frame length follows from the rate: 8.0 ms at 16000 Hz and 16.0 ms at 8000 Hz.
    std::printf("speech ratio %.3f (%zu of %zu frames of %.1f ms)\n", ratio, speech, decisions.size(),
                1000.0 * kVadFrame / info.rate);
}

} // namespace

Subcommand add_vad_command(CLI::App &app) {
    auto args = std::make_shared<VadArgs>();
    CLI::App *cmd = app.add_subcommand("vad", "Find the speech in a mono or two-channel recording");
    cmd->add_option("IN", args->in,
                    "Mono or two-channel input at 8 or 16 kHz; '-' reads standard input and prints "
                    "the changes as they happen")
        ->required();
    cmd->add_option("--sensitivity", args->sensitivity, "How readily frames count as speech")
        ->check(CLI::IsMember({"low", "mid", "high"}))
        ->capture_default_str();
    cmd->add_option("--labels", args->labels, "Write the segments as an Audacity label track");
    add_raw_options(*cmd, args->raw);
    cmd->add_flag("-q,--quiet", args->quiet, "Hide the library's diagnostic lines");
    cmd->add_flag("--strict", args->strict, "Refuse a WAV file that holds less than its header announces");
    return {cmd, [args] { run_vad(*args); }};
}

} // namespace ovntool
