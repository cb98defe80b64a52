// A program that sets up one handle and runs a given number of frames, for
// counting instructions per frame: under callgrind on the host (collect only
// inside OvnDoa_Run or OvnBf_Run) and, on ARM, under qemu-arm one
// instruction per block (run with 0 frames and with N frames, subtract,
// divide by N). scripts/frame-instructions does both.
//
//   frame_cost_probe doa|mode1 RATE line|circle FRAMES
//
// The material is a harmonic tone complex from 20 degrees with a little
// independent noise, loud enough that every frame counts as speech.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovnaudio.h"

namespace {

constexpr int kFrame = 128;
constexpr int kCycle = 32;

std::vector<int16_t> material(int rate, bool line) {
    std::vector<int16_t> x(static_cast<size_t>(kCycle) * kFrame * 4, 0);
    const double theta = (20.0 + 90.0) * M_PI / 180.0;
    const double deg[4] = {180.0, 90.0, 0.0, 270.0};
    uint32_t r = 12345;
    for (int n = 0; n < kCycle * kFrame; ++n) {
        for (int m = 0; m < 4; ++m) {
            const double mx = line ? (m - 1.5) * 0.04 : 0.03 * std::cos(deg[m] * M_PI / 180.0);
            const double my = line ? 0.0 : 0.03 * std::sin(deg[m] * M_PI / 180.0);
            const double t = static_cast<double>(n) / rate + (mx * std::cos(theta) + my * std::sin(theta)) / 343.0;
            double v = 0.0;
            for (int h = 1; h <= 16; ++h) v += std::sin(2.0 * M_PI * 180.0 * h * t) / h;
            r = r * 1664525u + 1013904223u;
            const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
            x[4 * n + m] = static_cast<int16_t>(std::lround((0.3 * v + 0.02 * noise) * 16000.0));
        }
    }
    return x;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s doa|mode1 RATE line|circle FRAMES\n", argv[0]);
        return 2;
    }
    const bool doa = std::strcmp(argv[1], "doa") == 0;
    const int rate = std::atoi(argv[2]);
    const bool line = std::strcmp(argv[3], "line") == 0;
    const long frames = std::atol(argv[4]);
    const std::vector<int16_t> in = material(rate, line);
    const BfInit init = {kFrame, rate, line ? 4.0f : 6.0f, 4};
    if (doa) {
        std::vector<uint64_t> buffer(OvnDoa_GetBufferSize() / 8 + 1, 0);
        if (OvnDoa_Init(buffer.data(), &init, line ? 0u : 1u, nullptr, 20) != OVNDOA_OK) return 1;
        DoaResult r{};
        for (long f = 0; f < frames; ++f) OvnDoa_Run(buffer.data(), in.data() + 4 * kFrame * (f % kCycle), &r);
        std::fprintf(stderr, "angle %.2f (%a), confidence %a\n", r.angle, r.angle, r.confidence);
        return 0;
    }
    std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1, 0);
    void *h = OvnBf_Init(buffer.data(), &init);
    BfConfig config = {20, -20, 0, 0.7f, 0, 10};
    if (h == nullptr || OvnBf_SetConfig(h, &config) != OVNBF_OK || OvnBf_SetShape(h, line ? 0u : 1u) != OVNBF_OK ||
        OvnBf_SetMode(h, 1, 20.0f) != OVNBF_OK) {
        return 1;
    }
    std::vector<int16_t> out(kFrame);
    const float angle = 20.0f;
    for (long f = 0; f < frames; ++f) OvnBf_Run(h, in.data() + 4 * kFrame * (f % kCycle), out.data(), &angle);
    return 0;
}
