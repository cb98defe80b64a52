// Cost of one OvnBf_Run frame in mode 3 (adaptive beam and directional
// post-filter), and of the six post-filter stages on their own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"

namespace {

constexpr int kFrames = 32; // frames of material cycled through

struct Beamformer {
    std::vector<uint64_t> buffer;
    void *handle = nullptr;

    explicit Beamformer(int32_t noise_threshold_db) : buffer(OvnBf_GetBufferSize() / 8 + 1, 0) {
        const BfInit init = {128, 16000, 4.0f, 4};
        handle = OvnBf_Init(buffer.data(), &init);
        BfConfig cfg = {25, noise_threshold_db, 0, 0.7f, 0, 10};
        OvnBf_SetConfig(handle, &cfg);
        OvnBf_SetShape(handle, 0);
        OvnBf_SetMode(handle, 3, 0.0f);
    }
    ~Beamformer() { OvnBf_Free(handle); }
};

// Four microphones of a tone mixture with a small per-microphone delay and a
// little noise, at the given peak amplitude.
std::vector<int16_t> material(double amplitude) {
    std::vector<int16_t> x(static_cast<size_t>(kFrames) * 512);
    uint32_t r = 11;
    for (int n = 0; n < kFrames * 128; n++) {
        for (int m = 0; m < 4; m++) {
            r = r * 1664525u + 1013904223u;
            const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
            const double t = n - 0.7 * m;
            const double v = 0.6 * std::sin(0.11 * t) + 0.3 * std::sin(0.57 * t + 1.0) + 0.1 * noise;
            x[4 * n + m] = static_cast<int16_t>(std::lround(v * amplitude));
        }
    }
    return x;
}

void run_mode3(benchmark::State &state, int32_t threshold_db, double amplitude) {
    Beamformer bf(threshold_db);
    const std::vector<int16_t> in = material(amplitude);
    std::vector<int16_t> out(128);
    const float angle = 0.0f;
    int f = 0;
    for (auto _ : state) {
        OvnBf_Run(bf.handle, in.data() + 512 * f, out.data(), &angle);
        benchmark::DoNotOptimize(out.data());
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}

// Frames above the noise threshold: beam, noise gains and post-filter.
void BM_Mode3Frame(benchmark::State &state) { run_mode3(state, -20, 20000.0); }
// Frames below it: the covariance and weight update run as well.
void BM_Mode3NoiseFrame(benchmark::State &state) { run_mode3(state, 0, 1000.0); }

// The post-filter stages of one frame, on the state a few frames left behind.
void BM_PostFilterStages(benchmark::State &state) {
    Beamformer bf(-20);
    const std::vector<int16_t> in = material(20000.0);
    std::vector<int16_t> out(128);
    const float angle = 0.0f;
    for (int f = 0; f < 8; f++) OvnBf_Run(bf.handle, in.data() + 512 * f, out.data(), &angle);
    bf::BfState *s = bf::state_of(bf.handle);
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
}

BENCHMARK(BM_Mode3Frame);
BENCHMARK(BM_Mode3NoiseFrame);
BENCHMARK(BM_PostFilterStages);

} // namespace
