// Steering and the fixed superdirective beam: phase slopes, relative phasors,
// the diffuse-noise matrix, the designed weights, and what mode 1 does to
// simulated plane waves.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_beam_design.h"
#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/beam_response.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;
using Complex = std::complex<double>;

namespace {

constexpr double kPi = 3.14159265358979323846;

using testsupport::response;
using testsupport::steer;
using testsupport::weight;

// Sum of the weight magnitudes over the microphones at bin k. The plain average gives 4 * 0.25 =
// 1, and a beam with unit response cannot go below 1, so a larger value shows weights that partly
// cancel each other. The tests also scale tolerances by it, because rounding errors grow with the
// weights.
double weight_norm(const bf::BfState *s, int k) {
    double n = 0.0;
    for (int m = 0; m < bf::kMics; m++) n += std::abs(weight(s, m, k));
    return n;
}

// Runs OvnBf_SetMode inside capture_stdout and carries its return code out through the reference
// capture. With mode 1 this call designs the beam for `angle`, so the tests can read the weights
// right after it, before any frame has run.
uint32_t set_mode(void *handle, uint32_t mode, float angle) {
    uint32_t code = 1;
    capture_stdout([&] { code = OvnBf_SetMode(handle, mode, angle); });
    return code;
}

// One array setup. The sample rate and distance go to the BfHandle constructor and the temperature
// into the config; `shape` counts only when `layout` is -1.
struct Geometry {
    const char *name;
    int32_t sample_rate;
    float distance_cm;
    uint32_t temperature;
    int layout;                   // 0 or 1, or -1 for `shape`
    BfArbitraryShape shape;
};

// In the last row microphones 0 and 1 both sit at (0, 0). That makes two rows of the coherence
// matrix equal, so only the diagonal loading keeps the design solvable.
const Geometry kGeometries[] = {
    {"line 4 cm 16 kHz", 16000, 4.0f, 0, 0, {}},
    {"circle 6 cm 8 kHz 20 C", 8000, 6.0f, 20, 1, {}},
    {"line 2 cm 48 kHz 35 C", 48000, 2.0f, 35, 0, {}},
    {"arbitrary 32 kHz", 32000, 4.0f, 10, -1, {0, 0, 3, 1, 5, -2, 1, 4}},
    {"two coincident microphones", 16000, 4.0f, 0, -1, {0, 0, 0, 0, 4, 0, 8, 1}},
};

// Layouts 0 and 1 are passed straight to make_ready. An arbitrary shape takes two steps: the
// handle is made ready as a line first, and OvnBf_SetArbitraryShape then replaces the positions.
// Returns false if either step fails, so callers must assert on it.
bool make_geometry(BfHandle &h, const Geometry &g) {
    BfConfig cfg = testsupport::default_config();
    cfg.temperature = g.temperature;
    if (g.layout >= 0) return h.make_ready(cfg, static_cast<uint32_t>(g.layout));
    if (!h.make_ready(cfg, 0)) return false;
    uint32_t code = 1;
    capture_stdout([&] { code = OvnBf_SetArbitraryShape(h.handle, &g.shape); });
    return code == OVNBF_OK;
}

} // namespace

TEST(BfSteering, LookPhaseSlopesFollowTheLookAngle) {
    for (const Geometry &g : kGeometries) {
        BfHandle h(g.sample_rate, g.distance_cm);
        ASSERT_TRUE(make_geometry(h, g)) << g.name;
        bf::BfState *s = bf::state_of(h.handle);
        for (double caller : {0.0, 30.0, -90.0, 137.5, 250.0}) {
            // The state holds the caller's angle plus 90 degrees. Caller angle 0 becomes 90, where
            // the cosine vanishes, so a line along x gets slopes of zero; -90 becomes 0, along the
            // x axis. These sums are exact in float, so the double-precision expectation uses the
            // same angle.
            s->look_angle = static_cast<float>(caller + 90.0);
            bf::Bf_UpdateSteering(s);
            const double theta = (caller + 90.0) * kPi / 180.0;
            // Tolerance relative to the largest slope the array can have.
            double radius = 0.0;
            for (int m = 0; m < bf::kMics; m++) radius = std::max(radius, double(std::hypot(s->mic_positions[m][0], s->mic_positions[m][1])));
            const double scale = 2.0 * kPi / s->speed_of_sound * radius;
            for (int m = 0; m < bf::kMics; m++) {
                // A slope is phase per hertz: 2 * pi / c times the projection of the microphone
                // onto the look direction. At 331 m/s a projection of 0.06 m gives about 0.00114
                // rad/Hz, or 1.14 rad at 1000 Hz.
                const double expected = 2.0 * kPi / s->speed_of_sound *
                                        (s->mic_positions[m][0] * std::cos(theta) + s->mic_positions[m][1] * std::sin(theta));
                EXPECT_NEAR(s->phase_slope[m], expected, 1e-6 * scale) << g.name << " angle " << caller << " mic " << m;
            }
        }
    }
}

