// ovnaudio: the command-line front end of the beamformer and the detector.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "commands/commands.h"
#include "tool_error.h"

#ifndef OVN_VERSION
// Registers the subcommands with CLI11, parses the command line and runs the command that was
// given. Failures are turned into a message on stderr and an exit status: usage errors from the
// parser or the command give kExitUsage, other caught exceptions kExitFailure. The commands have
// to be added before parsing, because they define what the parser accepts.
#define OVN_VERSION "unknown"
#endif

int main(int argc, char **argv) {
    CLI::App app{"ovnaudio: four-microphone beamformer and voice activity detector"};
    // The text is joined by literal concatenation, so OVN_VERSION must be a string literal.
    app.set_version_flag("--version", "ovnaudio " OVN_VERSION);
    app.require_subcommand(1);
    std::vector<ovntool::Subcommand> commands = {
        ovntool::add_beamform_command(app),    ovntool::add_vad_command(app),
        ovntool::add_simulate_command(app),    ovntool::add_beampattern_command(app),
        ovntool::add_demo_command(app),        ovntool::add_score_command(app),
        ovntool::add_locate_command(app),
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version are "errors" with status 0 that CLI11 prints.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "ovnaudio: %s\n", e.what());
        return ovntool::kExitUsage;
    }
    for (const ovntool::Subcommand &c : commands) {
        if (!c.app->parsed()) continue;
        try {
            c.run();
            return 0;
        } catch (const ovntool::UsageError &e) {
            // Flushing first keeps output already produced ahead of the error message when both
            // streams go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "ovnaudio %s: %s\n", c.app->get_name().c_str(), e.what());
            return ovntool::kExitUsage;
        } catch (const ovntool::ToolError &e) {
            std::fflush(stdout);
            std::fprintf(stderr, "ovnaudio %s: %s\n", c.app->get_name().c_str(), e.what());
        } catch (const std::exception &e) {
            std::fflush(stdout);
            std::fprintf(stderr, "ovnaudio %s: unexpected failure: %s.\n", c.app->get_name().c_str(), e.what());
        }
        // Shared end of the two handlers above that do not return themselves.
        return ovntool::kExitFailure;
    }
    return ovntool::kExitFailure;
}
