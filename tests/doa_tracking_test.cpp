// The direction finder's track over time on simulated scenes with fixed
// seeds (diffuse noise at 10 dB SNR, 16 kHz): it follows a talker who walks
// 60 degrees in 5 s with a lag under 0.5 s, moves to a second talker who
// takes over within 1 s, and holds while nobody talks.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/doa_run.h"
#include "support/room_scene.h"

using testsupport::angle_error;
using testsupport::DoaHandle;
using testsupport::median;
using testsupport::RoomScene;
using testsupport::Talker;

namespace {

constexpr int kRate = 16000;
// One result of the finder per 128 samples, 8 ms at this rate; the tests use it to turn times into
// frame indices.
constexpr double kFrameSeconds = 128.0 / kRate;

// The line flag goes to angle_error, which compares angles differently for the line and the
// circle.
struct Layout {
    uint32_t geometry;
    float spacing_cm;
    bool line;
};
const Layout kLayouts[] = {{OVNDOA_GEOMETRY_CIRCLE, 6.0f, false}, {OVNDOA_GEOMETRY_LINE, 4.0f, true}};

RoomScene scene_for(const Layout &l, double seconds) {
    RoomScene sc;
    sc.rate = kRate;
    sc.seconds = seconds;
    sc.mics = l.line ? testsupport::line_layout(0.04) : testsupport::circle_layout(0.06);
    return sc;
}

// The talker turns 12 degrees per second, so a lag of 0.5 s amounts to 6 degrees of error. Lag and
// accuracy are judged separately: the best-fitting delay is found first, then the error left at
// that delay.
TEST(DoaTracking, FollowsAMovingTalkerWithLagUnderHalfASecond) {
    for (const Layout &l : kLayouts) {
        RoomScene sc = scene_for(l, 5.5);
        Talker t;
        t.start_s = 0.0;
        t.end_s = 5.0;
        t.angle_start = -40.0;
        t.angle_end = 20.0;
        t.seed = 21;
        sc.talkers.push_back(t);
        DoaHandle h;
        const std::vector<DoaResult> r =
            testsupport::run_finder(h, testsupport::render_room_scene(sc), kRate, l.geometry, l.spacing_cm);
        // The lag: the delay of the true path that fits the track best.
        double best_lag = -1.0, best_err = 1e9;
        // Tries 41 delays from 0 to 1 s. The small slack keeps the last one in spite of rounding
        // in the repeated additions of 0.025.
        for (double lag = 0.0; lag <= 1.0 + 1e-9; lag += 0.025) {
            std::vector<double> e;
            for (size_t f = 0; f < r.size(); f++) {
                const double time = static_cast<double>(f) * kFrameSeconds;
                // Starting at 1 s gives the finder time to settle and keeps time - lag from
                // falling before the start of the scene. After 5 s the talker is silent.
                if (time < 1.0 || time > 5.0) continue;
                e.push_back(angle_error(r[f].angle, testsupport::true_angle_at(sc, time - lag), l.line));
            }
            const double m = median(e);
            // The strict comparison keeps the smallest delay when several fit equally well.
            if (m < best_err) {
                best_err = m;
                best_lag = lag;
            }
        }
        std::printf("geometry %u: lag %.3f s, median error at that lag %.2f degrees\n", l.geometry, best_lag, best_err);
        EXPECT_LT(best_lag, 0.5) << l.geometry;
        EXPECT_LT(best_err, 5.0) << l.geometry;
    }
}

TEST(DoaTracking, SecondTalkerTakesOverWithinOneSecond) {
    for (const Layout &l : kLayouts) {
        RoomScene sc = scene_for(l, 5.0);
        Talker a, b;
        a.start_s = 0.0;
        a.end_s = 2.5;
        a.angle_start = a.angle_end = -50.0;
        a.seed = 31;
        b.start_s = 2.5;
        b.angle_start = b.angle_end = 40.0;
        b.seed = 32;
        b.f0_hz = 200.0;
        sc.talkers = {a, b};
        DoaHandle h;
        const std::vector<DoaResult> r =
            testsupport::run_finder(h, testsupport::render_room_scene(sc), kRate, l.geometry, l.spacing_cm);
        // The first talker is found; after the change the track reaches the
        // second within 1 s and stays with them.
        const size_t before = static_cast<size_t>(2.4 / kFrameSeconds);
        // Checked 0.1 s before the change, so that a track which never found the first talker
        // cannot pass as a quick takeover.
        EXPECT_LT(angle_error(r[before].angle, -50.0, l.line), 6.0) << l.geometry;
        // The negative start value survives if no frame comes near the second talker, and the
        // check for at least 0 then fails.
        double arrival = -1.0;
        for (size_t f = static_cast<size_t>(2.5 / kFrameSeconds); f < r.size(); f++) {
            // Arrival is the first frame within 6 degrees, which could be a passing swing; the
            // median from 3.5 s on shows that the track stayed.
            if (angle_error(r[f].angle, 40.0, l.line) < 6.0) {
                arrival = static_cast<double>(f) * kFrameSeconds - 2.5;
                break;
            }
        }
        std::printf("geometry %u: second talker reached after %.3f s\n", l.geometry, arrival);
        EXPECT_GE(arrival, 0.0) << l.geometry;
        EXPECT_LT(arrival, 1.0) << l.geometry;
        std::vector<double> late;
        for (size_t f = static_cast<size_t>(3.5 / kFrameSeconds); f < r.size(); f++) {
            late.push_back(angle_error(r[f].angle, 40.0, l.line));
        }
        EXPECT_LT(median(late), 3.0) << l.geometry;
    }
}

// Speech stops at 1.8 s and the diffuse noise runs on to 4 s. The track must keep its last
// direction and not wander after the noise.
TEST(DoaTracking, HoldsWhileNobodyTalks) {
    for (const Layout &l : kLayouts) {
        RoomScene sc = scene_for(l, 4.0);
        Talker t;
        t.end_s = 1.8;
        t.angle_start = t.angle_end = 30.0;
        t.seed = 41;
        sc.talkers.push_back(t);
        DoaHandle h;
        const std::vector<DoaResult> r =
            testsupport::run_finder(h, testsupport::render_room_scene(sc), kRate, l.geometry, l.spacing_cm);
        int speech_in_noise = 0, noise_frames = 0;
        // Starting at 2.2 s leaves 0.4 s for the speech decision and the room to die away.
        for (size_t f = static_cast<size_t>(2.2 / kFrameSeconds); f < r.size(); f++) {
            noise_frames++;
            speech_in_noise += r[f].speech;
            // Every remaining frame has to hold, not just the median, and the first one that
            // strays ends the test.
            ASSERT_LT(angle_error(r[f].angle, 30.0, l.line), 5.0) << l.geometry << " frame " << f;
        }
        // The division is in integers: 225 noise frames give 11, so at most 10 may be marked as
        // speech.
        EXPECT_LT(speech_in_noise, noise_frames / 20) << l.geometry;
        // Holding the angle is not enough: the confidence must also outlast the silence.
        EXPECT_GT(r.back().confidence, 0.3f);
    }
}

} // namespace