TEST(BfSteering, RelativePhasorsOnlyInThePostFilterModes) {
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(1));
    bf::BfState *s = bf::state_of(h.handle);
    s->look_angle = 90.0f + 40.0f;
    for (int mode : {0, 1, 3, 4}) {
        // The table is the stage's own: clearing it from outside also drops
        // the slopes it was computed for.
        std::memset(s->look_phasor, 0, sizeof s->look_phasor);
        // Mode 4 runs with the same look angle as mode 3, so the slopes do not change between
        // them. Without this reset the zeros written above would pass for the table of those
        // slopes, and mode 4 would not fill it again.
        s->phasor_valid = 0;
        s->mode = mode;
        bf::Bf_UpdateSteering(s);
        const bool written = mode == 3 || mode == 4;
        for (int m = 1; m < bf::kMics; m++) {
            for (int k = 0; k < bf::kBins; k++) {
                // Row m - 1 belongs to microphone m, with real and imaginary parts interleaved by
                // bin. Microphone 0 is the reference and has no row, since its relative phasor
                // would be 1 in every bin.
                const Complex p(s->look_phasor[m - 1][2 * k], s->look_phasor[m - 1][2 * k + 1]);
                const Complex expected =
                    written ? std::polar(1.0, double(s->bin_freq[k]) * (double(s->phase_slope[m]) - s->phase_slope[0]))
                            : Complex(0.0, 0.0);
                EXPECT_NEAR(std::abs(p - expected), 0.0, 2e-6) << "mode " << mode << " mic " << m << " bin " << k;
            }
        }
    }
}

// The table is computed again whenever the phase slopes change, and only
// then: a look angle visited again gives the same bits as the first time, and
// a table kept across frames equals one computed afresh.
TEST(BfSteering, RelativePhasorsFollowTheLookAngleAcrossFrames) {
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(1));
    bf::BfState *s = bf::state_of(h.handle);
    s->mode = 3;
    const size_t bytes = sizeof s->look_phasor;
    std::vector<float> first(bytes / sizeof(float)), fresh(bytes / sizeof(float));

    auto steer = [&](float caller_angle) {
        s->look_angle = caller_angle + 90.0f;
        bf::Bf_UpdateSteering(s);
    };
    // Copies the table as it stands, forces a new computation by clearing phasor_valid, and
    // compares the two bit for bit. A table left over from older slopes makes it return false. It
    // leaves the fresh table in place, so later steps start from a valid one.
    auto computed_afresh = [&] {
        std::vector<float> kept(s->look_phasor[0], s->look_phasor[0] + bytes / sizeof(float));
        s->phasor_valid = 0;
        bf::Bf_UpdateSteering(s);
        std::memcpy(fresh.data(), s->look_phasor, bytes);
        return std::memcmp(kept.data(), fresh.data(), bytes) == 0;
    };

    steer(30.0f);
    std::memcpy(first.data(), s->look_phasor, bytes);
    // The second call with the same angle leaves the slopes alone, so the check after it looks at
    // a table that was kept, not one just written.
    steer(30.0f);
    EXPECT_TRUE(computed_afresh());
    steer(-50.0f);
    EXPECT_NE(std::memcmp(first.data(), s->look_phasor, bytes), 0);
    EXPECT_TRUE(computed_afresh());
    // A new speed of sound changes the slopes for the same angle.
    const float speed = s->speed_of_sound;
    s->speed_of_sound = speed + 3.0f;
    steer(-50.0f);
    EXPECT_TRUE(computed_afresh());
    // Puts back the saved value instead of subtracting 3, which could round to a neighbouring
    // float. The final comparison with `first` is bitwise, so the slopes must return to exactly
    // the same bits.
    s->speed_of_sound = speed;
    steer(30.0f);
    EXPECT_EQ(std::memcmp(first.data(), s->look_phasor, bytes), 0);
}

