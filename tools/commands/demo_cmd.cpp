// ovnaudio demo: the built-in scene beamformed in every mode and with the tuned
// presets, scored against the clean talker at the array centre (with the
// scene's interferer and noise known, SIR and noise SNR too), with the files
// and the beam pattern in one directory.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "io/atomic_file.h"
#include "io/audio_io.h"
#include "processing/beampattern.h"
#include "commands/commands.h"
#include "commands/option_checks.h"
#include "processing/frame_loop.h"
#include "processing/presets.h"
#include "processing/score.h"
#include "signals/scene.h"
#include "io/library_lines.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Builds a synthetic scene, runs it through a fixed table of beamformer set-ups and scores each
// result against the known talker. run_demo drives it all: it creates the directory, writes the
// scene, then loops over kModes, with every run starting from the same base settings. Each pass
// writes a file and appends a Score, and the first Score is the unprocessed microphone that the
// gains are measured from. The beam pattern and the CSV table are written next, and the scores are
// printed last as a table or as JSON.
struct DemoArgs {
    std::string out = "ovnaudio-demo";
    double duration_s = 4.0;
    uint64_t seed = 1;
    bool verbose = false;
    bool json = false;
};

// One beamformer run of the demo. The file name is relative to the output directory, and a preset
// replaces the mode given here with its own.
struct ModeRun {
    const char *name;
    const char *file;
    const char *preset;  // nullptr: the mode with every other setting at its default
    uint32_t mode;
};

// The order here is the order of processing and of the rows in the table, the CSV and the JSON.
// The names go into the CSV unquoted, so they must not contain a comma.
const ModeRun kModes[] = {
    {"mode 0 (adaptive MVDR)", "mode0.wav", nullptr, 0},
    {"mode 1 (fixed superdirective)", "mode1.wav", nullptr, 1},
    {"mode 3 (MVDR + post-filter)", "mode3.wav", nullptr, 3},
    {"preset adaptive: mode 0 intensity 4", "adaptive.wav", "adaptive", 0},
    {"preset suppress: mode 3 intensity 0", "suppress.wav", "suppress", 3},
};

// One row of results: the label, the file the signal was written to and its figures.
struct Score {
    std::string name;
    std::string file;
    ScoreResult r;
};

// Takes every stride-th sample, so one channel can be lifted out of interleaved audio: a pointer
// to sample m with stride 4 yields channel m. The input must reach index (n - 1) * stride.
std::vector<double> fractions(const int16_t *x, size_t n, size_t stride = 1) {
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = x[i * stride] / 32768.0;
    return out;
}

// Escapes quotes and backslashes only, which suffices for the fixed labels and file names passed
// in below.
std::string json_text(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Creates each missing parent in turn: 'a/b' makes 'a', then 'a/b'. The search starts one past the
// last slash, so the leading slash of an absolute path is not taken for a directory of its own.
void make_directory(const std::string &dir) {
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        path = dir.substr(0, pos);
        if (path.empty()) continue;
        // A directory that already exists is fine, so the demo can be repeated into the same
        // place.
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            throw ToolError("cannot create the directory '" + path + "': " + std::strerror(errno) + ".");
        }
    }
    struct stat st {};
    // mkdir reports EEXIST for an ordinary file too, and an empty name skips the loop body
    // entirely. This check catches both.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw ToolError("'" + dir + "' is not a directory.");
    }
}

