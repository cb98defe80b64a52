// OvnBf_DynamicLoading: a band table that scales the diagonal loading of the
// adaptive weights bin by bin.
#include "bf/bf_checks.h"
#include "bf/bf_state.h"
#include "common/diag.h"
#include "ovnaudio.h"

namespace bf {
namespace {

// The calls here pass no arguments for the two leading %s fields of these formats, only for the %d
// fields after them, so diag::print has to supply those two itself.
const char kMsgNull[] = "[%s] %s[BF] [DynamicLoading] Fail!  The handle is NULL!!\r\n";
const char kMsgIsDynamic[] = "[%s] %s [BF] [DynamicLoading] Fail! is_dynamic value must be set either %d or %d \r\n";
const char kMsgTableNull[] = "[%s] %s [BF] [DynamicLoading] Fail! Band or intensity pointer is NULL \r\n";
const char kMsgBandRange[] = "[%s] %s [BF] [DynamicLoading] Fail! Band value must be set between %d and %d \r\n";
const char kMsgBandOrder[] = "[%s] %s [BF] [DynamicLoading] Fail! Band value number must be Ascending\r\n";
const char kMsgIntensityRange[] =
    "[%s] %s [BF] [DynamicLoading] Fail! Intensity value must be set between %d and %d \r\n";

const CallName kDynamicLoading = {"DynamicLoading", "OvnBf_DynamicLoading"};

// Both limits are accepted values. An edge of at least 1 keeps bin 0 in band 0 whatever the table.
constexpr int32_t kEdgeMin = 1;
constexpr int32_t kEdgeMax = 128;
constexpr int32_t kIntensityMin = 1;
constexpr int32_t kIntensityMax = 1000;

bool edge_in_range(int32_t edge) { return edge >= kEdgeMin && edge <= kEdgeMax; }

uint32_t refuse_range() {
    diag::print(diag::kErr, kMsgBandRange, kEdgeMin, kEdgeMax);
    return OVNBF_ERR_DYNAMIC_LOADING;
}

uint32_t refuse_order() {
    diag::print(diag::kErr, kMsgBandOrder);
    return OVNBF_ERR_DYNAMIC_LOADING;
}

// The first two edges are range-tested together, then ordered; every later
// edge is range-tested, then ordered after the one before it.
uint32_t check_edges(const int32_t *b) {
    // The range test comes first, so {50, 200} is reported as out of range and {50, 50} as out of
    // order: equal edges are refused because they would leave a band empty.
    if (!edge_in_range(b[0]) || !edge_in_range(b[1])) return refuse_range();
    if (!(b[0] < b[1])) return refuse_order();
    for (int i = 2; i < kBandEdges; i++) {
        if (!edge_in_range(b[i])) return refuse_range();
        if (!(b[i - 1] < b[i])) return refuse_order();
    }
    return OVNBF_OK;
}

uint32_t check_intensities(const int32_t *intensity) {
    for (int i = 0; i < kBands; i++) {
        if (intensity[i] < kIntensityMin || intensity[i] > kIntensityMax) {
            diag::print(diag::kErr, kMsgIntensityRange, kIntensityMin, kIntensityMax);
            return OVNBF_ERR_DYNAMIC_LOADING;
        }
    }
    return OVNBF_OK;
}

// Band j holds the bins below edge j and at or above edge j - 1; band 6 the
// bins from the last edge up.
int band_of(const int32_t *b, int k) {
    // The first edge above k decides, which relies on the ascending order check_edges enforces.
    // With edges 6, 48, ... bin 5 falls in band 0 and bin 6 in band 1.
    for (int j = 0; j < kBandEdges; j++) {
        if (k < b[j]) return j;
    }
    return kBandEdges;
}

} // namespace
} // namespace bf

using namespace bf;

// Takes kBandEdges edges and kBands intensities, one more than the edges. Both tables are copied,
// so the caller need not keep them after the call.
extern "C" OVNAUDIO_API uint32_t OvnBf_DynamicLoading(void *handle, const int32_t *band_edges,
                                                      const int32_t *band_intensities, uint32_t is_dynamic) {
    uint32_t code = check_null(handle, kMsgNull, kDynamicLoading);
    if (code != OVNBF_OK) return code;
    code = check_handle(handle, kCheckMagic | kCheckInitialised | kCheckConfigured, kDynamicLoading);
    if (code != OVNBF_OK) return code;
    BfState *s = state_of(handle);
    s->is_dynamic = is_dynamic;
    if (is_dynamic > 1) {
        diag::print(diag::kErr, kMsgIsDynamic, 0, 1);
        return OVNBF_ERR_DYNAMIC_LOADING;
    }
    if (band_edges == nullptr || band_intensities == nullptr) {
        diag::print(diag::kErr, kMsgTableNull);
        return OVNBF_ERR_DYNAMIC_LOADING;
    }
    // Both tables are checked in full before either is stored, so a refused table leaves the
    // previous edges, intensities and per-bin loading in place.
    code = check_edges(band_edges);
    if (code != OVNBF_OK) return code;
    code = check_intensities(band_intensities);
    if (code != OVNBF_OK) return code;

    for (int i = 0; i < kBandEdges; i++) s->band_edges[i] = band_edges[i];
    for (int i = 0; i < kBands; i++) s->band_intensities[i] = band_intensities[i];
    for (int k = 0; k < kBins; k++) {
        // The intensity is a plain multiplier: with the loading_base of 0.001 set at
        // initialisation, intensity 10 gives 0.01, and intensity 1 gives the 0.001 a fresh handle
        // starts with.
        s->bin_loading[k] = static_cast<float>(band_intensities[band_of(band_edges, k)]) * s->loading_base;
    }
    return OVNBF_OK;
}
