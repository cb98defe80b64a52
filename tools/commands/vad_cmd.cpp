// ovnaudio vad IN: the voice activity detector over a mono or two-channel
// file; prints the speech segments and the share of speech.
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
#include "io/input_checks.h"
#include "ovnaudio.h"
#include "io/stdout_mute.h"
#include "tool_error.h"
#include "processing/vad_segments.h"

namespace ovntool {
namespace {

constexpr size_t kVadFrame = 128;  // samples per channel per OvnVad_Run

struct VadArgs {
    std::string in;
    std::string sensitivity = "mid";
    std::string labels;
    bool quiet = false;
};

// Runs the detector over the whole file, one decision per frame.
std::vector<int> detect(const Audio &audio, uint32_t sensitivity) {
    const size_t channels = static_cast<size_t>(audio.info.channels);
    void *buffer = std::malloc(OvnVad_GetBufferSize());
    if (buffer == nullptr) throw ToolError("out of memory for the detector.");
    VadInit init{};
    init.point_number = static_cast<int32_t>(kVadFrame);
    init.channel_num = static_cast<int32_t>(channels);
    init.sample_rate = audio.info.rate;
    void *vad = OvnVad_Init(buffer, &init);
    VadConfig config{};
    config.delay_frame = 0;
    config.sensitivity = sensitivity;
    if (vad == nullptr || OvnVad_Config(vad, &config) != 0 || OvnVad_SetMode(vad, 1) != 0) {
        std::free(buffer);
        throw ToolError("the voice activity detector could not be set up at " +
                        std::to_string(audio.info.rate) + " Hz.");
    }
    std::vector<int> decisions;
    std::vector<int16_t> frame(kVadFrame * channels);
    const size_t total = audio.frames();
    for (size_t pos = 0; pos < total; pos += kVadFrame) {
        const size_t n = std::min(kVadFrame, total - pos);
        std::fill(frame.begin(), frame.end(), int16_t{0});
        std::copy(audio.samples.begin() + static_cast<long>(pos * channels),
                  audio.samples.begin() + static_cast<long>((pos + n) * channels), frame.begin());
        decisions.push_back(OvnVad_Run(vad, frame.data()) == 1 ? 1 : 0);
    }
    OvnVad_Free(vad);
    return decisions;
}

void run_vad(const VadArgs &args) {
    static const std::map<std::string, uint32_t> kSensitivity = {{"low", 0}, {"mid", 1}, {"high", 2}};
    const Audio audio = read_audio(args.in);
    require_channels(audio.info, args.in, "vad needs a mono or two-channel file", {1, 2});
    require_rate(audio.info, args.in, "vad", {8000, 16000});

    std::vector<int> decisions;
    {
        StdoutMute mute(args.quiet);
        decisions = detect(audio, kSensitivity.at(args.sensitivity));
    }
    const std::vector<Segment> segments =
        speech_segments(decisions, kVadFrame, audio.frames(), audio.info.rate);
    if (!args.labels.empty()) write_text_file(args.labels, audacity_labels(segments));

    size_t speech = 0;
    for (int d : decisions) speech += static_cast<size_t>(d);
    std::printf("start_s\tend_s\n");
    for (const Segment &s : segments) std::printf("%.3f\t%.3f\n", s.start_s, s.end_s);
    const double ratio = decisions.empty() ? 0.0 : static_cast<double>(speech) / decisions.size();
    std::printf("speech ratio %.3f (%zu of %zu frames of %.1f ms)\n", ratio, speech, decisions.size(),
                1000.0 * kVadFrame / audio.info.rate);
}

} // namespace

Subcommand add_vad_command(CLI::App &app) {
    auto args = std::make_shared<VadArgs>();
    CLI::App *cmd = app.add_subcommand("vad", "Find the speech in a mono or two-channel recording");
    cmd->add_option("IN", args->in, "Mono or two-channel input at 8 or 16 kHz")->required();
    cmd->add_option("--sensitivity", args->sensitivity, "How readily frames count as speech")
        ->check(CLI::IsMember({"low", "mid", "high"}))
        ->capture_default_str();
    cmd->add_option("--labels", args->labels, "Write the segments as an Audacity label track");
    cmd->add_flag("-q,--quiet", args->quiet, "Hide the library's diagnostic lines");
    return {cmd, [args] { run_vad(*args); }};
}

} // namespace ovntool
