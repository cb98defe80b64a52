// No call of either family allocates: the caller owns all memory. Every call
// is made with the allocation counter of tests/alloc/ switched on for exactly
// that call; the counter sees malloc, calloc, realloc, free, the aligned
// variants and operator new and delete of the whole process. The PCM dump is
// the one part that takes memory from the C library (its directory test and
// its streams); its test states what it takes and when.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

namespace {

using alloccount::Counts;
using testsupport::BfHandle;

// Counts the allocator calls of fn alone; what fn prints is swallowed (the
// capture itself allocates, outside the counted stretch).
Counts quiet_count(const std::function<void()> &fn) {
    Counts c;
    testsupport::capture_stdout([&] { c = alloccount::count(fn); });
    return c;
}

std::string describe(const Counts &c) {
    return "malloc " + std::to_string(c.malloc_calls) + ", calloc " + std::to_string(c.calloc_calls) +
           ", realloc " + std::to_string(c.realloc_calls) + ", free " + std::to_string(c.free_calls) +
           ", new " + std::to_string(c.new_calls) + ", delete " + std::to_string(c.delete_calls);
}

class AllocEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("AUDIO_BF_DUMP");
        unsetenv("AUDIO_DUMP_PATH");
        // The first output through stdout allocates its buffer; do that now.
        std::printf("allocation test: stdout buffer in place\n");
        std::fflush(stdout);
    }
};
const ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AllocEnvironment);

struct NamedCall {
    std::string name;
    std::function<void()> call;
};

void expect_silent_allocator(const std::vector<NamedCall> &calls) {
    for (const NamedCall &c : calls) {
        const Counts counts = quiet_count(c.call);
        EXPECT_EQ(counts.total(), 0u) << c.name << ": " << describe(counts);
    }
}

// Interleaved four-channel frames: a plane wave, quiet noise that the
// adaptive stages treat as noise frames, full-scale squares and silence.
std::vector<int16_t> mixed_input(int frames_per_part) {
    const testsupport::Scene scene{testsupport::line_layout(0.04), 16000.0, 331.0};
    std::vector<int16_t> in = testsupport::render(
        scene, {testsupport::PlaneWave{0.0, 0.2, 200.0, 7000.0, 3, false}}, frames_per_part);
    const std::vector<int16_t> quiet = testsupport::render(
        scene, {testsupport::PlaneWave{60.0, 0.01, 100.0, 7900.0, 4, false}}, frames_per_part);
    in.insert(in.end(), quiet.begin(), quiet.end());
    for (int f = 0; f < frames_per_part; f++) {
        for (int i = 0; i < 512; i++) in.push_back(((i / 4) / 8) % 2 == 0 ? INT16_MAX : INT16_MIN);
    }
    in.insert(in.end(), static_cast<std::size_t>(3 * 512), int16_t{0});
    return in;
}

} // namespace

TEST(AllocCounter, SeesEveryKindOfCall) {
    // Through volatile pointers, so that no call can be folded away.
    void *(*volatile do_malloc)(std::size_t) = std::malloc;
    void *(*volatile do_calloc)(std::size_t, std::size_t) = std::calloc;
    void *(*volatile do_realloc)(void *, std::size_t) = std::realloc;
    void (*volatile do_free)(void *) = std::free;
    const Counts c = alloccount::count([&] {
        void *a = do_malloc(24);
        void *b = do_calloc(3, 8);
        a = do_realloc(a, 4096);
        do_free(a);
        do_free(b);
        int *volatile n = new int(7);
        delete n;
    });
    if (alloccount::counts_each_kind()) {
        EXPECT_EQ(c.malloc_calls, 1u) << describe(c);
        EXPECT_EQ(c.calloc_calls, 1u) << describe(c);
        EXPECT_EQ(c.realloc_calls, 1u) << describe(c);
        EXPECT_EQ(c.free_calls, 2u) << describe(c);
        EXPECT_EQ(c.new_calls, 1u) << describe(c);
        EXPECT_EQ(c.delete_calls, 1u) << describe(c);
    } else {
        // The sanitizer's hooks: four allocations (a moving realloc may add
        // one) and at least three releases.
        EXPECT_GE(c.malloc_calls, 4u) << describe(c);
        EXPECT_GE(c.free_calls, 3u) << describe(c);
    }
    // Outside start()/stop() nothing is counted.
    const Counts idle = alloccount::stop();
    EXPECT_EQ(idle.total(), c.total());
}

