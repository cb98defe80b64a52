// The voice activity detector as a LADSPA plugin: the implementation of
// detector_plugin.h. Host blocks are re-blocked into frames of 128 samples;
// the speech output holds the decision of the last complete frame. The
// sensitivity is read at frame boundaries.
#include "detector_plugin.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "diag_route.h"
#include "ovnaudio.h"
#include "ports.h"
#include "samples.h"

namespace ovnladspa {
namespace {

constexpr int kFrame = 128;

struct VadInstance {
    unsigned long rate = 0;
    LADSPA_Data *ports[kVadPortCount] = {};
    void *handle = nullptr;  // in a malloc'd buffer: OvnVad_Free frees it
    uint32_t sensitivity = 1;
    int pos = 0;
    float speech = 0.0f;
    int16_t frame[kFrame] = {};
};

uint32_t sensitivity_of(const VadInstance *v) {
    const LADSPA_Data *p = v->ports[kVadSensitivity];
    if (p == nullptr || !std::isfinite(*p)) return v->sensitivity;
    return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(*p, 0.0f), 2.0f)));
}

bool configure(VadInstance *v, uint32_t sensitivity) {
    VadConfig config{};
    config.delay_frame = 0;
    config.sensitivity = sensitivity;
    if (OvnVad_Config(v->handle, &config) != 0) return false;
    v->sensitivity = sensitivity;
    return true;
}

bool start(VadInstance *v) {
    VadInit init{};
    init.point_number = kFrame;
    init.channel_num = 1;
    init.sample_rate = static_cast<int32_t>(v->rate);
    return OvnVad_Init(v->handle, &init) != nullptr && configure(v, sensitivity_of(v)) &&
           OvnVad_SetMode(v->handle, 1) == 0;
}

} // namespace

LADSPA_Handle vad_instantiate(const LADSPA_Descriptor *, unsigned long rate) {
    // The detector runs at 8 and 16 kHz.
    if (rate != 8000 && rate != 16000) return nullptr;
    route_diagnostics();
    // calloc and placement new: the plugin needs no C++ runtime library.
    void *memory = std::calloc(1, sizeof(VadInstance));
    if (memory == nullptr) return nullptr;
    VadInstance *v = new (memory) VadInstance;
    v->rate = rate;
    v->handle = std::malloc(OvnVad_GetBufferSize());
    if (v->handle == nullptr || !start(v)) {
        vad_cleanup(v);
        return nullptr;
    }
    return v;
}

void vad_connect_port(LADSPA_Handle instance, unsigned long port, LADSPA_Data *data) {
    VadInstance *v = static_cast<VadInstance *>(instance);
    if (port < kVadPortCount) v->ports[port] = data;
}

void vad_activate(LADSPA_Handle instance) {
    VadInstance *v = static_cast<VadInstance *>(instance);
    v->pos = 0;
    v->speech = 0.0f;
    start(v);
}

void vad_run(LADSPA_Handle instance, unsigned long samples) {
    VadInstance *v = static_cast<VadInstance *>(instance);
    InRun running;
    const LADSPA_Data *input = v->ports[kVadInput];
    for (unsigned long i = 0; i < samples; ++i) {
        v->frame[v->pos] = input ? to_pcm16(input[i]) : int16_t{0};
        if (++v->pos < kFrame) continue;
        v->pos = 0;
        const uint32_t wanted = sensitivity_of(v);
        if (wanted != v->sensitivity) configure(v, wanted);
        v->speech = OvnVad_Run(v->handle, v->frame) == 1 ? 1.0f : 0.0f;
    }
    if (v->ports[kVadSpeech]) *v->ports[kVadSpeech] = v->speech;
}

void vad_cleanup(LADSPA_Handle instance) {
    VadInstance *v = static_cast<VadInstance *>(instance);
    if (v->handle != nullptr) OvnVad_Free(v->handle);
    v->~VadInstance();
    std::free(v);
}

} // namespace ovnladspa
