// Helpers for the tests of the LADSPA plugin: the implementation of
// plugin_support.h.
#include "plugin_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "ovnaudio.h"

namespace plugintest {

// Loads the plugin and drives it as a host would, and computes the reference the tests compare it
// with by making the same settings through the OvnBf calls. A descriptor found by Plugin goes to
// an Instance, which keeps using it until cleanup, so the Plugin must outlive its Instances.
// run_beamformer and library_output take the same interleaved input, usually from scene, one
// giving floats and the other 16-bit samples. The rest writes and reads WAV files, runs other
// programs and keeps their files in a temporary directory. The order of the list below is the port
// order: element i belongs to port kFirstControl + i.
std::vector<float> BfControls::values() const {
    return {mode,      angle,           layout,         spacing,     noise_threshold,
            vad_noise, noise_estimation, intensity,     pf_flow,     calibration,
            output_gain, diagonal_loading};
}

Plugin::Plugin() {
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a run; RTLD_LOCAL
    // keeps the plugin's symbols from resolving references in libraries loaded later.
    library_ = dlopen(OVN_LADSPA_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    entry_ = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library_, "ladspa_descriptor"));
    if (entry_ == nullptr) throw std::runtime_error("no ladspa_descriptor in the plugin");
}

Plugin::~Plugin() {
    if (library_ != nullptr) dlclose(library_);
}

const LADSPA_Descriptor *Plugin::find(const std::string &label) const {
    // A LADSPA library numbers its descriptors from 0 and answers null past the last, which is
    // what ends this loop.
    for (unsigned long i = 0;; ++i) {
        const LADSPA_Descriptor *d = entry_(i);
        if (d == nullptr) return nullptr;
        if (label == d->Label) return d;
    }
}

// controls_ gets its full size before any port is connected and must not be resized afterwards,
// since the plugin holds pointers into it. When the rate is refused, handle_ stays null: ok() is
// false and the destructor skips cleanup.
Instance::Instance(const LADSPA_Descriptor *d, unsigned long rate) : d_(d), controls_(d->PortCount, 0.0f) {
    handle_ = d->instantiate(d, rate);
    if (handle_ == nullptr) return;
    for (unsigned long p = 0; p < d->PortCount; ++p) {
        // Control outputs are connected as well as inputs, so control() also reads what the plugin
        // reports, such as the latency. Inputs start at 0, not at the BfControls defaults.
        if (LADSPA_IS_PORT_CONTROL(d->PortDescriptors[p])) d->connect_port(handle_, p, &controls_[p]);
    }
}

Instance::~Instance() {
    if (handle_ != nullptr) d_->cleanup(handle_);
}

void Instance::activate() {
    // LADSPA lets a plugin leave activate null.
    if (d_->activate) d_->activate(handle_);
}

void Instance::run(const std::vector<const float *> &inputs, const std::vector<float *> &outputs, unsigned long n) {
    connect(inputs, outputs);
    run_connected(n);
}

void Instance::run_connected(unsigned long n) { d_->run(handle_, n); }

void Instance::connect_port(unsigned long port, const float *data) {
    // LADSPA has one connect_port for both directions and it takes a non-const pointer, hence the
    // cast for input data.
    d_->connect_port(handle_, port, const_cast<float *>(data));
}

void Instance::connect(const std::vector<const float *> &inputs, const std::vector<float *> &outputs) {
    size_t in = 0, out = 0;
    for (unsigned long p = 0; p < d_->PortCount; ++p) {
        const LADSPA_PortDescriptor pd = d_->PortDescriptors[p];
        if (!LADSPA_IS_PORT_AUDIO(pd)) continue;
        // Inputs and outputs are counted separately, so each list follows port order however the
        // ports are mixed. Too short a list throws from at(); surplus buffers are ignored.
        float *buffer = LADSPA_IS_PORT_INPUT(pd) ? const_cast<float *>(inputs.at(in++)) : outputs.at(out++);
        d_->connect_port(handle_, p, buffer);
    }
}

