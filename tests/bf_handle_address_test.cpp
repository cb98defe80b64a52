// A handle knows its own address. A working buffer copied to another address,
// or garbage that happens to hold the magic word, is not a handle there:
// every call answers with the not-initialised code and line, follows none of
// the pointers the bytes hold (the buffers sit between inaccessible guard
// pages, and the original of a copy is made inaccessible too), and OvnBf_Free
// and OvnBf_Reset close no stream through it (fclose is counted).
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/capture.h"

namespace {
int g_fclose_calls = 0;
}

// Every fclose of the process passes here; the tests count those made
// during the calls they check.
extern "C" int fclose(FILE *stream) {
    ++g_fclose_calls;
    using Real = int (*)(FILE *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fclose"));
    return real(stream);
}

namespace {

using testsupport::capture_stdout;

// A working buffer with an inaccessible page on either side.
class GuardedBuffer {
public:
    GuardedBuffer() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        span_ = (OvnBf_GetBufferSize() + page_ - 1) / page_ * page_;
        void *map = mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        base_ = static_cast<unsigned char *>(map);
        EXPECT_EQ(mprotect(base_, page_, PROT_NONE), 0);
        EXPECT_EQ(mprotect(base_ + page_ + span_, page_, PROT_NONE), 0);
    }
    ~GuardedBuffer() { munmap(base_, span_ + 2 * page_); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    // The buffer (8-byte aligned) ends within 8 bytes of the upper guard page,
    // so an access past its end faults.
    void *data() { return base_ + page_ + span_ - (OvnBf_GetBufferSize() + 7) / 8 * 8; }
    void *guard_page() { return base_; }
    // Makes the buffer itself inaccessible, or accessible again.
    void lock(bool locked) {
        ASSERT_EQ(mprotect(base_ + page_, span_, locked ? PROT_NONE : PROT_READ | PROT_WRITE), 0);
    }

private:
    size_t page_ = 0;
    size_t span_ = 0;
    unsigned char *base_ = nullptr;
};

// Runs fn with standard output captured; returns how many streams fn closed
// (the capture's own stream is not counted).
int streams_closed_by(const std::function<void()> &fn) {
    int closed = -1;
    capture_stdout([&] {
        g_fclose_calls = 0;
        fn();
        closed = g_fclose_calls;
    });
    return closed;
}

const std::string kNotInitialised = "] Fail! Please call OvnBf_Init first!\t\n";

// Every call on a handle that runs the initialised check, with valid
// arguments: the handle is the only thing wrong.
struct HandleCall {
    const char *tag;
    std::function<uint32_t(void *)> call;
};

const std::vector<HandleCall> &handle_calls() {
    static const std::vector<HandleCall> calls = {
        {"SetConfig", [](void *h) { BfConfig c{20, -20, 0, 0.7f, 0, 10}; return OvnBf_SetConfig(h, &c); }},
        {"GetConfig", [](void *h) { BfConfig c{}; return OvnBf_GetConfig(h, &c); }},
        {"SetShape", [](void *h) { return OvnBf_SetShape(h, 0); }},
        {"SetArbitraryShape", [](void *h) { BfArbitraryShape s{-6, 0, -2, 0, 2, 0, 6, 0}; return OvnBf_SetArbitraryShape(h, &s); }},
        {"GetArrayPosition", [](void *h) { BfArrayPosition p{}; return OvnBf_GetArrayPosition(h, &p); }},
        {"SetMode", [](void *h) { return OvnBf_SetMode(h, 3, 0.0f); }},
        {"SetAdaptiveIntensity", [](void *h) { return OvnBf_SetAdaptiveIntensity(h, 2); }},
        {"SetPfFlow", [](void *h) { return OvnBf_SetPfFlow(h, 1); }},
        {"SetCalibration", [](void *h) { return OvnBf_SetCalibration(h, 1); }},
        {"DynamicLoading", [](void *h) {
             const int32_t edges[6] = {6, 48, 80, 100, 110, 128};
             const int32_t intensities[7] = {1, 2, 3, 4, 5, 6, 7};
             return OvnBf_DynamicLoading(h, edges, intensities, 1);
         }},
        {"Run", [](void *h) {
             std::vector<int16_t> in(512, 1000);
             int16_t out[128];
             const float angle = 0.0f;
             return OvnBf_Run(h, in.data(), out, &angle);
         }},
    };
    return calls;
}

// Each call on `h` is refused as not initialised with its own line.
void expect_every_call_refused(void *h) {
    for (const HandleCall &c : handle_calls()) {
        SCOPED_TRACE(c.tag);
        uint32_t code = 0;
        const std::string out = capture_stdout([&] { code = c.call(h); });
        EXPECT_EQ(code, OVNBF_ERR_NOT_INITIALISED);
        EXPECT_EQ(out, std::string("[ALGO_MSG_ERR] [BF] [") + c.tag + kNotInitialised);
    }
}

// The dump is switched on for the lifetime of this record, in a directory of
// its own, so a handle holds five open streams.
class DumpOn {
public:
    DumpOn() {
        dir_ = (std::filesystem::temp_directory_path() / "ovn_address_XXXXXX").string();
        EXPECT_NE(mkdtemp(dir_.data()), nullptr);
        setenv("AUDIO_DUMP_PATH", dir_.c_str(), 1);
        setenv("AUDIO_BF_DUMP", "1", 1);
    }
    ~DumpOn() {
        unsetenv("AUDIO_BF_DUMP");
        unsetenv("AUDIO_DUMP_PATH");
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
};

TEST(HandleAddress, GarbageWithTheMagicWordIsNotAHandle) {
    GuardedBuffer garbage;
    auto *s = static_cast<bf::BfState *>(garbage.data());
    std::memset(garbage.data(), 0xA5, OvnBf_GetBufferSize());
    // Garbage that looks like a ready handle: the magic word, every flag set,
    // and pointers (streams, detector, transform) into the guard page.
    s->magic = bf::kMagic;
    s->init_state = s->config_state = s->shape_state = s->mode_state = bf::kFlagDone;
    auto *trap = static_cast<unsigned char *>(garbage.guard_page());
    for (int m = 0; m < bf::kMics; m++) s->dump_input[m] = reinterpret_cast<FILE *>(trap + 64 * m);
    s->dump_output = reinterpret_cast<FILE *>(trap + 512);
    s->vad = trap;
    s->fft_area = trap;
    s->fft.fft_Ne10_cfg = trap;

    expect_every_call_refused(garbage.data());

    uint32_t code = 1;
    EXPECT_EQ(streams_closed_by([&] { code = OvnBf_Free(garbage.data()); }), 0);
    EXPECT_EQ(code, OVNBF_OK);

    // Reset on it lays a fresh handle out, again without closing anything.
    s->init_state = bf::kFlagDone;
    const BfInit init{128, 16000, 4.0f, 4};
    void *h = nullptr;
    EXPECT_EQ(streams_closed_by([&] { h = OvnBf_Reset(garbage.data(), &init); }), 0);
    EXPECT_EQ(h, garbage.data());
    capture_stdout([&] { OvnBf_Free(h); });
}

TEST(HandleAddress, AMovedCopyTouchesNothingOfTheOriginalAndClosesNoStream) {
    DumpOn dump;
    GuardedBuffer original;
    GuardedBuffer copy;
    const BfInit init{128, 16000, 4.0f, 4};
    void *h = nullptr;
    capture_stdout([&] {
        h = OvnBf_Init(original.data(), &init);
        BfConfig cfg{20, -20, 0, 0.7f, 0, 10};
        OvnBf_SetConfig(h, &cfg);
        OvnBf_SetShape(h, 0);
        OvnBf_SetMode(h, 3, 0.0f);
        std::vector<int16_t> in(512);
        for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<int16_t>((i * 7919) % 4001 - 2000);
        int16_t out[128];
        const float angle = 0.0f;
        for (int f = 0; f < 3; f++) ASSERT_EQ(OvnBf_Run(h, in.data(), out, &angle), OVNBF_OK);
    });
    ASSERT_EQ(h, original.data());
    ASSERT_NE(static_cast<bf::BfState *>(h)->dump_output, nullptr);

    std::memcpy(copy.data(), original.data(), OvnBf_GetBufferSize());
    // From here on any access to the original faults.
    original.lock(true);
    expect_every_call_refused(copy.data());
    uint32_t code = 1;
    EXPECT_EQ(streams_closed_by([&] { code = OvnBf_Free(copy.data()); }), 0);
    EXPECT_EQ(code, OVNBF_OK);
    void *fresh = nullptr;
    EXPECT_EQ(streams_closed_by([&] { fresh = OvnBf_Reset(copy.data(), &init); }), 0);
    EXPECT_EQ(fresh, copy.data());
    original.lock(false);

    // The original still owns its five streams and closes each once.
    EXPECT_EQ(streams_closed_by([&] { OvnBf_Free(h); }), 5);
    capture_stdout([&] { OvnBf_Free(fresh); });
}

} // namespace
