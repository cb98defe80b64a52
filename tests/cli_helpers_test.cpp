// The program's helpers on their own: the angle track, the scores, the
// layout text, the 16-bit conversion and the speech segments.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "io/angle_track.h"
#include "io/audio_io.h"
#include "signals/geometry.h"
#include "processing/metrics.h"
#include "tool_error.h"
#include "processing/vad_segments.h"

namespace {

using namespace ovntool;

// Lets a test give the track as literal text instead of a file; the second argument is the name
// handed to the parser for this source.
AngleTrack track_of(const char *text) {
    std::istringstream in(text);
    return parse_angle_track(in, "track");
}

TEST(CliHelpers, AngleTrackInterpolatesHoldsAndJumps) {
    // Two points share the time 3, which makes a jump: just before it the ramp has reached 10 + 20
    // * 1.999 / 2 = 29.99, and at 3.0 itself the later point holds. Before the first point and
    // after the last, the nearest angle is kept.
    const AngleTrack t = track_of("1 10\n3 30  # a ramp\n3 -40\n# the end\n5 -40\n");
    struct Case {
        double time, angle;
    };
    const Case cases[] = {{0.0, 10}, {1.0, 10}, {2.0, 20}, {2.999, 29.99}, {3.0, -40}, {4.0, -40}, {9.0, -40}};
    for (const Case &c : cases) EXPECT_NEAR(angle_at(t, c.time), c.angle, 1e-9) << c.time;
    // A frame is 128 samples: 63 * 128 / 16000 = 0.504 and 375 * 128 / 48000 = 1.
    EXPECT_DOUBLE_EQ(frame_time(63, 16000), 0.504);
    EXPECT_DOUBLE_EQ(frame_time(375, 48000), 1.0);
}

TEST(CliHelpers, AngleTrackRefusesBadLines) {
    // In order: no points at all (twice), a missing angle, a third field, time running backwards,
    // a negative time and an angle that is no number.
    const char *bad[] = {"", "# only a comment\n", "0 0\n1\n", "0 0\n1 2 3\n", "2 0\n1 0\n", "-1 0\n", "0 north\n"};
    for (const char *text : bad) {
        EXPECT_THROW(track_of(text), ToolError) << text;
    }
    try {
        track_of("0 0\n\n5 x\n");
        FAIL();
    } catch (const ToolError &e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(CliHelpers, ScoresOfKnownSignals) {
    std::vector<int16_t> ref(1000), est(1000), scaled(1000), noisy(1000);
    for (size_t i = 0; i < ref.size(); ++i) {
        ref[i] = static_cast<int16_t>(std::lround(1000.0 * std::sin(0.1 * i)));
        // Integer division drops the half of odd values, which is why the scale-invariant score of
        // this signal is large but finite.
        scaled[i] = static_cast<int16_t>(ref[i] / 2);
        // Noise 1/10 of the amplitude in a different tone: 20 dB below.
        noisy[i] = static_cast<int16_t>(ref[i] + std::lround(100.0 * std::sin(0.37 * i)));
    }
    // A signal compared with itself leaves no error power, and the ratio is infinite.
    EXPECT_TRUE(std::isinf(snr_db(ref.data(), ref.data(), ref.size())));
    EXPECT_NEAR(snr_db(noisy.data(), ref.data(), ref.size()), 20.0, 0.1);
    EXPECT_NEAR(si_sdr_db(noisy.data(), ref.data(), ref.size()), 20.0, 0.2);
    // Half the amplitude: the SNR sees an error of half the signal (6 dB),
    // the scale-invariant figure sees none beyond rounding.
    EXPECT_NEAR(snr_db(scaled.data(), ref.data(), ref.size()), 6.02, 0.05);
    EXPECT_GT(si_sdr_db(scaled.data(), ref.data(), ref.size()), 40.0);
    // With a silent estimate the error is the reference itself, so the power ratio is 1, or 0 dB.
    std::fill(est.begin(), est.end(), int16_t{0});
    EXPECT_NEAR(snr_db(est.data(), ref.data(), ref.size()), 0.0, 1e-9);
}

TEST(CliHelpers, LayoutsAndPositions) {
    // Four microphones 4 cm apart span 12 cm, centred on zero: -6 cm to 6 cm, given in metres.
    const MicPositions line = mic_positions_m(parse_layout("line"), 4.0);
    EXPECT_NEAR(line[0].x, -0.06, 1e-12);
    EXPECT_NEAR(line[3].x, 0.06, 1e-12);
    // For the circle the same 4 cm acts as the diameter, so each microphone lies 2 cm from the
    // centre.
    const MicPositions circle = mic_positions_m(parse_layout("circle"), 4.0);
    EXPECT_NEAR(circle[0].x, -0.02, 1e-12);  // 180 degrees
    EXPECT_NEAR(circle[1].y, 0.02, 1e-12);   // 90 degrees
    EXPECT_NEAR(circle[2].x, 0.02, 1e-12);   // 0 degrees
    EXPECT_NEAR(circle[3].y, -0.02, 1e-12);  // 270 degrees
    // Given positions are re-centred on their centroid, as the beamformer does.
    const MicPositions given = mic_positions_m(parse_layout("10,10; 12,10; 12,12; 10,12"), 4.0);
    // The centroid is (11, 11) cm, so x = 10 becomes -1 cm and y = 12 becomes 1 cm.
    EXPECT_NEAR(given[0].x, -0.01, 1e-12);
    EXPECT_NEAR(given[2].y, 0.01, 1e-12);
    EXPECT_NEAR(aperture_cm(line), 12.0, 1e-9);
    // An explicit layout needs exactly four x,y pairs; seven numbers, nine numbers or a non-number
    // are refused.
    for (const char *bad : {"square", "1,2,3,4,5,6,7", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,x"}) {
        EXPECT_THROW(parse_layout(bad), ToolError) << bad;
    }
}

TEST(CliHelpers, SixteenBitConversionRoundsAndClips) {
    struct Case {
        double in;
        int16_t out;
        bool clipped;
    };
    // The scale is 32768, so -1.0 just fits while 1.0 would be 32768 and is clipped to 32767. The
    // last two cases show rounding to the nearest value: 1.4 gives 1 and -1.6 gives -2.
    const Case cases[] = {{0.0, 0, false},           {0.5, 16384, false},       {-1.0, -32768, false},
                          {32767.0 / 32768.0, 32767, false}, {1.0, 32767, true},  {-1.5, -32768, true},
                          {1.4 / 32768.0, 1, false},  {-1.6 / 32768.0, -2, false}};
    for (const Case &c : cases) {
        // Starting from the wrong answer proves that the function sets the flag in both cases, not
        // only when it clips.
        bool clipped = !c.clipped;
        EXPECT_EQ(to_int16(c.in, &clipped), c.out) << c.in;
        EXPECT_EQ(clipped, c.clipped) << c.in;
    }
}

TEST(CliHelpers, SpeechSegmentsJoinRunsOfFrames) {
    // Frames last 8 ms here, and the runs cover frames 1 to 2, 5, and 7 to 8. The first therefore
    // lasts from 0.008 s to the start of frame 3 at 0.024 s.
    const std::vector<int> d = {0, 1, 1, 0, 0, 1, 0, 1, 1};
    // The recording is 28 samples short of nine full frames: 1124 samples, which end at 0.07025 s
    // rather than 0.072 s.
    const std::vector<Segment> s = speech_segments(d, 128, 9 * 128 - 28, 16000);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_DOUBLE_EQ(s[0].start_s, 0.008);
    EXPECT_DOUBLE_EQ(s[0].end_s, 0.024);
    EXPECT_DOUBLE_EQ(s[1].start_s, 0.040);
    EXPECT_DOUBLE_EQ(s[1].end_s, 0.048);
    EXPECT_DOUBLE_EQ(s[2].end_s, (9 * 128 - 28) / 16000.0);  // clipped to the file's end
    EXPECT_EQ(audacity_labels({{0.5, 1.25}}), "0.500000\t1.250000\tspeech\n");
    EXPECT_TRUE(speech_segments({0, 0, 0}, 128, 384, 8000).empty());
}

} // namespace