TEST(AllocBeamformer, LifecycleCallsAllocateNothing) {
    std::vector<uint64_t> buffer(73356 / 8 + 1, 0);
    void *wb = buffer.data();
    const BfInit good{128, 16000, 4.0f, 4};
    const BfInit bad_rate{128, 44100, 4.0f, 4};
    const BfInit bad_points{256, 16000, 4.0f, 4};
    uint16_t major = 0, minor = 0;
    expect_silent_allocator({
        {"GetBufferSize", [] { OvnBf_GetBufferSize(); }},
        {"Init", [&] { OvnBf_Init(wb, &good); }},
        {"Reset", [&] { OvnBf_Reset(wb, &good); }},
        {"Reset refused (rate)", [&] { OvnBf_Reset(wb, &bad_rate); }},
        {"Init refused (point number)", [&] { OvnBf_Init(wb, &bad_points); }},
        {"Init null record", [&] { OvnBf_Init(wb, nullptr); }},
        {"Init again", [&] { OvnBf_Init(wb, &good); }},
        {"GetAPIVersion", [&] { OvnBf_GetAPIVersion(&major, &minor); }},
        {"SetCallbackFunction", [] { OvnBf_SetCallbackFunction(nullptr); }},
        {"Free", [&] { OvnBf_Free(wb); }},
        {"Free twice", [&] { OvnBf_Free(wb); }},
        {"Free null", [] { OvnBf_Free(nullptr); }},
    });
}

TEST(AllocBeamformer, SettersAllocateNothingAcceptedOrRefused) {
    BfHandle h(16000, 4.0f);
    void *hd = h.handle;
    ASSERT_NE(hd, nullptr);
    BfConfig cfg = testsupport::default_config();
    BfConfig bad_cfg = cfg;
    bad_cfg.vad_enable = 2;
    BfConfig read_back{};
    BfArbitraryShape square{10, 10, 12, 10, 12, 12, 10, 12};
    BfArrayPosition position{};
    const int32_t edges[6] = {10, 20, 40, 60, 90, 120};
    const int32_t intensities[7] = {1, 2, 3, 4, 5, 6, 7};
    const int32_t bad_edges[6] = {10, 10, 40, 60, 90, 120};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    std::vector<NamedCall> calls = {
        {"SetMode before SetConfig", [&] { OvnBf_SetMode(hd, 1, 0.0f); }},
        {"SetConfig", [&] { OvnBf_SetConfig(hd, &cfg); }},
        {"SetConfig refused", [&] { OvnBf_SetConfig(hd, &bad_cfg); }},
        {"SetConfig again", [&] { OvnBf_SetConfig(hd, &cfg); }},
        {"GetConfig", [&] { OvnBf_GetConfig(hd, &read_back); }},
        {"GetArrayPosition before shape", [&] { OvnBf_GetArrayPosition(hd, &position); }},
        {"SetShape 0", [&] { OvnBf_SetShape(hd, 0); }},
        {"SetShape 1", [&] { OvnBf_SetShape(hd, 1); }},
        {"SetShape refused", [&] { OvnBf_SetShape(hd, 2); }},
        {"SetArbitraryShape", [&] { OvnBf_SetArbitraryShape(hd, &square); }},
        {"SetArbitraryShape again (warning)", [&] { OvnBf_SetArbitraryShape(hd, &square); }},
        {"GetArrayPosition", [&] { OvnBf_GetArrayPosition(hd, &position); }},
        {"SetShape 0 again", [&] { OvnBf_SetShape(hd, 0); }},
        {"SetCalibration 1", [&] { OvnBf_SetCalibration(hd, 1); }},
        {"SetCalibration refused", [&] { OvnBf_SetCalibration(hd, 2); }},
        {"DynamicLoading", [&] { OvnBf_DynamicLoading(hd, edges, intensities, 1); }},
        {"DynamicLoading refused", [&] { OvnBf_DynamicLoading(hd, bad_edges, intensities, 0); }},
        {"DynamicLoading null tables", [&] { OvnBf_DynamicLoading(hd, nullptr, nullptr, 0); }},
        {"SetPfFlow before SetMode", [&] { OvnBf_SetPfFlow(hd, 1); }},
    };
    // Every mode, the mode-1 design at ordinary and at degenerate angles, and
    // the two setters that depend on the mode.
    const float angles[] = {0.0f, 30.0f, -90.0f, 720.0f, nan, inf};
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u}) {
        for (float angle : angles) {
            const std::string tag = "mode " + std::to_string(mode) + " angle " + std::to_string(angle);
            calls.push_back({"SetMode " + tag, [=] { OvnBf_SetMode(hd, mode, angle); }});
        }
        calls.push_back({"SetMode " + std::to_string(mode) + " then 0", [=] {
                             OvnBf_SetMode(hd, mode, 10.0f);
                             OvnBf_SetMode(hd, 0, 10.0f);
                         }});
    }
    for (uint32_t mode : {0u, 1u, 3u}) {
        calls.push_back({"SetMode " + std::to_string(mode) + " for the setters",
                         [=] { OvnBf_SetMode(hd, mode, 20.0f); }});
        for (uint32_t intensity = 0; intensity <= 5; intensity++) {
            calls.push_back({"SetAdaptiveIntensity " + std::to_string(intensity) + " in mode " + std::to_string(mode),
                             [=] { OvnBf_SetAdaptiveIntensity(hd, intensity); }});
        }
        for (uint32_t flow = 0; flow <= 2; flow++) {
            calls.push_back({"SetPfFlow " + std::to_string(flow) + " in mode " + std::to_string(mode),
                             [=] { OvnBf_SetPfFlow(hd, flow); }});
        }
    }
    expect_silent_allocator(calls);
}

