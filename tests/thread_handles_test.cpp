// Distinct handles on distinct threads: eight threads each initialise and
// drive their own handle on their own input at the same time; every output
// must equal that of the same handle driven alone, one after another. Under
// ThreadSanitizer (preset host-tsan) the same run also proves that the
// handles share no mutable state.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/plane_wave.h"

namespace {

constexpr int kThreads = 8;
constexpr int kFrames = 300;
constexpr int kGroup = 512; // interleaved samples of one beamformer frame

// What one thread does: its rate, layout, mode and settings.
struct Job {
    int32_t sample_rate;
    uint32_t layout;
    uint32_t mode;
    uint32_t vad_enable;
    uint32_t calibration;
    float look_deg;
    std::vector<int16_t> input;
};

std::vector<Job> make_jobs() {
    const int32_t rates[] = {16000, 8000, 32000, 48000};
    const uint32_t modes[] = {0, 1, 3};
    std::vector<Job> jobs;
    for (int i = 0; i < kThreads; i++) {
        Job j;
        j.sample_rate = rates[i % 4];
        j.layout = static_cast<uint32_t>(i / 4);
        j.mode = modes[i % 3];
        j.vad_enable = static_cast<uint32_t>(i % 2);
        j.calibration = static_cast<uint32_t>((i / 2) % 2);
        j.look_deg = -60.0f + 17.0f * static_cast<float>(i);
        // A talker from the look direction and quieter noise from elsewhere,
        // different on every thread.
        const testsupport::Scene scene{testsupport::line_layout(0.04), static_cast<double>(j.sample_rate), 331.0};
        const double nyquist = j.sample_rate / 2.0;
        j.input = testsupport::render(
            scene,
            {testsupport::PlaneWave{j.look_deg, 0.05, 100.0, 0.9 * nyquist, 10u + static_cast<uint32_t>(i), false},
             testsupport::PlaneWave{j.look_deg + 70.0, 0.01, 100.0, 0.9 * nyquist, 40u + static_cast<uint32_t>(i), false}},
            kFrames);
        jobs.push_back(std::move(j));
    }
    return jobs;
}

// Initialises a handle in its own buffer, sets it up as the job says and
// runs every frame. Returns the output samples; a failing call leaves an
// empty result.
std::vector<int16_t> drive(const Job &job) {
    std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1);
    const BfInit init{128, job.sample_rate, 4.0f, 4};
    void *h = OvnBf_Init(buffer.data(), &init);
    if (h == nullptr) return {};
    BfConfig cfg{20, -20, 0, 0.7f, job.vad_enable, 10};
    if (OvnBf_SetConfig(h, &cfg) != OVNBF_OK || OvnBf_SetShape(h, job.layout) != OVNBF_OK ||
        OvnBf_SetMode(h, job.mode, job.look_deg) != OVNBF_OK || OvnBf_SetCalibration(h, job.calibration) != OVNBF_OK) {
        return {};
    }
    std::vector<int16_t> out(static_cast<std::size_t>(kFrames) * 128);
    for (int f = 0; f < kFrames; f++) {
        // The look direction wanders a little around the talker.
        const float look = job.look_deg + static_cast<float>(f % 9) - 4.0f;
        if (OvnBf_Run(h, &job.input[static_cast<std::size_t>(f) * kGroup], &out[static_cast<std::size_t>(f) * 128],
                      &look) != OVNBF_OK) {
            return {};
        }
    }
    OvnBf_Free(h);
    return out;
}

// Runs work(i) for i = 0..kThreads-1 on as many threads, released together.
template <typename Work>
void run_together(Work work) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            work(i);
        });
    }
    for (std::thread &t : threads) t.join();
}

} // namespace

TEST(ThreadHandles, BeamformersOnEightThreadsMatchTheSameHandlesRunAlone) {
    const std::vector<Job> jobs = make_jobs();
    std::vector<std::vector<int16_t>> together(kThreads);
    run_together([&](int i) { together[i] = drive(jobs[i]); });

    for (int i = 0; i < kThreads; i++) {
        const std::vector<int16_t> alone = drive(jobs[i]);
        ASSERT_EQ(alone.size(), static_cast<std::size_t>(kFrames) * 128) << "job " << i << " failed alone";
        ASSERT_EQ(together[i].size(), alone.size()) << "job " << i << " failed on its thread";
        EXPECT_TRUE(together[i] == alone) << "job " << i << " (mode " << jobs[i].mode << ", " << jobs[i].sample_rate
                                          << " Hz) differs between threaded and sequential runs";
        // The job did something: its output is not all zeros.
        bool any = false;
        for (int16_t v : alone) any = any || v != 0;
        EXPECT_TRUE(any) << "job " << i;
    }
}

TEST(ThreadHandles, DetectorsOnEightThreadsMatchTheSameHandlesRunAlone) {
    constexpr int kVadFrames = 2000;
    struct VadJob {
        VadInit init;
        uint32_t sensitivity;
        std::vector<int16_t> input;
    };
    std::vector<VadJob> jobs;
    for (int i = 0; i < kThreads; i++) {
        VadJob j{{i % 2 == 0 ? 128 : 80, i % 4 < 2 ? 1 : 2, i % 3 == 0 ? 8000 : 16000}, static_cast<uint32_t>(i % 3), {}};
        const std::size_t per_frame = static_cast<std::size_t>(j.init.point_number) * (j.init.channel_num == 1 ? 1 : 2);
        // Bursts of loud noise-like signal between quiet stretches.
        uint32_t seed = 777u + static_cast<uint32_t>(i);
        j.input.resize(per_frame * kVadFrames);
        for (std::size_t n = 0; n < j.input.size(); n++) {
            seed = seed * 1664525u + 1013904223u;
            const int level = (n / per_frame / (25 + i)) % 2 == 0 ? 9000 : 150;
            j.input[n] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % (2 * level + 1) - level);
        }
        jobs.push_back(std::move(j));
    }
    auto drive_vad = [&](const VadJob &j) {
        std::vector<uint32_t> buffer(OvnVad_GetBufferSize() / 4);
        std::vector<int32_t> decisions;
        void *h = OvnVad_Init(buffer.data(), &j.init);
        const VadConfig cfg{100, j.sensitivity};
        if (h == nullptr || OvnVad_Config(h, &cfg) != 0 || OvnVad_SetMode(h, 1) != 0) return decisions;
        const std::size_t per_frame = j.input.size() / kVadFrames;
        for (int f = 0; f < kVadFrames; f++) decisions.push_back(OvnVad_Run(h, &j.input[f * per_frame]));
        return decisions;
    };

    std::vector<std::vector<int32_t>> together(kThreads);
    run_together([&](int i) { together[i] = drive_vad(jobs[i]); });
    for (int i = 0; i < kThreads; i++) {
        const std::vector<int32_t> alone = drive_vad(jobs[i]);
        ASSERT_EQ(alone.size(), static_cast<std::size_t>(kVadFrames)) << "detector " << i;
        EXPECT_TRUE(together[i] == alone) << "detector " << i << " differs between threaded and sequential runs";
        int speech = 0;
        for (int32_t d : alone) speech += d == 1;
        EXPECT_GT(speech, 0) << "detector " << i << " never saw speech";
        EXPECT_LT(speech, kVadFrames) << "detector " << i << " never saw a pause";
    }
}
