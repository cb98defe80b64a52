// ovnaudio beampattern: unit gain towards the look direction, a deep notch
// towards the noise after mode 0 has adapted, and the two files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::run_cli;
using clitest::TempDir;

// rows[angle index][column], column 0 the angle
std::vector<std::vector<double>> read_csv(const std::string &path, std::string *header) {
    std::istringstream in(clitest::read_text(path));
    std::getline(in, *header);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

TEST(CliBeampattern, PassesTheLookDirectionAndNotchesTheNoise) {
    TempDir dir;
    struct Case {
        const char *layout;
        const char *look;
        const char *noise;
    };
    const Case cases[] = {{"line", "0", "60"}, {"circle", "90", "210"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        const auto r = run_cli({"beampattern", "--svg", dir.file("p.svg"), "--freq", "1000,3000", "--layout",
                                c.layout, "--angle", c.look, "--noise-angle", c.noise, "-q"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string svg = clitest::read_text(dir.file("p.svg"));
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
        std::string header;
        const auto rows = read_csv(dir.file("p.csv"), &header);
        EXPECT_EQ(header, "angle_deg,mode1_1000Hz_dB,mode1_3000Hz_dB,mode0_1000Hz_dB,mode0_3000Hz_dB");
        ASSERT_EQ(rows.size(), 72u);  // every 5 degrees
        const size_t look = static_cast<size_t>(std::atoi(c.look) / 5);
        const size_t noise = static_cast<size_t>(std::atoi(c.noise) / 5);
        for (size_t col = 1; col <= 4; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(rows[look][0], std::atof(c.look));
            EXPECT_NEAR(rows[look][col], 0.0, 0.5);  // distortionless towards the look direction
        }
        // The fixed beam's main lobe is its maximum.
        for (size_t col : {1u, 2u}) {
            for (const auto &row : rows) EXPECT_LE(row[col], 0.5) << row[0];
        }
        // Mode 0 puts a notch on the noise it adapted to; mode 1 knows nothing of it.
        for (size_t col : {3u, 4u}) EXPECT_LT(rows[noise][col], -20.0);
        EXPECT_LT(rows[noise][3], rows[noise][1] - 6.0);
    }
}

TEST(CliBeampattern, RefusesFrequenciesOutsideTheBand) {
    TempDir dir;
    const auto r = run_cli({"beampattern", "--svg", dir.file("p.svg"), "--rate", "8000", "--freq", "1000,5000"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("--freq"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