TEST(BfSteering, EqualProjectionsGiveUnitPhasors) {
    struct Case {
        const char *name;
        BfArbitraryShape shape; // unused for the line
        bool line;
        float caller_angle;
        float tolerance;
    };
    const Case cases[] = {
        // Microphones on a line along y, looking along x: every projection is exactly 0.
        {"line along y, wave along x", {5, 0, 5, 2, 5, 4, 5, 6}, false, -90.0f, 0.0f},
        // The 4 cm line along x at broadside: projections equal up to the rounding of pi.
        {"line along x, broadside", {}, true, 0.0f, 1e-6f},
    };
    for (const Case &c : cases) {
        BfHandle h(16000, 4.0f);
        ASSERT_TRUE(h.make_ready(0));
        if (!c.line) capture_stdout([&] { OvnBf_SetArbitraryShape(h.handle, &c.shape); });
        bf::BfState *s = bf::state_of(h.handle);
        s->mode = 3;
        // For the first case this gives a look angle of 0, whose sine is exactly 0. The differing
        // y positions 0, 2, 4 and 6 therefore drop out, and a tolerance of 0 can demand exact
        // phasors of 1 + 0i.
        s->look_angle = c.caller_angle + 90.0f;
        bf::Bf_UpdateSteering(s);
        for (int m = 0; m < 3; m++) {
            for (int k = 0; k < bf::kBins; k++) {
                EXPECT_NEAR(s->look_phasor[m][2 * k], 1.0f, c.tolerance) << c.name << " bin " << k;
                EXPECT_NEAR(s->look_phasor[m][2 * k + 1], 0.0f, c.tolerance) << c.name << " bin " << k;
            }
        }
    }
}

TEST(BfBeamDesign, DiffuseCoherence) {
    // Microphones 0 and 1 coincide; 2 and 3 are 3 cm and 7 cm away.
    const float distances[4][4] = {
        {0.0f, 0.0f, 0.03f, 0.07f}, {0.0f, 0.0f, 0.03f, 0.07f}, {0.03f, 0.03f, 0.0f, 0.04f}, {0.07f, 0.07f, 0.04f, 0.0f}};
    const float slope = bf::design_slope(331.0f);
    EXPECT_FLOAT_EQ(slope, static_cast<float>(6.2831852 / 331.0));
    for (int k : {0, 1, 17, 64, 128}) {
        const float freq = k * 62.5f;
        CMat4 gamma;
        bf::diffuse_coherence(distances, slope, k, freq, &gamma);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                // The matrix is stored by rows as real and imaginary pairs, so entry (i, j) starts
                // at 2 * (4 * i + j). The coherence is real, hence the exact zero expected in the
                // imaginary part.
                const float g = gamma.element[2 * (4 * i + j)];
                EXPECT_EQ(gamma.element[2 * (4 * i + j) + 1], 0.0f);
                // At zero frequency or zero distance sin(x) / x would be 0 / 0. The limit is 1,
                // and it has to come out exactly, not as a NaN or a near value.
                if (k == 0 || distances[i][j] == 0.0f) {
                    EXPECT_EQ(g, 1.0f) << "bin " << k << " (" << i << "," << j << ")";
                } else {
                    // For bin 17, 1062.5 Hz, and 3 cm: x = 0.018982 * 0.03 * 1062.5 = 0.605, and
                    // sin(x) / x = 0.940.
                    const double x = double(slope) * distances[i][j] * freq;
                    EXPECT_NEAR(g, std::sin(x) / x, 2e-6) << "bin " << k << " (" << i << "," << j << ")";
                    EXPECT_LT(g, 1.0f);
                }
            }
        }
        // Works on gamma in place, so the coherence checks have to come first. It divides the
        // entries by 4 and adds the loading to the diagonal only: a diagonal entry becomes 0.252,
        // while the off-diagonal ones at bin 0 stay at 0.25.
        bf::design_matrix(&gamma, 0.002f);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(gamma.element[2 * (5 * i)], 0.25f + 0.002f) << "diagonal " << i;
        }
        if (k == 0) {
            EXPECT_EQ(gamma.element[2 * 1], 0.25f);
        }
    }
}

