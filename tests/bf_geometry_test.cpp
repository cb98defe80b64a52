// Array geometry: the two layouts, arbitrary coordinates, read-back and the
// derived distances; shape_state as the other calls see it.
#include <cmath>
#include <functional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;

namespace {

BfArrayPosition read_back(void *handle, uint32_t *code) {
    BfArrayPosition p{};
    capture_stdout([&] { *code = OvnBf_GetArrayPosition(handle, &p); });
    return p;
}

} // namespace

TEST(BfGeometry, LineLayoutOf4cm) {
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(0));
    uint32_t code = 1;
    const BfArrayPosition p = read_back(h.handle, &code);
    ASSERT_EQ(code, OVNBF_OK);
    const float expected_x[4] = {-6.0f, -2.0f, 2.0f, 6.0f};
    const float got[4][3] = {{p.x0, p.y0, p.z0}, {p.x1, p.y1, p.z1}, {p.x2, p.y2, p.z2}, {p.x3, p.y3, p.z3}};
    for (int m = 0; m < 4; m++) {
        EXPECT_NEAR(got[m][0], expected_x[m], 1e-5f);
        EXPECT_EQ(got[m][1], 0.0f);
        EXPECT_EQ(got[m][2], 0.0f);
    }
    const bf::BfState *s = bf::state_of(h.handle);
    EXPECT_NEAR(s->mic_distances[0][3], 0.12f, 1e-7f);
    EXPECT_EQ(s->mic_distances[3][0], s->mic_distances[0][3]);
    EXPECT_EQ(s->mic_distances[2][2], 0.0f);
    EXPECT_NEAR(s->relative_positions[3][0], 0.12f, 1e-7f);
    EXPECT_EQ(s->relative_positions[0][0], 0.0f);
    EXPECT_EQ(s->array_geometry, 0u);
}

TEST(BfGeometry, CircleLayoutOf4cm) {
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(1));
    const bf::BfState *s = bf::state_of(h.handle);
    // Radius 0.02 m; products formed in double and rounded to float.
    const double r = 0.5 * static_cast<double>(0.04f);
    EXPECT_EQ(s->mic_positions[2][0], static_cast<float>(r));
    EXPECT_EQ(s->mic_positions[2][1], 0.0f);
    EXPECT_EQ(s->mic_positions[0][0], static_cast<float>(-0.9999999999999986 * r));
    EXPECT_EQ(s->mic_positions[0][1], static_cast<float>(5.3589793170057245e-08 * r));
    EXPECT_EQ(s->mic_positions[3][1], static_cast<float>(-0.9999999999999997 * r));
    uint32_t code = 1;
    const BfArrayPosition p = read_back(h.handle, &code);
    EXPECT_NEAR(p.x2, 2.0f, 1e-5f);
    EXPECT_NEAR(p.x0, -2.0f, 1e-5f);
    EXPECT_NEAR(p.y0, 1.07e-07f, 1e-9f);
    EXPECT_NEAR(s->mic_distances[0][2], 0.04f, 1e-7f);
    EXPECT_EQ(s->array_geometry, 1u);
}

TEST(BfGeometry, ArbitraryShapeIsRecentredOnItsCentroid) {
    BfHandle h;
    BfArbitraryShape shape{10, 10, 12, 10, 12, 12, 10, 12};
    uint32_t code = 1;
    std::string out = capture_stdout([&] { code = OvnBf_SetArbitraryShape(h.handle, &shape); });
    EXPECT_EQ(code, OVNBF_OK);
    EXPECT_EQ(out, "");  // no geometry before: no warning
    const bf::BfState *s = bf::state_of(h.handle);
    const float expected[4][2] = {{-0.01f, -0.01f}, {0.01f, -0.01f}, {0.01f, 0.01f}, {-0.01f, 0.01f}};
    for (int m = 0; m < 4; m++) {
        EXPECT_FLOAT_EQ(s->mic_positions[m][0], expected[m][0]);
        EXPECT_FLOAT_EQ(s->mic_positions[m][1], expected[m][1]);
    }
    const BfArrayPosition p = read_back(h.handle, &code);
    EXPECT_EQ(code, OVNBF_OK);
    EXPECT_FLOAT_EQ(p.x0, -1.0f);
    EXPECT_FLOAT_EQ(p.y0, -1.0f);
    EXPECT_FLOAT_EQ(p.x2, 1.0f);
    EXPECT_FLOAT_EQ(p.y3, 1.0f);
    EXPECT_EQ(s->shape_state, 1);

    // A second call warns that it overwrites the geometry.
    out = capture_stdout([&] { code = OvnBf_SetArbitraryShape(h.handle, &shape); });
    EXPECT_EQ(code, OVNBF_OK);
    EXPECT_EQ(out,
              "[ALGO_MSG_WRN] [BF] [SetArbitraryShape] Warning!You may have called OvnBf_SetShape first.It is going "
              "to overwrite the array geometry !\t\n");
    EXPECT_EQ(s->array_geometry, 0u);
}