// OvnBf_Run in every mode the handle can hold (2 and 4 are refused but stay
// stored), with the level test and the detector gating the adaptation, with
// and without calibration and post-filter flow, with and without an output
// pointer.
TEST(AllocBeamformer, RunAllocatesNothingInAnyMode) {
    const std::vector<int16_t> input = mixed_input(6);
    const std::size_t frames = input.size() / 512;
    struct Variant {
        uint32_t vad_enable;
        uint32_t calibration;
        uint32_t pf_flow;
    };
    const Variant variants[] = {{0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    for (uint32_t mode = 0; mode <= 4; mode++) {
        for (const Variant &v : variants) {
            BfHandle h(16000, 4.0f);
            BfConfig cfg = testsupport::default_config();
            cfg.vad_enable = v.vad_enable;
            ASSERT_TRUE(h.make_ready(cfg, 0));
            testsupport::capture_stdout([&] {
                OvnBf_SetMode(h.handle, mode, 0.0f);
                OvnBf_SetCalibration(h.handle, v.calibration);
                OvnBf_SetPfFlow(h.handle, v.pf_flow);
            });
            std::vector<int16_t> out(128);
            Counts total;
            uint32_t failures = 0;
            for (std::size_t f = 0; f < frames; f++) {
                const float look = static_cast<float>(f % 7) * 10.0f - 30.0f;
                int16_t *dest = (f % 5 == 4) ? nullptr : out.data();
                const Counts c = quiet_count([&] {
                    if (OvnBf_Run(h.handle, &input[f * 512], dest, &look) != OVNBF_OK) failures++;
                });
                total.malloc_calls += c.malloc_calls;
                total.calloc_calls += c.calloc_calls;
                total.realloc_calls += c.realloc_calls;
                total.free_calls += c.free_calls;
                total.new_calls += c.new_calls;
                total.delete_calls += c.delete_calls;
            }
            EXPECT_EQ(failures, 0u) << "mode " << mode;
            EXPECT_EQ(total.total(), 0u) << "mode " << mode << " vad_enable " << v.vad_enable << " calibration "
                                         << v.calibration << " pf_flow " << v.pf_flow << ": " << describe(total);
        }
    }
}

TEST(AllocDirectionFinder, CallsAllocateNothing) {
    std::vector<uint64_t> buffer(OvnDoa_GetBufferSize() / 8 + 1, 0);
    void *wb = buffer.data();
    const BfInit good{128, 16000, 6.0f, 4};
    const BfInit wide{128, 48000, 4.0f, 4};
    const BfInit bad_rate{128, 44100, 6.0f, 4};
    const BfArbitraryShape square{-3.0f, 0.0f, 0.0f, 3.0f, 3.0f, 0.0f, 0.0f, -3.0f};
    const std::vector<int16_t> in = mixed_input(8);
    DoaResult r{};
    const auto run_all = [&] {
        for (std::size_t f = 0; f + 512 <= in.size(); f += 512) OvnDoa_Run(wb, in.data() + f, &r);
    };
    expect_silent_allocator({
        {"DoaGetBufferSize", [] { OvnDoa_GetBufferSize(); }},
        {"DoaInit circle", [&] { OvnDoa_Init(wb, &good, OVNDOA_GEOMETRY_CIRCLE, nullptr, 20); }},
        {"DoaRun circle", run_all},
        {"DoaReset", [&] { OvnDoa_Reset(wb); }},
        {"DoaInit refused (rate)", [&] { OvnDoa_Init(wb, &bad_rate, OVNDOA_GEOMETRY_LINE, nullptr, 20); }},
        {"DoaRun refused", [&] { OvnDoa_Run(wb, in.data(), &r); }},
        {"DoaInit positions", [&] { OvnDoa_Init(wb, &good, OVNDOA_GEOMETRY_POSITIONS, &square, 20); }},
        {"DoaRun positions", run_all},
        {"DoaInit line 48 kHz", [&] { OvnDoa_Init(wb, &wide, OVNDOA_GEOMETRY_LINE, nullptr, 20); }},
        {"DoaRun line 48 kHz", run_all},
    });
}

TEST(AllocDetector, CallsAllocateNothingExceptFree) {
    struct Case {
        VadInit init;
        uint32_t sensitivity;
    };
    const Case cases[] = {{{128, 1, 16000}, 0}, {{80, 2, 8000}, 2}, {{1, 1, 16000}, 1}, {{128, 1, 48000}, 0}};
    for (const Case &c : cases) {
        const std::size_t samples = static_cast<std::size_t>(c.init.point_number) * (c.init.channel_num == 1 ? 1 : 2);
        std::vector<int16_t> frame(samples);
        std::vector<uint32_t> buffer(1592 / 4);
        void *handle = nullptr;
        const VadConfig cfg{100, c.sensitivity};
        const VadConfig bad_cfg{100, 7};
        std::vector<NamedCall> calls = {
            {"GetBufferSize", [] { OvnVad_GetBufferSize(); }},
            {"Init", [&] { handle = OvnVad_Init(buffer.data(), &c.init); }},
            {"Config", [&] { OvnVad_Config(buffer.data(), &cfg); }},
            {"Config refused", [&] { OvnVad_Config(buffer.data(), &bad_cfg); }},
            {"Run in mode 0", [&] { OvnVad_Run(buffer.data(), frame.data()); }},
            {"SetMode 1", [&] { OvnVad_SetMode(buffer.data(), 1); }},
            {"SetMode refused", [&] { OvnVad_SetMode(buffer.data(), 9); }},
            {"Run null", [] { OvnVad_Run(nullptr, nullptr); }},
            {"Free null", [] { OvnVad_Free(nullptr); }},
        };
        // Frames of speech-like bursts, noise and silence.
        calls.push_back({"Run 300 frames", [&] {
                             uint32_t seed = 12345;
                             for (int f = 0; f < 300; f++) {
                                 for (std::size_t i = 0; i < samples; i++) {
                                     seed = seed * 1664525u + 1013904223u;
                                     const int level = (f / 20) % 3 == 0 ? 12000 : ((f / 20) % 3 == 1 ? 300 : 0);
                                     frame[i] = static_cast<int16_t>(static_cast<int32_t>(seed >> 17) % (level + 1) -
                                                                     level / 2);
                                 }
                                 OvnVad_Run(buffer.data(), frame.data());
                             }
                         }});
        expect_silent_allocator(calls);
        EXPECT_EQ(handle, static_cast<void *>(buffer.data()));  // 48000 Hz is accepted by Init too
    }
    // OvnVad_Free hands its handle to free(), and does nothing else with the allocator.
    void *owned = std::malloc(1592);
    const VadInit init{128, 1, 16000};
    ASSERT_EQ(quiet_count([&] { OvnVad_Init(owned, &init); }).total(), 0u);
    const Counts freed = quiet_count([&] { OvnVad_Free(owned); });
    EXPECT_EQ(freed.free_calls, 1u) << describe(freed);
    EXPECT_EQ(freed.total(), 1u) << describe(freed);
}

// The dump is the one part of the library that takes memory, from the C
// library's stdio and directory calls: OvnBf_Init tests the directory
// (opendir/closedir) and opens five streams (fopen allocates each FILE); the
// streams' buffers are allocated at their first write, in the first frame;
// later frames allocate nothing; OvnBf_Free closes the streams and so
// releases all of it.
TEST(AllocDump, AllocatesOnlyToOpenAndCloseItsStreams) {
    char dir_template[] = "/tmp/ovn_alloc_dump_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    setenv("AUDIO_DUMP_PATH", dir_template, 1);
    setenv("AUDIO_BF_DUMP", "1", 1);

    std::vector<uint64_t> buffer(73356 / 8 + 1, 0);
    const BfInit init{128, 16000, 4.0f, 4};
    void *h = nullptr;
    const Counts at_init = quiet_count([&] { h = OvnBf_Init(buffer.data(), &init); });
    ASSERT_EQ(h, buffer.data());
    BfConfig cfg = testsupport::default_config();
    ASSERT_EQ(quiet_count([&] {
                  OvnBf_SetConfig(h, &cfg);
                  OvnBf_SetShape(h, 0);
              }).total(),
              0u);

    const std::vector<int16_t> input = mixed_input(2);
    std::vector<int16_t> out(128);
    const float look = 0.0f;
    std::vector<Counts> per_frame;
    for (std::size_t f = 0; f < input.size() / 512; f++) {
        per_frame.push_back(quiet_count([&] { OvnBf_Run(h, &input[f * 512], out.data(), &look); }));
    }
    const Counts at_free = quiet_count([&] { OvnBf_Free(h); });

    unsetenv("AUDIO_BF_DUMP");
    unsetenv("AUDIO_DUMP_PATH");
    const std::string dir = dir_template;
    for (int m = 0; m < 4; m++) std::remove((dir + "/Audio_BF_input_data" + std::to_string(m) + ".pcm").c_str());
    std::remove((dir + "/Audio_BF_output_data.pcm").c_str());
    rmdir(dir_template);

    // Init: at least the five FILE objects and the directory stream.
    EXPECT_GE(at_init.total() - at_init.free_calls, 6u) << describe(at_init);
    // Frames after the first: nothing.
    for (std::size_t f = 1; f < per_frame.size(); f++) {
        EXPECT_EQ(per_frame[f].total(), 0u) << "frame " << f << ": " << describe(per_frame[f]);
    }
    // First frame: at most one buffer per stream.
    EXPECT_LE(per_frame[0].total(), 5u) << describe(per_frame[0]);
    // Free releases what the streams held.
    EXPECT_GE(at_free.free_calls, 5u) << describe(at_free);
    std::printf("dump allocations: Init %s; first frame %s; Free %s\n", describe(at_init).c_str(),
                describe(per_frame[0]).c_str(), describe(at_free).c_str());
}
