// The plugin in real LADSPA hosts, on 4-channel WAV files: applyplugin
// (ladspa-sdk) and sox's ladspa effect must give the library's own output
// for the same settings, after the reported latency (within the hosts'
// conversion to and from 16 bits, one step at most); analyseplugin must list
// the ports. The hosts are programs of the build machine: on armhf and
// aarch64 (under qemu), and in sanitizer builds (whose plugin needs the sanitizer's
// runtime in the host), the test reports itself as skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin_support.h"

namespace {

using plugintest::BfControls;
using plugintest::kLatency;
using plugintest::library_output;
using plugintest::read_wav;
using plugintest::run_program;
using plugintest::TempDir;

// Both hosts pick the plugin out of the library file by this label, so it must match the one the
// plugin declares.
const char kLabel[] = "ovnaudio_beamformer";

// Returns true with the reason in *why when the hosts cannot be used; on false, *why is left
// alone. The preprocessor keeps one of the three branches, so installed programs are looked up
// just in the last.
bool skip_reason(std::string *why) {
#if defined(__arm__) || defined(__aarch64__)
    *why = "the LADSPA hosts are programs of the build machine";
    return true;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    *why = "a host program cannot load a plugin built with a sanitizer";
    return true;
#else
    // Stops at the first missing program and names it. Both tests ask for all three, so a missing
    // sox also skips the port listing.
    for (const char *p : {"applyplugin", "analyseplugin", "sox"}) {
        if (!plugintest::have_program(p)) {
            *why = std::string(p) + " is not installed (scripts/install-deps: ladspa-sdk, sox)";
            return true;
        }
    }
    return false;
#endif
}

// Cuts the file name off the plugin's path: "/a/b/x.so" becomes "/a/b". sox needs the directory
// because it is given the bare file name and searches LADSPA_PATH.
std::string plugin_dir() {
    const std::string path = OVN_LADSPA_PATH;
    return path.substr(0, path.find_last_of('/'));
}

// Turns the controls into command-line text, in the order of values(), which has to be the order
// of the plugin's control inputs. Nine significant digits bring back the same float: 0.7f is
// written as 0.699999988.
std::vector<std::string> control_args(const BfControls &c) {
    std::vector<std::string> args;
    for (float v : c.values()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        args.push_back(text);
    }
    return args;
}

struct Comparison {
    size_t compared = 0;
    size_t exact = 0;
    double worst_lsb = 0.0;
};

// Host output sample n + kLatency against library output n + 128 (both
// answer input sample n).
Comparison compare(const std::vector<float> &host, const std::vector<int16_t> &library) {
    Comparison c;
    // Starts at kLatency, which must be at least 128: below that the unsigned n - 128 would wrap
    // and end the loop with nothing compared. The index difference of 128 agrees with the pairing
    // described above when kLatency is 256.
    for (size_t n = kLatency; n < host.size() && n - 128 < library.size(); ++n) {
        // Scales the host's float back to 16-bit steps, so a difference of 1.0 is one LSB.
        const double d = std::fabs(static_cast<double>(host[n]) * 32768.0 - library[n - 128]);
        c.worst_lsb = std::max(c.worst_lsb, d);
        c.exact += d == 0.0;
        ++c.compared;
    }
    return c;
}

struct HostCase {
    const char *name;
    BfControls controls;
};

// Each case starts from the defaults and changes a few fields, so together they reach modes 0, 1
// and 3 and both layouts.
std::vector<HostCase> host_cases() {
    BfControls fixed, post, circle;
    fixed.mode = 1, fixed.angle = 30;
    post.mode = 3, post.intensity = 3;
    circle.layout = 1, circle.spacing = 6, circle.angle = -60, circle.vad_noise = 1;
    return {{"mode 0, defaults", BfControls{}},
            {"mode 1 at 30 degrees", fixed},
            {"mode 3, intensity 3", post},
            {"mode 0, circle of 6 cm, detector-driven noise", circle}};
}

// Runs one input through the library and both hosts for each case. The output files are
// overwritten from case to case, so the exit codes are asserted before reading: a failed host
// would otherwise leave the previous case's file to be compared.
TEST(PluginHosts, ApplypluginAndSoxGiveTheLibrarysOutput) {
    std::string why;
    if (skip_reason(&why)) GTEST_SKIP() << why;
    TempDir dir;
    const int rate = 16000;
    const std::vector<int16_t> in = plugintest::scene(rate, rate);
    plugintest::write_wav16(dir.file("in4.wav"), in, 4, rate);
    for (const HostCase &k : host_cases()) {
        SCOPED_TRACE(k.name);
        const std::vector<int16_t> ref = library_output(in, rate, k.controls);

        std::vector<std::string> apply = {"applyplugin", dir.file("in4.wav"), dir.file("apply.wav"),
                                          OVN_LADSPA_PATH, kLabel};
        // -D turns off sox's dither, which would add noise to the samples. The mono 32-bit float
        // output avoids a further rounding to 16 bits.
        std::vector<std::string> sox = {"sox", "-D", dir.file("in4.wav"), "-c", "1", "-e", "floating-point",
                                        "-b", "32", dir.file("sox.wav"), "ladspa", "ovnaudio-ladspa.so", kLabel};
        for (const std::string &a : control_args(k.controls)) {
            apply.push_back(a);
            sox.push_back(a);
        }
        sox.push_back("0");  // sox wants a value for the latency output as well
        const auto ra = run_program(apply);
        ASSERT_EQ(ra.exit_code, 0) << ra.output;
        const auto rs = run_program(sox, {"LADSPA_PATH=" + plugin_dir()});
        ASSERT_EQ(rs.exit_code, 0) << rs.output;

        for (const char *host : {"apply.wav", "sox.wav"}) {
            const plugintest::Wav out = read_wav(dir.file(host));
            EXPECT_EQ(out.channels, 1) << host;
            EXPECT_EQ(out.rate, rate) << host;
            // The input interleaves four channels and the output has one, so a quarter of the
            // input's length is expected.
            ASSERT_EQ(out.samples.size(), in.size() / 4) << host;
            const Comparison c = compare(out.samples, ref);
            std::printf("%-48s %-10s %zu samples compared, %zu exact, worst %.0f LSB\n", k.name, host,
                        c.compared, c.exact, c.worst_lsb);
            // A loop that ended early would leave worst_lsb low and pass the next check; the exact
            // count shows that every sample after the latency was compared.
            EXPECT_EQ(c.compared, in.size() / 4 - kLatency) << host;
            EXPECT_LE(c.worst_lsb, 1.0) << host;
        }
    }
}

// Without a label on its command line, analyseplugin describes every plugin in the file, so one
// run covers the beamformer and the detector.
TEST(PluginHosts, AnalysepluginListsThePorts) {
    std::string why;
    if (skip_reason(&why)) GTEST_SKIP() << why;
    const auto r = run_program({"analyseplugin", OVN_LADSPA_PATH});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const char *const lines[] = {
        "Plugin Label: \"ovnaudio_beamformer\"",
        "Plugin Label: \"ovnaudio_detector\"",
        "Environment: Normal or Hard Real-Time",
        "\"Microphone 0\" input, audio",
        "\"Microphone 3\" input, audio",
        "\"Output\" output, audio",
        "\"Mode (0 adaptive, 1 fixed, 3 adaptive with post-filter)\" input, control, 0 to 3, default 0, integer",
        "\"Look angle (degrees)\" input, control, -180 to 180, default 0",
        "\"Layout (0 line, 1 circle)\" input, control, 0 to 1, default 0, integer",
        "\"Spacing (cm)\" input, control, 1 to 13, default 4",
        "\"Noise threshold (dBFS)\" input, control, -80 to 0, default -20, integer",
        "\"Detector picks the noise frames\" input, control, toggled, default 0",
        "\"Noise estimation (0 weight 0.1, 1 mean of 25 frames)\" input, control, 0 to 1, default 0, integer",
        "\"Intensity (0 gentle .. 4 strong)\" input, control, 0 to 4, default 1, integer",
        "\"Post-filter flow\" input, control, toggled, default 1",
        "\"Calibration\" input, control, toggled, default 0",
        "\"Output gain (0.7 is unity)\" input, control, 0 to 2.8, default 0.7",
        "\"Diagonal loading (units of 0.0001)\" input, control, 1 to 37, default 10, integer",
        "\"latency\" output, control",
        "\"Input\" input, audio",
        "\"Sensitivity (0 low, 1 mid, 2 high)\" input, control, 0 to 2, default 1, integer",
        "\"Speech (1 while detected)\" output, control, toggled",
    };
    // Each line may appear anywhere in the output, so the order of the ports is not checked. The
    // text includes ranges and defaults, so changing either in the plugin means changing it here
    // too.
    for (const char *line : lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

} // namespace
