// ovnaudio simulate OUT: a 4-channel scene from the built-in generators or the
// user's recordings, and its parts alone beside it: OUT.target (the clean
// talker at the array centre, what a beam steered at it should give),
// OUT.reference (the clean talker at microphone 0), OUT.interferer (every
// interferer at the centre) and OUT.noise (diffuse and sensor noise, four
// channels), the stems score reads.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>

#include "io/audio_io.h"
#include "io/stems.h"
#include "io/same_file.h"
#include "tool_error.h"
#include "commands/commands.h"
#include "signals/scene.h"
#include "commands/scene_options.h"

namespace ovntool {
namespace {

struct SimulateArgs {
    std::string out;
    std::string reference;
    SceneOptions scene;
    bool quiet = false;
};

void run_simulate(const SimulateArgs &args_in) {
    SimulateArgs args = args_in;
    finish_scene_options(args.scene);
    const std::string reference = args.reference.empty() ? reference_path_for(args.out) : args.reference;
    if (reference == args.out || same_file(reference, args.out)) {
        throw UsageError("--reference '" + reference + "' names the output '" + args.out +
                         "' itself; the two files need two paths.");
    }
    const Scene scene = make_scene(args.scene.config);
    const std::string target = stem_path(args.out, "target");
    // Every file is complete before any is moved into place.
    AudioWriter mics(args.out, 4, scene.rate);
    AudioWriter clean(reference, 1, scene.rate);
    AudioWriter centre(target, 1, scene.rate);
    AudioWriter interference(stem_path(args.out, "interferer"), 1, scene.rate);
    AudioWriter noise(stem_path(args.out, "noise"), 4, scene.rate);
    mics.write(scene.mics.data(), scene.frames());
    clean.write(scene.reference.data(), scene.frames());
    centre.write(scene.target.data(), scene.frames());
    interference.write(scene.interference.data(), scene.frames());
    noise.write(scene.noise.data(), scene.frames());
    mics.commit();
    clean.commit();
    centre.commit();
    interference.commit();
    noise.commit();
    if (!args.quiet) {
        if (scene.headroom_scale < 1.0) {
            std::fprintf(stderr, "ovnaudio simulate: note: the mix was lowered by %.1f dB to avoid clipping.\n",
                         -20.0 * std::log10(scene.headroom_scale));
        }
        std::fprintf(stderr, "ovnaudio simulate: wrote '%s' (4 channels), '%s' (talker at the array centre: score "
                     "against this), '%s' (talker at microphone 0) and the interferer and noise stems, %.2f s at %d Hz.\n",
                     args.out.c_str(), target.c_str(), reference.c_str(), static_cast<double>(scene.frames()) / scene.rate,
                     scene.rate);
    }
}

} // namespace

Subcommand add_simulate_command(CLI::App &app) {
    auto args = std::make_shared<SimulateArgs>();
    CLI::App *cmd = app.add_subcommand(
        "simulate", "Generate a 4-channel test scene and its stems (OUT.target.wav, OUT.reference.wav, "
                    "OUT.interferer.wav, OUT.noise.wav)");
    cmd->add_option("OUT", args->out, "4-channel output file")->required();
    cmd->add_option("--reference", args->reference,
                    "Where to write the clean talker at microphone 0 (default: OUT.reference.EXT)");
    add_scene_options(*cmd, args->scene);
    cmd->add_flag("-q,--quiet", args->quiet, "Print nothing on success");
    return {cmd, [args] { run_simulate(*args); }};
}

} // namespace ovntool