void run_demo(const DemoArgs &args) {
    make_directory(args.out);
    const std::string dir = args.out + "/";
    SceneConfig scene_config;
    scene_config.duration_s = args.duration_s;
    scene_config.seed = args.seed;
    // Printed to stderr so that stdout holds nothing but the scores, which matters with --json.
    std::fprintf(stderr,
                 "ovnaudio demo: %.1f s at %d Hz, 4-microphone line with %g cm spacing; talker at %g\u00b0, "
                 "interfering talker at %g\u00b0, diffuse noise.\n",
                 scene_config.duration_s, scene_config.rate, scene_config.spacing_cm, scene_config.talker_angle,
                 scene_config.interferers.front().angle);
    const Scene scene = make_scene(scene_config);
    const size_t n = scene.frames();
    write_audio(dir + "scene.wav", scene.mics.data(), n, 4, scene.rate);
    write_audio(dir + "reference.wav", scene.reference.data(), n, 1, scene.rate);
    write_audio(dir + "target.wav", scene.target.data(), n, 1, scene.rate);

    // Scored against the talker at the array centre, where the beam is aligned.
    const std::vector<double> target = fractions(scene.target.data(), n);
    ScoreStems stems;
    stems.interferer = fractions(scene.interference.data(), n);
    // The noise is interleaved over four channels and becomes one stem per microphone, while the
    // interference is read as a single channel.
    for (size_t m = 0; m < 4; ++m) stems.noise.push_back(fractions(scene.noise.data() + m, n, 4));
    // The largest delay the scoring searches, in samples: a tenth of a second, or 1600 at 16 kHz.
    const long max_lag = scene.rate / 10;
    std::vector<Score> scores;
    // Must stay the first entry, because the table's gain column subtracts the SNR of
    // scores.front().
    scores.push_back({"microphone 0", "scene.wav", score_output(target, fractions(scene.mics.data(), n, 4), stems, max_lag)});

    // Angle, spacing and temperature come from the scene, so the beam is steered for the geometry
    // that was simulated. The cast drops any fraction of a degree from the temperature.
    BeamformerSettings settings;
    settings.angle = static_cast<float>(scene_config.talker_angle);
    settings.spacing_cm = static_cast<float>(scene_config.spacing_cm);
    settings.temperature = static_cast<uint32_t>(scene_config.temperature);
    PatternResult pattern;
    {
        route_library_lines(!args.verbose);
        for (const ModeRun &m : kModes) {
            // A fresh copy for each run keeps one preset's values from leaking into the next.
            BeamformerSettings run = settings;
            run.mode = m.mode;
            if (m.preset != nullptr) {
                const Preset *p = find_preset(m.preset);
                run.mode = p->mode;
                run.intensity = p->intensity;
                run.calibration = p->calibration;
                run.vad_enable = p->vad_enable;
            }
            const std::vector<int16_t> out = beamform_signal(scene.mics.data(), n, scene.rate, run);
            write_audio(dir + m.file, out.data(), out.size(), 1, scene.rate);
            scores.push_back({m.name, m.file, score_output(target, fractions(out.data(), out.size()), stems, max_lag)});
        }
        PatternConfig pc;
        pc.rate = scene.rate;
        // The pattern uses the base settings without any preset, aimed at the talker, with the
        // first interferer's direction as the noise to adapt to.
        pc.settings = settings;
        pc.look_angle = scene_config.talker_angle;
        pc.noise_angle = scene_config.interferers.front().angle;
        pattern = measure_beampattern(pc);
    }
    write_text_file(dir + "beampattern.svg",
                    pattern_svg(pattern, "4-microphone line, 4 cm spacing, 16000 Hz; gain in dB "
                                         "relative to the array centre"));
    write_text_file(dir + "beampattern.csv", pattern_csv(pattern));

    std::string csv = "signal,file,snr_db,si_sdr_db,sir_db,noise_snr_db,target_gain_db,delay_samples\n";
    char line[200];
    for (const Score &s : scores) {
        // A row longer than the buffer would be cut and lose its newline, so labels have to stay
        // short.
        std::snprintf(line, sizeof line, "%s,%s,%.2f,%.2f,%.2f,%.2f,%.2f,%ld\n", s.name.c_str(), s.file.c_str(),
                      s.r.snr_db, s.r.si_sdr_db, s.r.sir_db, s.r.noise_snr_db, s.r.target_gain_db, s.r.delay);
        csv += line;
    }
    write_text_file(dir + "scores.csv", csv);

    // Only the printed form differs; by now all the files have been written, whichever form is
    // chosen.
    if (args.json) {
        std::printf("[\n");
        for (size_t i = 0; i < scores.size(); ++i) {
            const std::string object = score_json(scores[i].r, scene.rate);
            // Joins two objects into one: skipping the first character of score_json's text drops
            // its opening brace, so its fields continue the object begun here and its closing
            // brace ends it. This relies on the text starting with that brace. The last entry gets
            // no comma, as JSON requires.
            std::printf("  {\"signal\": %s, \"file\": %s, %s%s\n", json_text(scores[i].name).c_str(),
                        json_text(scores[i].file).c_str(), object.c_str() + 1, i + 1 < scores.size() ? "," : "");
        }
        std::printf("]\n");
        std::fflush(stdout);
        return;
    }
    std::printf("%-36s %7s %9s %8s %7s %9s %9s\n", "signal", "SNR dB", "SI-SDR dB", "gain dB", "SIR dB",
                "noise dB", "target dB");
    for (const Score &s : scores) {
        // The gain is this row's SNR minus that of microphone 0: 9.50 against 3.00 prints 6.50,
        // and the microphone's own row prints 0.00.
        std::printf("%-36s %7.2f %9.2f %8.2f %7.2f %9.2f %9.2f\n", s.name.c_str(), s.r.snr_db, s.r.si_sdr_db,
                    s.r.snr_db - scores.front().r.snr_db, s.r.sir_db, s.r.noise_snr_db, s.r.target_gain_db);
    }
    std::printf("\nScored against the clean talker at the array centre (target.wav), the beamformer's\n"
                "one-frame latency removed: SNR counts everything but the talker as noise, \"gain\" is its\n"
                "rise over microphone 0; SIR and \"noise\" compare the talker in the output with what is\n"
                "left of the interferer and of the diffuse and sensor noise; \"target\" is the talker's\n"
                "level in the output. Mode 1 is the preset faithful. Files in %s:\n"
                "  scene.wav (4 channels), target.wav, reference.wav (talker at microphone 0), mode0.wav,\n"
                "  mode1.wav, mode3.wav, adaptive.wav, suppress.wav, beampattern.svg (polar plot),\n"
                "  beampattern.csv, scores.csv\n",
                args.out.c_str());
    std::fflush(stdout);
}

} // namespace

Subcommand add_demo_command(CLI::App &app) {
    // Outlives this function through the captured pointer, since parsing and the run both happen
    // later.
    auto args = std::make_shared<DemoArgs>();
    CLI::App *cmd = app.add_subcommand("demo", "Simulate a scene, beamform it in every mode and score it");
    cmd->add_option("--out", args->out, "Directory for the files")->capture_default_str();
    cmd->add_option("--duration", args->duration_s, "Length of the scene in seconds")
        ->check(finite_range(1.0, 60.0))
        ->capture_default_str();
    cmd->add_option("--seed", args->seed, "Seed of the scene's generators")->capture_default_str();
    cmd->add_flag("--verbose", args->verbose, "Show the library's diagnostic lines");
    cmd->add_flag("--json", args->json, "Print the scores as a JSON array in place of the table");
    return {cmd, [args] { run_demo(*args); }};
}

} // namespace ovntool
