// ovnaudio simulate OUT: a 4-channel scene from the built-in generators, and
// the clean talker at microphone 0 as a reference.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>

#include "io/audio_io.h"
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
    // Both files are complete before either is moved into place.
    AudioWriter mics(args.out, 4, scene.rate);
    AudioWriter clean(reference, 1, scene.rate);
    mics.write(scene.mics.data(), scene.frames());
    clean.write(scene.reference.data(), scene.frames());
    mics.commit();
    clean.commit();
    if (!args.quiet) {
        if (scene.headroom_scale < 1.0) {
            std::fprintf(stderr, "ovnaudio simulate: note: the mix was lowered by %.1f dB to avoid clipping.\n",
                         -20.0 * std::log10(scene.headroom_scale));
        }
        std::fprintf(stderr, "ovnaudio simulate: wrote '%s' (4 channels) and '%s' (reference), %.2f s at %d Hz.\n",
                     args.out.c_str(), reference.c_str(), static_cast<double>(scene.frames()) / scene.rate,
                     scene.rate);
    }
}

} // namespace

Subcommand add_simulate_command(CLI::App &app) {
    auto args = std::make_shared<SimulateArgs>();
    CLI::App *cmd = app.add_subcommand("simulate", "Generate a 4-channel test scene");
    cmd->add_option("OUT", args->out, "4-channel output file")->required();
    cmd->add_option("--reference", args->reference,
                    "Where to write the clean talker at microphone 0 (default: OUT.reference.EXT)");
    add_scene_options(*cmd, args->scene);
    cmd->add_flag("-q,--quiet", args->quiet, "Print nothing on success");
    return {cmd, [args] { run_simulate(*args); }};
}

} // namespace ovntool
