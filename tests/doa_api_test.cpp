// The direction finder's calls: refused arguments and their codes, what a
// refused set-up leaves behind, Reset and a second Init, the layouts agreeing
// with each other, and inputs no talker makes (silence, one hot microphone,
// arbitrary samples).
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/doa_run.h"
#include "support/room_scene.h"

using testsupport::DoaHandle;
using testsupport::RoomScene;
using testsupport::Talker;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Renders one motionless talker, since start and end angle are equal, as interleaved 16-bit
// samples of four microphones. The layouts here are in metres while BfInit counts centimetres, so
// 0.04 and 0.06 go with the 4.0f and 6.0f the tests hand to the finder; change one and the other
// must follow. The seed is fixed, so scenes differ only by the arguments.
std::vector<int16_t> talker_scene(int rate, bool line, double angle, double seconds = 2.0) {
    RoomScene sc;
    sc.rate = rate;
    sc.seconds = seconds;
    sc.mics = line ? testsupport::line_layout(0.04) : testsupport::circle_layout(0.06);
    Talker t;
    t.angle_start = t.angle_end = angle;
    t.seed = 5;
    sc.talkers.push_back(t);
    return testsupport::render_room_scene(sc);
}

// Compares the raw bytes of the whole struct: stricter than ==, as it tells -0 from +0, yet it
// lets two NaNs of the same pattern match.
bool same_bits(const DoaResult &a, const DoaResult &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One call of OvnDoa_Init and the code it must return. The geometry is 0 for the line, 1 for the
// circle and 2 for given positions; shape is passed on only when with_shape is set, otherwise Init
// gets a null pointer.
struct InitCase {
    const char *what;
    BfInit init;
    uint32_t geometry;
    bool with_shape;
    BfArbitraryShape shape;
    uint32_t temperature;
    uint32_t code;
};

TEST(DoaApi, InitRefusesBadArgumentsWithTheirCodes) {
    // Four x, y pairs in centimetres: (-3, 0), (0, 3), (3, 0) and (0, -3), a circle of 6 cm
    // diameter.
    const BfArbitraryShape square{-3, 0, 0, 3, 3, 0, 0, -3};
    const BfArbitraryShape twin{-3, 0, -3.2f, 0.1f, 3, 0, 0, -3};   // two microphones 0.22 cm apart
    const BfArbitraryShape nan_shape{-3, 0, 0, kNaN, 3, 0, 0, -3};
    const BfArbitraryShape far{-300, 0, 0, 300, 300, 0, 0, -300};  // 6 m: no band below aliasing
    // A refused row departs from a valid set-up in one respect, so that its code can have one
    // cause only. The good rows also hold the limits: temperatures 0 and 100 pass where 101 fails,
    // and a distance of 0 passes with given positions though the line refuses it.
    const InitCase cases[] = {
        {"good circle", {128, 16000, 6.0f, 4}, 1, false, {}, 20, OVNDOA_OK},
        {"good positions", {128, 8000, 0.0f, 4}, 2, true, square, 0, OVNDOA_OK},
        {"good line 32 kHz", {128, 32000, 4.0f, 4}, 0, false, {}, 100, OVNDOA_OK},
        {"point number", {64, 16000, 6.0f, 4}, 1, false, {}, 20, OVNDOA_ERR_POINT_NUMBER},
        {"mic num", {128, 16000, 6.0f, 2}, 1, false, {}, 20, OVNDOA_ERR_MIC_NUM},
        {"rate 44100", {128, 44100, 6.0f, 4}, 1, false, {}, 20, OVNDOA_ERR_SAMPLE_RATE},
        {"rate 0", {128, 0, 6.0f, 4}, 1, false, {}, 20, OVNDOA_ERR_SAMPLE_RATE},
        {"geometry 3", {128, 16000, 6.0f, 4}, 3, false, {}, 20, OVNDOA_ERR_ARRAY_GEOMETRY},
        {"distance 0", {128, 16000, 0.0f, 4}, 0, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"distance negative", {128, 16000, -4.0f, 4}, 0, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"distance NaN", {128, 16000, kNaN, 4}, 1, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"distance infinite", {128, 16000, kInf, 4}, 1, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"distance 2 m", {128, 16000, 200.0f, 4}, 0, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"distance 0.1 cm", {128, 16000, 0.1f, 4}, 0, false, {}, 20, OVNDOA_ERR_MIC_DISTANCE},
        {"positions null", {128, 16000, 6.0f, 4}, 2, false, {}, 20, OVNDOA_ERR_NULL},
        {"positions NaN", {128, 16000, 6.0f, 4}, 2, true, nan_shape, 20, OVNDOA_ERR_SHAPE},
        {"positions coincide", {128, 16000, 6.0f, 4}, 2, true, twin, 20, OVNDOA_ERR_SHAPE},
        {"positions 6 m apart", {128, 16000, 6.0f, 4}, 2, true, far, 20, OVNDOA_ERR_SHAPE},
        {"temperature 101", {128, 16000, 6.0f, 4}, 1, false, {}, 101, OVNDOA_ERR_TEMPERATURE},
    };
    // One frame for Run: 128 points times 4 microphones make 512 interleaved samples.
    const std::vector<int16_t> frame(512, 1000);
    for (const InitCase &c : cases) {
        // A new handle for each row, so that the Run below answers for this Init and not for an
        // earlier good one.
        DoaHandle h;
        const uint32_t code =
            OvnDoa_Init(h.handle(), &c.init, c.geometry, c.with_shape ? &c.shape : nullptr, c.temperature);
        EXPECT_EQ(code, c.code) << c.what;
        // A refused set-up leaves no handle behind.
        DoaResult r{};
        EXPECT_EQ(OvnDoa_Run(h.handle(), frame.data(), &r), c.code == OVNDOA_OK ? OVNDOA_OK : OVNDOA_ERR_INVALID_HANDLE)
            << c.what;
    }
}

TEST(DoaApi, NullPointersAndForeignBuffers) {
    const BfInit init{128, 16000, 6.0f, 4};
    DoaHandle h;
    EXPECT_EQ(OvnDoa_Init(nullptr, &init, 1, nullptr, 20), OVNDOA_ERR_NULL);
    EXPECT_EQ(OvnDoa_Init(h.handle(), nullptr, 1, nullptr, 20), OVNDOA_ERR_NULL);
    const std::vector<int16_t> frame(512, 0);
    DoaResult r{};
    EXPECT_EQ(OvnDoa_Run(h.handle(), frame.data(), &r), OVNDOA_ERR_INVALID_HANDLE); // never set up
    EXPECT_EQ(OvnDoa_Reset(h.handle()), OVNDOA_ERR_INVALID_HANDLE);
    EXPECT_EQ(OvnDoa_Reset(nullptr), OVNDOA_ERR_NULL);
    // From here on the handle is valid, which leaves the null argument as the only thing wrong in
    // the next three calls.
    ASSERT_EQ(OvnDoa_Init(h.handle(), &init, 1, nullptr, 20), OVNDOA_OK);
    EXPECT_EQ(OvnDoa_Run(nullptr, frame.data(), &r), OVNDOA_ERR_NULL);
    EXPECT_EQ(OvnDoa_Run(h.handle(), nullptr, &r), OVNDOA_ERR_NULL);
    EXPECT_EQ(OvnDoa_Run(h.handle(), frame.data(), nullptr), OVNDOA_ERR_NULL);
    // The refused calls before this one have not cost the handle its set-up.
    EXPECT_EQ(OvnDoa_Run(h.handle(), frame.data(), &r), OVNDOA_OK);
    EXPECT_GE(OvnDoa_GetBufferSize(), 8u);
}

// Reset forgets everything heard: the results that follow are those of a
// fresh set-up, bit for bit. A second Init with another layout and rate
// replaces the first completely.
TEST(DoaApi, ResetAndSecondInitStartAfresh) {
    const std::vector<int16_t> a = talker_scene(16000, false, 30.0, 1.0);
    const std::vector<int16_t> b = talker_scene(16000, false, -120.0, 1.0);
    // The fresh handle hears only scene b and gives the reference; the reused one hears scene a
    // first, from a direction 150 degrees away, so that anything kept over the Reset would show in
    // the comparison.
    DoaHandle fresh, reused;
    const std::vector<DoaResult> want = testsupport::run_finder(fresh, b, 16000, 1, 6.0f);
    testsupport::run_finder(reused, a, 16000, 1, 6.0f);
    ASSERT_EQ(OvnDoa_Reset(reused.handle()), OVNDOA_OK);
    // Run is called directly here, because run_finder would set the handle up again and hide what
    // Reset does. Frame f starts at sample 512 * f.
    for (size_t f = 0; f < want.size(); f++) {
        DoaResult r{};
        ASSERT_EQ(OvnDoa_Run(reused.handle(), b.data() + 512 * f, &r), OVNDOA_OK);
        ASSERT_TRUE(same_bits(r, want[f])) << "frame " << f;
    }

    const std::vector<int16_t> line48 = talker_scene(48000, true, -60.0, 1.0);
    DoaHandle fresh48;
    const std::vector<DoaResult> want48 = testsupport::run_finder(fresh48, line48, 48000, 0, 4.0f);
    // No Reset before this: the handle goes straight from the circle at 16 kHz to the line at 48
    // kHz, and the new set-up alone must clear the old state.
    const std::vector<DoaResult> got48 = testsupport::run_finder(reused, line48, 48000, 0, 4.0f);
    ASSERT_EQ(got48.size(), want48.size());
    for (size_t f = 0; f < want48.size(); f++) ASSERT_TRUE(same_bits(got48[f], want48[f])) << "frame " << f;
}

// Four given positions equal to the circle's give the circle's results.
TEST(DoaApi, GivenPositionsOfTheCircleAgreeWithTheCircle) {
    const std::vector<int16_t> x = talker_scene(16000, false, 75.0, 1.0);
    DoaHandle circle, given;
    const std::vector<DoaResult> want = testsupport::run_finder(circle, x, 16000, 1, 6.0f);
    const BfInit init{128, 16000, 6.0f, 4};
    const BfArbitraryShape shape{-3, 0, 0, 3, 3, 0, 0, -3};
    ASSERT_EQ(OvnDoa_Init(given.handle(), &init, 2, &shape, 20), OVNDOA_OK);
    int close = 0;
    for (size_t f = 0; f < want.size(); f++) {
        DoaResult r{};
        ASSERT_EQ(OvnDoa_Run(given.handle(), x.data() + 512 * f, &r), OVNDOA_OK);
        // The circle's positions carry rounding of pi (a few 1e-10 m).
        if (std::fabs(r.angle - want[f].angle) < 0.01f && r.speech == want[f].speech) close++;
    }
    // Two frames may disagree, as a tiny difference in position can tip a close decision in the
    // angle or the speech flag.
    EXPECT_GE(close, static_cast<int>(want.size()) - 2);
    // Agreement alone would also hold if both layouts were equally wrong, so the circle's last
    // angle is checked against the talker's 75 degrees.
    EXPECT_NEAR(want.back().angle, 75.0f, 5.0f);
}

TEST(DoaApi, SilenceFindsNobody) {
    for (int rate : {8000, 16000, 32000, 48000}) {
        // Whole frames only, just under or exactly one second: 8000 / 128 gives 62 frames, 48000 /
        // 128 gives 375.
        const std::vector<int16_t> zeros(static_cast<size_t>(rate / 128) * 512, 0);
        DoaHandle h;
        const std::vector<DoaResult> r = testsupport::run_finder(h, zeros, rate, 1, 6.0f);
        for (const DoaResult &x : r) {
            ASSERT_EQ(x.speech, 0) << rate;
            ASSERT_EQ(x.confidence, 0.0f) << rate;
            ASSERT_EQ(x.angle, 0.0f) << rate;
            ASSERT_EQ(x.frame_angle, 0.0f) << rate;  // no search without evidence
        }
    }
}

// The phase transform ignores a microphone's gain: one microphone 18 dB
// hotter than the others (clipping now and then) leaves the direction alone.
// One microphone of pure noise at full scale spoils its three pairs only.
TEST(DoaApi, OneHotMicrophone) {
    const std::vector<int16_t> x = talker_scene(16000, false, -60.0, 2.5);
    std::vector<int16_t> hot = x, noisy = x;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(-32768, 32767);
    // Starting at 2 in steps of 4 touches the third microphone alone.
    for (size_t i = 2; i < x.size(); i += 4) {
        // A gain of 8 is about 18 dB. The clamp comes before the narrowing cast: 5000 becomes
        // 40000 and is held at 32767, where the cast alone would typically wrap it to -25536.
        hot[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, 8 * static_cast<int>(x[i]))));
        noisy[i] = static_cast<int16_t>(any(rng));
    }
    DoaHandle h;
    const std::vector<DoaResult> r = testsupport::run_finder(h, hot, 16000, 1, 6.0f);
    EXPECT_NEAR(r.back().angle, -60.0f, 5.0f);
    // The same handle again, so this run relies on a repeated set-up starting afresh.
    const std::vector<DoaResult> n = testsupport::run_finder(h, noisy, 16000, 1, 6.0f);
    for (const DoaResult &v : n) ASSERT_TRUE(std::isfinite(v.angle) && std::isfinite(v.confidence));
    // Four microphones form six pairs and the noise spoils three, hence 15 degrees of tolerance
    // instead of 5.
    EXPECT_NEAR(n.back().angle, -60.0f, 15.0f);
}

