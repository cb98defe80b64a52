// Helpers shared by the fuzz targets: argument pickers that mix valid,
// boundary and arbitrary values, frame generators, guarded memory and an
// allocation trap around the library's calls.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport {

// ---------------------------------------------------------------------------
// Failures: print what broke and abort, so libFuzzer keeps the input.
// ---------------------------------------------------------------------------
[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char *what) {
    if (!ok) fail(what);
}

// ---------------------------------------------------------------------------
// Allocation trap: while a library call runs on this thread, any call into
// the allocator (malloc, calloc, realloc, operator new, free ...) aborts.
// The sanitizer's hooks see every allocation of the process; the flag is
// per thread so libFuzzer's own threads do not count.
// ---------------------------------------------------------------------------
inline thread_local bool g_in_library_call = false;

inline void on_malloc(const volatile void *, size_t) {
    if (g_in_library_call) fail("the library allocated memory");
}

inline void on_free(const volatile void *) {
    if (g_in_library_call) fail("the library released memory");
}

// Runs fn() with the allocation trap armed and returns its result.
template <typename Fn>
auto no_alloc(Fn fn) -> decltype(fn()) {
    struct Arm {
        Arm() { g_in_library_call = true; }
        ~Arm() { g_in_library_call = false; }
    } arm;
    return fn();
}

// Start-up common to the targets: no dump files, the diagnostics go to
// /dev/null (set OVN_FUZZ_STDOUT=1 to see them) with the stdout buffer
// allocated up front, and the allocation trap installed.
inline void init_process() {
    unsetenv("AUDIO_BF_DUMP");
    unsetenv("AUDIO_DUMP_PATH");
    if (std::getenv("OVN_FUZZ_STDOUT") == nullptr) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
    std::fputs("fuzz: stdout primed\n", stdout);
    std::fflush(stdout);
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}

// ---------------------------------------------------------------------------
// Guarded memory: a block with guard bytes before and after the part handed
// to the library; the guards must never change. The usable part is 16-byte
// aligned.
// ---------------------------------------------------------------------------
class GuardedBlock {
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xA5;

    explicit GuardedBlock(size_t size)
        : size_(size), storage_((2 * kGuard + size + 15) / 16) {
        std::memset(storage_.data(), kGuardByte, storage_.size() * 16);
    }

    unsigned char *data() { return bytes() + kGuard; }
    size_t size() const { return size_; }

    void fill(unsigned char value) { std::memset(data(), value, size_); }

    // True when every byte of the usable part still equals value.
    bool all_equal(unsigned char value) {
        if (reference_.size() != size_ || reference_value_ != value) {
            reference_.assign(size_, value);
            reference_value_ = value;
        }
        return std::memcmp(data(), reference_.data(), size_) == 0;
    }

    bool guards_intact() {
        static const std::vector<unsigned char> kGuards(kGuard, kGuardByte);
        const unsigned char *b = bytes();
        return std::memcmp(b, kGuards.data(), kGuard) == 0 &&
               std::memcmp(b + kGuard + size_, kGuards.data(), kGuard) == 0;
    }

private:
    struct alignas(16) Chunk {
        unsigned char b[16];
    };
    unsigned char *bytes() { return storage_.data()->b; }

    size_t size_;
    std::vector<Chunk> storage_;
    std::vector<unsigned char> reference_;
    unsigned char reference_value_ = 0;
};

// ---------------------------------------------------------------------------
// Argument pickers.
// ---------------------------------------------------------------------------
inline uint32_t pick_u32(FuzzedDataProvider &in, uint32_t small_max) {
    static const uint32_t kBoundary[] = {0u,          1u,          2u,          3u,
                                         4u,          5u,          127u,        128u,
                                         129u,        1000u,       1001u,       0x7FFFFFFFu,
                                         0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<uint32_t>(0, small_max);
    case 1: return in.PickValueInArray(kBoundary);
    default: return in.ConsumeIntegral<uint32_t>();
    }
}

inline int32_t pick_i32(FuzzedDataProvider &in, int32_t lo, int32_t hi) {
    static const int32_t kBoundary[] = {0,   1,   -1,  2,    -2,   127,       128,      129,
                                        256, -80, -81, 100,  101,  1000,      1001,     8000,
                                        16000, 32000, 48000, 44100, INT32_MAX, INT32_MIN};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int32_t>(lo, hi);
    case 1: return in.PickValueInArray(kBoundary);
    default: return in.ConsumeIntegral<int32_t>();
    }
}