std::vector<float> run_beamformer(Instance &bf, const std::vector<int16_t> &interleaved,
                                  const std::vector<unsigned long> &blocks) {
    const size_t frames = interleaved.size() / 4;
    std::vector<float> mic[4], output(frames);
    for (int m = 0; m < 4; ++m) {
        mic[m].resize(frames);
        // Exact in float: 16 bits fit the mantissa and 32768 is a power of two, so the tests can
        // compare for equality after scaling back.
        for (size_t i = 0; i < frames; ++i) mic[m][i] = interleaved[4 * i + m] / 32768.0f;
    }
    size_t pos = 0, b = 0;
    while (pos < frames) {
        // The sizes are used in rotation and the last block is cut to fit: 250 frames with {100}
        // run as 100, 100, 50. The list must not be empty and needs a nonzero size for pos to
        // advance.
        const unsigned long n = std::min<unsigned long>(blocks[b++ % blocks.size()], frames - pos);
        bf.run({&mic[0][pos], &mic[1][pos], &mic[2][pos], &mic[3][pos]}, {&output[pos]}, n);
        pos += n;
    }
    return output;
}

std::vector<int16_t> library_output(const std::vector<int16_t> &interleaved, int rate, const BfControls &c) {
    // 64-bit words give the handle 8-byte alignment; the byte count is rounded up, so 1001 bytes
    // would take 126 words.
    std::vector<uint64_t> buffer((OvnBf_GetBufferSize() + 7) / 8);
    const BfInit init = {128, rate, c.spacing, 4};
    void *h = OvnBf_Init(buffer.data(), &init);
    if (h == nullptr) throw std::runtime_error("OvnBf_Init refused the settings");
    BfConfig config{};
    config.temperature = 20;
    config.noise_threshold_db = static_cast<int32_t>(std::lround(c.noise_threshold));
    config.Noise_estimation = static_cast<uint32_t>(std::lround(c.noise_estimation));
    config.output_gain = c.output_gain;
    config.vad_enable = static_cast<uint32_t>(std::lround(c.vad_noise));
    config.diagonal_loading = static_cast<int32_t>(std::lround(c.diagonal_loading));
    if (OvnBf_SetConfig(h, &config) != OVNBF_OK || OvnBf_SetShape(h, static_cast<uint32_t>(c.layout)) != OVNBF_OK ||
        OvnBf_SetMode(h, static_cast<uint32_t>(c.mode), c.angle) != OVNBF_OK ||
        OvnBf_SetAdaptiveIntensity(h, static_cast<uint32_t>(c.intensity)) != OVNBF_OK ||
        OvnBf_SetPfFlow(h, static_cast<uint32_t>(c.pf_flow)) != OVNBF_OK ||
        OvnBf_SetCalibration(h, static_cast<uint32_t>(c.calibration)) != OVNBF_OK) {
        throw std::runtime_error("the library refused a setting");
    }
    const size_t frames = interleaved.size() / 4;
    std::vector<int16_t> out, in(128 * 4), block(128);
    for (size_t pos = 0; pos < frames; pos += 128) {
        const size_t n = std::min<size_t>(128, frames - pos);
        // Clears the previous frame, so that a short last one is padded with silence: with 300
        // frames, the block at 256 copies 44 and leaves 84 at zero.
        std::fill(in.begin(), in.end(), int16_t{0});
        std::copy(interleaved.begin() + static_cast<long>(4 * pos), interleaved.begin() + static_cast<long>(4 * (pos + n)),
                  in.begin());
        // Set anew for each frame, so nothing the call may leave in it reaches the next one.
        float look = c.angle;
        if (OvnBf_Run(h, in.data(), block.data(), &look) != OVNBF_OK) throw std::runtime_error("OvnBf_Run failed");
        out.insert(out.end(), block.begin(), block.end());
    }
    // Whole blocks were appended, so 300 frames gave 384 samples; the padding's share is cut off
    // here.
    out.resize(frames);
    OvnBf_Free(h);
    return out;
}

std::vector<int16_t> scene(size_t frames, int rate, uint32_t seed) {
    std::vector<int16_t> x(frames * 4);
    uint32_t r = seed * 2654435761u + 12345u;
    auto noise = [&r] {
        r = r * 1664525u + 1013904223u;
        // The top 24 bits of the state, scaled to -0.5 up to but not including 0.5. The low bits
        // of such a generator repeat after short periods. The state is shared by reference, so
        // each microphone draws different noise.
        return static_cast<double>(r >> 8) / 16777216.0 - 0.5;
    };
    const int delays[4] = {0, 1, 2, 3};  // samples: a talker towards the end of the line
    const double fs = rate;
    auto talker = [&](double t) {
        const double burst = std::fmod(t, 0.6) < 0.35 ? 1.0 : 0.0;  // on and off
        return burst * (0.30 * std::sin(2 * M_PI * 440.0 * t) + 0.20 * std::sin(2 * M_PI * 1230.0 * t + 1.0) +
                        0.10 * std::sin(2 * M_PI * 2710.0 * t + 2.0));
    };
    for (size_t i = 0; i < frames; ++i) {
        for (int m = 0; m < 4; ++m) {
            // Microphone 3 hears the talker 3 samples after microphone 0 at any rate. The first
            // times are slightly negative; fmod then stays below 0.35 and the burst counts as on.
            const double t = (static_cast<double>(i) - delays[m]) / fs;
            const double v = talker(t) + 0.03 * noise();
            // The tones sum to at most 0.6 and the noise to 0.015, so the peak is about 12300 and
            // the cast cannot overflow.
            x[4 * i + m] = static_cast<int16_t>(std::lround(v * 20000.0));
        }
    }
    return x;
}

