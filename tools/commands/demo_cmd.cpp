// ovnaudio demo: the built-in scene beamformed in every mode, scored against
// the clean talker, with the files and the beam pattern in one directory.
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
#include "processing/metrics.h"
#include "signals/scene.h"
#include "io/library_lines.h"
#include "tool_error.h"

namespace ovntool {
namespace {

struct DemoArgs {
    std::string out = "ovnaudio-demo";
    double duration_s = 4.0;
    uint64_t seed = 1;
    bool verbose = false;
};

struct ModeRun {
    uint32_t mode;
    const char *name;
    const char *file;
};

const ModeRun kModes[] = {
    {0, "mode 0 (adaptive MVDR)", "mode0.wav"},
    {1, "mode 1 (fixed superdirective)", "mode1.wav"},
    {3, "mode 3 (MVDR + post-filter)", "mode3.wav"},
};

struct Score {
    std::string name;
    std::string file;
    double snr_db;
    double si_sdr_db;
};

void make_directory(const std::string &dir) {
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        path = dir.substr(0, pos);
        if (path.empty()) continue;
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            throw ToolError("cannot create the directory '" + path + "': " + std::strerror(errno) + ".");
        }
    }
    struct stat st {};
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
    std::fprintf(stderr,
                 "ovnaudio demo: %.1f s at %d Hz, 4-microphone line with %g cm spacing; talker at %g\u00b0, "
                 "interfering talker at %g\u00b0, diffuse noise.\n",
                 scene_config.duration_s, scene_config.rate, scene_config.spacing_cm, scene_config.talker_angle,
                 scene_config.interferer_angle);
    const Scene scene = make_scene(scene_config);
    const size_t n = scene.frames();
    write_audio(dir + "scene.wav", scene.mics.data(), n, 4, scene.rate);
    write_audio(dir + "reference.wav", scene.reference.data(), n, 1, scene.rate);

    std::vector<Score> scores;
    std::vector<int16_t> mic0(n);
    for (size_t i = 0; i < n; ++i) mic0[i] = scene.mics[4 * i];
    scores.push_back({"microphone 0", "scene.wav", snr_db(mic0.data(), scene.reference.data(), n),
                      si_sdr_db(mic0.data(), scene.reference.data(), n)});

    BeamformerSettings settings;
    settings.angle = static_cast<float>(scene_config.talker_angle);
    settings.spacing_cm = static_cast<float>(scene_config.spacing_cm);
    settings.temperature = static_cast<uint32_t>(scene_config.temperature);
    PatternResult pattern;
    {
        route_library_lines(!args.verbose);
        for (const ModeRun &m : kModes) {
            settings.mode = m.mode;
            const std::vector<int16_t> out = beamform_signal(scene.mics.data(), n, scene.rate, settings);
            write_audio(dir + m.file, out.data(), out.size(), 1, scene.rate);
            scores.push_back({m.name, m.file, snr_db(out.data(), scene.reference.data(), n),
                              si_sdr_db(out.data(), scene.reference.data(), n)});
        }
        PatternConfig pc;
        pc.rate = scene.rate;
        pc.settings = settings;
        pc.look_angle = scene_config.talker_angle;
        pc.noise_angle = scene_config.interferer_angle;
        pattern = measure_beampattern(pc);
    }
    write_text_file(dir + "beampattern.svg",
                    pattern_svg(pattern, "4-microphone line, 4 cm spacing, 16000 Hz; gain in dB "
                                         "relative to the array centre"));
    write_text_file(dir + "beampattern.csv", pattern_csv(pattern));

    std::string csv = "signal,file,snr_db,si_sdr_db\n";
    char line[160];
    for (const Score &s : scores) {
        std::snprintf(line, sizeof line, "%s,%s,%.2f,%.2f\n", s.name.c_str(), s.file.c_str(), s.snr_db,
                      s.si_sdr_db);
        csv += line;
    }
    write_text_file(dir + "scores.csv", csv);

    std::printf("%-32s %8s %10s %12s\n", "signal", "SNR dB", "SI-SDR dB", "SNR gain dB");
    for (const Score &s : scores) {
        std::printf("%-32s %8.2f %10.2f %12.2f\n", s.name.c_str(), s.snr_db, s.si_sdr_db,
                    s.snr_db - scores.front().snr_db);
    }
    std::printf("\nScored against the clean talker at microphone 0 (reference.wav), the beamformer's\n"
                "one-frame latency removed. Files in %s:\n"
                "  scene.wav (4 channels), reference.wav, mode0.wav, mode1.wav, mode3.wav,\n"
                "  beampattern.svg (polar plot), beampattern.csv, scores.csv\n",
                args.out.c_str());
    std::fflush(stdout);
}

} // namespace

Subcommand add_demo_command(CLI::App &app) {
    auto args = std::make_shared<DemoArgs>();
    CLI::App *cmd = app.add_subcommand("demo", "Simulate a scene, beamform it in every mode and score it");
    cmd->add_option("--out", args->out, "Directory for the files")->capture_default_str();
    cmd->add_option("--duration", args->duration_s, "Length of the scene in seconds")
        ->check(finite_range(1.0, 60.0))
        ->capture_default_str();
    cmd->add_option("--seed", args->seed, "Seed of the scene's generators")->capture_default_str();
    cmd->add_flag("--verbose", args->verbose, "Show the library's diagnostic lines");
    return {cmd, [args] { run_demo(*args); }};
}

} // namespace ovntool
