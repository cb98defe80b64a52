// The LADSPA plugin loaded with dlopen, as a host loads it: its output must
// be the library's own output for the same settings, sample for sample,
// after the reported latency, whatever the host's block sizes; instances
// must not disturb each other; unsupported rates are refused; settings that
// need a new design take effect at a frame boundary without a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ovnaudio.h"
#include "plugin_support.h"

namespace {

using plugintest::BfControls;
using plugintest::Instance;
using plugintest::kFirstControl;
using plugintest::kLatency;
using plugintest::kLatencyPort;
using plugintest::library_output;
using plugintest::Plugin;
using plugintest::run_beamformer;
using plugintest::scene;

void set_controls(Instance &bf, const BfControls &c) {
    const std::vector<float> v = c.values();
    for (size_t i = 0; i < v.size(); ++i) bf.control(kFirstControl + i) = v[i];
}

// The first sample where the plugin's output, moved back by its latency,
// differs from the library's output moved back by the library's own frame
// (the two share the first 128 samples of delay); -1 when none differs.
long first_difference(const std::vector<float> &plugin, const std::vector<int16_t> &library) {
    const size_t re_block = kLatency - 128;
    for (size_t n = re_block; n < plugin.size(); ++n) {
        if (plugin[n] * 32768.0f != static_cast<float>(library[n - re_block])) return static_cast<long>(n);
    }
    return -1;
}

TEST(PluginLadspa, ListsTwoPluginsAndOnlyThem) {
    Plugin plugin;
    ASSERT_NE(plugin.beamformer(), nullptr);
    ASSERT_NE(plugin.detector(), nullptr);
    const LADSPA_Descriptor *bf = plugin.beamformer();
    EXPECT_EQ(bf->PortCount, 18u);
    EXPECT_STREQ(bf->PortNames[0], "Microphone 0");
    EXPECT_STREQ(bf->PortNames[4], "Output");
    EXPECT_STREQ(bf->PortNames[kLatencyPort], "latency");
    EXPECT_TRUE(LADSPA_IS_PORT_OUTPUT(bf->PortDescriptors[kLatencyPort]) &&
                LADSPA_IS_PORT_CONTROL(bf->PortDescriptors[kLatencyPort]));
    EXPECT_TRUE(LADSPA_IS_HARD_RT_CAPABLE(bf->Properties));
    EXPECT_EQ(plugin.detector()->PortCount, 3u);
    EXPECT_NE(bf->UniqueID, plugin.detector()->UniqueID);
}

TEST(PluginLadspa, RefusesRatesTheLibraryDoesNotRun) {
    Plugin plugin;
    struct RateCase {
        unsigned long rate;
        bool beamformer, detector;
    };
    const RateCase cases[] = {{8000, true, true},    {16000, true, true},  {32000, true, false},
                              {48000, true, false},  {44100, false, false}, {22050, false, false},
                              {96000, false, false}, {0, false, false}};
    for (const RateCase &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Instance(plugin.beamformer(), c.rate).ok(), c.beamformer);
        EXPECT_EQ(Instance(plugin.detector(), c.rate).ok(), c.detector);
    }
}

