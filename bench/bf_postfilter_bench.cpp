// Cost of the six directional post-filter stages of one frame on their own,
// on the state a mode-3 handle is left in after a few loud frames. The whole
// frame in every mode is measured by bf_modes_bench.cpp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"

namespace {

constexpr int kSettleFrames = 8;

// A tone pair arriving with a small delay from microphone to microphone.
std::vector<int16_t> loud_material() {
    std::vector<int16_t> x(static_cast<size_t>(kSettleFrames) * 512);
    for (int n = 0; n < kSettleFrames * 128; n++) {
        for (int m = 0; m < 4; m++) {
            const double t = n - 0.7 * m;
            x[4 * n + m] = static_cast<int16_t>(std::lround(12000.0 * std::sin(0.11 * t) + 6000.0 * std::sin(0.57 * t)));
        }
    }
    return x;
}

void BM_PostFilterStages(benchmark::State &state) {
    std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1, 0);
    const BfInit init = {128, 16000, 4.0f, 4};
    void *handle = OvnBf_Init(buffer.data(), &init);
    BfConfig cfg = {25, -20, 0, 0.7f, 0, 10};
    if (handle == nullptr || OvnBf_SetConfig(handle, &cfg) != OVNBF_OK || OvnBf_SetShape(handle, 0) != OVNBF_OK ||
        OvnBf_SetMode(handle, 3, 0.0f) != OVNBF_OK) {
        state.SkipWithError("the beamformer could not be set up");
        return;
    }
    const std::vector<int16_t> in = loud_material();
    std::vector<int16_t> out(128);
    const float angle = 0.0f;
    for (int f = 0; f < kSettleFrames; f++) OvnBf_Run(handle, in.data() + 512 * f, out.data(), &angle);

    bf::BfState *s = bf::state_of(handle);
    for (auto _ : state) {
        bf::Bf_UpdateCrossSpectra(s);
        bf::Bf_UpdateDirectionMatch(s);
        bf::Bf_DirectionalGain(s);
        bf::Bf_WeightDirectionalGain(s);
        bf::Bf_SmoothGain(s);
        bf::Bf_ApplyGainInPlace(s);
        benchmark::DoNotOptimize(s->out_spec);
    }
    state.SetItemsProcessed(state.iterations());
    OvnBf_Free(handle);
}

BENCHMARK(BM_PostFilterStages);

} // namespace
