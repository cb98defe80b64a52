// OvnBf_SetShape, OvnBf_SetArbitraryShape, OvnBf_GetArrayPosition and
// Bf_ComputeGeometry: where the four microphones are.
#include <cmath>
#include <cstring>

#include "bf/bf_checks.h"
#include "bf/bf_limits.h"
#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "common/diag.h"
#include "dsp/array_layout.h"
#include "ovnaudio.h"

namespace bf {
namespace {

const char kMsgGeometry[] =
    "[%s] %s[BF] [SetShape] Fail! The array_geometry setting is not allow, it should be 0 or 1 !!\r\n";
const char kMsgOverwrite[] =
    "[%s] %s[BF] [SetArbitraryShape] Warning!You may have called OvnBf_SetShape first.It is going to "
    "overwrite the array geometry !\t\n";
const char kMsgShapeNull[] = "[%s] %s[BF] [SetArbitraryShape] Fail! The shape parameter is NULL!!\r\n";
const char kMsgNoGeometry[] =
    "[%s] %s[BF] [GetArrayPosition] Fail! Please call OvnBf_SetShape or OvnBf_SetArbitraryShape first!\t\n";
const char kMsgPositionNull[] = "[%s] %s[BF] [GetArrayPosition] Fail! The position parameter is NULL!!\r\n";

const CallName kSetShape = {"SetShape", "OvnBf_SetShape"};
const CallName kSetArbitraryShape = {"SetArbitraryShape", "OvnBf_SetArbitraryShape"};
const CallName kGetArrayPosition = {"GetArrayPosition", "OvnBf_GetArrayPosition"};

// OvnBf_SetShape does not use this set, because it has to act between the null test and the other
// two.
constexpr unsigned kHandleChecks = kCheckNull | kCheckMagic | kCheckInitialised;

} // namespace

// Derives the pairwise distances and the offsets from microphone 0 out of mic_positions. Nothing
// here recomputes them on demand, so it must run again after every change of the positions. Only x
// and y count: the array is treated as planar.
void Bf_ComputeGeometry(BfState *s) {
    for (int i = 0; i < kMics; i++) {
        s->mic_distances[i][i] = 0.0f;
        for (int j = i + 1; j < kMics; j++) {
            const float dy = s->mic_positions[i][1] - s->mic_positions[j][1];
            const float dx = s->mic_positions[i][0] - s->mic_positions[j][0];
            // Each pair is computed once and mirrored, which keeps the matrix symmetric with a
            // zero diagonal. Offsets of 0.03 and 0.04 give a distance of 0.05.
            const float distance = std::sqrt(dy * dy + dx * dx);
            s->mic_distances[i][j] = distance;
            s->mic_distances[j][i] = distance;
        }
    }
    for (int m = 0; m < kMics; m++) {
        // Microphone 0 is the origin, so its own row becomes (0, 0).
        s->relative_positions[m][0] = s->mic_positions[m][0] - s->mic_positions[0][0];
        s->relative_positions[m][1] = s->mic_positions[m][1] - s->mic_positions[0][1];
    }
}

} // namespace bf

using namespace bf;

// Places the microphones from the spacing given at initialisation: geometry 0 is a line, 1 a
// circle.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetShape(void *handle, uint32_t array_geometry) {
    uint32_t code = check_handle(handle, kCheckNull, kSetShape);
    if (code != OVNBF_OK) return code;
    // The shape is marked failed before the remaining checks, so a call refused from here on also
    // withdraws a geometry set earlier, and OvnBf_GetArrayPosition then reports none. The magic
    // test keeps this write out of a buffer that was not set up as a state record.
    if (carries_magic(handle)) state_of(handle)->shape_state = kFlagFailed;
    code = check_handle(handle, kCheckMagic | kCheckInitialised, kSetShape);
    if (code != OVNBF_OK) return code;
    if (array_geometry > 1) {
        diag::print(diag::kErr, kMsgGeometry);
        return OVNBF_ERR_ARRAY_GEOMETRY;
    }
    BfState *s = state_of(handle);
    s->array_geometry = array_geometry;
    if (array_geometry == 0) {
        // microphone_distance was already converted from centimetres to metres at initialisation.
        array_layout::place_line(s->microphone_distance, s->mic_positions);
    } else {
        array_layout::place_circle(s->microphone_distance, s->mic_positions);
    }
    Bf_ComputeGeometry(s);
    // Set last, once positions, distances and offsets agree with each other.
    s->shape_state = kFlagDone;
    return OVNBF_OK;
}

// Unlike OvnBf_SetShape, a refusal here leaves shape_state as it was, so an earlier geometry stays
// in use. array_geometry is not updated either and keeps its last value.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetArbitraryShape(void *handle, const BfArbitraryShape *shape) {
    const uint32_t code = check_handle(handle, kHandleChecks, kSetArbitraryShape);
    if (code != OVNBF_OK) return code;
    if (shape == nullptr) {
        diag::print(diag::kErr, kMsgShapeNull);
        return OVNBF_ERR_CONFIG_NULL;
    }
    const float x[4] = {shape->x0, shape->x1, shape->x2, shape->x3};
    const float y[4] = {shape->y0, shape->y1, shape->y2, shape->y3};
    // A coordinate that is not a finite number, or beyond any array, is
    // refused with the geometry line; the geometry stored before stays.
    for (int m = 0; m < kMics; m++) {
        if (!coordinate_usable(x[m]) || !coordinate_usable(y[m])) {
            diag::print(diag::kErr, kMsgGeometry);
            return OVNBF_ERR_ARRAY_GEOMETRY;
        }
    }
    BfState *s = state_of(handle);
    // Only a warning: the new shape still replaces the old one. It also appears when the earlier
    // geometry came from this same function, since both setters leave the same flag.
    if (s->shape_state == kFlagDone) diag::print(diag::kWrn, kMsgOverwrite);

    array_layout::place_given(x, y, s->mic_positions);
    Bf_ComputeGeometry(s);
    s->shape_state = kFlagDone;
    return OVNBF_OK;
}

extern "C" OVNAUDIO_API uint32_t OvnBf_GetArrayPosition(void *handle, BfArrayPosition *position) {
    const uint32_t code = check_handle(handle, kHandleChecks, kGetArrayPosition);
    if (code != OVNBF_OK) return code;
    if (position == nullptr) {
        diag::print(diag::kErr, kMsgPositionNull);
        return OVNBF_ERR_CONFIG_NULL;
    }
    const BfState *s = state_of(handle);
    // Covers both a handle whose shape was never set and one whose last OvnBf_SetShape call was
    // refused.
    if (s->shape_state != kFlagDone) {
        diag::print(diag::kErr, kMsgNoGeometry);
        return OVNBF_ERR_NO_GEOMETRY;
    }
    float centimetres[3 * kMics];
    for (int m = 0; m < kMics; m++) {
        // Positions are held in metres and reported in centimetres, so 0.035 comes out as 3.5. The
        // third value is 0 because no height is stored.
        centimetres[3 * m] = s->mic_positions[m][0] * 100.0f;
        centimetres[3 * m + 1] = s->mic_positions[m][1] * 100.0f;
        centimetres[3 * m + 2] = 0.0f;
    }
    // The copy below treats the public struct as twelve consecutive floats. A changed member or
    // microphone count stops the build here instead of shifting coordinates.
    static_assert(sizeof(BfArrayPosition) == sizeof centimetres, "x, y, z per microphone");
    std::memcpy(position, centimetres, sizeof centimetres);
    return OVNBF_OK;
}
