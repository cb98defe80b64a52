// The frame driver of scripts/count-instructions: sets up one scenario, runs
// warm-up frames, then the measured frames inside count_measured_frames(),
// the one function the instruction counters look at (callgrind collects only
// inside it, the qemu trace counts between its two markers). Prints nothing of
// its own on standard output but the number of measured frames.
//
//   count_frames ROW [WARMUP [MEASURED]]
//
// Rows, all at 16 kHz on the linear array with 4 cm spacing (the level gate
// decides, vad_enable 0, threshold -20 dBFS):
//   mode0-noise   mode 0, quiet material: covariance and weights updated
//   mode3-noise   mode 3, quiet material: the same plus the post-filter
//   mode0-speech  mode 0, loud material: no adaptation
//   mode1         mode 1, loud material: the fixed beam
//   silent        mode 0, all zeros: the frame stops at the silence gate
//   detector      OvnVad_Run alone on loud material
//   finder        OvnDoa_Run alone on loud material (the direction finder)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_material.h"
#include "ovnaudio.h"

namespace {

constexpr int kFrame = 128;
constexpr int kRate = 16000;
constexpr int kCycle = 32; // frames of material cycled through

enum Kind { kNoise, kSpeech, kSilent };

// Four microphones of a harmonic tone complex from 20 degrees plus a little
// independent noise (frame_material.h, the same as bf_modes_bench).
std::vector<int16_t> material(Kind kind) {
    return frame_material(kCycle, kRate, kind == kSilent ? 0.0 : (kind == kNoise ? 1200.0 : 16000.0));
}

constexpr int kDetector = -1;
constexpr int kFinder = -2;

struct Scenario {
    const char *row;
    int mode; // kDetector, kFinder: that call alone
    Kind kind;
};

const Scenario kScenarios[] = {
    {"mode0-noise", 0, kNoise}, {"mode3-noise", 3, kNoise}, {"mode0-speech", 0, kSpeech},
    {"mode1", 1, kSpeech},      {"silent", 0, kSilent},     {"detector", kDetector, kSpeech},
    {"finder", kFinder, kSpeech},
};

struct Runner {
    void *handle = nullptr;
    bool detector = false;
    bool finder = false;
    DoaResult where = {};
    const int16_t *input = nullptr;
    int16_t out[kFrame] = {};
    int frame = 0;
    int32_t sink = 0;
};

void run_one(Runner *r) {
    const float angle = 0.0f;
    const int f = r->frame % kCycle;
    if (r->detector) {
        r->sink += OvnVad_Run(r->handle, r->input + kFrame * f);
    } else if (r->finder) {
        r->sink += static_cast<int32_t>(OvnDoa_Run(r->handle, r->input + 4 * kFrame * f, &r->where));
        r->sink += r->where.speech;
    } else {
        r->sink += static_cast<int32_t>(OvnBf_Run(r->handle, r->input + 4 * kFrame * f, r->out, &angle));
        r->sink += r->out[0];
    }
    r->frame++;
}

} // namespace

// The markers the qemu trace looks for: the instructions executed after the
// first and before the second are the measured ones.
extern "C" __attribute__((noinline)) void count_marker_begin(void) { __asm__ volatile("" ::: "memory"); }
extern "C" __attribute__((noinline)) void count_marker_end(void) { __asm__ volatile("" ::: "memory"); }

extern "C" __attribute__((noinline)) void count_measured_frames(Runner *r, int frames) {
    count_marker_begin();
    for (int i = 0; i < frames; ++i) run_one(r);
    count_marker_end();
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: count_frames ROW [WARMUP [MEASURED]]\n");
        return 2;
    }
    const Scenario *sc = nullptr;
    for (const Scenario &s : kScenarios) {
        if (std::strcmp(s.row, argv[1]) == 0) sc = &s;
    }
    if (sc == nullptr) {
        std::fprintf(stderr, "count_frames: unknown row %s\n", argv[1]);
        return 2;
    }
    const int warmup = argc > 2 ? std::atoi(argv[2]) : 32;
    const int measured = argc > 3 ? std::atoi(argv[3]) : 16;

    // The library's set-up lines go to standard output; keep them away from
    // the one line this program prints.
    std::fflush(stdout);
    FILE *saved = std::freopen("/dev/null", "w", stdout);
    (void)saved;

    const std::vector<int16_t> four = material(sc->kind);
    std::vector<int16_t> mono(static_cast<size_t>(kCycle) * kFrame);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = four[4 * i];

    std::vector<uint64_t> buffer;
    Runner r;
    bool ready = false;
    if (sc->mode == kFinder) {
        buffer.assign(OvnDoa_GetBufferSize() / 8 + 1, 0);
        const BfInit init = {kFrame, kRate, 4.0f, 4};
        ready = OvnDoa_Init(buffer.data(), &init, OVNDOA_GEOMETRY_LINE, nullptr, 20) == OVNDOA_OK;
        r.handle = buffer.data();
        r.finder = true;
        r.input = four.data();
    } else if (sc->mode == kDetector) {
        buffer.assign(OvnVad_GetBufferSize() / 8 + 1, 0);
        const VadInit init = {kFrame, 1, kRate};
        r.handle = OvnVad_Init(buffer.data(), &init);
        const VadConfig config = {0, 1};
        ready = r.handle != nullptr && OvnVad_Config(r.handle, &config) == 0 && OvnVad_SetMode(r.handle, 1) == 0;
        r.detector = true;
        r.input = mono.data();
    } else {
        buffer.assign(OvnBf_GetBufferSize() / 8 + 1, 0);
        const BfInit init = {kFrame, kRate, 4.0f, 4};
        r.handle = OvnBf_Init(buffer.data(), &init);
        BfConfig config = {20, -20, 0, 0.7f, 0, 10};
        ready = r.handle != nullptr && OvnBf_SetConfig(r.handle, &config) == OVNBF_OK &&
                OvnBf_SetShape(r.handle, 0) == OVNBF_OK &&
                OvnBf_SetMode(r.handle, static_cast<uint32_t>(sc->mode), 0.0f) == OVNBF_OK;
        r.input = four.data();
    }
    if (!ready) {
        std::fprintf(stderr, "count_frames: the scenario %s could not be set up\n", sc->row);
        return 1;
    }
    for (int i = 0; i < warmup; ++i) run_one(&r);
    count_measured_frames(&r, measured);

    FILE *tty = std::fopen("/dev/stderr", "w");
    if (tty != nullptr) {
        std::fprintf(tty, "frames %d sink %d\n", measured, static_cast<int>(r.sink));
        std::fclose(tty);
    }
    return 0;
}
