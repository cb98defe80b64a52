// The operating-mode and tuning setters: their checks in order, the exact
// lines they print, and the values they store.
#include <cstring>
#include <functional>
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

struct Call {
    uint32_t code = 1;
    std::string out;
};

// Runs fn once with standard output captured and hands back its return code with the printed text,
// so a test can check both from a single call.
Call call(const std::function<uint32_t()> &fn) {
    Call c;
    c.out = capture_stdout([&] { c.code = fn(); });
    return c;
}

// A handle that has its configuration and geometry.
struct Ready {
    BfHandle h;
    // Points into the buffer behind h, so it must not be used once h is gone.
    bf::BfState *s;
    // The mode stays unset, so a new Ready answers not called to the setters that need a mode.
    // diagonal_loading sets the base of the per-bin loading, 10 giving 0.001.
    explicit Ready(int32_t diagonal_loading = 10) : h(16000, 4.0f) {
        BfConfig cfg = testsupport::default_config();
        cfg.diagonal_loading = diagonal_loading;
        // EXPECT, not ASSERT, because a fatal assertion returns from the function in a way a
        // constructor does not allow. A failure here is reported and the test goes on with a
        // handle that is not ready.
        EXPECT_TRUE(h.make_ready(cfg, 0));
        s = bf::state_of(h.handle);
    }
};

const char kNullHandle[] = "[ALGO_MSG_ERR] [BF] [%s] Fail! The handle is NULL!!\r\n";

// Replaces the first %s by hand. The pattern must contain one: otherwise find returns npos and
// replace throws std::out_of_range.
std::string with_tag(const char *pattern, const std::string &tag) {
    std::string s(pattern);
    s.replace(s.find("%s"), 2, tag);
    return s;
}

} // namespace

// Two kinds of refusal. Modes above 4 are turned away before the mode is stored, so mode 3 stays.
// Modes 2 and 4 pass the range check, are stored, and are then refused as unsupported. Both kinds
// leave mode_state at 0.
TEST(BfSetMode, RefusedModes) {
    struct Case {
        uint32_t mode;
        std::string line;
        int32_t stored; // mode read back afterwards (3 was set before)
    };
    const Case cases[] = {
        {5, "[ALGO_MSG_ERR] [BF] [SetMode] Fail! The mode can only be set as one of [0,1,2,3,4]!\t\n", 3},
        {1000, "[ALGO_MSG_ERR] [BF] [SetMode] Fail! The mode can only be set as one of [0,1,2,3,4]!\t\n", 3},
        {2, "[ALGO_MSG_ERR] [BF] [SetMode] Fail! The current does not support mode 2\t\n", 2},
        {4, "[ALGO_MSG_ERR] [BF] [SetMode] Fail! The current does not support mode 4\t\n", 4},
    };
    for (const Case &c : cases) {
        Ready r;
        // Brings mode_state to 1 first, so the 0 found later was written by the refused call.
        ASSERT_EQ(call([&] { return OvnBf_SetMode(r.h.handle, 3, 0.0f); }).code, OVNBF_OK);
        const Call set = call([&] { return OvnBf_SetMode(r.h.handle, c.mode, 10.0f); });
        EXPECT_EQ(set.code, OVNBF_ERR_MODE) << c.mode;
        EXPECT_EQ(set.out, c.line) << c.mode;
        EXPECT_EQ(r.s->mode, c.stored) << c.mode;
        EXPECT_EQ(r.s->mode_state, 0) << c.mode;
        // The calls that need a mode now see it in progress.
        const Call intensity = call([&] { return OvnBf_SetAdaptiveIntensity(r.h.handle, 1); });
        EXPECT_EQ(intensity.code, OVNBF_ERR_IN_PROGRESS) << c.mode;
        EXPECT_EQ(intensity.out, "[ALGO_MSG_ERR]  [BF] [SetAdaptiveIntensity] Fail! SetMode is being called.\t\n");
    }
}

