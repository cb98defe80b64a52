// Handle lifecycle: buffer size, Init/Reset/Free, the API version and the
// state flags that gate the other calls.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;

namespace {

const std::string kVersionLine = "[ALGO_MSG_MSG] [BF] ver.2023.1003.0000\r\n";
const std::string kSizeLine = "[ALGO_MSG_MSG] [BF] Working buffer size = 73356 bytes\t\n";
// Printed when the embedded detector is set up. The failure tests below compare the whole output,
// so its absence there shows that a refused call stops before that step.
const std::string kVadWarning = "[ALGO_MSG_WRN] [VAD] Force VAD sampling rate at 16000 Hz! \r\n";

// 73356 / 8 is 9169 in integer arithmetic, so the extra element rounds up to 9170 words, 73360
// bytes. The uint64_t elements give 8-byte alignment, and the 0xA5 fill makes a field that Init or
// Reset failed to write show up instead of passing as zero.
std::vector<uint64_t> make_buffer() { return std::vector<uint64_t>(73356 / 8 + 1, 0xA5A5A5A5A5A5A5A5ull); }

} // namespace

TEST(BfLifecycle, BufferSizeIs73356AndPrintsItsLine) {
    uint32_t size = 0;
    const std::string out = capture_stdout([&] { size = OvnBf_GetBufferSize(); });
    EXPECT_EQ(size, 73356u);
    EXPECT_EQ(out, kSizeLine);
    EXPECT_EQ(bf::kBufferBytes, 73356u);
}

TEST(BfLifecycle, InitLaysOutTheBufferWithItsDefaults) {
    auto buffer = make_buffer();
    BfInit init{128, 16000, 5.0f, 4};
    void *handle = nullptr;
    const std::string out = capture_stdout([&] { handle = OvnBf_Init(buffer.data(), &init); });
    ASSERT_EQ(handle, buffer.data());
    // Version, buffer size (Init asks for it again), the detector's forced
    // rate, then whatever the embedded detector prints.
    EXPECT_EQ(out.rfind(kVersionLine + kSizeLine + kVadWarning, 0), 0u) << out;

    const bf::BfState *s = bf::state_of(handle);
    EXPECT_EQ(std::memcmp(&s->magic, "W0Q0", 4), 0);
    // The state flags read 1 for done, 2 for not called yet and 0 for a call in progress or one
    // that failed midway. After Init only the handle itself is done, which is why SetMode on such
    // a handle answers not called.
    EXPECT_EQ(s->init_state, 1);
    EXPECT_EQ(s->config_state, 2);
    EXPECT_EQ(s->shape_state, 2);
    EXPECT_EQ(s->mode_state, 2);
    // Init divides the distance by 100: 5.0 is stored as 0.05.
    EXPECT_FLOAT_EQ(s->microphone_distance, 0.05f);
    EXPECT_EQ(s->noise_threshold_linear, 3276);
    EXPECT_FLOAT_EQ(s->look_angle, 90.0f);
    EXPECT_EQ(s->pf_flow, 1);
    EXPECT_EQ(s->mode, 0);
    EXPECT_EQ(s->diagonal_loading, 10);
    EXPECT_FLOAT_EQ(s->output_gain, 0.7f);
    EXPECT_EQ(s->fft.init_flag, 1);
    EXPECT_EQ(s->fft.size, 256);
    // The detector and the transform live inside the working buffer, at byte 65736 and, 1592 bytes
    // later, at 67328. The handle therefore holds pointers into itself and cannot be moved by
    // copying its bytes.
    EXPECT_EQ(static_cast<const unsigned char *>(s->vad), static_cast<const unsigned char *>(handle) + 65736);
    EXPECT_EQ(static_cast<const unsigned char *>(s->fft_area), static_cast<const unsigned char *>(handle) + 65736 + 1592);
    // The last two default edges lie above bin 128 and would be refused by OvnBf_DynamicLoading,
    // whose limit is 128. With every intensity at 1 the bands make no difference to the loading.
    const int32_t edges[6] = {6, 48, 80, 128, 160, 256};
    for (int i = 0; i < 6; i++) EXPECT_EQ(s->band_edges[i], edges[i]);
    for (int i = 0; i < 7; i++) EXPECT_EQ(s->band_intensities[i], 1);
    for (int k = 0; k < bf::kBins; k++) {
        ASSERT_EQ(s->pf_gain[k], 1.0f);
        ASSERT_EQ(s->prior_gain[k], 1.0f);
        // Diagonal loading 10 times 0.0001 times band intensity 1.
        ASSERT_FLOAT_EQ(s->bin_loading[k], 0.001f);
        ASSERT_EQ(s->bin_freq[k], k * 16000.0f / 256.0f);
        for (int m = 0; m < 4; m++) {
            // Real and imaginary parts alternate. Each of the four microphones gets the real
            // weight 1/4, a plain average until SetMode designs a beam.
            ASSERT_EQ(s->weights[m][2 * k], 0.25f);
            ASSERT_EQ(s->weights[m][2 * k + 1], 0.0f);
            ASSERT_EQ(s->dd_state[m][k], 1.0f);
        }
        for (int e = 0; e < 32; e++) {
            // The 32 floats are a 4 by 4 complex matrix. Even e is a real part, e / 2 is the
            // entry, and entries 0, 5, 10 and 15 form the diagonal, so the ones stand at e = 0,
            // 10, 20 and 30: the identity matrix.
            const bool diagonal = e % 2 == 0 && (e / 2) % 5 == 0;
            ASSERT_EQ(s->covariance[k].element[e], diagonal ? 1.0f : 0.0f);
        }
    }
    EXPECT_EQ(s->bin_freq[128], 8000.0f);
    EXPECT_FLOAT_EQ(s->adapt_scale, 0.6f);
    EXPECT_FLOAT_EQ(s->adapt_floor, 0.316227f);
    EXPECT_FLOAT_EQ(s->dir_bias, 0.049787f);
    EXPECT_FLOAT_EQ(s->dir_slope, -6.0f);
    EXPECT_FLOAT_EQ(s->gain_mix, 0.001f);
    EXPECT_EQ(s->adaptive_intensity, 1);
    capture_stdout([&] { OvnBf_Free(handle); });
}

