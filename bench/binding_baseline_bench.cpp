// The C side of the Python binding's benchmark (bench/python_binding.py): one
// second of 16 kHz four-channel noise, the same samples the script makes,
// through OvnBf_Run frame by frame in modes 0, 1 and 3. The script compares
// these times with Beamformer.process on the same array.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "ovnaudio.h"

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 128;

// x[i] = bits 16..29 of a 32-bit linear congruential sequence, centred: the
// script computes the same with numpy.
std::vector<int16_t> one_second() {
    std::vector<int16_t> x(static_cast<size_t>(kRate) * 4);
    uint32_t state = 1;
    for (int16_t &s : x) {
        state = state * 1103515245u + 12345u;
        s = static_cast<int16_t>(static_cast<int32_t>((state >> 16) & 0x3FFFu) - 8192);
    }
    return x;
}

void BindingBaseline(benchmark::State &state) {
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    std::vector<uint64_t> buffer((OvnBf_GetBufferSize() + 7) / 8);
    const BfInit init{kFrame, kRate, 4.0f, 4};
    void *bf = OvnBf_Init(buffer.data(), &init);
    BfConfig config{20, -20, 0, 0.7f, 0, 10};
    OvnBf_SetConfig(bf, &config);
    OvnBf_SetShape(bf, 0);
    OvnBf_SetMode(bf, mode, 0.0f);
    // The rest of the binding's set-up, in its order, with the tool's defaults.
    OvnBf_SetAdaptiveIntensity(bf, 1);
    OvnBf_SetPfFlow(bf, 1);
    OvnBf_SetCalibration(bf, 0);
    const std::vector<int16_t> x = one_second();
    std::vector<int16_t> out(kRate);
    const float look = 0.0f;
    for (auto _ : state) {
        for (int f = 0; f + kFrame <= kRate; f += kFrame) {
            OvnBf_Run(bf, x.data() + f * 4, out.data() + f, &look);
        }
        benchmark::DoNotOptimize(out.data());
    }
    OvnBf_Free(bf);
    state.SetItemsProcessed(state.iterations() * (kRate / kFrame));
}

} // namespace

BENCHMARK(BindingBaseline)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