// Every setting, at several rates, with block sizes that never line up with
// the 128-sample frame: the plugin's output is the library's, bit for bit.
TEST(PluginLadspa, OutputIsTheLibrarysForEverySettingAndBlockSize) {
    Plugin plugin;
    struct SettingsCase {
        const char *name;
        int rate;
        BfControls c;
    };
    auto with = [](auto change) {
        BfControls c;
        change(c);
        return c;
    };
    const SettingsCase cases[] = {
        {"defaults", 16000, {}},
        {"mode 1, 30 degrees", 16000, with([](BfControls &c) { c.mode = 1, c.angle = 30; })},
        {"mode 3, intensity 4", 16000, with([](BfControls &c) { c.mode = 3, c.intensity = 4; })},
        {"mode 3, no post-filter gain", 48000, with([](BfControls &c) { c.mode = 3, c.pf_flow = 0; })},
        {"circle, 6 cm, -45 degrees", 32000,
         with([](BfControls &c) { c.layout = 1, c.spacing = 6, c.angle = -45; })},
        {"detector-driven noise, running mean", 8000,
         with([](BfControls &c) { c.vad_noise = 1, c.noise_estimation = 1; })},
        {"threshold, loading, gain, calibration", 16000,
         with([](BfControls &c) { c.noise_threshold = -35, c.diagonal_loading = 60, c.output_gain = 1.1f,
                                  c.calibration = 1; })},
    };
    const std::vector<unsigned long> blocks = {1, 7, 100, 333, 64, 1024, 129};
    for (const SettingsCase &k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<int16_t> in = scene(static_cast<size_t>(k.rate) / 2, k.rate);
        Instance bf(plugin.beamformer(), static_cast<unsigned long>(k.rate));
        ASSERT_TRUE(bf.ok());
        set_controls(bf, k.c);
        bf.activate();
        const std::vector<float> out = run_beamformer(bf, in, blocks);
        EXPECT_EQ(bf.control(kLatencyPort), static_cast<float>(kLatency));
        const std::vector<int16_t> ref = library_output(in, k.rate, k.c);
        EXPECT_EQ(first_difference(out, ref), -1);
        // The first frame is the re-blocking's silence.
        for (size_t n = 0; n < kLatency - 128; ++n) ASSERT_EQ(out[n], 0.0f) << n;
        EXPECT_NE(*std::max_element(ref.begin(), ref.end()), 0);
    }
}

// Two instances with different settings, run interleaved with different
// block sizes on different input: each gives what it gives alone.
TEST(PluginLadspa, InstancesDoNotDisturbEachOther) {
    Plugin plugin;
    BfControls a, b;
    a.mode = 0;
    b.mode = 1, b.angle = 60, b.layout = 1, b.spacing = 5;
    const std::vector<int16_t> in_a = scene(8000, 16000, 1), in_b = scene(8000, 16000, 2);
    Instance ia(plugin.beamformer(), 16000), ib(plugin.beamformer(), 16000);
    Instance va(plugin.detector(), 16000), vb(plugin.detector(), 16000);
    ASSERT_TRUE(ia.ok() && ib.ok() && va.ok() && vb.ok());
    set_controls(ia, a);
    set_controls(ib, b);
    ia.activate();
    ib.activate();
    std::vector<float> mic_a[4], mic_b[4];
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < 8000; ++i) {
            mic_a[m].push_back(in_a[4 * i + m] / 32768.0f);
            mic_b[m].push_back(in_b[4 * i + m] / 32768.0f);
        }
    }
    std::vector<float> out_a(8000), out_b(8000);
    size_t pa = 0, pb = 0;
    while (pa < 8000 || pb < 8000) {
        const unsigned long na = std::min<unsigned long>(100, 8000 - pa), nb = std::min<unsigned long>(37, 8000 - pb);
        if (na > 0) ia.run({&mic_a[0][pa], &mic_a[1][pa], &mic_a[2][pa], &mic_a[3][pa]}, {&out_a[pa]}, na);
        if (nb > 0) ib.run({&mic_b[0][pb], &mic_b[1][pb], &mic_b[2][pb], &mic_b[3][pb]}, {&out_b[pb]}, nb);
        pa += na;
        pb += nb;
    }
    EXPECT_EQ(first_difference(out_a, library_output(in_a, 16000, a)), -1);
    EXPECT_EQ(first_difference(out_b, library_output(in_b, 16000, b)), -1);
}

