// ovnaudio score REFERENCE OUTPUT: how well an enhanced mono signal matches
// the clean reference (SI-SDR, SNR, target gain, the delay between them) and,
// with the stems of a simulated scene, how much noise and interference it
// still carries.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "commands/commands.h"
#include "io/stems.h"
#include "processing/score.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Measures an enhanced recording against its clean reference and prints the result as text or
// JSON. Parsing fills a ScoreArgs, and run_score then reads both signals, settles which stems to
// use, turns the largest delay into samples and passes everything to score_output. Nothing is
// resampled here, so both signals must have the same rate.
struct ScoreArgs {
    std::string reference;
    std::string output;
    std::string interferer;
    std::string noise;
    double max_delay_ms = 500.0;
    bool json = false;
};

// An explicit stem, else the scene's sibling of a ".target" reference if it exists.
std::string stem_or_sibling(const std::string &given, const std::string &reference, const char *part) {
    // A given path is returned without being opened, so a wrong one goes on to read_stems instead
    // of quietly counting as no stem.
    if (!given.empty()) return given;
    const std::string sibling = sibling_stem(reference, part);
    if (sibling.empty()) return {};
    // Opening the file is the existence test. A sibling that cannot be opened yields an empty
    // path, and scoring goes on without that stem.
    std::FILE *f = std::fopen(sibling.c_str(), "rb");
    if (f == nullptr) return {};
    std::fclose(f);
    return sibling;
}

void run_score(const ScoreArgs &args) {
    int rate = 0, output_rate = 0;
    const std::vector<double> reference = read_mono(args.reference, &rate);
    const std::vector<double> output = read_mono(args.output, &output_rate);
    if (rate != output_rate) {
        throw ToolError("'" + args.output + "' is at " + std::to_string(output_rate) + " Hz, the reference at " +
                        std::to_string(rate) + " Hz.");
    }
    const std::string interferer = stem_or_sibling(args.interferer, args.reference, "interferer");
    const std::string noise = stem_or_sibling(args.noise, args.reference, "noise");
    const ScoreStems stems = read_stems(interferer, noise, rate);
    // The cast truncates, so the added 0.5 rounds to the nearest sample: 500 ms at 16000 Hz gives
    // 8000. This works because the option's range excludes negative delays.
    const long max_lag = static_cast<long>(args.max_delay_ms * 0.001 * rate + 0.5);
    const ScoreResult r = score_output(reference, output, stems, max_lag);
    if (args.json) {
        std::printf("%s\n", score_json(r, rate).c_str());
    } else {
        std::printf("%s", score_text(r, rate).c_str());
        // A stem may have been found rather than given, so the text output names it. The JSON
        // branch leaves these lines out to stay a single object.
        if (!interferer.empty()) std::printf("interferer stem: %s\n", interferer.c_str());
        if (!noise.empty()) std::printf("noise stem: %s\n", noise.c_str());
    }
    std::fflush(stdout);
}

} // namespace

Subcommand add_score_command(CLI::App &app) {
    // The options write into this object after the function has returned; the callback's shared
    // pointer keeps it alive until the command has run.
    auto args = std::make_shared<ScoreArgs>();
    CLI::App *cmd = app.add_subcommand("score", "Score an enhanced mono signal against the clean reference");
    cmd->add_option("REFERENCE", args->reference,
                    "The clean talker (simulate's OUT.target.wav: at the array centre)")
        ->required();
    cmd->add_option("OUTPUT", args->output, "The enhanced mono signal at the same rate")->required();
    cmd->add_option("--interferer", args->interferer,
                    "Interferer stem (mono; default: OUT.interferer.wav beside an OUT.target.wav reference)");
    cmd->add_option("--noise", args->noise,
                    "Noise stem (1-4 channels; default: OUT.noise.wav beside an OUT.target.wav reference)");
    cmd->add_option("--max-delay", args->max_delay_ms, "Largest delay searched either way, in ms")
        ->check(CLI::Range(0.0, 10000.0))
        ->capture_default_str();
    cmd->add_flag("--json", args->json, "Print one JSON object (infinite values as null)");
    return {cmd, [args] { run_score(*args); }};
}

} // namespace ovntool
