// The exported OvnVad_* calls: buffer carving, the lines and results of every
// call, the down-mix and the mode dispatch.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/capture.h"
#include "vad/vad_handle.h"

namespace {

using testsupport::capture_stdout;

// Drives the detector through its exported calls and checks three things for them: the return
// value, the exact text printed to stdout, and the state left in the caller's buffer, read by
// viewing the handle as a VadHandle. The tests build their own buffer, initialise it, optionally
// configure it and set a mode, and then run frames. That order matters, because a fresh handle is
// in mode 0, in which a run mixes the input down but does not reach the detector core. The
// expected numbers pin current behaviour, so a change to the messages, the layout or the default
// models shows up here.
const std::string kInitNull =
    "[ALGO_MSG_ERR] [VAD] The workingBufferAddress or vad_init is NULL\t\n";
const std::string kInitError = "[ALGO_MSG_ERR] [VAD] Handle init ERROR!\t\n";
// The spacing around [VAD] differs from the lines above, and the comparison is exact, so it must
// stay as it is. SetMode and Free print this line, while Config and Run have lines of their own.
const std::string kShortNull = "[ALGO_MSG_ERR]  [VAD]The handle is Null!\t\n";

// An 8-byte aligned buffer of exactly the detector's size.
struct Buffer {
    // The bytes start out indeterminate; tests that check what was cleared or left alone fill them
    // with a pattern first.
    alignas(8) unsigned char bytes[1592];
    void fill(unsigned char v) { std::memset(bytes, v, sizeof(bytes)); }
    // Checks the half-open range [from, to), by default the whole buffer.
    bool all(unsigned char v, std::size_t from = 0, std::size_t to = sizeof(bytes)) const {
        for (std::size_t i = from; i < to; ++i) {
            if (bytes[i] != v) {
                return false;
            }
        }
        return true;
    }
};

vad::VadHandle *header(void *handle) {
    // The handle is the start of the buffer, so this also works on b.bytes after a refused init
    // that returned null.
    return static_cast<vad::VadHandle *>(handle);
}

// Initialises quietly (the calls that succeed print lines of their own).
void *init(Buffer *b, int32_t points, int32_t channels, int32_t rate) {
    const VadInit in{points, channels, rate};
    void *h = nullptr;
    // The captured text is dropped, so a failure shows only as a null result; the tests that care
    // about the lines call OvnVad_Init themselves.
    capture_stdout([&] { h = OvnVad_Init(b->bytes, &in); });
    return h;
}

TEST(VadApi, BufferSizeIs1592) {
    EXPECT_EQ(OvnVad_GetBufferSize(), 1592u);
}

TEST(VadApi, InitCarvesTheBuffer) {
    Buffer b;
    // A nonzero pattern makes the zero checks below meaningful: a byte that init skipped would
    // still read 0xEE.
    b.fill(0xEE);
    const VadInit in{128, 1, 16000};
    void *h = nullptr;
    EXPECT_EQ(capture_stdout([&] { h = OvnVad_Init(b.bytes, &in); }), "");
    ASSERT_EQ(h, static_cast<void *>(b.bytes));

    const vad::VadHandle *hd = header(h);
    EXPECT_EQ(hd->sample_rate, 16000);
    EXPECT_EQ(hd->channel_num, 1);
    EXPECT_EQ(hd->point_number, 128);
    EXPECT_EQ(hd->mode, 0);
    EXPECT_EQ(hd->delay_frame, 0);
    // The two frames are 256 bytes apart, room for 128 int16 samples each, which is also the
    // largest point number init accepts. The core area runs from 960 to the end at 1592.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(hd->mono_frame), b.bytes + 448);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(hd->decimated_frame), b.bytes + 704);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(hd->core), b.bytes + 960);
    EXPECT_EQ(static_cast<unsigned char *>(hd->reserved), b.bytes + sizeof(vad::VadHandle));
    // The header holds pointers, so its size depends on the platform; 48 bytes holds for 32-bit
    // pointers, and the other checks use sizeof instead.
    if (sizeof(void *) == 4) {
        EXPECT_EQ(sizeof(vad::VadHandle), 48u);
    }
    for (int32_t w : hd->reserved_words) {
        EXPECT_EQ(w, 0);
    }
    // Reserved area, both frames and the unused tail of the core area cleared.
    EXPECT_TRUE(b.all(0, sizeof(vad::VadHandle), 960));
    EXPECT_TRUE(b.all(0, 960 + sizeof(vad::VadCore), 1592));

    const vad::VadCore *core = hd->core;
    EXPECT_EQ(core->wideband_input, 1);
    EXPECT_EQ(core->frame_length, 128);
    EXPECT_EQ(core->noise_mean[0], 6738);
    EXPECT_EQ(core->floor_value[5][15], 10000);
    EXPECT_EQ(core->band_threshold[2], 24); // aggressiveness 0 until configured
}

TEST(VadApi, InitAtEightKilohertzAnalysesAtItsOwnRate) {
    Buffer b;
    // The point number counts samples per channel: 80 points in two channels still give the core a
    // frame length of 80.
    void *h = init(&b, 80, 2, 8000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(header(h)->core->wideband_input, 0);
    EXPECT_EQ(header(h)->core->frame_length, 80);
}

TEST(VadApi, InitRefusesNullPointersWithoutTouchingTheBuffer) {
    Buffer b;
    b.fill(0xAB);
    const VadInit in{128, 1, 16000};
    // A non-null start value shows that the null result really comes from the call; it is set
    // again before the second attempt.
    void *h = &b;
    EXPECT_EQ(capture_stdout([&] { h = OvnVad_Init(nullptr, &in); }), kInitNull);
    EXPECT_EQ(h, nullptr);
    h = &b;
    EXPECT_EQ(capture_stdout([&] { h = OvnVad_Init(b.bytes, nullptr); }), kInitNull);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(b.all(0xAB));
}

TEST(VadApi, InitRefusesUnsupportedRates) {
    for (int32_t rate : {44100, 0, -8000, 32000}) {
        Buffer b;
        const VadInit in{128, 1, rate};
        void *h = &b;
        // Two lines are expected in this order, the specific reason and then the general init
        // error. An unsupported point number, in contrast, prints its own line alone.
        EXPECT_EQ(capture_stdout([&] { h = OvnVad_Init(b.bytes, &in); }),
                  "[ALGO_MSG_ERR] [VAD] Not support sample rate " + std::to_string(rate) + "\n" +
                      kInitError);
        EXPECT_EQ(h, nullptr);
        // Partly initialised: the header was filled in before the failure.
        EXPECT_EQ(header(b.bytes)->sample_rate, rate);
    }
}

TEST(VadApi, InitRefusesPointNumbersThatDoNotFitTheFrame) {
    // 0 and 129 sit just outside the accepted range 1..128, whose two ends are tried below.
    for (int32_t points : {0, -1, 129, 1000}) {
        Buffer b;
        b.fill(0xCD);
        const VadInit in{points, 1, 16000};
        void *h = &b;
        EXPECT_EQ(capture_stdout([&] { h = OvnVad_Init(b.bytes, &in); }),
                  "[ALGO_MSG_ERR] [VAD] Not support point number " + std::to_string(points) + "\n");
        EXPECT_EQ(h, nullptr);
        // The point number is rejected before anything is written, unlike a bad rate, which leaves
        // a filled header behind.
        EXPECT_TRUE(b.all(0xCD)) << points;
    }
    for (int32_t points : {1, 128}) {
        Buffer b;
        EXPECT_NE(init(&b, points, 1, 8000), nullptr) << points;
    }
}

TEST(VadApi, FortyEightKilohertzInitialisesButCannotRun) {
    Buffer b;
    void *h = init(&b, 128, 1, 48000);
    ASSERT_NE(h, nullptr);
    int32_t r = 0;
    // Mode 1 is refused for this rate and the stored mode stays 0, so the run below reports mode 0
    // rather than the rate.
    EXPECT_EQ(capture_stdout([&] { r = OvnVad_SetMode(h, 1); }),
              "[ALGO_MSG_ERR] [VAD][mode1] Not support sample rate 48000\n");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(header(h)->mode, 0);
    const std::vector<int16_t> frame(128, 1000);
    EXPECT_EQ(capture_stdout([&] { r = OvnVad_Run(h, frame.data()); }),
              "[ALGO_MSG_ERR] [VAD] This lib does not include mode 0\t\n");
    EXPECT_EQ(r, 0);
}

TEST(VadApi, SetModeLinesAndResults) {
    struct Case {
        uint32_t mode;
        int32_t result;
        std::string line;
        std::string run_line; // printed by OvnVad_Run afterwards
    };
    // Modes 0 to 3 are all stored with result 0, but only mode 1 runs without an error line. A
    // rejected mode prints nothing and leaves mode 0 in place, which is why the runs after 4 and
    // 0xFFFFFFFF name mode 0.
    const Case cases[] = {
        {0, 0, "[ALGO_MSG_MSG] [VAD] mode = 0\t\n",
         "[ALGO_MSG_ERR] [VAD] This lib does not include mode 0\t\n"},
        {1, 0, "[ALGO_MSG_MSG] [VAD] mode = 1\t\n", ""},
        {2, 0, "[ALGO_MSG_MSG] [VAD] mode = 2\t\n",
         "[ALGO_MSG_ERR] [VAD] This lib does not include mode 2\t\n"},
        {3, 0, "[ALGO_MSG_MSG] [VAD] mode = 3\t\n",
         "[ALGO_MSG_ERR] [VAD] This lib does not include mode 3\t\n"},
        {4, -1, "", "[ALGO_MSG_ERR] [VAD] This lib does not include mode 0\t\n"},
        {0xFFFFFFFFu, -1, "", "[ALGO_MSG_ERR] [VAD] This lib does not include mode 0\t\n"},
    };
    // A silent frame lets mode 1 return 0 as well, so one expectation fits all cases. A result of
    // 0 therefore does not tell "no speech" from "mode not included"; the printed line does.
    const std::vector<int16_t> frame(128, 0);
    for (const Case &c : cases) {
        Buffer b;
        void *h = init(&b, 128, 1, 16000);
        int32_t r = 99;
        EXPECT_EQ(capture_stdout([&] { r = OvnVad_SetMode(h, c.mode); }), c.line) << c.mode;
        EXPECT_EQ(r, c.result) << c.mode;
        EXPECT_EQ(capture_stdout([&] { r = OvnVad_Run(h, frame.data()); }), c.run_line) << c.mode;
        EXPECT_EQ(r, 0) << c.mode;
    }
}

TEST(VadApi, RunBeforeSetModeReportsModeZero) {
    Buffer b;
    void *h = init(&b, 128, 1, 16000);
    // The frame is loud but is not analysed; the frame counter checked at the end proves it.
    const std::vector<int16_t> frame(128, 5000);
    int32_t r = 99;
    EXPECT_EQ(capture_stdout([&] { r = OvnVad_Run(h, frame.data()); }),
              "[ALGO_MSG_ERR] [VAD] This lib does not include mode 0\t\n");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(header(h)->core->frame_count, 0); // the core did not run
}

TEST(VadApi, ConfigSensitivities) {
    struct Case {
        uint32_t sensitivity;
        int32_t result;
        std::string lines;
        int16_t band_threshold; // entry 2 afterwards
    };
    const std::string kDelay = "[ALGO_MSG_MSG] [VAD] Delay frame: 7\n";
    const std::string kError = "[ALGO_MSG_ERR] [VAD] Sensitivity config setting ERROR....\n"
                               "[ALGO_MSG_ERR] [OvnVad_Config]The Configuration setting ERROR\t\n";
    // Entry 2 of the band thresholds falls as the sensitivity rises: 94, 82, 37. The rejected
    // values leave 24, the entry a fresh init sets.
    const Case cases[] = {
        {0, 0, kDelay + "[ALGO_MSG_MSG] [VAD] Sensitivity: Low\n", 94},
        {1, 0, kDelay + "[ALGO_MSG_MSG] [VAD] Sensitivity: mid\n", 82},
        {2, 0, kDelay + "[ALGO_MSG_MSG] [VAD] Sensitivity: high\n", 37},
        {3, -1, kDelay + kError, 24},
        {static_cast<uint32_t>(-1), -1, kDelay + kError, 24},
    };
    for (const Case &c : cases) {
        // A new handle per case keeps the threshold of one sensitivity from showing up in the next
        // case.
        Buffer b;
        void *h = init(&b, 128, 1, 16000);
        const VadConfig config{7, c.sensitivity};
        int32_t r = 99;
        EXPECT_EQ(capture_stdout([&] { r = OvnVad_Config(h, &config); }), c.lines) << c.sensitivity;
        EXPECT_EQ(r, c.result) << c.sensitivity;
        EXPECT_EQ(header(h)->delay_frame, 7) << c.sensitivity; // stored even on error
        EXPECT_EQ(header(h)->core->band_threshold[2], c.band_threshold) << c.sensitivity;
    }
}

TEST(VadApi, FailedConfigKeepsTheEarlierSensitivity) {
    Buffer b;
    void *h = init(&b, 128, 1, 16000);
    const VadConfig mid{1, 1};
    // The delay is new and the sensitivity invalid, so the call is half applied: -3 is stored and
    // reported first, then the sensitivity is refused and both thresholds keep their values from
    // the first call.
    const VadConfig bad{-3, 3};
    int32_t r = 0;
    capture_stdout([&] { r = OvnVad_Config(h, &mid); });
    ASSERT_EQ(r, 0);
    EXPECT_EQ(capture_stdout([&] { r = OvnVad_Config(h, &bad); }),
              "[ALGO_MSG_MSG] [VAD] Delay frame: -3\n"
              "[ALGO_MSG_ERR] [VAD] Sensitivity config setting ERROR....\n"
              "[ALGO_MSG_ERR] [OvnVad_Config]The Configuration setting ERROR\t\n");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(header(h)->delay_frame, -3);
    EXPECT_EQ(header(h)->core->band_threshold[2], 82);
    EXPECT_EQ(header(h)->core->global_threshold[2], 285);
}

TEST(VadApi, NullHandles) {
    const VadConfig config{1, 0};
    // Four samples are enough because a null handle has to be refused before the frame is read.
    const int16_t frame[4] = {};
    struct Case {
        const char *call;
        std::function<int32_t()> fn;
        std::string line;
    };
    const Case cases[] = {
        {"Config", [&] { return OvnVad_Config(nullptr, &config); },
         "[ALGO_MSG_ERR] [OvnVad_Config]The VadHandle is NULL\t\n"},
        {"SetMode", [] { return OvnVad_SetMode(nullptr, 1); }, kShortNull},
        {"Run", [&] { return OvnVad_Run(nullptr, frame); },
         "[ALGO_MSG_ERR] [OvnVad_Run]The VadHandle is NULL\t\n"},
        {"Free", [] { return OvnVad_Free(nullptr); }, kShortNull},
    };
    for (const Case &c : cases) {
        // Starting from 0 makes sure that the -1 was returned by the call and not left over.
        int32_t r = 0;
        EXPECT_EQ(capture_stdout([&] { r = c.fn(); }), c.line) << c.call;
        EXPECT_EQ(r, -1) << c.call;
    }
}

TEST(VadApi, FreeReleasesAMallocBuffer) {
    // OvnVad_Free takes over the buffer, so the test does not call std::free, and neither h nor
    // buffer may be used afterwards. The tests with a Buffer on the stack must not pass their
    // handles to it.
    void *buffer = std::malloc(OvnVad_GetBufferSize());
    ASSERT_NE(buffer, nullptr);
    const VadInit in{64, 1, 8000};
    void *h = nullptr;
    capture_stdout([&] { h = OvnVad_Init(buffer, &in); });
    ASSERT_EQ(h, buffer);
    int32_t r = -1;
    EXPECT_EQ(capture_stdout([&] { r = OvnVad_Free(h); }), "");
    EXPECT_EQ(r, 0);
}

TEST(VadApi, TwoChannelDownMix) {
    Buffer b;
    void *h = init(&b, 4, 2, 16000);
    // The pairs cover the edges of the average: 32767 + 32767 and -32768 - 32768 overflow 16 bits,
    // so the sum needs a wider type, and the odd negative sums -3 and -5 tell truncation from an
    // arithmetic shift, which would give -2 and -3.
    const int16_t frame[8] = {-3, 0, 32767, 32767, -32768, -32768, 3, -8};
    capture_stdout([&] { OvnVad_Run(h, frame); }); // mode 0: the down-mix still runs
    const int16_t *mono = header(h)->mono_frame;
    EXPECT_EQ(mono[0], -1); // -3 / 2 truncates toward zero
    EXPECT_EQ(mono[1], 32767);
    EXPECT_EQ(mono[2], -32768);
    EXPECT_EQ(mono[3], -2); // -5 / 2
}

TEST(VadApi, AnyOtherChannelCountIsReadAsPairs) {
    Buffer b;
    void *h = init(&b, 2, 4, 16000);
    // 2 x point_number samples are read; the rest of a four-channel frame is not.
    const int16_t frame[8] = {10, 20, 30, 41, 1000, 1000, 1000, 1000};
    capture_stdout([&] { OvnVad_Run(h, frame); });
    const int16_t *mono = header(h)->mono_frame;
    EXPECT_EQ(mono[0], 15);
    EXPECT_EQ(mono[1], 35);
    EXPECT_EQ(mono[2], 0);
}

TEST(VadApi, MonoFrameIsCopied) {
    Buffer b;
    void *h = init(&b, 3, 1, 8000);
    // The fourth sample lies beyond the three points; mono[3] must keep the 0 that init wrote.
    const int16_t frame[4] = {-32768, 5, 32767, 99};
    capture_stdout([&] { OvnVad_Run(h, frame); });
    const int16_t *mono = header(h)->mono_frame;
    EXPECT_EQ(mono[0], -32768);
    EXPECT_EQ(mono[1], 5);
    EXPECT_EQ(mono[2], 32767);
    EXPECT_EQ(mono[3], 0);
}

TEST(VadApi, ConfigAndSetModeDoNotResetTheModels) {
    Buffer b;
    void *h = init(&b, 128, 1, 16000);
    capture_stdout([&] { OvnVad_SetMode(h, 1); });
    std::vector<int16_t> frame(128);
    for (int i = 0; i < 128; ++i) {
        // A fixed scrambled pattern between -10000 and 10000, so the models are fed a strong
        // signal without a random generator.
        frame[i] = static_cast<int16_t>((i * 7919) % 20001 - 10000);
    }
    for (int i = 0; i < 20; ++i) {
        // No capture is needed here, since a run in mode 1 prints nothing.
        OvnVad_Run(h, frame.data());
    }
    // This has to be a copy: a reference would show the later state and compare the core with
    // itself. The assertion below makes sure that frames were really analysed first.
    const vad::VadCore before = *header(h)->core;
    ASSERT_GT(before.frame_count, 0);
    const VadConfig config{3, 2};
    capture_stdout([&] {
        OvnVad_Config(h, &config);
        // Leaving mode 1 and coming back must keep the learned state too, not just setting the
        // same mode again.
        OvnVad_SetMode(h, 2);
        OvnVad_SetMode(h, 1);
    });
    const vad::VadCore &after = *header(h)->core;
    EXPECT_EQ(0, std::memcmp(before.noise_mean, after.noise_mean, sizeof(before.noise_mean)));
    EXPECT_EQ(0, std::memcmp(before.speech_std, after.speech_std, sizeof(before.speech_std)));
    EXPECT_EQ(0, std::memcmp(before.floor_value, after.floor_value, sizeof(before.floor_value)));
    EXPECT_EQ(0, std::memcmp(before.split_state_upper, after.split_state_upper,
                             sizeof(before.split_state_upper)));
    EXPECT_EQ(before.decimator_state[0], after.decimator_state[0]);
    EXPECT_EQ(before.frame_count, after.frame_count);
    // The thresholds are the part that may change: 37 is the value for sensitivity 2 and shows
    // that the configuration took effect.
    EXPECT_EQ(after.band_threshold[2], 37);
}

TEST(VadApi, ModeOneRunsQuietlyAndReturnsZeroOrOne) {
    Buffer b;
    void *h = init(&b, 128, 2, 8000);
    capture_stdout([&] { OvnVad_SetMode(h, 1); });
    std::vector<int16_t> frame(256);
    std::string printed;
    for (int k = 0; k < 50; ++k) {
        for (int i = 0; i < 256; ++i) {
            // The unsigned product wraps modulo 2^32 and the shift keeps its top 12 bits, so
            // samples lie in 0..4095; for k = 0 and i = 1 the result is 2531. The k * 31 term
            // gives successive frames different content.
            frame[i] = static_cast<int16_t>(((i + k * 31) * 2654435761u) >> 20);
        }
        // -7 is neither of the allowed results, so a value that was not assigned would be noticed.
        int32_t r = -7;
        printed += capture_stdout([&] { r = OvnVad_Run(h, frame.data()); });
        EXPECT_TRUE(r == 0 || r == 1) << r;
    }
    EXPECT_EQ(printed, "");
    // The counter advances by one per run, whatever the decision was.
    EXPECT_EQ(header(h)->core->frame_count, 50);
}

} // namespace
