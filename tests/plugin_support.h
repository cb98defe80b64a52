// Helpers for the tests of the LADSPA plugin: loading it with dlopen,
// driving an instance with any block sizes, the library's own output for
// the same settings (through the public calls), a test scene, and WAV files
// for the real hosts.
#pragma once

#include <ladspa.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plugintest {

// The beamformer's control inputs, in port order (ports 5..16).
struct BfControls {
    float mode = 0, angle = 0, layout = 0, spacing = 4, noise_threshold = -20, vad_noise = 0,
          noise_estimation = 0, intensity = 1, pf_flow = 1, calibration = 0, output_gain = 0.7f,
          diagonal_loading = 10;
    std::vector<float> values() const;
};

constexpr unsigned long kFirstControl = 5;  // ports 0..3 microphones, 4 output
constexpr unsigned long kLatencyPort = 17;
constexpr unsigned long kLatency = 256;     // samples, the plugin's report

// The plugin library, loaded with dlopen for the life of the object.
class Plugin {
public:
    Plugin();
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;
    // The descriptor with this label, or null.
    const LADSPA_Descriptor *find(const std::string &label) const;
    const LADSPA_Descriptor *beamformer() const { return find("ovnaudio_beamformer"); }
    const LADSPA_Descriptor *detector() const { return find("ovnaudio_detector"); }

private:
    void *library_ = nullptr;
    LADSPA_Descriptor_Function entry_ = nullptr;
};

// One plugin instance; control values live in the object, audio buffers are
// connected per run.
class Instance {
public:
    Instance(const LADSPA_Descriptor *d, unsigned long rate);
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    bool ok() const { return handle_ != nullptr; }
    float &control(unsigned long port) { return controls_.at(port); }
    void activate();
    // Runs `n` samples with the audio ports connected to these buffers (in
    // port order, inputs then outputs).
    void run(const std::vector<const float *> &inputs, const std::vector<float *> &outputs, unsigned long n);
    // The two halves of run(): connecting the audio ports, and the plugin's
    // run() alone.
    void connect(const std::vector<const float *> &inputs, const std::vector<float *> &outputs);
    void run_connected(unsigned long n);
    // One port, as a host connects it (no allocation).
    void connect_port(unsigned long port, const float *data);

private:
    const LADSPA_Descriptor *d_;
    LADSPA_Handle handle_ = nullptr;
    std::vector<float> controls_;  // one slot per port
};

// The beamformer over 4-channel interleaved 16-bit input, host blocks taken
// in turn from `blocks`; the output as the plugin gives it (floats).
std::vector<float> run_beamformer(Instance &bf, const std::vector<int16_t> &interleaved,
                                  const std::vector<unsigned long> &blocks);

// The library's own output for the same settings: a handle set up through
// the public calls as the ovnaudio tool sets it up, one OvnBf_Run per frame
// (the last frame padded with silence), the frames' outputs concatenated,
// cut to the input's length. Output sample n answers input sample n - 128.
std::vector<int16_t> library_output(const std::vector<int16_t> &interleaved, int rate, const BfControls &c);

// Deterministic 4-channel material: a talker (tones with an on/off
// envelope) arriving with small delays across the microphones, noise on
// every microphone, quiet stretches between; interleaved.
std::vector<int16_t> scene(size_t frames, int rate, uint32_t seed = 1);

// 16-bit WAV out; 16-bit or 32-bit float WAV in (samples as floats, 16-bit
// ones as k / 32768).
void write_wav16(const std::string &path, const std::vector<int16_t> &interleaved, int channels, int rate);
struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};
Wav read_wav(const std::string &path);

// Runs a program (no shell) with stdout and stderr captured together.
struct Ran {
    int exit_code = -1;
    std::string output;
};
Ran run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
// True when `name` is found on PATH.
bool have_program(const std::string &name);

// A fresh directory, removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

} // namespace plugintest
