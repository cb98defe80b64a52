// The beamformer as a LADSPA plugin: the implementation of
// beamformer_plugin.h.
//
// Each host sample goes into the current input frame and takes its output
// from the frame computed one frame earlier; when the input frame is full,
// OvnBf_Run makes the next output frame. So any host block size works, and
// the output lags the input by two frames (kBfLatencySamples).
//
// Settings are read at frame boundaries. Most are library calls on the
// running handle. The spacing is fixed when a handle is initialised, so a
// new spacing or layout goes to a second handle: it is re-initialised,
// runs alongside on the same input for two frames (its history filled),
// and takes over through a one-frame cross-fade, so the output has no
// step. Both handles live in buffers allocated at instantiation; run()
// allocates nothing and makes no system call.
#include "beamformer_plugin.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bf_settings.h"
#include "diag_route.h"
#include "ovnaudio.h"
#include "ports.h"
#include "samples.h"

namespace ovnladspa {
namespace {

constexpr int kFrame = 128;
constexpr int kMics = 4;
constexpr int kWarmFrames = 2;  // frames the new handle runs before it is heard
constexpr int kFadeFrames = 1;  // frames of cross-fade from the old handle to the new

struct BfInstance {
    unsigned long rate = 0;
    LADSPA_Data *ports[kBfPortCount] = {};
    void *buffers[2] = {};  // working buffers of the two handles
    void *handles[2] = {};  // [live], [1 - live] the stand-by
    int live = 0;
    BfSettings settings;           // what the live handle runs with
    BfSettings incoming;           // what the stand-by is being brought up with
    int switch_frames = 0;         // > 0 while the stand-by warms up and fades in
    BfSettings refused;            // the last geometry the library refused
    bool refused_valid = false;
    bool failed = false;           // the library refused a setting: output silence
    int pos = 0;                   // position in the current frame
    int16_t in[kFrame * kMics] = {};
    int16_t out[kFrame] = {};      // the frame being played
    int16_t standby_out[kFrame] = {};
};

bool supported_rate(unsigned long rate) {
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

// Initialises (fresh) or re-initialises a working buffer and configures it.
void *init_handle(void *buffer, unsigned long rate, const BfSettings &s, bool fresh = false) {
    BfInit init{};
    init.point_number = kFrame;
    init.sample_rate = static_cast<int32_t>(rate);
    init.microphone_distance = s.spacing_cm;
    init.mic_num = kMics;
    void *h = fresh ? OvnBf_Init(buffer, &init) : OvnBf_Reset(buffer, &init);
    if (h == nullptr || !configure(h, s)) return nullptr;
    return h;
}

void start_switch(BfInstance *b, const BfSettings &want) {
    // A geometry the library refused is not tried again on every frame.
    if (b->refused_valid && !needs_new_geometry(b->refused, want)) return;
    const int standby = 1 - b->live;
    b->handles[standby] = init_handle(b->buffers[standby], b->rate, want);
    if (b->handles[standby] == nullptr) {  // keep the old geometry
        b->refused = want;
        b->refused_valid = true;
        return;
    }
    b->incoming = want;
    b->switch_frames = kWarmFrames + kFadeFrames;
}

// One frame: settings, then the live handle (and the stand-by while it
// comes in) over the completed input frame.
void process_frame(BfInstance *b) {
    const BfSettings want = read_settings(b->ports, b->switch_frames > 0 ? b->incoming : b->settings);
    if (b->switch_frames == 0) {
        if (needs_new_geometry(b->settings, want)) {
            start_switch(b, want);
        } else if (!apply_changes(b->handles[b->live], b->settings, want)) {
            b->failed = true;
        } else {
            b->settings = want;
        }
    }
    float look = b->settings.angle;
    if (b->failed || OvnBf_Run(b->handles[b->live], b->in, b->out, &look) != OVNBF_OK) {
        b->failed = true;
        std::memset(b->out, 0, sizeof b->out);
        return;
    }
    if (b->switch_frames == 0) return;

    const int standby = 1 - b->live;
    float standby_look = b->incoming.angle;
    if (OvnBf_Run(b->handles[standby], b->in, b->standby_out, &standby_look) != OVNBF_OK) {
        b->switch_frames = 0;  // keep the old handle
        return;
    }
    --b->switch_frames;
    if (b->switch_frames < kFadeFrames) {
        // A linear fade over the frame, from the old output to the new.
        for (int j = 0; j < kFrame; ++j) {
            const float w = static_cast<float>(j + 1) / static_cast<float>(kFrame + 1);
            const float mixed = (1.0f - w) * static_cast<float>(b->out[j]) + w * static_cast<float>(b->standby_out[j]);
            b->out[j] = static_cast<int16_t>(std::lround(mixed));
        }
    }
    if (b->switch_frames == 0) {
        b->live = standby;
        b->settings = b->incoming;
    }
}

} // namespace

LADSPA_Handle bf_instantiate(const LADSPA_Descriptor *, unsigned long rate) {
    if (!supported_rate(rate)) return nullptr;
    route_diagnostics();
    // calloc and placement new: the plugin needs no C++ runtime library.
    void *memory = std::calloc(1, sizeof(BfInstance));
    if (memory == nullptr) return nullptr;
    BfInstance *b = new (memory) BfInstance;
    b->rate = rate;
    const uint32_t bytes = OvnBf_GetBufferSize();
    for (void *&buffer : b->buffers) {
        buffer = std::aligned_alloc(8, (bytes + 7u) & ~7u);
        if (buffer == nullptr) {
            bf_cleanup(b);
            return nullptr;
        }
        std::memset(buffer, 0, bytes);
    }
    b->handles[0] = init_handle(b->buffers[0], rate, b->settings, true);
    if (b->handles[0] == nullptr) {
        bf_cleanup(b);
        return nullptr;
    }
    return b;
}

void bf_connect_port(LADSPA_Handle instance, unsigned long port, LADSPA_Data *data) {
    BfInstance *b = static_cast<BfInstance *>(instance);
    if (port < kBfPortCount) b->ports[port] = data;
}

void bf_activate(LADSPA_Handle instance) {
    BfInstance *b = static_cast<BfInstance *>(instance);
    b->live = 0;
    b->switch_frames = 0;
    b->refused_valid = false;
    b->pos = 0;
    std::memset(b->out, 0, sizeof b->out);
    b->settings = read_settings(b->ports, BfSettings{});
    b->handles[0] = init_handle(b->buffers[0], b->rate, b->settings);
    b->failed = b->handles[0] == nullptr;
}

void bf_run(LADSPA_Handle instance, unsigned long samples) {
    BfInstance *b = static_cast<BfInstance *>(instance);
    InRun running;
    const LADSPA_Data *mic[kMics] = {b->ports[kBfMic0], b->ports[kBfMic1], b->ports[kBfMic2], b->ports[kBfMic3]};
    LADSPA_Data *output = b->ports[kBfOutput];
    for (unsigned long i = 0; i < samples; ++i) {
        for (int m = 0; m < kMics; ++m) b->in[b->pos * kMics + m] = mic[m] ? to_pcm16(mic[m][i]) : int16_t{0};
        if (output) output[i] = from_pcm16(b->out[b->pos]);
        if (++b->pos == kFrame) {
            process_frame(b);
            b->pos = 0;
        }
    }
    if (b->ports[kBfLatency]) *b->ports[kBfLatency] = static_cast<LADSPA_Data>(kBfLatencySamples);
}

void bf_cleanup(LADSPA_Handle instance) {
    BfInstance *b = static_cast<BfInstance *>(instance);
    for (int i = 0; i < 2; ++i) {
        if (b->handles[i] != nullptr) OvnBf_Free(b->handles[i]);
        std::free(b->buffers[i]);
    }
    b->~BfInstance();
    std::free(b);
}

} // namespace ovnladspa