namespace {

// Appends the low byte first, the order WAV needs, whatever the machine's own.
void put(std::string &s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get(const std::string &s, size_t at, int bytes) {
    uint32_t v = 0;
    // The unsigned char cast stops bytes from 0x80 up being sign-extended into the result; at()
    // throws if the file ends inside the field.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
    return v;
}

// nftw stops at the first nonzero return, so a failed removal ends the walk.
int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

} // namespace

void write_wav16(const std::string &path, const std::vector<int16_t> &interleaved, int channels, int rate) {
    std::string s = "RIFF";
    const uint32_t data = static_cast<uint32_t>(interleaved.size() * 2);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36.
    put(s, 36 + data, 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, 1, 2);
    put(s, static_cast<uint32_t>(channels), 2);
    put(s, static_cast<uint32_t>(rate), 4);
    put(s, static_cast<uint32_t>(rate * channels * 2), 4);
    put(s, static_cast<uint32_t>(channels * 2), 2);
    put(s, 16, 2);
    s += "data";
    put(s, data, 4);
    for (int16_t v : interleaved) put(s, static_cast<uint16_t>(v), 2);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(s.data(), 1, s.size(), f) != s.size()) throw std::runtime_error("cannot write " + path);
    std::fclose(f);
}

Wav read_wav(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error("cannot read " + path);
    std::string s;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error(path + " is not a WAV file");
    }
    Wav w;
    // Both stay 0 until a "fmt " chunk is read, so a data chunk that comes first ends in the
    // exception below.
    int format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        uint32_t size = get(s, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            format = static_cast<int>(get(s, body, 2));
            w.channels = static_cast<int>(get(s, body + 2, 2));
            w.rate = static_cast<int>(get(s, body + 4, 4));
            bits = static_cast<int>(get(s, body + 14, 2));
            if (format == 0xFFFE) format = static_cast<int>(get(s, body + 24, 2));  // the sub-format
        } else if (id == "data") {
            size = static_cast<uint32_t>(std::min<size_t>(size, s.size() - body));  // streamed sizes
            const size_t bytes = static_cast<size_t>(bits / 8);
            // An incomplete sample at the end is dropped.
            for (size_t i = 0; i + bytes <= size; i += bytes) {
                const uint32_t v = get(s, body + i, static_cast<int>(bytes));
                if (format == 1 && bits == 16) {
                    w.samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(v)) / 32768.0f);
                } else if (format == 3 && bits == 32) {
                    float x;
                    std::memcpy(&x, &v, 4);
                    w.samples.push_back(x);
                } else {
                    throw std::runtime_error(path + ": neither 16-bit PCM nor 32-bit float");
                }
            }
            return w;
        }
        // Chunks are padded to even length: a body of 5 bytes is followed by one pad byte.
        at = body + size + (size & 1);
    }
    throw std::runtime_error(path + " has no data chunk");
}

Ran run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    char name[] = "/tmp/ovnplugin-out-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // The file lives on through fd and vanishes when closed. Unlike a pipe it cannot fill up, so
    // the parent can wait for the child first and read afterwards.
    unlink(name);
    std::vector<std::string> storage = argv;
    std::vector<char *> args;
    for (std::string &a : storage) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        // putenv keeps the pointer instead of copying; env stays alive until execvp replaces the
        // process.
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process; 127 is the shell's code for a command not found.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ran r;
    // A death by signal is reported as shells do: signal 11 gives 139.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child shares this file offset and left it at the end of its output.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
    close(fd);
    return r;
}

bool have_program(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // Without a further colon find gives npos, which min turns into the end of the string;
        // start then passes the size and the loop ends.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ovnplugin-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

// FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
// removes symbolic links themselves without following them.
TempDir::~TempDir() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

} // namespace plugintest
