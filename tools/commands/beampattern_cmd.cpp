// ovnaudio beampattern --svg FILE: the measured polar response of the array
// as a picture, with the numbers in a CSV file beside it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "io/atomic_file.h"
#include "io/same_file.h"
#include "processing/beampattern.h"
#include "commands/bf_options.h"
#include "commands/commands.h"
#include "commands/option_checks.h"
#include "io/library_lines.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Measures how the array responds to sound from each direction and writes the result as an SVG and
// a CSV. Parsing fills a BeampatternArgs, whose pattern part takes the rate and angles directly
// while the array options go through BeamformerOptions. run_beampattern joins the two into one
// PatternConfig, settles both output paths, measures once and renders both files from that single
// result. Bad frequencies or clashing paths are therefore reported before the measurement starts.
struct BeampatternArgs {
    std::string svg;
    std::string csv;
    std::string frequencies = "500,1000,2000,4000";
    PatternConfig pattern;
    BeamformerOptions bf;
    bool quiet = false;
};

// Reads numbers separated by commas or spaces, skipping repeated separators, so '500,,1000' gives
// two values.
std::vector<double> parse_frequencies(const std::string &text, int rate) {
    std::vector<double> values;
    const char *p = text.c_str();
    while (*p != '\0') {
        if (*p == ',' || *p == ' ') {
            ++p;
            continue;
        }
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        // The negated comparison also catches NaN. The upper bound is half the rate and is itself
        // excluded: at 16000 Hz, 7999 passes and 8000 does not. Text after a number, as in '500x',
        // fails on the next turn, when strtod makes no progress.
        if (end == p || !(v > 0.0) || v >= rate / 2.0) {
            throw UsageError("--freq needs comma-separated frequencies between 0 and " +
                            std::to_string(rate / 2) + " Hz, got '" + text + "'.");
        }
        values.push_back(v);
        p = end;
    }
    // Text made only of separators passes the loop with nothing collected, so emptiness is tested
    // here.
    if (values.empty() || values.size() > 6) throw UsageError("--freq takes one to six frequencies.");
    return values;
}

// Swaps the extension, but only a dot in the last path component counts: 'out/plot.svg' gives
// 'out/plot.csv', while 'out.d/plot' has its dot before the slash and gives 'out.d/plot.csv'.
std::string csv_path_for(const std::string &svg) {
    const size_t slash = svg.find_last_of('/');
    const size_t dot = svg.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return svg + ".csv";
    return svg.substr(0, dot) + ".csv";
}

void run_beampattern(const BeampatternArgs &args_in) {
    BeampatternArgs args = args_in;
    finish_options(args.bf);
    PatternConfig &c = args.pattern;
    // Taken after finish_options, which is what puts the parsed layout into the settings; copied
    // earlier, the measurement would miss --layout.
    c.settings = args.bf.settings;
    c.frequencies = parse_frequencies(args.frequencies, c.rate);
    const std::string csv = args.csv.empty() ? csv_path_for(args.svg) : args.csv;
    // Also reached without --csv: a picture named 'plot.csv' derives the same name for its table,
    // and the second write would replace the first.
    if (csv == args.svg || same_file(csv, args.svg)) {
        throw UsageError("--csv '" + csv + "' names the picture '" + args.svg +
                         "' itself; the two files need two paths.");
    }
    PatternResult result;
    {
        route_library_lines(args.quiet);
        result = measure_beampattern(c);
    }
    char caption[256];
    // snprintf cuts a long layout description to fit the buffer instead of running past it.
    std::snprintf(caption, sizeof caption, "%s, %d Hz, %g \u00b0C; gain in dB relative to the array centre",
                  describe_layout(c.settings.layout, c.settings.spacing_cm).c_str(), c.rate,
                  static_cast<double>(c.settings.temperature));
    write_text_file(args.svg, pattern_svg(result, caption));
    write_text_file(csv, pattern_csv(result));
    if (!args.quiet) {
        std::fprintf(stderr, "ovnaudio beampattern: wrote '%s' and '%s'.\n", args.svg.c_str(), csv.c_str());
    }
}

} // namespace

Subcommand add_beampattern_command(CLI::App &app) {
    // Shared with the returned function, because parsing fills it and the run reads it after this
    // function has ended.
    auto args = std::make_shared<BeampatternArgs>();
    CLI::App *cmd = app.add_subcommand(
        "beampattern", "Measure the polar response in mode 1 and in mode 0 adapted to a noise direction");
    cmd->add_option("--svg", args->svg, "Polar plot to write")->required();
    cmd->add_option("--csv", args->csv, "Table to write (default: the SVG's name with .csv)");
    cmd->add_option("--rate", args->pattern.rate, "Sampling rate in Hz")
        ->check(one_of({8000, 16000, 32000, 48000}))
        ->capture_default_str();
    cmd->add_option("--freq", args->frequencies, "Comma-separated probe frequencies in Hz")
        ->capture_default_str();
    // Goes into the pattern and not into the beamformer settings, where the beamform command puts
    // its own --angle.
    cmd->add_option("--angle", args->pattern.look_angle, "Look direction in degrees")
        ->check(finite_range(kMinAngle, kMaxAngle))
        ->capture_default_str();
    cmd->add_option("--noise-angle", args->pattern.noise_angle,
                    "Direction of the noise mode 0 adapts to, in degrees")
        ->check(finite_range(kMinAngle, kMaxAngle))
        ->capture_default_str();
    add_array_options(*cmd, args->bf);
    // Only two tuning options are offered here. There is no --mode, since both modes are measured,
    // and no --preset, so finish_options has no preset to apply.
    cmd->add_option("--diagonal-loading", args->bf.settings.diagonal_loading,
                    "Loading of the weights in units of 0.0001")
        ->check(finite_range(1, 100))
        ->capture_default_str();
    cmd->add_option("--noise-estimation", args->bf.settings.noise_estimation,
                    "Noise covariance averaging: 0 fixed weight, 1 running mean")
        ->check(one_of({0, 1}))
        ->capture_default_str();
    cmd->add_flag("-q,--quiet", args->quiet, "Hide the library's diagnostic lines and the summary");
    return {cmd, [args] { run_beampattern(*args); }};
}

} // namespace ovntool
