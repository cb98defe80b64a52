// The beamformer steered by the direction finder's track, frame by frame,
// against the same beamformer given the true angle (mode 0, the simulated
// scenes of the accuracy test): SI-SDR of the output against the talker's
// direct sound at microphone 0 within 0.5 dB on the circle and on anechoic
// scenes, within 2 dB on the line in the shoebox.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/doa_run.h"
#include "support/room_scene.h"

namespace {

// Samples per channel in one call of the beamformer: each call takes 4 * 128 input samples and
// gives 128 output samples.
constexpr int kFrame = 128;

// One scene and the margin in dB by which the tracked beam may score below the beam given the true
// angle.
struct SteerCase {
    uint32_t geometry;
    int rate;
    bool reverberant;
    double angle;
    double allowed_loss_db;
};

// SI-SDR of out (one frame late) against ref, after the first second.
double si_sdr_db(const std::vector<int16_t> &out, const std::vector<int16_t> &ref, int rate) {
    double rr = 0.0, re = 0.0, mr = 0.0, me = 0.0;
    const size_t first = static_cast<size_t>(rate);
    // Stopping one frame early keeps out[i + kFrame] inside the output, which must therefore be at
    // least as long as ref.
    const size_t n = ref.size() - kFrame;
    for (size_t i = first; i < n; i++) {
        mr += ref[i];
        me += out[i + kFrame];
    }
    // Both means are removed first, so a constant offset in either signal counts neither as target
    // nor as error.
    mr /= static_cast<double>(n - first);
    me /= static_cast<double>(n - first);
    for (size_t i = first; i < n; i++) {
        rr += (ref[i] - mr) * (ref[i] - mr);
        re += (ref[i] - mr) * (out[i + kFrame] - me);
    }
    // The least-squares gain of ref within out. It makes the score independent of level: doubling
    // out doubles a, both energies grow fourfold and their ratio stays.
    const double a = re / rr;
    double target = 0.0, error = 0.0;
    for (size_t i = first; i < n; i++) {
        const double t = a * (ref[i] - mr);
        const double e = (out[i + kFrame] - me) - t;
        target += t * t;
        error += e * e;
    }
    // Target energy ten times the error energy gives 10 dB.
    return 10.0 * std::log10(target / error);
}

// Builds a new beamformer on each call, so no adaptive state passes from the run with the true
// angle to the run with the track. There must be one angle per frame, and angles.size() frames
// must fit into the input.
std::vector<int16_t> beamform(const std::vector<int16_t> &in, int rate, uint32_t geometry, float spacing,
                              const std::vector<float> &angles) {
    testsupport::BfHandle bf(rate, spacing);
    EXPECT_TRUE(bf.make_ready(BfConfig{20, -20, 0, 0.7f, 0, 10}, geometry));
    std::vector<int16_t> out(in.size() / 4, 0);
    for (size_t f = 0; f < angles.size(); f++) {
        EXPECT_EQ(OvnBf_Run(bf.handle, in.data() + 4 * kFrame * f, out.data() + kFrame * f, &angles[f]), OVNBF_OK);
    }
    return out;
}

class DoaSteering : public testing::TestWithParam<SteerCase> {};

// Renders one scene, tracks it, then beamforms the same input twice, differing only in the
// steering angles. The true-angle run serves as the yardstick, so the difficulty of the scene
// itself largely cancels out and the remaining loss comes from the finder.
TEST_P(DoaSteering, TrackScoresLikeTheTrueAngle) {
    const SteerCase &c = GetParam();
    const bool line = c.geometry == OVNDOA_GEOMETRY_LINE;
    const float spacing = line ? 4.0f : 6.0f;
    testsupport::RoomScene scene;
    scene.rate = c.rate;
    scene.seconds = 3.0;
    // The scene takes the same dimension as spacing in units a hundred times larger, 0.04 against
    // 4.0, so the two must be changed together.
    scene.mics = line ? testsupport::line_layout(0.04) : testsupport::circle_layout(0.06);
    testsupport::Talker talker;
    talker.angle_start = talker.angle_end = c.angle;
    talker.seed = 11;
    scene.talkers.push_back(talker);
    scene.reverberant = c.reverberant;
    std::vector<int16_t> reference;
    const std::vector<int16_t> in = testsupport::render_room_scene(scene, &reference);

    testsupport::DoaHandle finder;
    const std::vector<DoaResult> track = testsupport::run_finder(finder, in, c.rate, c.geometry, spacing);
    std::vector<float> truth(track.size(), static_cast<float>(c.angle)), found(track.size());
    // A frame with no confidence has no direction to offer, so the beam points at 0 degrees until
    // one appears.
    for (size_t f = 0; f < track.size(); f++) found[f] = track[f].confidence > 0.0f ? track[f].angle : 0.0f;

    const double with_truth = si_sdr_db(beamform(in, c.rate, c.geometry, spacing, truth), reference, c.rate);
    const double with_track = si_sdr_db(beamform(in, c.rate, c.geometry, spacing, found), reference, c.rate);
    std::printf("SI-SDR with the true angle %.2f dB, with the track %.2f dB\n", with_truth, with_track);
    // The bound is one-sided: with 12 dB for the true angle and 0.5 dB allowed, the track needs
    // more than 11.5 dB, and scoring above the true angle passes.
    EXPECT_GT(with_track, with_truth - c.allowed_loss_db);
}

constexpr uint32_t kLine = OVNDOA_GEOMETRY_LINE;
constexpr uint32_t kCircle = OVNDOA_GEOMETRY_CIRCLE;

// Only the line in the reverberant room gets the 2 dB margin. The two 48000 Hz cases run the same
// comparison at the higher input rate.
INSTANTIATE_TEST_SUITE_P(
    Scenes, DoaSteering,
    testing::Values(SteerCase{kCircle, 16000, false, -60, 0.5}, SteerCase{kCircle, 16000, false, 30, 0.5},
                    SteerCase{kCircle, 16000, false, 75, 0.5}, SteerCase{kCircle, 16000, true, -60, 0.5},
                    SteerCase{kCircle, 16000, true, 30, 0.5}, SteerCase{kCircle, 16000, true, 75, 0.5},
                    SteerCase{kLine, 16000, false, -60, 0.5}, SteerCase{kLine, 16000, false, 30, 0.5},
                    SteerCase{kLine, 16000, false, 75, 0.5}, SteerCase{kLine, 16000, true, -60, 2.0},
                    SteerCase{kLine, 16000, true, 30, 2.0}, SteerCase{kLine, 16000, true, 75, 2.0},
                    SteerCase{kCircle, 48000, false, 30, 0.5}, SteerCase{kLine, 48000, false, -60, 0.5}));

} // namespace
