// OvnVad_Run on one 128-sample frame at 16000 Hz (the beamformer's use).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "ovnaudio.h"

namespace {

void BM_VadRun16k128(benchmark::State &state) {
    alignas(8) static unsigned char buffer[1592];
    const VadInit in{128, 1, 16000};
    const VadConfig config{100, 0};
    void *h = OvnVad_Init(buffer, &in);
    OvnVad_Config(h, &config);
    OvnVad_SetMode(h, 1);

    // Eight frames of pseudo-random material of varying level, cycled.
    std::vector<int16_t> frames(8 * 128);
    uint32_t lcg = 1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        lcg = lcg * 1664525u + 1013904223u;
        const int32_t level = 200 + static_cast<int32_t>(i / 128) * 1000;
        frames[i] = static_cast<int16_t>((static_cast<int32_t>(lcg >> 16) - 32768) * level / 32768);
    }
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OvnVad_Run(h, &frames[128 * k]));
        k = (k + 1) % 8;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VadRun16k128);

} // namespace
