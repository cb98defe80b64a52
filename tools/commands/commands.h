// The subcommands of ovnaudio. Each adds itself to the application and hands
// back the function that runs it once the command line has been parsed.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace ovntool {

struct Subcommand {
    CLI::App *app;
    std::function<void()> run;  // throws ToolError on bad input
};

Subcommand add_beamform_command(CLI::App &app);
Subcommand add_vad_command(CLI::App &app);
Subcommand add_simulate_command(CLI::App &app);
Subcommand add_beampattern_command(CLI::App &app);
Subcommand add_demo_command(CLI::App &app);
Subcommand add_score_command(CLI::App &app);
Subcommand add_locate_command(CLI::App &app);

} // namespace ovntool
