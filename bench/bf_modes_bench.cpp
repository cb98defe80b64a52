// End-to-end cost of one OvnBf_Run frame in each mode, for the three kinds of
// frame the frame path distinguishes, at 16 and 48 kHz, and of one detector
// frame at 8 and 16 kHz. A frame is 128 samples per microphone: 8 ms at
// 16 kHz, 2.67 ms at 48 kHz. Besides the time per frame each benchmark
// reports
//   rtf         processing time / audio time (below 1: faster than real time)
//   x_realtime  audio time / processing time
//
// Frame kinds (the level gate decides, vad_enable 0, threshold -20 dBFS):
//   noise   quiet material: modes 0 and 3 update the covariance and weights
//   speech  loud material: no adaptation, filter-and-sum (and post-filter)
//   silent  all zeros: the frame stops at the silence gate
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "frame_material.h"
#include "ovnaudio.h"

namespace {

constexpr int kFrame = 128;
constexpr int kCycle = 32;  // frames of material cycled through

enum FrameKind { kNoise, kSpeech, kSilent };
const char *const kKindNames[] = {"noise", "speech", "silent"};

// Four microphones of a harmonic tone complex from 20 degrees plus a little
// independent noise (frame_material.h).
std::vector<int16_t> material(FrameKind kind, int rate) {
    return frame_material(kCycle, rate, kind == kSilent ? 0.0 : (kind == kNoise ? 1200.0 : 16000.0));
}

// Keeps the library's set-up lines (standard output) out of the results table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

void report(benchmark::State &state, int rate) {
    const double frame_seconds = static_cast<double>(kFrame) / rate;
    state.SetItemsProcessed(state.iterations());
    state.counters["rtf"] = benchmark::Counter(
        frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(frame_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void run_beamformer(benchmark::State &state, uint32_t mode, FrameKind kind, int rate) {
    std::vector<uint64_t> buffer;
    void *h = nullptr;
    bool ready = false;
    {
        QuietStdout quiet;
        buffer.assign(OvnBf_GetBufferSize() / 8 + 1, 0);
        const BfInit init = {kFrame, rate, 4.0f, 4};
        h = OvnBf_Init(buffer.data(), &init);
        BfConfig config = {20, -20, 0, 0.7f, 0, 10};
        ready = h != nullptr && OvnBf_SetConfig(h, &config) == OVNBF_OK && OvnBf_SetShape(h, 0) == OVNBF_OK &&
                OvnBf_SetMode(h, mode, 0.0f) == OVNBF_OK;
    }
    if (!ready) {
        state.SkipWithError("the beamformer could not be set up");
        return;
    }
    const std::vector<int16_t> in = material(kind, rate);
    std::vector<int16_t> out(kFrame);
    const float angle = 0.0f;
    // Settle the noise trackers and the covariance before timing.
    for (int f = 0; f < kCycle; ++f) OvnBf_Run(h, in.data() + 4 * kFrame * f, out.data(), &angle);
    int f = 0;
    for (auto _ : state) {
        OvnBf_Run(h, in.data() + 4 * kFrame * f, out.data(), &angle);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        f = (f + 1) % kCycle;
    }
    report(state, rate);
    QuietStdout quiet;
    OvnBf_Free(h);
}

void run_detector(benchmark::State &state, int rate) {
    std::vector<uint64_t> buffer(OvnVad_GetBufferSize() / 8 + 1, 0);
    void *vad = nullptr;
    bool ready = false;
    {
        QuietStdout quiet;
        const VadInit init = {kFrame, 1, rate};
        vad = OvnVad_Init(buffer.data(), &init);
        const VadConfig config = {0, 1};
        ready = vad != nullptr && OvnVad_Config(vad, &config) == 0 && OvnVad_SetMode(vad, 1) == 0;
    }
    if (!ready) {
        state.SkipWithError("the detector could not be set up");
        return;
    }
    const std::vector<int16_t> four = material(kSpeech, rate);
    std::vector<int16_t> mono(static_cast<size_t>(kCycle) * kFrame);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = four[4 * i];
    int f = 0;
    int32_t decision = 0;
    for (auto _ : state) {
        decision += OvnVad_Run(vad, mono.data() + kFrame * f);
        f = (f + 1) % kCycle;
    }
    benchmark::DoNotOptimize(decision);
    report(state, rate);
}

bool register_all() {
    for (uint32_t mode : {0u, 1u, 3u}) {
        for (FrameKind kind : {kNoise, kSpeech, kSilent}) {
            for (int rate : {16000, 48000}) {
                const std::string name = "EndToEnd/mode" + std::to_string(mode) + "/" + kKindNames[kind] +
                                         "/" + std::to_string(rate / 1000) + "kHz";
                benchmark::RegisterBenchmark(name.c_str(), [mode, kind, rate](benchmark::State &s) {
                    run_beamformer(s, mode, kind, rate);
                });
            }
        }
    }
    for (int rate : {8000, 16000}) {
        const std::string name = "EndToEnd/detector/" + std::to_string(rate / 1000) + "kHz";
        benchmark::RegisterBenchmark(name.c_str(), [rate](benchmark::State &s) { run_detector(s, rate); });
    }
    return true;
}

const bool registered = register_all();

} // namespace