TEST(BfGeometry, RefusedLayoutBlocksRun) {
    BfHandle h;
    ASSERT_TRUE(h.make_ready(0));
    uint32_t code = 0;
    std::string out = capture_stdout([&] { code = OvnBf_SetShape(h.handle, 2); });
    EXPECT_EQ(code, OVNBF_ERR_ARRAY_GEOMETRY);
    EXPECT_EQ(out,
              "[ALGO_MSG_ERR] [BF] [SetShape] Fail! The array_geometry setting is not allow, it should be 0 or 1 "
              "!!\r\n");
    EXPECT_EQ(bf::state_of(h.handle)->shape_state, 0);
    BfArrayPosition p{};
    out = capture_stdout([&] { code = OvnBf_GetArrayPosition(h.handle, &p); });
    EXPECT_EQ(code, OVNBF_ERR_NO_GEOMETRY);
}

TEST(BfGeometry, ChecksAndNullRecords) {
    std::vector<uint64_t> zeroed(73356 / 8 + 1, 0);
    struct Case {
        std::function<uint32_t()> call;
        uint32_t code;
        std::string line;
    };
    BfHandle h;
    BfArbitraryShape shape{};
    BfArrayPosition p{};
    const Case cases[] = {
        {[&] { return OvnBf_SetShape(nullptr, 0); }, OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR] [BF] [SetShape] Fail! The handle is NULL!!\r\n"},
        {[&] { return OvnBf_SetShape(zeroed.data(), 0); }, OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR]  [BF] [SetShape] Fail! The handle pointer seems invalid in OvnBf_SetShape \t\n"},
        {[&] { return OvnBf_SetArbitraryShape(nullptr, &shape); }, OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR] [BF] [SetArbitraryShape] Fail! The handle is NULL!!\r\n"},
        {[&] { return OvnBf_SetArbitraryShape(h.handle, nullptr); }, OVNBF_ERR_CONFIG_NULL,
         "[ALGO_MSG_ERR] [BF] [SetArbitraryShape] Fail! The shape parameter is NULL!!\r\n"},
        {[&] { return OvnBf_GetArrayPosition(zeroed.data(), &p); }, OVNBF_ERR_INVALID_HANDLE,
         "[ALGO_MSG_ERR]  [BF] [GetArrayPosition] Fail! The handle pointer seems invalid in "
         "OvnBf_GetArrayPosition \t\n"},
        {[&] { return OvnBf_GetArrayPosition(h.handle, nullptr); }, OVNBF_ERR_CONFIG_NULL,
         "[ALGO_MSG_ERR] [BF] [GetArrayPosition] Fail! The position parameter is NULL!!\r\n"},
        {[&] { return OvnBf_GetArrayPosition(h.handle, &p); }, OVNBF_ERR_NO_GEOMETRY,
         "[ALGO_MSG_ERR] [BF] [GetArrayPosition] Fail! Please call OvnBf_SetShape or OvnBf_SetArbitraryShape "
         "first!\t\n"},
    };
    for (const Case &c : cases) {
        uint32_t code = 0;
        const std::string out = capture_stdout([&] { code = c.call(); });
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(out, c.line);
    }
    EXPECT_EQ(bf::state_of(h.handle)->shape_state, 2);  // the null record changed no flag
}
