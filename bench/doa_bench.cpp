// Cost of one OvnDoa_Run frame: a 6 cm circle and a line of 4 cm spacing at
// 16 and 48 kHz, on a harmonic tone complex from 20 degrees with a little
// independent noise (every band above the floor: the costliest frames). At
// 48 kHz three frames in four only filter and decimate; the figure is the
// mean over the cycle. Compare with EndToEnd/mode1/speech in bf_modes_bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ovnaudio.h"

namespace {

constexpr int kFrame = 128;
constexpr int kCycle = 32;

std::vector<int16_t> material(int rate, bool line) {
    std::vector<int16_t> x(static_cast<size_t>(kCycle) * kFrame * 4, 0);
    const double theta = (20.0 + 90.0) * M_PI / 180.0;
    double mx[4], my[4];
    for (int m = 0; m < 4; ++m) {
        if (line) {
            mx[m] = (m - 1.5) * 0.04;
            my[m] = 0.0;
        } else {
            const double a = (m == 0 ? 180.0 : m == 1 ? 90.0 : m == 2 ? 0.0 : 270.0) * M_PI / 180.0;
            mx[m] = 0.03 * std::cos(a);
            my[m] = 0.03 * std::sin(a);
        }
    }
    uint32_t r = 12345;
    for (int n = 0; n < kCycle * kFrame; ++n) {
        for (int m = 0; m < 4; ++m) {
            const double lead = (mx[m] * std::cos(theta) + my[m] * std::sin(theta)) / 343.0;
            const double t = static_cast<double>(n) / rate + lead;
            double v = 0.0;
            for (int h = 1; h <= 16; ++h) v += std::sin(2.0 * M_PI * 180.0 * h * t) / h;
            r = r * 1664525u + 1013904223u;
            const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
            x[4 * n + m] = static_cast<int16_t>(std::lround((0.3 * v + 0.02 * noise) * 16000.0));
        }
    }
    return x;
}

void run_finder(benchmark::State &state, int rate, bool line) {
    std::vector<uint64_t> buffer(OvnDoa_GetBufferSize() / 8 + 1, 0);
    const BfInit init = {kFrame, rate, line ? 4.0f : 6.0f, 4};
    if (OvnDoa_Init(buffer.data(), &init, line ? OVNDOA_GEOMETRY_LINE : OVNDOA_GEOMETRY_CIRCLE, nullptr, 20) !=
        OVNDOA_OK) {
        state.SkipWithError("the direction finder could not be set up");
        return;
    }
    const std::vector<int16_t> in = material(rate, line);
    DoaResult result{};
    for (int f = 0; f < kCycle; ++f) OvnDoa_Run(buffer.data(), in.data() + 4 * kFrame * f, &result);
    int f = 0;
    for (auto _ : state) {
        OvnDoa_Run(buffer.data(), in.data() + 4 * kFrame * f, &result);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        f = (f + 1) % kCycle;
    }
    const double frame_seconds = static_cast<double>(kFrame) / rate;
    state.SetItemsProcessed(state.iterations());
    state.counters["rtf"] = benchmark::Counter(
        frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool register_all() {
    for (bool line : {false, true}) {
        for (int rate : {16000, 48000}) {
            const std::string name = std::string("DoaFrame/") + (line ? "line" : "circle") + "/" +
                                     std::to_string(rate / 1000) + "kHz";
            benchmark::RegisterBenchmark(name.c_str(), [rate, line](benchmark::State &s) { run_finder(s, rate, line); });
        }
    }
    return true;
}

const bool registered = register_all();

} // namespace