// One handle goes through modes 1, 0 and 3 in turn, so each step also shows what it keeps from the
// one before. Of the three, only mode 1 takes over the angle.
TEST(BfSetMode, AcceptedModes) {
    Ready r;
    const float designed_0 = r.s->weights[0][2 * 10];
    Call set = call([&] { return OvnBf_SetMode(r.h.handle, 1, 30.0f); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(r.s->mode, 1);
    EXPECT_EQ(r.s->mode_state, 1);
    // The stored angle is shifted by 90: 30 + 90 = 120.
    EXPECT_EQ(r.s->design_angle, 120.0f);
    EXPECT_NE(r.s->weights[0][2 * 10], designed_0); // the beam was designed
    // Copies the weights of all microphones in one run from row 0, which relies on the rows lying
    // back to back with kSpecFloats floats each.
    std::vector<float> designed(r.s->weights[0], r.s->weights[0] + bf::kMics * bf::kSpecFloats);

    // Mode 0 ignores the angle and keeps the designed weights.
    set = call([&] { return OvnBf_SetMode(r.h.handle, 0, -77.0f); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(r.s->mode, 0);
    EXPECT_EQ(r.s->design_angle, 120.0f);
    EXPECT_EQ(0, std::memcmp(designed.data(), r.s->weights[0], designed.size() * sizeof(float)));
    EXPECT_EQ(r.s->gain_mix, 0.001f);

    set = call([&] { return OvnBf_SetMode(r.h.handle, 3, 5.0f); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(r.s->mode, 3);
    // Mode 3 clears gain_mix, and the angle 5 leaves no trace: design_angle would otherwise be 95.
    EXPECT_EQ(r.s->gain_mix, 0.0f);
    EXPECT_EQ(r.s->design_angle, 120.0f);
}

// Each row's handle passes the checks that come before its own: null, magic word, configuration,
// geometry. Changing the order of these checks in SetMode changes the code or line that a caller
// sees.
TEST(BfSetMode, ChecksInOrder) {
    std::vector<uint64_t> zeroed(bf::kBufferBytes / 8 + 1, 0);
    BfHandle fresh(16000, 4.0f);
    BfHandle configured(16000, 4.0f);
    BfConfig cfg = testsupport::default_config();
    capture_stdout([&] { OvnBf_SetConfig(configured.handle, &cfg); });
    struct Case {
        void *handle;
        uint32_t code;
        std::string line;
    };
    const Case cases[] = {
        {nullptr, OVNBF_ERR_INVALID_HANDLE, with_tag(kNullHandle, "SetMode")},
        {zeroed.data(), OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR]  [BF] [SetMode] Fail! The handle pointer seems invalid in OvnBf_SetMode \t\n"},
        {fresh.handle, OVNBF_ERR_NOT_CALLED, "[ALGO_MSG_ERR]  [BF] [SetMode] Fail! Config must called before Run.\t\n"},
        {configured.handle, OVNBF_ERR_NOT_CALLED,
         "[ALGO_MSG_ERR]  [BF] [SetMode] Fail! Shape must called before Run.\t\n"},
    };
    for (const Case &c : cases) {
        const Call set = call([&] { return OvnBf_SetMode(c.handle, 1, 0.0f); });
        EXPECT_EQ(set.code, c.code) << c.line;
        EXPECT_EQ(set.out, c.line);
    }
    // A handle with the magic word has its mode flag taken to 0 even when a later check fails.
    EXPECT_EQ(bf::state_of(fresh.handle)->mode_state, 0);
    // Init leaves this flag at 2, so 0 shows that the call wrote it before the configuration and
    // geometry checks.
    EXPECT_EQ(bf::state_of(configured.handle)->mode_state, 0);
    // Mode 1 was asked for; the mode is stored only after those checks.
    EXPECT_EQ(bf::state_of(fresh.handle)->mode, 0);
}

// Level 2 has a different reach in each mode: mode 3 writes all five values, mode 0 changes only
// the scale and the floor, and mode 1 changes none of them, so its row holds the defaults from
// Init. The level itself is recorded in all three.
TEST(BfSetAdaptiveIntensity, LevelTwoByMode) {
    struct Case {
        uint32_t mode;
        float scale, floor, slope, bias, gain_mix;
    };
    const Case cases[] = {
        {0, 0.8f, 0.1f, -6.0f, 0.049787f, 0.001f},
        {3, 0.8f, 0.1f, -8.0f, 0.049787f, 0.0f},
        {1, 0.6f, 0.316227f, -6.0f, 0.049787f, 0.001f},
    };
    for (const Case &c : cases) {
        Ready r;
        ASSERT_EQ(call([&] { return OvnBf_SetMode(r.h.handle, c.mode, 0.0f); }).code, OVNBF_OK);
        // Init already stored 0.049787, the value the table would write, so a write would be
        // invisible without this marker.
        r.s->dir_bias = 0.5f; // to see whether it is written
        // SetMode has already set gain_mix to 0 in mode 3; putting 0.001 back shows that
        // SetAdaptiveIntensity clears it again by itself.
        r.s->gain_mix = 0.001f;
        const Call set = call([&] { return OvnBf_SetAdaptiveIntensity(r.h.handle, 2); });
        EXPECT_EQ(set.code, OVNBF_OK);
        EXPECT_EQ(set.out, "");
        EXPECT_EQ(r.s->adaptive_intensity, 2);
        EXPECT_EQ(r.s->adapt_scale, c.scale) << "mode " << c.mode;
        EXPECT_EQ(r.s->adapt_floor, c.floor) << "mode " << c.mode;
        EXPECT_EQ(r.s->dir_slope, c.slope) << "mode " << c.mode;
        EXPECT_EQ(r.s->dir_bias, c.mode == 3 ? c.bias : 0.5f) << "mode " << c.mode;
        EXPECT_EQ(r.s->gain_mix, c.gain_mix) << "mode " << c.mode;
    }
}

// All levels run on one handle, so each row must overwrite what the previous level left. From
// level to level the scale grows and the slope gets steeper, while the floor falls until level 3
// and then stays.
TEST(BfSetAdaptiveIntensity, TableInModeThree) {
    struct Row {
        uint32_t level;
        float scale, floor, slope;
    };
    const Row rows[] = {{0, 0.4f, 0.70710677f, -5.0f},
                        {1, 0.6f, 0.31622699f, -6.0f},
                        {2, 0.8f, 0.1f, -8.0f},
                        {3, 1.0f, 0.0316227f, -9.0f},
                        {4, 1.2342f, 0.0316227f, -10.0f}};
    Ready r;
    ASSERT_EQ(call([&] { return OvnBf_SetMode(r.h.handle, 3, 0.0f); }).code, OVNBF_OK);
    for (const Row &row : rows) {
        ASSERT_EQ(call([&] { return OvnBf_SetAdaptiveIntensity(r.h.handle, row.level); }).code, OVNBF_OK);
        EXPECT_EQ(r.s->adaptive_intensity, int32_t(row.level));
        EXPECT_EQ(r.s->adapt_scale, row.scale) << row.level;
        EXPECT_EQ(r.s->adapt_floor, row.floor) << row.level;
        EXPECT_EQ(r.s->dir_slope, row.slope) << row.level;
    }
}

TEST(BfSetAdaptiveIntensity, Failures) {
    // The mode flag is still 2, not called. After a refused SetMode it would be 0 and the answer
    // would be in progress instead.
    Ready before_mode;
    Call set = call([&] { return OvnBf_SetAdaptiveIntensity(before_mode.h.handle, 1); });
    EXPECT_EQ(set.code, OVNBF_ERR_NOT_CALLED);
    EXPECT_EQ(set.out,
              "[ALGO_MSG_ERR]  [BF] [SetAdaptiveIntensity] Fail! SetMode must called before SetAdaptiveIntensity.\t\n");

    Ready r;
    ASSERT_EQ(call([&] { return OvnBf_SetMode(r.h.handle, 0, 0.0f); }).code, OVNBF_OK);
    set = call([&] { return OvnBf_SetAdaptiveIntensity(r.h.handle, 5); });
    EXPECT_EQ(set.code, OVNBF_ERR_INTENSITY);
    EXPECT_EQ(set.out, "[ALGO_MSG_ERR]  [BF] [SetAdaptiveIntensity] Fail! The mode can only be set as one of [0,1,2,3,4]\t\n");
    EXPECT_EQ(r.s->adaptive_intensity, 1);
    EXPECT_EQ(r.s->adapt_scale, 0.6f);

    set = call([] { return OvnBf_SetAdaptiveIntensity(nullptr, 1); });
    EXPECT_EQ(set.code, OVNBF_ERR_INVALID_HANDLE);
    EXPECT_EQ(set.out, with_tag(kNullHandle, "SetAdaptiveIntensity"));
}

TEST(BfSetPfFlow, ChecksAndValues) {
    Ready before_mode;
    Call set = call([&] { return OvnBf_SetPfFlow(before_mode.h.handle, 0); });
    EXPECT_EQ(set.code, OVNBF_ERR_NOT_CALLED);
    EXPECT_EQ(set.out, "[ALGO_MSG_ERR]  [BF] [SetPfFlow] Fail! SetMode must called before SetPfFlow.\t\n");

    BfHandle fresh(16000, 4.0f);
    // The configuration is checked before the mode: this handle lacks both and hears about the
    // configuration.
    set = call([&] { return OvnBf_SetPfFlow(fresh.handle, 0); });
    EXPECT_EQ(set.code, OVNBF_ERR_NOT_CALLED);
    EXPECT_EQ(set.out, "[ALGO_MSG_ERR]  [BF] [SetPfFlow] Fail! Config must called before Run.\t\n");

    Ready r;
    ASSERT_EQ(call([&] { return OvnBf_SetMode(r.h.handle, 3, 0.0f); }).code, OVNBF_OK);
    set = call([&] { return OvnBf_SetPfFlow(r.h.handle, 2); });
    EXPECT_EQ(set.code, OVNBF_ERR_PF_FLOW);
    EXPECT_EQ(set.out, "[ALGO_MSG_ERR] [BF] [SetPfFlow] Fail! The flow can only be set as one of [0,1]!\t\n");
    EXPECT_EQ(r.s->pf_flow, 1);
    set = call([&] { return OvnBf_SetPfFlow(r.h.handle, 0); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(r.s->pf_flow, 0);
}

TEST(BfSetCalibration, ChecksAndValues) {
    BfHandle fresh(16000, 4.0f);
    Call set = call([&] { return OvnBf_SetCalibration(fresh.handle, 1); });
    EXPECT_EQ(set.code, OVNBF_ERR_NOT_CALLED);
    EXPECT_EQ(set.out, "[ALGO_MSG_ERR]  [BF] [SetCalibration] Fail! Config must called before Run.\t\n");

    // No geometry and no mode needed.
    BfHandle configured(16000, 4.0f);
    BfConfig cfg = testsupport::default_config();
    capture_stdout([&] { OvnBf_SetConfig(configured.handle, &cfg); });
    set = call([&] { return OvnBf_SetCalibration(configured.handle, 2); });
    EXPECT_EQ(set.code, OVNBF_ERR_CALIBRATION);
    EXPECT_EQ(set.out,
              "[ALGO_MSG_ERR] [BF] [SetCalibration] Fail! The calibtation_flag can only be set as one of [0,1]!\t\n");
    EXPECT_EQ(bf::state_of(configured.handle)->calibtation_flag, 0);
    set = call([&] { return OvnBf_SetCalibration(configured.handle, 1); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(bf::state_of(configured.handle)->calibtation_flag, 1);
}

// An edge is the first bin of the next band: with these tables bins 0 to 9 get 1 times the base,
// 0.001, bin 10 starts the second band at 0.002, and bins 120 to 128 get 0.007. No SetMode is
// needed first.
TEST(BfDynamicLoading, BandTableSetsThePerBinLoading) {
    Ready r(10);
    const int32_t edges[6] = {10, 20, 40, 60, 90, 120};
    const int32_t intensities[7] = {1, 2, 3, 4, 5, 6, 7};
    const Call set = call([&] { return OvnBf_DynamicLoading(r.h.handle, edges, intensities, 1); });
    EXPECT_EQ(set.code, OVNBF_OK);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(r.s->is_dynamic, 1u);
    EXPECT_EQ(0, std::memcmp(r.s->band_edges, edges, sizeof edges));
    EXPECT_EQ(0, std::memcmp(r.s->band_intensities, intensities, sizeof intensities));
    // Loading base 10 * 0.0001, times the intensity of the bin's band.
    const float base = r.s->loading_base;
    EXPECT_EQ(base, 10.0f * 0.0001f);
    // The six edges with 0 in front and 129 behind, one past the last bin, so that a band covers
    // first_bin[band] up to but not including first_bin[band + 1].
    const int first_bin[8] = {0, 10, 20, 40, 60, 90, 120, 129};
    for (int band = 0; band < 7; band++) {
        for (int k = first_bin[band]; k < first_bin[band + 1]; k++) {
            EXPECT_EQ(r.s->bin_loading[k], float(band + 1) * base) << "bin " << k;
        }
    }
    // A later configuration flattens the table again.
    BfConfig cfg = testsupport::default_config();
    // SetConfig rebuilds the loading from its own diagonal_loading, so comparing with the earlier
    // base relies on default_config() giving 10 as well.
    capture_stdout([&] { OvnBf_SetConfig(r.h.handle, &cfg); });
    for (int k = 0; k < bf::kBins; k++) EXPECT_EQ(r.s->bin_loading[k], base);
}

// The edges are walked one by one: each is tested for the range 1 to 128, then against its
// predecessor, before the next is looked at. In {50, 200, 40, ...} the 200 fails the range before
// 40 is compared; in {10, 5, ..., 129} the 5 fails the order before 129 is reached; in {..., 90,
// 0} the final 0 breaks both rules and the range wins.
TEST(BfDynamicLoading, Failures) {
    const int32_t good_edges[6] = {10, 20, 40, 60, 90, 120};
    const int32_t good_intensities[7] = {1, 2, 3, 4, 5, 6, 7};
    const std::string range = "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! Band value must be set between 1 and 128 \r\n";
    const std::string order = "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! Band value number must be Ascending\r\n";
    const std::string intensity =
        "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! Intensity value must be set between 1 and 1000 \r\n";
    const std::string null_table = "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! Band or intensity pointer is NULL \r\n";
    struct Case {
        const char *name;
        std::vector<int32_t> edges;      // empty: null pointer
        std::vector<int32_t> intensities; // empty: null pointer
        uint32_t is_dynamic;
        std::string line;
    };
    const std::vector<int32_t> e(good_edges, good_edges + 6), i(good_intensities, good_intensities + 7);
    const Case cases[] = {
        {"equal edges", {10, 10, 40, 60, 90, 120}, i, 0, order},
        {"descending later", {10, 20, 40, 30, 90, 120}, i, 0, order},
        {"first edge 0", {0, 20, 40, 60, 90, 120}, i, 0, range},
        {"second edge out of range before the order", {50, 200, 40, 60, 90, 120}, i, 0, range},
        {"last edge 129", {10, 20, 40, 60, 90, 129}, i, 0, range},
        {"range before order", {10, 20, 40, 60, 90, 0}, i, 0, range},
        {"order of an earlier pair first", {10, 5, 40, 60, 90, 129}, i, 0, order},
        {"intensity 1001", e, {1, 2, 3, 4, 5, 6, 1001}, 0, intensity},
        {"intensity 0", e, {1, 2, 0, 4, 5, 6, 7}, 0, intensity},
        {"is_dynamic 2", e, i, 2,
         "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! is_dynamic value must be set either 0 or 1 \r\n"},
        {"null edges", {}, i, 1, null_table},
        {"null intensities", e, {}, 1, null_table},
    };
    for (const Case &c : cases) {
        // Starts with is_dynamic 0, so the rows passing 1 and 2 are the ones that show it is
        // recorded in spite of the refusal.
        Ready r(10);
        const int32_t flat_edges[6] = {6, 48, 80, 128, 160, 256};
        const Call set = call([&] {
            // data() of an empty vector may or may not be null, so the null pointer is passed
            // explicitly.
            return OvnBf_DynamicLoading(r.h.handle, c.edges.empty() ? nullptr : c.edges.data(),
                                        c.intensities.empty() ? nullptr : c.intensities.data(), c.is_dynamic);
        });
        EXPECT_EQ(set.code, OVNBF_ERR_DYNAMIC_LOADING) << c.name;
        EXPECT_EQ(set.out, c.line) << c.name;
        // Only is_dynamic is recorded; the table and the loading stay.
        EXPECT_EQ(r.s->is_dynamic, c.is_dynamic) << c.name;
        EXPECT_EQ(0, std::memcmp(r.s->band_edges, flat_edges, sizeof flat_edges)) << c.name;
        for (int k = 0; k < bf::kBins; k++) ASSERT_EQ(r.s->bin_loading[k], r.s->loading_base) << c.name;
    }
}

TEST(BfDynamicLoading, HandleChecks) {
    const int32_t edges[6] = {10, 20, 40, 60, 90, 120};
    const int32_t intensities[7] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint64_t> zeroed(bf::kBufferBytes / 8 + 1, 0);
    BfHandle fresh(16000, 4.0f);
    struct Case {
        void *handle;
        uint32_t code;
        std::string line;
    };
    const Case cases[] = {
        {nullptr, OVNBF_ERR_INVALID_HANDLE, "[ALGO_MSG_ERR] [BF] [DynamicLoading] Fail!  The handle is NULL!!\r\n"},
        {zeroed.data(), OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! The handle pointer seems invalid in OvnBf_DynamicLoading \t\n"},
        {fresh.handle, OVNBF_ERR_NOT_CALLED,
         "[ALGO_MSG_ERR]  [BF] [DynamicLoading] Fail! Config must called before Run.\t\n"},
    };
    for (const Case &c : cases) {
        // 3 is not a valid is_dynamic either, yet the handle's own error is the one reported. It
        // also differs from the 0 read back below, so a value recorded too early would show.
        const Call set = call([&] { return OvnBf_DynamicLoading(c.handle, edges, intensities, 3); });
        EXPECT_EQ(set.code, c.code) << c.line;
        EXPECT_EQ(set.out, c.line);
    }
    // The handle checks come before is_dynamic is recorded.
    EXPECT_EQ(bf::state_of(fresh.handle)->is_dynamic, 0u);
}
