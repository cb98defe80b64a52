// The library's process-wide set-up (on armhf: Ne10's function pointers,
// written by ne10_init_dsp) runs once per process, however many threads
// initialise handles at the same time; handles initialised while others run
// are undisturbed. Under ThreadSanitizer (preset host-tsan) the first test
// also proves that initialisation and frames on other threads do not race.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/capture.h"

#if OVN_BACKEND_ARM
#include <NE10.h>
#endif

namespace {

constexpr int kInitThreads = 8;
constexpr int kRunThreads = 2;
constexpr int kFrames = 40;

std::vector<int16_t> test_input() {
    std::vector<int16_t> in(static_cast<size_t>(kFrames) * 512);
    uint32_t seed = 12345;
    for (int16_t &v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 6001 - 3000);
    }
    return in;
}

// Initialises a handle in `buffer` and runs the input through it in mode 3.
std::vector<int16_t> drive(std::vector<uint64_t> &buffer, const std::vector<int16_t> &in) {
    const BfInit init{128, 16000, 4.0f, 4};
    void *h = OvnBf_Init(buffer.data(), &init);
    if (h == nullptr) return {};
    BfConfig cfg{20, -20, 0, 0.7f, 0, 10};
    if (OvnBf_SetConfig(h, &cfg) != OVNBF_OK || OvnBf_SetShape(h, 0) != OVNBF_OK ||
        OvnBf_SetMode(h, 3, 0.0f) != OVNBF_OK) {
        return {};
    }
    std::vector<int16_t> out(static_cast<size_t>(kFrames) * 128);
    const float angle = 0.0f;
    for (int f = 0; f < kFrames; f++) {
        if (OvnBf_Run(h, &in[static_cast<size_t>(f) * 512], &out[static_cast<size_t>(f) * 128], &angle) != OVNBF_OK) {
            return {};
        }
    }
    OvnBf_Free(h);
    return out;
}

// Eight threads initialise at once while two others run frames; all of them
// get what one thread alone gets.
void initialise_together(std::vector<std::vector<int16_t>> &outputs) {
    const std::vector<int16_t> in = test_input();
    const int threads = kInitThreads + kRunThreads;
    std::vector<std::vector<uint64_t>> buffers(threads, std::vector<uint64_t>(OvnBf_GetBufferSize() / 8 + 1));
    outputs.assign(threads, {});
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++) {
        pool.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            outputs[i] = drive(buffers[i], in);
        });
    }
    for (std::thread &t : pool) t.join();
}

TEST(KernelSetup, EightThreadsInitialisingAtOnceGetWhatOneThreadGets) {
    std::vector<std::vector<int16_t>> together;
    std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1);
    std::vector<int16_t> alone;
    testsupport::capture_stdout([&] {
        initialise_together(together);
        alone = drive(buffer, test_input());
    });
    ASSERT_EQ(alone.size(), static_cast<size_t>(kFrames) * 128);
    for (size_t i = 0; i < together.size(); i++) EXPECT_TRUE(together[i] == alone) << "thread " << i;
}

#if OVN_BACKEND_ARM
void marker_r2c(ne10_fft_cpx_float32_t *, ne10_float32_t *, ne10_fft_r2c_cfg_float32_t) {}

// After the first initialisation no later one writes Ne10's process-wide
// pointers again: a value put there stays, with eight threads initialising
// at once.
TEST(KernelSetup, Ne10SetUpRunsOncePerProcess) {
    std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1);
    const BfInit init{128, 16000, 4.0f, 4};
    testsupport::capture_stdout([&] { ASSERT_NE(OvnBf_Init(buffer.data(), &init), nullptr); });
    const auto selected = ne10_fft_r2c_1d_float32;
    ASSERT_NE(selected, nullptr);
    ne10_fft_r2c_1d_float32 = marker_r2c;
    std::vector<std::vector<int16_t>> together;
    testsupport::capture_stdout([&] { OvnBf_Init(buffer.data(), &init); });
    testsupport::capture_stdout([&] { initialise_together(together); });
    const auto after = ne10_fft_r2c_1d_float32;
    ne10_fft_r2c_1d_float32 = selected;
    EXPECT_TRUE(after == marker_r2c);
}
#else
TEST(KernelSetup, Ne10SetUpRunsOncePerProcess) { GTEST_SKIP() << "Ne10 is the armhf backend"; }
#endif

} // namespace
