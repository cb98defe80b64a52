// ovnaudio beamform --preset and --score: a preset is exactly its settings,
// explicit options override it, and --score prints what score prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::TempDir;

// Both command lines process the same simulated scene, so a difference in samples can only come
// from their options.
TEST(CliPresets, PresetIsItsSettingsAndExplicitOptionsWin) {
    TempDir dir;
    ASSERT_EQ(run_cli({"simulate", dir.file("s.wav"), "--duration", "1", "-q"}).exit_code, 0);
    struct Case {
        std::vector<std::string> preset;
        std::vector<std::string> spelled_out;
    };
    // In the last row the explicit mode 0 replaces the preset's mode 3, while intensity 0 still
    // comes from the preset, so the spelled-out side has to list it.
    const Case cases[] = {
        {{"--preset", "faithful"}, {"--mode", "1"}},
        {{"--preset", "adaptive"}, {"--mode", "0", "--intensity", "4"}},
        {{"--preset", "suppress"}, {"--mode", "3", "--intensity", "0"}},
        {{"--preset", "suppress", "--mode", "0", "--vad-enable", "1"}, {"--mode", "0", "--intensity", "0", "--vad-enable", "1"}},
    };
    for (const Case &c : cases) {
        // Element 1 is the preset's name, after the flag itself; more than two elements means
        // overriding options follow, as in "suppress with options".
        SCOPED_TRACE(c.preset[1] + (c.preset.size() > 2 ? " with options" : ""));
        std::vector<std::string> a = {"beamform", dir.file("s.wav"), dir.file("a.wav"), "-q"};
        std::vector<std::string> b = {"beamform", dir.file("s.wav"), dir.file("b.wav"), "-q"};
        a.insert(a.end(), c.preset.begin(), c.preset.end());
        b.insert(b.end(), c.spelled_out.begin(), c.spelled_out.end());
        // Each case reuses a.wav and b.wav, so a failed run must end the test before files left by
        // an earlier case are compared.
        ASSERT_EQ(run_cli(a).exit_code, 0);
        ASSERT_EQ(run_cli(b).exit_code, 0);
        EXPECT_EQ(read_sound(dir.file("a.wav")).samples, read_sound(dir.file("b.wav")).samples);
    }
    // The presets really differ from one another and from the defaults.
    ASSERT_EQ(run_cli({"beamform", dir.file("s.wav"), dir.file("d.wav"), "-q"}).exit_code, 0);
    ASSERT_EQ(run_cli({"beamform", dir.file("s.wav"), dir.file("p.wav"), "-q", "--preset", "adaptive"}).exit_code, 0);
    // The equalities in the loop would also hold if these options had no effect on the output;
    // this inequality rules that out for adaptive.
    EXPECT_NE(read_sound(dir.file("d.wav")).samples, read_sound(dir.file("p.wav")).samples);

    const auto bad = run_cli({"beamform", dir.file("s.wav"), dir.file("x.wav"), "--preset", "loudest"});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.err.find("faithful, adaptive, suppress"), std::string::npos) << bad.err;
    EXPECT_FALSE(clitest::file_exists(dir.file("x.wav")));
}

TEST(CliPresets, BeamformScorePrintsWhatScorePrints) {
    TempDir dir;
    ASSERT_EQ(run_cli({"simulate", dir.file("s.wav"), "--duration", "1", "-q"}).exit_code, 0);
    const auto bf = run_cli({"beamform", dir.file("s.wav"), dir.file("o.wav"), "-q", "--preset", "adaptive", "--score",
                             dir.file("s.target.wav"), "--json"});
    ASSERT_EQ(bf.exit_code, 0) << bf.err;
    // Reads the o.wav that beamform has just written, so it has to run second.
    const auto score = run_cli({"score", dir.file("s.target.wav"), dir.file("o.wav"), "--json"});
    ASSERT_EQ(score.exit_code, 0) << score.err;
    // Compares the whole text, so any extra line on beamform's standard output fails here.
    EXPECT_EQ(bf.out, score.out);
    // Needed beside the next check, which would also pass if the field were absent.
    EXPECT_NE(bf.out.find("\"sir_db\": "), std::string::npos);
    EXPECT_EQ(bf.out.find("\"sir_db\": null"), std::string::npos) << bf.out;  // the stems were found

    const auto to_stdout = run_cli({"beamform", dir.file("s.wav"), "-", "--score", dir.file("s.target.wav")});
    EXPECT_NE(to_stdout.exit_code, 0);
    EXPECT_NE(to_stdout.err.find("--score prints to standard output"), std::string::npos) << to_stdout.err;
}

} // namespace