TEST(BfBeamDesign, UnitGainTowardTheDesignAngleInEveryBin) {
    for (const Geometry &g : kGeometries) {
        for (float angle : {0.0f, 90.0f, -37.0f, 200.0f}) {
            // A new handle for each angle, so that no design can lean on the weights of the one
            // before.
            BfHandle h(g.sample_rate, g.distance_cm);
            ASSERT_TRUE(make_geometry(h, g)) << g.name;
            ASSERT_EQ(set_mode(h.handle, 1, angle), OVNBF_OK);
            const bf::BfState *s = bf::state_of(h.handle);
            EXPECT_EQ(s->design_angle, angle + 90.0f);
            for (int k = 0; k < bf::kBins; k++) {
                const Complex r = response(s, k, angle);
                // The rounding of the solve grows with the size of the weights.
                EXPECT_NEAR(std::abs(r - 1.0), 0.0, 2e-5 * (1.0 + weight_norm(s, k)))
                    << g.name << " angle " << angle << " bin " << k;
            }
        }
    }
}

// At 0 Hz the steering phases are all zero and the coherences all 1, so nothing tells the
// microphones apart and the unit-gain solution is 0.25 each, whatever the angle.
TEST(BfBeamDesign, BinZeroIsThePlainAverage) {
    for (float angle : {0.0f, 45.0f, 90.0f, -120.0f}) {
        BfHandle h(16000, 4.0f);
        ASSERT_TRUE(h.make_ready(0));
        ASSERT_EQ(set_mode(h.handle, 1, angle), OVNBF_OK);
        const bf::BfState *s = bf::state_of(h.handle);
        // All ones plus a loading of 0.001: a condition number near 1000 for the solve.
        for (int m = 0; m < bf::kMics; m++) {
            EXPECT_NEAR(s->weights[m][0], 0.25f, 2e-5f) << "angle " << angle;
            EXPECT_NEAR(s->weights[m][1], 0.0f, 2e-5f) << "angle " << angle;
        }
        // In the next bin the superdirective weights outgrow the average's (whose sum is 1).
        EXPECT_GT(weight_norm(s, 2), 1.2) << "angle " << angle;
    }
}

TEST(BfBeamDesign, AFullTurnGivesTheSameBeam) {
    for (float angle : {0.0f, 30.0f, -75.0f}) {
        BfHandle a(16000, 4.0f), b(16000, 4.0f);
        ASSERT_TRUE(a.make_ready(0));
        ASSERT_TRUE(b.make_ready(0));
        ASSERT_EQ(set_mode(a.handle, 1, angle), OVNBF_OK);
        // The radian value of 480 degrees need not round like that of 120, so the two beams are
        // compared within a tolerance scaled by the weights and not bit for bit.
        ASSERT_EQ(set_mode(b.handle, 1, angle + 360.0f), OVNBF_OK);
        const bf::BfState *sa = bf::state_of(a.handle);
        const bf::BfState *sb = bf::state_of(b.handle);
        for (int k = 0; k < bf::kBins; k++) {
            for (int m = 0; m < bf::kMics; m++) {
                EXPECT_NEAR(std::abs(weight(sa, m, k) - weight(sb, m, k)), 0.0, 1e-4 * weight_norm(sa, k))
                    << "angle " << angle << " bin " << k << " mic " << m;
            }
        }
    }
}