// The detector's control output after each host block is the decision of
// the last complete frame, as OvnVad_Run gives it; two detectors with
// different sensitivities keep their own decisions.
TEST(PluginLadspa, DetectorReportsTheLibrarysDecisions) {
    Plugin plugin;
    const std::vector<int16_t> four = scene(16000, 16000);
    std::vector<int16_t> mono(16000);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = four[4 * i];
    std::vector<float> input(mono.begin(), mono.end());
    for (float &x : input) x /= 32768.0f;
    for (uint32_t sensitivity : {0u, 2u}) {
        SCOPED_TRACE(sensitivity);
        std::vector<unsigned char> buffer_bytes(OvnVad_GetBufferSize());
        void *buffer = std::malloc(OvnVad_GetBufferSize());
        const VadInit init = {128, 1, 16000};
        void *vad = OvnVad_Init(buffer, &init);
        const VadConfig config = {0, sensitivity};
        ASSERT_EQ(OvnVad_Config(vad, &config), 0);
        ASSERT_EQ(OvnVad_SetMode(vad, 1), 0);
        std::vector<float> decision;  // per frame
        for (size_t pos = 0; pos + 128 <= mono.size(); pos += 128) {
            decision.push_back(OvnVad_Run(vad, &mono[pos]) == 1 ? 1.0f : 0.0f);
        }
        OvnVad_Free(vad);

        Instance det(plugin.detector(), 16000);
        ASSERT_TRUE(det.ok());
        det.control(1) = static_cast<float>(sensitivity);
        det.activate();
        size_t pos = 0, mismatches = 0, speech = 0;
        const unsigned long blocks[] = {50, 300, 1, 128, 77};
        for (size_t b = 0; pos < mono.size(); ++b) {
            const unsigned long n = std::min<unsigned long>(blocks[b % 5], mono.size() - pos);
            det.run({&input[pos]}, {}, n);
            pos += n;
            const size_t complete = pos / 128;
            const float want = complete == 0 ? 0.0f : decision[complete - 1];
            mismatches += det.control(2) != want;
            speech += det.control(2) == 1.0f;
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_GT(speech, 0u);
    }
}

// A new look angle in mode 1 is designed between frames, as the library
// does when OvnBf_SetMode is called before the frame: the output equals a
// handle re-designed at that frame.
TEST(PluginLadspa, ModeOneAngleChangesAtAFrameBoundary) {
    Plugin plugin;
    const int rate = 16000;
    const std::vector<int16_t> in = scene(128 * 40, rate);
    BfControls c;
    c.mode = 1;
    Instance bf(plugin.beamformer(), rate);
    set_controls(bf, c);
    bf.activate();
    // 20 frames at 0 degrees, then 50 degrees from the next frame boundary on.
    std::vector<int16_t> first(in.begin(), in.begin() + 128 * 20 * 4), rest(in.begin() + 128 * 20 * 4, in.end());
    std::vector<float> out = run_beamformer(bf, first, {128});
    bf.control(kFirstControl + 1) = 50.0f;
    const std::vector<float> out2 = run_beamformer(bf, rest, {128});
    out.insert(out.end(), out2.begin(), out2.end());

    // The library: the same handle re-designed before frame 20.
    std::vector<uint64_t> buffer((OvnBf_GetBufferSize() + 7) / 8);
    const BfInit init = {128, rate, 4.0f, 4};
    void *h = OvnBf_Init(buffer.data(), &init);
    BfConfig config = {20, -20, 0, 0.7f, 0, 10};
    ASSERT_EQ(OvnBf_SetConfig(h, &config), OVNBF_OK);
    ASSERT_EQ(OvnBf_SetShape(h, 0), OVNBF_OK);
    ASSERT_EQ(OvnBf_SetMode(h, 1, 0.0f), OVNBF_OK);
    std::vector<int16_t> ref, frame(128);
    for (size_t f = 0; f < 40; ++f) {
        float look = f < 20 ? 0.0f : 50.0f;
        if (f == 20) {
            ASSERT_EQ(OvnBf_SetMode(h, 1, 50.0f), OVNBF_OK);
        }
        ASSERT_EQ(OvnBf_Run(h, &in[f * 128 * 4], frame.data(), &look), OVNBF_OK);
        ref.insert(ref.end(), frame.begin(), frame.end());
    }
    OvnBf_Free(h);
    EXPECT_EQ(first_difference(out, ref), -1);
}

// A new spacing (a new geometry, like a new layout) goes to a second handle
// that warms up and fades in: no step in the output while it comes in, and
// afterwards the output is that of a handle started with the new spacing at
// the change.
TEST(PluginLadspa, NewGeometryFadesInWithoutAStepOrDip) {
    Plugin plugin;
    const int rate = 16000;
    const size_t frames = 40, change = 20;  // the change is seen at the end of frame 19
    // A steady tone from broadside, two periods per frame: every geometry
    // passes it, so a step or a dip in the output would come from the switch.
    std::vector<int16_t> in(128 * frames * 4);
    for (size_t i = 0; i < 128 * frames; ++i) {
        for (int m = 0; m < 4; ++m) {
            in[4 * i + m] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 250.0 * i / rate)));
        }
    }
    BfControls c;
    c.mode = 1;
    Instance bf(plugin.beamformer(), rate);
    set_controls(bf, c);
    bf.activate();
    std::vector<int16_t> first(in.begin(), in.begin() + static_cast<long>(128 * change * 4)),
        rest(in.begin() + static_cast<long>(128 * change * 4), in.end());
    std::vector<float> out = run_beamformer(bf, first, {100});
    bf.control(kFirstControl + 3) = 9.0f;  // spacing
    const std::vector<float> out2 = run_beamformer(bf, rest, {100});
    out.insert(out.end(), out2.begin(), out2.end());

    // The largest sample-to-sample step of the steady tone before the
    // change, against the steps from the change to the end.
    auto largest_step = [&](size_t from, size_t to) {
        float step = 0.0f;
        for (size_t n = from + 1; n < to; ++n) step = std::max(step, std::fabs(out[n] - out[n - 1]));
        return step;
    };
    const size_t switch_start = 128 * change;
    const float steady = largest_step(128 * 6, switch_start);
    ASSERT_GT(steady, 0.0f);
    EXPECT_LE(largest_step(switch_start, out.size()), steady * 1.05f);
    // Nor a dip: every frame keeps the level of the steady frames.
    auto frame_rms = [&](size_t f) {
        double e = 0.0;
        for (size_t n = 128 * f; n < 128 * (f + 1); ++n) e += static_cast<double>(out[n]) * out[n];
        return std::sqrt(e / 128.0);
    };
    const double level = frame_rms(change - 1);
    for (size_t f = change; f < frames; ++f) {
        EXPECT_NEAR(frame_rms(f) / level, 1.0, 0.02) << "frame " << f;
    }

    // After the warm-up (2 frames) and the fade (1 frame): the new handle alone.
    BfControls fresh = c;
    fresh.spacing = 9;
    // The change is read when frame `change` is complete, and that frame is
    // the first the new handle runs; a frame's output is played while the
    // next frame fills.
    const std::vector<int16_t> tail(in.begin() + static_cast<long>(128 * change * 4), in.end());
    const std::vector<int16_t> ref = library_output(tail, rate, fresh);
    const size_t offset = 128 * (change + 1);
    size_t differing = 0;
    for (size_t j = 3 * 128; offset + j < out.size(); ++j) differing += out[offset + j] * 32768.0f != ref[j];
    EXPECT_EQ(differing, 0u);
}

// Input that is not a number, or beyond full scale, is silence or clipped:
// the output stays finite and the instance keeps working.
TEST(PluginLadspa, SurvivesNonNumbersAndOverloads) {
    Plugin plugin;
    Instance bf(plugin.beamformer(), 16000);
    ASSERT_TRUE(bf.ok());
    set_controls(bf, BfControls{});
    bf.control(kFirstControl) = std::numeric_limits<float>::quiet_NaN();  // the mode: keeps 0
    bf.activate();
    std::vector<float> mic(4096), out(4096);
    for (size_t i = 0; i < mic.size(); ++i) {
        mic[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? 1e9f : -std::numeric_limits<float>::infinity());
    }
    bf.run({mic.data(), mic.data(), mic.data(), mic.data()}, {out.data()}, mic.size());
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(bf.control(kLatencyPort), static_cast<float>(kLatency));
}

} // namespace
