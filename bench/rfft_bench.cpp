// The 256-point real transform through the FFT service, as the frame path
// calls it: one forward transform of a windowed history, one inverse of a
// spectrum.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/fft_service.h"

namespace {

constexpr int kSize = 256;

struct Service {
    std::vector<uint64_t> area = std::vector<uint64_t>(static_cast<size_t>(FFT_GetAreaSize(kSize)) / 8 + 1, 0);
    FftService s{};
    float p[128]{};
    float q[256]{};
    Service() {
        FFT_SelectKernels();
        s.size = kSize;
        s.fft_Ne10_cfg = area.data();
        FFT_Init(&s);
    }
};

std::vector<float> block(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(kSize + 2);
    for (float &x : v) x = dist(rng);
    return v;
}

void BM_rfft_forward(benchmark::State &state) {
    Service f;
    const std::vector<float> x = block(1);
    std::vector<float> a(kSize + 2);
    for (auto _ : state) {
        a = x;
        Hrk_rdft(&f.s, kSize, 1, a.data(), f.p, f.q);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_rfft_forward);

void BM_rfft_inverse(benchmark::State &state) {
    Service f;
    const std::vector<float> x = block(2);
    std::vector<float> a(kSize + 2);
    for (auto _ : state) {
        a = x;
        Hrk_rdft(&f.s, kSize, -1, a.data(), f.p, f.q);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_rfft_inverse);

} // namespace
