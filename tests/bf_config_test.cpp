// OvnBf_SetConfig / OvnBf_GetConfig: order of checks, clamps written back,
// derived values; and the common handle checks as these calls make them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_config_table.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;
using testsupport::default_config;

namespace {

// Runs the call with standard output captured, so that tests can compare the code and the printed
// line together. The record is passed by reference because clamped values are written back into
// the caller's copy. The handle is a plain pointer, so null and foreign buffers can be passed as
// well; out must not be null and is overwritten at each call.
uint32_t set_config(void *handle, BfConfig &cfg, std::string *out) {
    uint32_t code = 0;
    *out = capture_stdout([&] { code = OvnBf_SetConfig(handle, &cfg); });
    return code;
}

} // namespace

TEST(BfConfig, GetConfigAfterInitGivesTheDefaults) {
    BfHandle h;
    // Filled with values that differ from the defaults, so a field the call leaves unwritten shows
    // up.
    BfConfig cfg{99, 99, 99, 9.0f, 99, 99};
    std::string out = capture_stdout([&] { EXPECT_EQ(OvnBf_GetConfig(h.handle, &cfg), OVNBF_OK); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(cfg.temperature, 0u);
    EXPECT_EQ(cfg.noise_threshold_db, -20);
    EXPECT_EQ(cfg.Noise_estimation, 0u);
    EXPECT_FLOAT_EQ(cfg.output_gain, 0.7f);
    EXPECT_EQ(cfg.vad_enable, 0u);
    EXPECT_EQ(cfg.diagonal_loading, 10);
}

struct ClampCase {
    int32_t threshold_in, threshold_out, linear;
    int32_t loading_in, loading_out;
    // The clamped loading divided by 10000: 10 gives 0.001, and 250 is first clamped to 100 and
    // gives 0.01.
    float loading_base;
    uint32_t temperature;
    // The cases follow 331 + 0.6 * temperature: 20 gives 343 and 30 gives 349.
    float speed;
};

class BfConfigClamp : public testing::TestWithParam<ClampCase> {};

// Each case checks the same clamp in three places: the caller's record, the values derived in the
// state, and what OvnBf_GetConfig returns. A threshold of 6 has to appear as 0 in both records and
// as 32767 in the state.
TEST_P(BfConfigClamp, ClampsAreWrittenBackAndDerivedValuesStored) {
    const ClampCase &c = GetParam();
    BfHandle h;
    BfConfig cfg = default_config();
    cfg.noise_threshold_db = c.threshold_in;
    cfg.diagonal_loading = c.loading_in;
    cfg.temperature = c.temperature;
    std::string out;
    ASSERT_EQ(set_config(h.handle, cfg, &out), OVNBF_OK);
    EXPECT_EQ(out, "");
    EXPECT_EQ(cfg.noise_threshold_db, c.threshold_out);
    EXPECT_EQ(cfg.diagonal_loading, c.loading_out);
    const bf::BfState *s = bf::state_of(h.handle);
    EXPECT_EQ(s->config_state, 1);
    EXPECT_EQ(s->noise_threshold_linear, c.linear);
    EXPECT_EQ(s->speed_of_sound, c.speed);
    EXPECT_FLOAT_EQ(s->loading_base, c.loading_base);
    // A new configuration sets the loading of each bin to the common base value.
    for (int k = 0; k < bf::kBins; k++) ASSERT_EQ(s->bin_loading[k], s->loading_base);

    BfConfig back{};
    capture_stdout([&] { OvnBf_GetConfig(h.handle, &back); });
    EXPECT_EQ(back.noise_threshold_db, c.threshold_out);
    EXPECT_EQ(back.diagonal_loading, c.loading_out);
    EXPECT_EQ(back.temperature, c.temperature);
}

// The cases cover both sides of each range: thresholds are held to -80..0 and loadings to 1..100,
// so a loading of 0 or -5 becomes 1.
INSTANTIATE_TEST_SUITE_P(Cases, BfConfigClamp,
                         testing::Values(ClampCase{-100, -80, 1, 0, 1, 0.0001f, 20, 343.0f},
                                         ClampCase{6, 0, 32767, 1, 1, 0.0001f, 0, 331.0f},
                                         ClampCase{-20, -20, 3276, 250, 100, 0.01f, 30, 349.0f},
                                         ClampCase{-40, -40, 327, 10, 10, 0.001f, 0, 331.0f},
                                         ClampCase{-75, -75, 5, -5, 1, 0.0001f, 0, 331.0f}));

TEST(BfConfig, DbTableEntries) {
    // Down to -75 these entries equal 32767 * 10^(dB / 20) cut to an integer: -20 gives 3276.7 and
    // so 3276. From -76 to -79 they fall by one per dB instead, so the formula cannot replace the
    // table. Levels beyond either end give the value of that end.
    const int32_t levels[] = {1, 0, -1, -20, -40, -60, -75, -76, -77, -78, -79, -80, -81};
    const int32_t linear[] = {32767, 32767, 29203, 3276, 327, 32, 5, 4, 3, 2, 1, 1, 1};
    for (int i = 0; i < 13; i++) EXPECT_EQ(bf::db_to_linear(levels[i]), linear[i]) << levels[i];
}

struct RefusalCase {
    const char *what;
    // The cases also carry a threshold of -100 and a loading of 250, both out of range, so a clamp
    // made too early would show in the record.
    BfConfig cfg;
    uint32_t code;
    std::string line;
};

class BfConfigRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BfConfigRefusal, RefusesWithItsLineBeforeWritingAnything) {
    const RefusalCase &c = GetParam();
    BfHandle h;
    // Starts from a configured handle, so the checks below can tell what a refused call resets
    // from what it keeps.
    ASSERT_TRUE(h.make_ready());
    BfConfig cfg = c.cfg;
    std::string out;
    EXPECT_EQ(set_config(h.handle, cfg, &out), c.code) << c.what;
    EXPECT_EQ(out, c.line) << c.what;
    // A refusal withdraws the configured mark left by the earlier success, although the earlier
    // settings themselves are kept.
    EXPECT_EQ(bf::state_of(h.handle)->config_state, 0) << c.what;
    // The record is tested before any clamp is written back.
    EXPECT_EQ(cfg.noise_threshold_db, c.cfg.noise_threshold_db) << c.what;
    EXPECT_EQ(cfg.diagonal_loading, c.cfg.diagonal_loading) << c.what;
    // The settings of the earlier success stay in place.
    EXPECT_FLOAT_EQ(bf::state_of(h.handle)->output_gain, 0.7f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BfConfigRefusal,
    testing::Values(
        RefusalCase{"Noise_estimation 2", {0, -100, 2, 0.7f, 0, 250}, OVNBF_ERR_NOISE_ESTIMATION,
                    "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The Noise_estimation setting is not allowed, only for 0 or "
                    "1!!\r\n"},
        RefusalCase{"vad_enable 2", {0, -100, 0, 0.7f, 2, 250}, OVNBF_ERR_VAD_ENABLE,
                    "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The vad_enable setting is not allowed, only for 0 or "
                    "1!!\r\n"},
        RefusalCase{"output_gain -0.1", {0, -100, 0, -0.1f, 0, 250}, OVNBF_ERR_OUTPUT_GAIN,
                    "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The output_gain setting is not allowed, it should be "
                    "positive value!!\r\n"}));

// Zero is the lower edge of the accepted range; among the refused cases the gain is -0.1.
TEST(BfConfig, OutputGainZeroIsAccepted) {
    BfHandle h;
    BfConfig cfg = default_config();
    cfg.output_gain = 0.0f;
    std::string out;
    EXPECT_EQ(set_config(h.handle, cfg, &out), OVNBF_OK);
}

TEST(BfConfig, RecordIsTestedBeforeTheHandle) {
    // Rounded up to whole 8-byte words, 9170 of them or 73360 bytes, which also gives the buffer
    // 8-byte alignment. Being all zero, it was never initialised as a handle.
    std::vector<uint64_t> zeroed(73356 / 8 + 1, 0);
    BfConfig cfg = default_config();
    cfg.vad_enable = 2;
    std::string out;
    // Record and handle are both wrong here; the code of the record shows which test comes first.
    EXPECT_EQ(set_config(zeroed.data(), cfg, &out), OVNBF_ERR_VAD_ENABLE);

    cfg = default_config();
    EXPECT_EQ(set_config(zeroed.data(), cfg, &out), OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, "[ALGO_MSG_ERR]  [BF] [SetConfig] Fail! The handle pointer seems invalid in OvnBf_SetConfig \t\n");
    EXPECT_EQ(cfg.noise_threshold_db, -20);

    // A null handle is reported at the same place, with the null-handle line.
    cfg.noise_threshold_db = 7;
    EXPECT_EQ(set_config(nullptr, cfg, &out), OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The handle is NULL!!\r\n");
    // The call fails, yet the 7 has become 0: with a null handle the clamps have already been
    // written back.
    EXPECT_EQ(cfg.noise_threshold_db, 0);

    BfHandle h;
    std::string null_out;
    uint32_t code = 0;
    null_out = capture_stdout([&] { code = OvnBf_SetConfig(h.handle, nullptr); });
    EXPECT_EQ(code, OVNBF_ERR_CONFIG_NULL);
    EXPECT_EQ(null_out, "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The configuration parameter is NULL!!\r\n");
}

TEST(BfConfig, StoredInitValuesAreCheckedAgain) {
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(bf::BfState *);
        uint32_t code;
        const char *line;
    };
    const Case cases[] = {
        {[](bf::BfState *s) { s->sample_rate = 11025; }, OVNBF_ERR_SAMPLE_RATE,
         "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! Error setting sample rate.\t\n"},
        {[](bf::BfState *s) { s->point_number = 64; }, OVNBF_ERR_POINT_NUMBER,
         "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! This library only support 128 point number!!\r\n"},
        {[](bf::BfState *s) { s->mic_num = 3; }, OVNBF_ERR_MIC_NUM,
         "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! This library only support 4 Microphones!!\r\n"},
        {[](bf::BfState *s) { s->microphone_distance = 0.0f; }, OVNBF_ERR_MIC_DISTANCE,
         "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The microphone_distance must be positive!\t\n"},
    };
    for (const Case &c : cases) {
        // A fresh handle for each case, so that only one stored value is wrong at a time.
        BfHandle h;
        c.spoil(bf::state_of(h.handle));
        BfConfig cfg = default_config();
        // Beyond the limit of 100, so a clamp would be visible in the record.
        cfg.diagonal_loading = 500;
        std::string out;
        EXPECT_EQ(set_config(h.handle, cfg, &out), c.code);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(cfg.diagonal_loading, 500);  // clamped only after these checks
    }
}

TEST(BfConfig, GetConfigChecksInOrder) {
    std::vector<uint64_t> zeroed(73356 / 8 + 1, 0);
    BfConfig cfg{};
    uint32_t code = 0;
    std::string out = capture_stdout([&] { code = OvnBf_GetConfig(nullptr, &cfg); });
    EXPECT_EQ(code, OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [GetConfig] Fail! The handle is NULL!!\r\n");
    // Both arguments are wrong here. The null record is reported, so it is tested after the null
    // handle but before the contents of the handle.
    out = capture_stdout([&] { code = OvnBf_GetConfig(zeroed.data(), nullptr); });
    EXPECT_EQ(code, OVNBF_ERR_CONFIG_NULL);
    EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [GetConfig] Fail! The configuration parameter is NULL!!\r\n");
    out = capture_stdout([&] { code = OvnBf_GetConfig(zeroed.data(), &cfg); });
    EXPECT_EQ(code, OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, "[ALGO_MSG_ERR]  [BF] [GetConfig] Fail! The handle pointer seems invalid in OvnBf_GetConfig \t\n");
}