// carries_magic tells how far the call got: a wrong point number or microphone count is refused
// before the magic word is written, a wrong rate or distance after it. %CALL% in line stands for
// the name of the call under test.
struct InitFailureCase {
    const char *what;
    BfInit init;
    std::string line;     // the line after the version and size lines
    bool carries_magic;   // the buffer carries the magic word afterwards
};

class BfInitFailure : public testing::TestWithParam<InitFailureCase> {};

TEST_P(BfInitFailure, ReturnsNullAfterItsLine) {
    const InitFailureCase &c = GetParam();
    for (const char *call : {"Init", "Reset"}) {
        auto buffer = make_buffer();
        // Starts as a non-null value, so a null result can only come from the call.
        void *handle = reinterpret_cast<void *>(1);
        const bool reset = std::string(call) == "Reset";
        const std::string out = capture_stdout([&] {
            handle = reset ? OvnBf_Reset(buffer.data(), &c.init) : OvnBf_Init(buffer.data(), &c.init);
        });
        EXPECT_EQ(handle, nullptr) << c.what;
        std::string line = c.line;
        const std::size_t at = line.find("%CALL%");
        // 6 is the length of %CALL%. The first two rows have no placeholder, since their lines do
        // not name the call.
        if (at != std::string::npos) line.replace(at, 6, call);
        EXPECT_EQ(out, kVersionLine + kSizeLine + line) << c.what << " " << call;
        EXPECT_EQ(bf::state_of(buffer.data())->magic == bf::kMagic, c.carries_magic) << c.what;

        // Calls on the buffer fail: without the magic word, or not initialised.
        BfConfig cfg = testsupport::default_config();
        uint32_t code = 0;
        capture_stdout([&] { code = OvnBf_SetConfig(buffer.data(), &cfg); });
        // The magic word is tested before the init flag. A buffer that has it gets past the handle
        // check and is refused by the flag instead.
        EXPECT_EQ(code, c.carries_magic ? OVNBF_ERR_NOT_INITIALISED : OVNBF_ERR_INVALID_HANDLE) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BfInitFailure,
    testing::Values(
        InitFailureCase{"point number 256", {256, 16000, 4.0f, 4},
                        "[ALGO_MSG_ERR] [BF] Fail! This library only support 128 point number!!\r\n", false},
        InitFailureCase{"two microphones", {128, 16000, 4.0f, 2},
                        "[ALGO_MSG_ERR] [BF] Fail! This library only support 4 Microphones!!\r\n", false},
        InitFailureCase{"rate 44100", {128, 44100, 4.0f, 4},
                        "[ALGO_MSG_ERR] [BF] [%CALL%] Fail! Error setting sample rate.\t\n", true},
        InitFailureCase{"distance 0", {128, 16000, 0.0f, 4},
                        "[ALGO_MSG_ERR] [BF] [%CALL%] Fail! The microphone_distance must be positive!\t\n", true},
        InitFailureCase{"distance -3", {128, 8000, -3.0f, 4},
                        "[ALGO_MSG_ERR] [BF] [%CALL%] Fail! The microphone_distance must be positive!\t\n", true}));

// The null check precedes the version and size lines, so the refusal is the whole output.
TEST(BfLifecycle, NullArgumentsAreRefusedWithoutTouchingTheBuffer) {
    auto buffer = make_buffer();
    const auto before = buffer;
    BfInit init{128, 16000, 4.0f, 4};
    std::string out = capture_stdout([&] {
        EXPECT_EQ(OvnBf_Init(nullptr, &init), nullptr);
        EXPECT_EQ(OvnBf_Init(buffer.data(), nullptr), nullptr);
        EXPECT_EQ(OvnBf_Reset(nullptr, &init), nullptr);
    });
    EXPECT_EQ(out,
              "[ALGO_MSG_ERR] [BF] [Init] Fail! The working buffer or init parameter is NULL!!\r\n"
              "[ALGO_MSG_ERR] [BF] [Init] Fail! The working buffer or init parameter is NULL!!\r\n"
              "[ALGO_MSG_ERR] [BF] [Reset] Fail! The working buffer or init parameter is NULL!!\r\n");
    EXPECT_EQ(buffer, before);
}

TEST(BfLifecycle, FreeRetiresTheHandle) {
    BfHandle h;
    ASSERT_NE(h.handle, nullptr);
    uint32_t code = 1;
    std::string out = capture_stdout([&] { code = OvnBf_Free(h.handle); });
    EXPECT_EQ(code, OVNBF_OK);
    EXPECT_EQ(out, "");
    const bf::BfState *s = bf::state_of(h.handle);
    // Free sets the flag back to not called and leaves the magic word, which is why the next call
    // reports not initialised and not an invalid handle.
    EXPECT_EQ(s->init_state, 2);
    EXPECT_EQ(s->fft.init_flag, 0);

    BfConfig cfg = testsupport::default_config();
    out = capture_stdout([&] { code = OvnBf_SetConfig(h.handle, &cfg); });
    EXPECT_EQ(code, OVNBF_ERR_NOT_INITIALISED);
    EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! Please call OvnBf_Init first!\t\n");

    // Freeing twice is harmless.
    out = capture_stdout([&] { code = OvnBf_Free(h.handle); });
    EXPECT_EQ(code, OVNBF_OK);

    out = capture_stdout([&] { code = OvnBf_Free(nullptr); });
    EXPECT_EQ(code, OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, "[ALGO_MSG_ERR]  [BF] [Free] Fail!. The handle is NULL\t\n");
    h.handle = nullptr;
}

TEST(BfLifecycle, ResetRestoresTheStateOfAFreshInit) {
    BfHandle h;
    ASSERT_TRUE(h.make_ready());
    bf::BfState *s = bf::state_of(h.handle);
    // Plants values in the history and ola arrays, so the zeros expected after Reset prove that it
    // cleared them.
    s->history[0][200] = 0.5f;
    s->ola[3] = 2.0f;
    ASSERT_EQ(s->config_state, 1);

    BfInit init{128, 16000, 4.0f, 4};
    void *again = nullptr;
    capture_stdout([&] { again = OvnBf_Reset(h.handle, &init); });
    ASSERT_EQ(again, h.handle);
    EXPECT_EQ(s->init_state, 1);
    EXPECT_EQ(s->config_state, 2);
    EXPECT_EQ(s->shape_state, 2);
    EXPECT_EQ(s->mode_state, 2);
    EXPECT_EQ(s->history[0][200], 0.0f);
    EXPECT_EQ(s->ola[3], 0.0f);
    EXPECT_EQ(s->fft.init_flag, 1);

    BfHandle fresh;
    const bf::BfState *f = bf::state_of(fresh.handle);
    // Arrays are compared one by one because whole buffers would differ: each handle stores
    // pointers into its own buffer.
    EXPECT_EQ(std::memcmp(s->pf_gain, f->pf_gain, sizeof s->pf_gain), 0);
    EXPECT_EQ(std::memcmp(s->covariance, f->covariance, sizeof s->covariance), 0);
    EXPECT_EQ(std::memcmp(s->weights, f->weights, sizeof s->weights), 0);
}

TEST(BfLifecycle, ApiVersionIsOnePointFour) {
    uint16_t major = 0, minor = 0;
    uint32_t code = 1;
    std::string out = capture_stdout([&] { code = OvnBf_GetAPIVersion(&major, &minor); });
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(out, "[ALGO_MSG_MSG] BF_API_VERSION: 1.4\n");
    // Null pointers are not written through; the call still succeeds.
    out = capture_stdout([&] { code = OvnBf_GetAPIVersion(nullptr, &minor); });
    EXPECT_EQ(code, 0u);
    // The callback setter answers 0 for a null pointer and for a non-null one alike.
    EXPECT_EQ(OvnBf_SetCallbackFunction(nullptr), 0u);
    EXPECT_EQ(OvnBf_SetCallbackFunction(&major), 0u);
}
