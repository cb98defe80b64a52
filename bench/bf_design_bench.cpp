// Cost of the fixed beam design (OvnBf_SetMode with mode 1) and of one noise
// frame in mode 0: the whole OvnBf_Run, and the covariance and weight update
// alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"

namespace {

struct Beamformer {
    std::vector<uint64_t> buffer;
    void *handle = nullptr;

    Beamformer() : buffer(OvnBf_GetBufferSize() / 8 + 1, 0) {
        const BfInit init = {128, 16000, 4.0f, 4};
        handle = OvnBf_Init(buffer.data(), &init);
        BfConfig cfg = {20, -20, 0, 0.7f, 0, 10};
        OvnBf_SetConfig(handle, &cfg);
        OvnBf_SetShape(handle, 0);
    }
    ~Beamformer() { OvnBf_Free(handle); }
};

// One frame of quiet broadband material (well below the -20 dB noise
// threshold), slightly delayed from microphone to microphone.
std::vector<int16_t> quiet_frame(int index) {
    std::vector<int16_t> x(512);
    uint32_t r = 12345u + static_cast<uint32_t>(index);
    for (int n = 0; n < 128; n++) {
        r = r * 1664525u + 1013904223u;
        const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
        for (int m = 0; m < 4; m++) {
            const double t = 128.0 * index + n - 0.6 * m;
            x[4 * n + m] = static_cast<int16_t>(std::lround(600.0 * (std::sin(0.21 * t) + noise)));
        }
    }
    return x;
}

void BM_DesignFixedBeam(benchmark::State &state) {
    Beamformer bf;
    float angle = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OvnBf_SetMode(bf.handle, 1, angle));
        angle += 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesignFixedBeam);

void BM_NoiseFrameMode0(benchmark::State &state) {
    Beamformer bf;
    OvnBf_SetMode(bf.handle, 0, 0.0f);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < 8; i++) frames.push_back(quiet_frame(i));
    std::vector<int16_t> out(128);
    const float look = 0.0f;
    int f = 0;
    for (auto _ : state) {
        OvnBf_Run(bf.handle, frames[f].data(), out.data(), &look);
        benchmark::DoNotOptimize(out.data());
        f = (f + 1) % 8;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseFrameMode0);

void BM_CovarianceAndWeights(benchmark::State &state) {
    Beamformer bf;
    OvnBf_SetMode(bf.handle, 0, 0.0f);
    // A few frames to fill the spectra, gains and covariance.
    std::vector<int16_t> out(128);
    const float look = 0.0f;
    for (int i = 0; i < 4; i++) OvnBf_Run(bf.handle, quiet_frame(i).data(), out.data(), &look);
    bf::BfState *s = bf::state_of(bf.handle);
    for (auto _ : state) {
        bf::Bf_UpdateCovariance(s);
        bf::Bf_AdaptWeights(s);
        benchmark::DoNotOptimize(s->weights);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CovarianceAndWeights);

} // namespace
