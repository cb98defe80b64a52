// The detector under misuse: a working buffer aligned for 32-bit access only,
// a copy of a handle at another address, and null record and frame pointers.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/capture.h"
#include "vad/vad_handle.h"
#include "vad_test_signal.h"

namespace {

using testsupport::capture_stdout;

constexpr size_t kBytes = 1592;
constexpr int kPoints = 128;

// Two handles' worth of storage, 8-byte aligned; at(4) is aligned for 32-bit
// access but not for 64-bit access.
struct Storage {
    alignas(8) unsigned char bytes[2 * kBytes + 16];
    void *at(size_t offset) { return bytes + offset; }
};

void *ready(void *buffer, int32_t rate) {
    const VadInit init{kPoints, 1, rate};
    const VadConfig config{10, 1};
    void *h = nullptr;
    capture_stdout([&] {
        h = OvnVad_Init(buffer, &init);
        EXPECT_EQ(OvnVad_Config(h, &config), 0);
        EXPECT_EQ(OvnVad_SetMode(h, 1), 0);
    });
    return h;
}

std::vector<int32_t> decisions(void *h, const std::vector<int16_t> &signal, size_t first, size_t frames) {
    std::vector<int32_t> out;
    for (size_t f = first; f < first + frames; f++) out.push_back(OvnVad_Run(h, &signal[f * kPoints]));
    return out;
}

const std::vector<int16_t> &speech() {
    static const std::vector<int16_t> left = vadtest::make_scene(16000, 5, 4, 300).left;
    return left;
}

// Under UndefinedBehaviorSanitizer (preset host-debug) the header of a buffer
// at an address that is 4 but not 8 modulo 8 used to be a misaligned access
// on 64-bit hosts; now the header asks for no more than 32-bit alignment and
// the decisions are those of an 8-byte aligned buffer.
TEST(VadAlignment, ABufferAlignedFor32BitAccessWorksLikeAnyOther) {
    EXPECT_LE(alignof(vad::VadHandle), 4u);
    Storage storage;
    void *odd = storage.at(4);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(odd) % 8, 4u);
    void *even = storage.at(kBytes + 8);
    for (int32_t rate : {16000, 8000}) {
        SCOPED_TRACE(rate);
        void *a = ready(odd, rate);
        void *b = ready(even, rate);
        ASSERT_EQ(a, odd);
        const size_t frames = speech().size() / kPoints;
        const std::vector<int32_t> da = decisions(a, speech(), 0, frames);
        EXPECT_EQ(da, decisions(b, speech(), 0, frames));
        int speech_frames = 0;
        for (int32_t d : da) speech_frames += d;
        EXPECT_GT(speech_frames, 0);
        EXPECT_LT(speech_frames, static_cast<int>(frames));
    }
}

// A copy of a running handle at another address goes on from the same state
// on its own areas: it decides as the original does, and the original's bytes
// do not change while the copy runs.
TEST(VadAddress, ACopyRunsOnItsOwnAreas) {
    Storage storage;
    void *original = ready(storage.at(0), 16000);
    decisions(original, speech(), 0, 100);
    void *copy = storage.at(kBytes + 8);
    std::memcpy(copy, original, kBytes);
    std::vector<unsigned char> snapshot(static_cast<unsigned char *>(original),
                                        static_cast<unsigned char *>(original) + kBytes);
    const std::vector<int32_t> from_copy = decisions(copy, speech(), 100, 300);
    EXPECT_EQ(std::memcmp(snapshot.data(), original, kBytes), 0);
    EXPECT_EQ(from_copy, decisions(original, speech(), 100, 300));
}

// A null record or frame gets -1 and one line, reads nothing and changes no
// state: the handle's bytes stay as they were, before and after the mode is
// set, and the next frames decide as if the call had not been made.
TEST(VadNullPointers, ARecordOrFrameThatIsNullChangesNothing) {
    struct Case {
        const char *what;
        std::function<int32_t(void *)> call;
        std::string line;
    };
    const Case cases[] = {
        {"null record", [](void *h) { return OvnVad_Config(h, nullptr); },
         "[ALGO_MSG_ERR] [OvnVad_Config]The config is NULL\t\n"},
        {"null frame", [](void *h) { return OvnVad_Run(h, nullptr); },
         "[ALGO_MSG_ERR] [OvnVad_Run]The frame is NULL\t\n"},
        {"null handle and record", [](void *) { return OvnVad_Config(nullptr, nullptr); },
         "[ALGO_MSG_ERR] [OvnVad_Config]The VadHandle is NULL\t\n"},
        {"null handle and frame", [](void *) { return OvnVad_Run(nullptr, nullptr); },
         "[ALGO_MSG_ERR] [OvnVad_Run]The VadHandle is NULL\t\n"},
    };
    for (const Case &c : cases) {
        for (bool mode_set : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mode_set ? ", mode 1" : ", fresh handle"));
            Storage storage;
            void *h = storage.at(0);
            if (mode_set) {
                ready(h, 16000);
                decisions(h, speech(), 0, 50);
            } else {
                const VadInit init{kPoints, 1, 16000};
                capture_stdout([&] { OvnVad_Init(h, &init); });
            }
            std::memcpy(storage.at(kBytes + 8), h, kBytes);
            int32_t r = 0;
            EXPECT_EQ(capture_stdout([&] { r = c.call(h); }), c.line);
            EXPECT_EQ(r, -1);
            EXPECT_EQ(std::memcmp(storage.at(kBytes + 8), h, kBytes), 0);
        }
    }
}

} // namespace