TEST(BfBeamDesign, HeavyLoadingTurnsTheBeamIntoDelayAndSum) {
    // Bins 0..7 and 13..128 get the loading 1000 * 0.01 = 10, bins 8..12 only 0.01.
    BfConfig cfg = testsupport::default_config();
    cfg.diagonal_loading = 100;
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(cfg, 0));
    // Six edges cut the bins into seven bands, each starting at its edge: 0..7, then 8, 9, 10, 11
    // and 12 alone, then 13..128. The table is set before set_mode, so the design already uses it.
    const int32_t edges[6] = {8, 9, 10, 11, 12, 13};
    const int32_t intensities[7] = {1000, 1, 1, 1, 1, 1, 1000};
    uint32_t code = 1;
    capture_stdout([&] { code = OvnBf_DynamicLoading(h.handle, edges, intensities, 1); });
    ASSERT_EQ(code, OVNBF_OK);
    ASSERT_EQ(set_mode(h.handle, 1, 90.0f), OVNBF_OK);
    const bf::BfState *s = bf::state_of(h.handle);
    // Bin 0 is left out because it is the plain average under light and heavy loading alike.
    for (int k = 1; k < bf::kBins; k++) {
        double deviation = 0.0;
        for (int m = 0; m < bf::kMics; m++) {
            // The matrix entries are at most 0.25 in size, so a loading of 10 makes the matrix
            // nearly a multiple of the identity. Its solution is then close to the conjugate
            // steering vector divided by 4, which is delay-and-sum.
            deviation = std::max(deviation, std::abs(weight(s, m, k) - std::conj(steer(s, m, k, 90.0)) / 4.0));
        }
        if (k >= 8 && k <= 12) {
            EXPECT_GT(deviation, 0.1) << "bin " << k;
        } else {
            EXPECT_LT(deviation, 0.03) << "bin " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Mode 1 on simulated plane waves, 4 cm line at 16 kHz, 331 m/s.
// ---------------------------------------------------------------------------

namespace {

using testsupport::PlaneWave;

constexpr int kFrames = 100;
constexpr std::size_t kSettle = 10 * 128; // skip the first frames (empty history)

testsupport::Scene line_scene() { return testsupport::Scene{testsupport::line_layout(0.04), 16000.0, 331.0}; }

// A spherically isotropic field as seen by a line along x: plane waves whose
// direction cosines to the axis are spread evenly over [-1, 1].
std::vector<PlaneWave> diffuse_field(int count, double rms) {
    // The cosines are the midpoints of equal steps: 64 waves run from -0.984 to 0.984 in steps of
    // 1/32. Equal steps of the cosine cover equal areas of a sphere. Dividing the level by
    // sqrt(count) keeps the total power for uncorrelated waves: 64 waves at 0.0025 add up to 0.02.
    std::vector<PlaneWave> waves;
    for (int i = 0; i < count; i++) {
        const double u = -1.0 + (i + 0.5) * 2.0 / count;
        const double theta_deg = std::acos(u) * 180.0 / kPi;
        waves.push_back(PlaneWave{theta_deg - 90.0, rms / std::sqrt(double(count)), 0.0, 8000.0, 100u + i, false});
    }
    return waves;
}

// Output level minus the level of microphone 0; the output lags one frame.
double gain_db(const testsupport::RunOutput &out, const std::vector<int16_t> &input) {
    const std::size_t n = out.samples.size();
    // Both windows cover the same stretch of sound: with 12800 samples the output is measured over
    // 1408..12799 and the input over 1280..12671.
    return testsupport::level_db(testsupport::as_double(out.samples), kSettle + 128, n) -
           testsupport::level_db(testsupport::channel(input, 0), kSettle, n - 128);
}

} // namespace

TEST(BfFixedBeamPlaneWaves, UnitResponseAtTheDesignAngle) {
    for (float angle : {0.0f, 90.0f, 45.0f, -60.0f}) {
        BfHandle h(16000, 4.0f);
        ASSERT_TRUE(h.make_ready(0));
        ASSERT_EQ(set_mode(h.handle, 1, angle), OVNBF_OK);
        const auto input = testsupport::render(line_scene(), {PlaneWave{angle, 0.05, 0.0, 8000.0, 7, false}}, kFrames);
        // The run angle stays at 0 while the design angle varies, so the unit gain has to come
        // from the design. A plane wave has the same level at every microphone, which makes
        // microphone 0 a fair reference; 0.1 dB is about 1.2 percent in amplitude.
        const auto out = testsupport::run_frames(h.handle, input, 0.0f);
        ASSERT_EQ(out.first_error, OVNBF_OK);
        EXPECT_NEAR(gain_db(out, input), 0.0, 0.1) << "design angle " << angle;
    }
}

TEST(BfFixedBeamPlaneWaves, AttenuatesDiffuseNoiseMoreThanThePlainAverage) {
    struct Case {
        float angle;
        double min_advantage_db; // over the plain average of the four microphones
    };
    // Superdirectivity pays most toward the end of the line.
    const Case cases[] = {{90.0f, 2.0}, {-90.0f, 2.0}, {0.0f, 0.3}, {45.0f, 0.3}};
    const auto input = testsupport::render(line_scene(), diffuse_field(64, 0.02), kFrames);
    const std::vector<double> average = testsupport::channel_mean(input);
    // The average is taken straight from the input and has no latency, so its window ends 128
    // samples early to match the shifted window of the beam output below.
    const double average_db = testsupport::level_db(average, kSettle, average.size() - 128);
    for (const Case &c : cases) {
        BfHandle h(16000, 4.0f);
        ASSERT_TRUE(h.make_ready(0));
        ASSERT_EQ(set_mode(h.handle, 1, c.angle), OVNBF_OK);
        const auto out = testsupport::run_frames(h.handle, input, 0.0f);
        ASSERT_EQ(out.first_error, OVNBF_OK);
        const double out_db = testsupport::level_db(testsupport::as_double(out.samples), kSettle + 128, out.samples.size());
        EXPECT_LT(out_db, average_db - c.min_advantage_db) << "design angle " << c.angle;
    }
}

TEST(BfFixedBeamPlaneWaves, TheRunAngleDoesNotSteerModeOne) {
    BfHandle steady(16000, 4.0f), wandering(16000, 4.0f);
    ASSERT_TRUE(steady.make_ready(0));
    ASSERT_TRUE(wandering.make_ready(0));
    ASSERT_EQ(set_mode(steady.handle, 1, 20.0f), OVNBF_OK);
    ASSERT_EQ(set_mode(wandering.handle, 1, 20.0f), OVNBF_OK);
    const auto input = testsupport::render(line_scene(), {PlaneWave{-50.0, 0.03, 0.0, 8000.0, 11, false}}, 30);
    // Copies the weights of all microphones and bins. Both handles got the same set_mode call, so
    // this copy of the steady one also serves as the starting state of the wandering one.
    const std::vector<float> weights_before(bf::state_of(steady.handle)->weights[0],
                                            bf::state_of(steady.handle)->weights[0] + bf::kMics * bf::kSpecFloats);
    std::vector<int16_t> out_steady(128), out_wandering(128);
    for (int f = 0; f < 30; f++) {
        const float fixed_angle = 20.0f;
        // Sweeps from -180 to 197 degrees over the 30 frames. The wave comes from -50 degrees,
        // away from the design angle of 20, so a beam that followed this angle would change the
        // output.
        const float moving_angle = -180.0f + 13.0f * f;
        ASSERT_EQ(OvnBf_Run(steady.handle, input.data() + f * 512, out_steady.data(), &fixed_angle), OVNBF_OK);
        ASSERT_EQ(OvnBf_Run(wandering.handle, input.data() + f * 512, out_wandering.data(), &moving_angle), OVNBF_OK);
        ASSERT_EQ(out_steady, out_wandering) << "frame " << f;
        // The run angle does reach the state; it is only the mode 1 weights that ignore it.
        EXPECT_EQ(bf::state_of(wandering.handle)->look_angle, moving_angle + 90.0f);
    }
    const bf::BfState *s = bf::state_of(wandering.handle);
    EXPECT_EQ(0, std::memcmp(weights_before.data(), s->weights[0], weights_before.size() * sizeof(float)));
}