inline float float_from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A float: a plain value in [lo, hi], a special value (NaN, infinities,
// extremes, denormals, signed zeros) or any bit pattern.
inline float pick_float(FuzzedDataProvider &in, float lo, float hi) {
    static const float kSpecial[] = {
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        0.0f, -0.0f, 1.0f, -1.0f, 0.7f, 90.0f, -90.0f, 180.0f, -180.0f, 270.0f, 360.0f,
        -360.0f, 1e9f, -1e9f, 2147483648.0f, -2147483904.0f, 1e30f, -1e30f,
    };
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1: return in.ConsumeFloatingPointInRange<float>(lo, hi);
    case 2: return in.PickValueInArray(kSpecial);
    default: return float_from_bits(in.ConsumeIntegral<uint32_t>());
    }
}

// ---------------------------------------------------------------------------
// Frames of int16 samples: raw bytes, silence, constants, full-scale square
// waves, noise at a chosen level, tones with a per-channel delay (a plane
// wave of sorts), impulses.
// ---------------------------------------------------------------------------
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Uniform in -1..1.
    double unit() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }
};

inline int16_t clamp16(double v) {
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

// Fills samples (frames of `channels` interleaved channels) with one kind of
// content chosen from the input; `phase` advances continuous signals across
// calls.
inline void fill_frame(FuzzedDataProvider &in, int16_t *samples, size_t count, int channels,
                       uint32_t &phase) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 7);
    const size_t groups = channels > 0 ? count / static_cast<size_t>(channels) : count;
    switch (kind) {
    case 0: { // raw bytes, the rest zero
        std::memset(samples, 0, count * sizeof(int16_t));
        const std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(count * sizeof(int16_t));
        if (!raw.empty()) std::memcpy(samples, raw.data(), raw.size());
        break;
    }
    case 1: // silence
        std::memset(samples, 0, count * sizeof(int16_t));
        break;
    case 2: { // constant
        const int16_t v = in.ConsumeIntegral<int16_t>();
        for (size_t i = 0; i < count; i++) samples[i] = v;
        break;
    }
    case 3: { // full-scale square wave
        const uint32_t half = in.ConsumeIntegralInRange<uint32_t>(1, 64);
        for (size_t g = 0; g < groups; g++, phase++) {
            const int16_t v = ((phase / half) & 1u) ? INT16_MIN : INT16_MAX;
            for (int c = 0; c < channels; c++) samples[g * channels + c] = v;
        }
        break;
    }
    case 4: { // noise at a level of 2^shift
        Lcg lcg{in.ConsumeIntegral<uint32_t>()};
        const int shift = in.ConsumeIntegralInRange<int>(0, 15);
        const double amplitude = std::ldexp(1.0, shift);
        for (size_t i = 0; i < count; i++) samples[i] = clamp16(lcg.unit() * amplitude);
        break;
    }
    case 5: { // tone, each channel delayed by `delay` samples more
        const double cycles = in.ConsumeIntegralInRange<int>(1, 60) / 128.0;
        const double amplitude = in.ConsumeIntegralInRange<int>(0, 32767);
        const double delay = in.ConsumeIntegralInRange<int>(-8, 8) / 4.0;
        for (size_t g = 0; g < groups; g++, phase++) {
            for (int c = 0; c < channels; c++) {
                const double t = static_cast<double>(phase) - delay * c;
                samples[g * channels + c] = clamp16(amplitude * std::sin(2.0 * M_PI * cycles * t));
            }
        }
        break;
    }
    case 6: { // speech-like: noise bursts under a slow envelope
        Lcg lcg{in.ConsumeIntegral<uint32_t>()};
        for (size_t g = 0; g < groups; g++, phase++) {
            const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * phase / 2400.0);
            const double voiced = std::sin(2.0 * M_PI * phase * 0.0125);
            const double v = 12000.0 * envelope * (0.7 * voiced + 0.3 * lcg.unit());
            for (int c = 0; c < channels; c++) samples[g * channels + c] = clamp16(v);
        }
        break;
    }
    default: { // impulse
        std::memset(samples, 0, count * sizeof(int16_t));
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, count - 1);
        samples[at] = in.ConsumeBool() ? INT16_MAX : INT16_MIN;
        break;
    }
    }
}

} // namespace fuzzsupport
