// Fuzz target for the detector calls. The input chooses initialisation
// records of any content (rate, channel count, frame length), configurations,
// modes and frames of any content, null pointers for every pointer argument,
// in any order. The working buffer is an allocation of exactly
// OvnVad_GetBufferSize() bytes, or one that starts 4 bytes into an
// allocation (aligned for 32-bit access only), and every frame one of exactly
// the samples the handle reads, so AddressSanitizer sees any access past
// either and UndefinedBehaviorSanitizer any misaligned one. Besides the sanitizers, the target aborts when
//   - a call other than OvnVad_Free allocates or releases memory,
//   - a result differs from what the record, the mode and the rate allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "ovnaudio.h"

namespace {

using fuzzsupport::no_alloc;
using fuzzsupport::pick_i32;
using fuzzsupport::pick_u32;
using fuzzsupport::require;

constexpr uint32_t kBufferSize = 1592;

struct Session {
    void *block = nullptr;    // malloc'd
    void *buffer = nullptr;   // kBufferSize bytes at its start or 4 bytes in
    bool valid = false;       // the last OvnVad_Init on buffer succeeded
    VadInit init{};           // the record it accepted
    uint32_t mode = 0;        // the mode the handle holds
    uint32_t phase = 0;

    void new_buffer(unsigned char fill) {
        // An odd fill asks for the buffer that is aligned for 32-bit access only.
        const size_t offset = (fill & 1u) != 0 ? 4 : 0;
        block = std::malloc(kBufferSize + offset);
        buffer = static_cast<unsigned char *>(block) + offset;
        std::memset(buffer, fill, kBufferSize);
        valid = false;
    }
    bool owns_buffer() const { return buffer == block; }
    void *handle() { return valid ? buffer : nullptr; }
    size_t frame_samples() const {
        return static_cast<size_t>(init.point_number) * (init.channel_num == 1 ? 1u : 2u);
    }
};

void op_init(Session &s, FuzzedDataProvider &in) {
    static const int32_t kRates[] = {8000, 16000, 48000, 44100, 32000, 0, -16000};
    VadInit init;
    init.point_number = pick_i32(in, -2, 130);
    init.channel_num = pick_i32(in, -1, 4);
    init.sample_rate = in.ConsumeBool() ? in.PickValueInArray(kRates) : pick_i32(in, 7000, 17000);
    const bool buffer_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool record_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    void *buffer = buffer_null ? nullptr : s.buffer;
    const VadInit *record = record_null ? nullptr : &init;

    void *h = no_alloc([&] { return OvnVad_Init(buffer, record); });
    require(h == nullptr || h == buffer, "Init returned neither null nor the buffer");
    if (buffer_null) return; // the buffer was not touched
    if (record_null) {
        require(h == nullptr, "Init accepted a null record");
        return; // the buffer was not touched
    }
    const bool rate_ok = init.sample_rate == 8000 || init.sample_rate == 16000 || init.sample_rate == 48000;
    const bool length_ok = init.point_number >= 1 && init.point_number <= 128;
    require((h != nullptr) == (rate_ok && length_ok), "Init result does not follow the record");
    // A refused record may leave the buffer partly formatted: no handle then.
    s.valid = h != nullptr;
    s.init = init;
    s.mode = 0;
}

void op_config(Session &s, FuzzedDataProvider &in) {
    VadConfig cfg;
    cfg.delay_frame = pick_i32(in, -5, 200);
    cfg.sensitivity = pick_u32(in, 3);
    void *h = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : s.handle();
    const VadConfig *record = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : &cfg;
    const int32_t r = no_alloc([&] { return OvnVad_Config(h, record); });
    require(r == ((h == nullptr || record == nullptr || cfg.sensitivity > 2) ? -1 : 0), "Config result");
}

void op_set_mode(Session &s, FuzzedDataProvider &in) {
    const uint32_t mode = pick_u32(in, 4);
    void *h = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : s.handle();
    const int32_t r = no_alloc([&] { return OvnVad_SetMode(h, mode); });
    const bool rate_runs = s.init.sample_rate == 8000 || s.init.sample_rate == 16000;
    const bool accepted = h != nullptr && mode <= 3 && rate_runs;
    require(r == (accepted ? 0 : -1), "SetMode result");
    if (accepted) s.mode = mode;
}

// Runs `frames` frames of content drawn from the input, each in its own
// allocation of exactly the samples the handle reads.
void op_run(Session &s, FuzzedDataProvider &in, int frames) {
    for (int f = 0; f < frames; f++) {
        void *h = (frames == 1 && in.ConsumeIntegralInRange<int>(0, 15) == 0) ? nullptr : s.handle();
        if (h == nullptr) {
            require(no_alloc([] { return OvnVad_Run(nullptr, nullptr); }) == -1, "Run on a null handle");
            continue;
        }
        if (frames == 1 && in.ConsumeIntegralInRange<int>(0, 15) == 0) {
            require(no_alloc([&] { return OvnVad_Run(h, nullptr); }) == -1, "Run on a null frame");
            continue;
        }
        const int channels = s.init.channel_num == 1 ? 1 : 2;
        std::vector<int16_t> frame(s.frame_samples());
        fuzzsupport::fill_frame(in, frame.data(), frame.size(), channels, s.phase);
        const int32_t r = no_alloc([&] { return OvnVad_Run(h, frame.data()); });
        if (s.mode == 1) {
            require(r == 0 || r == 1, "Run in mode 1 returned neither 0 nor 1");
        } else {
            require(r == 0, "Run in a mode that is not built in returned non-zero");
        }
    }
}

void op_free(Session &s, FuzzedDataProvider &in) {
    if (in.ConsumeBool() || !s.valid || !s.owns_buffer()) {
        require(no_alloc([] { return OvnVad_Free(nullptr); }) == -1, "Free on a null handle");
        return;
    }
    // OvnVad_Free hands the buffer to free(): the one call that may.
    require(OvnVad_Free(s.buffer) == 0, "Free on a handle");
    s.block = nullptr;
    s.new_buffer(in.ConsumeIntegral<uint8_t>());
}

void run_one_call(Session &s, FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: op_init(s, in); break;
    case 1: op_config(s, in); break;
    case 2: op_set_mode(s, in); break;
    case 3: op_run(s, in, 1); break;
    case 4: op_run(s, in, in.ConsumeIntegralInRange<int>(2, 64)); break;
    case 5: op_free(s, in); break;
    case 6: require(no_alloc([] { return OvnVad_GetBufferSize(); }) == kBufferSize, "buffer size"); break;
    default: { // a working detector: rate 8000 or 16000, mode 1, a sensitivity
        VadInit init{in.ConsumeIntegralInRange<int32_t>(1, 128), in.ConsumeIntegralInRange<int32_t>(1, 2),
                     in.ConsumeBool() ? 16000 : 8000};
        require(no_alloc([&] { return OvnVad_Init(s.buffer, &init); }) == s.buffer, "Init refused a valid record");
        s.valid = true;
        s.init = init;
        s.mode = 0;
        VadConfig cfg{100, in.ConsumeIntegralInRange<uint32_t>(0, 2)};
        require(no_alloc([&] { return OvnVad_Config(s.buffer, &cfg); }) == 0, "Config refused a valid record");
        require(no_alloc([&] { return OvnVad_SetMode(s.buffer, 1); }) == 0, "SetMode refused mode 1");
        s.mode = 1;
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzsupport::init_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    Session s;
    s.new_buffer(in.ConsumeIntegral<uint8_t>());
    int calls = 0;
    while (in.remaining_bytes() > 0 && calls < 256) {
        run_one_call(s, in);
        calls++;
    }
    std::free(s.block);
    return 0;
}