// Whatever the samples, every field stays finite and in its range.
TEST(DoaApi, ArbitraryInputGivesFiniteResultsInRange) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> any(-32768, 32767);
    // 400 frames in eight parts of 50, so the four kinds of signal below come round twice and the
    // finder also meets each change from one to the next, loud to nearly silent included.
    std::vector<int16_t> x(400 * 512);
    for (size_t i = 0; i < x.size(); i++) {
        const size_t part = i / (50 * 512);
        if (part % 4 == 0) x[i] = static_cast<int16_t>(any(rng));                  // full-scale noise
        else if (part % 4 == 1) x[i] = (i / 4) % 2 ? INT16_MAX : INT16_MIN;          // Nyquist square
        else if (part % 4 == 2) x[i] = static_cast<int16_t>(i % 4 == 0 ? INT16_MIN : 0); // one channel only
        else x[i] = static_cast<int16_t>((i / 4) % 7 == 0 ? 1 : 0);                 // LSB clicks
    }
    for (uint32_t geometry : {0u, 1u}) {
        // The same samples serve both rates: 400 frames last 6.4 s at 8 kHz but about 1.07 s at 48
        // kHz.
        for (int rate : {8000, 48000}) {
            DoaHandle h;
            const std::vector<DoaResult> r = testsupport::run_finder(h, x, rate, geometry, 5.0f);
            for (const DoaResult &v : r) {
                ASSERT_TRUE(std::isfinite(v.angle) && std::isfinite(v.frame_angle) && std::isfinite(v.confidence));
                ASSERT_GE(v.confidence, 0.0f);
                ASSERT_LE(v.confidence, 1.0f);
                // A line cannot tell front from back, so its angles span half a turn, -90 to 90;
                // the circle covers the full turn. Both ends are allowed.
                const float lo = geometry == 0 ? -90.0f : -180.0f;
                const float hi = geometry == 0 ? 90.0f : 180.0f;
                ASSERT_TRUE(v.angle >= lo && v.angle <= hi) << v.angle;
                ASSERT_TRUE(v.frame_angle >= lo && v.frame_angle <= hi) << v.frame_angle;
                ASSERT_TRUE(v.speech == 0 || v.speech == 1);
            }
        }
    }
}

} // namespace
