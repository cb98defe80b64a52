// The PipeWire virtual microphone as shipped (plugins/pipewire/): a private
// headless daemon loads the fragment from its conf.d directory, a 4-channel
// WAV is played into the filter-chain and the "Beamformed microphone" source
// is recorded (tests/pipewire/run-pipewire-test). The recording must be the
// plugin's output under applyplugin, sample for sample, once the start-up
// delay (which varies from run to run) is found. Host only: on armhf and
// aarch64 (under qemu), and in sanitizer builds, the test reports itself as skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_support.h"

namespace {

using plugintest::read_wav;
using plugintest::run_program;
using plugintest::TempDir;

TEST(PluginPipewire, TheVirtualMicrophoneGivesThePluginsOutput) {
#if defined(__arm__) || defined(__aarch64__)
    GTEST_SKIP() << "PipeWire and applyplugin are programs of the build machine";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a host program cannot load a plugin built with a sanitizer";
#endif
    if (!plugintest::have_program("pipewire") || !plugintest::have_program("applyplugin")) {
        GTEST_SKIP() << "PipeWire or applyplugin is not installed (scripts/install-deps)";
    }
    TempDir dir;
    const int rate = 16000;
    // One second of the scene between half a second of silence on either
    // side: the start-up of the links, and pw-cat's last partial quantum.
    const std::vector<int16_t> scene = plugintest::scene(rate, rate);
    std::vector<int16_t> padded(static_cast<size_t>(rate) / 2 * 4, 0);
    padded.insert(padded.end(), scene.begin(), scene.end());
    padded.insert(padded.end(), static_cast<size_t>(rate) / 2 * 4, 0);
    plugintest::write_wav16(dir.file("in4.wav"), padded, 4, rate);

    // The fragment's settings: the plugin's defaults.
    std::vector<std::string> apply = {"applyplugin", dir.file("in4.wav"), dir.file("apply.wav"), OVN_LADSPA_PATH,
                                      "ovnaudio_beamformer"};
    for (float v : plugintest::BfControls{}.values()) apply.push_back(std::to_string(v));
    const auto ra = run_program(apply);
    ASSERT_EQ(ra.exit_code, 0) << ra.output;
    const std::vector<float> expected = read_wav(dir.file("apply.wav")).samples;

    const auto rp = run_program({OVN_SOURCE_DIR "/tests/pipewire/run-pipewire-test", OVN_LADSPA_PATH,
                                 OVN_PIPEWIRE_TEMPLATE, dir.file("in4.wav"), dir.file("pw.wav")});
    if (rp.exit_code == 77) GTEST_SKIP() << rp.output;
    ASSERT_EQ(rp.exit_code, 0) << rp.output;
    const plugintest::Wav recorded = read_wav(dir.file("pw.wav"));
    ASSERT_EQ(recorded.channels, 1);
    ASSERT_EQ(recorded.rate, rate);
    const std::vector<float> &pw = recorded.samples;

    // The part of applyplugin's output that is not silence, and the delay at
    // which the recording holds it.
    size_t first = 0, last = expected.size();
    while (first < expected.size() && expected[first] == 0.0f) ++first;
    while (last > first && expected[last - 1] == 0.0f) --last;
    ASSERT_LT(first, last);
    long lag = -1;
    for (size_t l = 0; l + last <= pw.size() && lag < 0; ++l) {
        size_t n = first;
        while (n < last && pw[n + l] == expected[n]) ++n;
        if (n == last) lag = static_cast<long>(l);
    }
    ASSERT_GE(lag, 0) << "the recording (" << pw.size() << " samples) never holds the plugin's "
                      << last - first << " samples of output";
    std::printf("recorded %zu samples; the plugin's %zu samples of output are there, bit for bit, %ld samples "
                "(%.1f ms) late\n",
                pw.size(), last - first, lag, 1000.0 * static_cast<double>(lag) / rate);
}

} // namespace
