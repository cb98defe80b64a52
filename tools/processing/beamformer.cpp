// One beamformer handle driven through the public OvnBf_* calls, with every
// setting the command line offers: the implementation of beamformer.h.
#include "processing/beamformer.h"

#include <cstdio>

#include "ovnaudio.h"
#include "tool_error.h"

namespace ovntool {

// Owns a beamformer handle from initialisation to release. The constructor allocates the working
// buffer, creates the handle in it and applies the settings through configure; run then processes
// one frame per call. Library result codes pass through check, which turns a refusal into a
// ToolError.
Beamformer::Beamformer(int rate, const BeamformerSettings &s)
    : mode_(s.mode), designed_angle_(s.angle) {
    const uint32_t bytes = OvnBf_GetBufferSize();
    // Rounds up to whole 8-byte words: 20 bytes need (20 + 7) / 8 = 3 words. The vector must not
    // be resized afterwards, since that could move the memory given to OvnBf_Init.
    buffer_.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    BfInit init{};
    init.point_number = kFrame;
    init.sample_rate = rate;
    init.microphone_distance = s.spacing_cm;
    init.mic_num = kMics;
    handle_ = OvnBf_Init(buffer_.data(), &init);
    if (handle_ == nullptr) {
        char what[96];
        std::snprintf(what, sizeof what, "the beamformer could not be initialised at %d Hz with %g cm spacing.",
                      rate, static_cast<double>(s.spacing_cm));
        throw ToolError(what);
    }
    try {
        configure(s);
    } catch (...) {
        OvnBf_Free(handle_);  // the destructor does not run for a half-built object
        throw;
    }
}

// Applies the settings one by one and stops at the first refusal, which the constructor answers by
// freeing the handle.
void Beamformer::configure(const BeamformerSettings &s) {
    BfConfig config{};
    config.temperature = s.temperature;
    config.noise_threshold_db = s.noise_threshold_db;
    config.Noise_estimation = s.noise_estimation;
    config.output_gain = s.output_gain;
    config.vad_enable = s.vad_enable;
    config.diagonal_loading = s.diagonal_loading;
    check(OvnBf_SetConfig(handle_, &config), "the configuration");

    if (s.layout.kind == ArrayLayout::kPositions) {
        const MicPositions &p = s.layout.positions_cm;
        BfArbitraryShape shape{};
        shape.x0 = static_cast<float>(p[0].x);
        shape.y0 = static_cast<float>(p[0].y);
        shape.x1 = static_cast<float>(p[1].x);
        shape.y1 = static_cast<float>(p[1].y);
        shape.x2 = static_cast<float>(p[2].x);
        shape.y2 = static_cast<float>(p[2].y);
        shape.x3 = static_cast<float>(p[3].x);
        shape.y3 = static_cast<float>(p[3].y);
        check(OvnBf_SetArbitraryShape(handle_, &shape), "the microphone positions");
    } else {
        check(OvnBf_SetShape(handle_, s.layout.kind == ArrayLayout::kCircle ? 1u : 0u), "the layout");
    }

    check(OvnBf_SetMode(handle_, s.mode, s.angle), "the mode");
    check(OvnBf_SetAdaptiveIntensity(handle_, s.intensity), "the intensity");
    check(OvnBf_SetPfFlow(handle_, s.pf_flow), "the post-filter flow");
    check(OvnBf_SetCalibration(handle_, s.calibration), "the calibration");
    // Without a user table the call is skipped, which leaves the library's own table in place.
    if (s.band_table) {
        check(OvnBf_DynamicLoading(handle_, s.band_edges.data(), s.band_intensities.data(), 1),
              "the band-loading table");
    }
}

Beamformer::~Beamformer() {
    // The body runs before the members are destroyed, so buffer_ still exists while the handle is
    // freed.
    if (handle_ != nullptr) OvnBf_Free(handle_);
}

void Beamformer::check(uint32_t code, const char *what) const {
    if (code == OVNBF_OK) return;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    throw ToolError(std::string("the beamformer refused ") + what + " (result code " + hex + ").");
}

void Beamformer::run(const int16_t *input, int16_t *output, float angle) {
    // Redesigns the beam only when the angle differs from the last one set. The constructor stored
    // the angle that configure used, so a first frame at that angle causes no redesign.
    if (mode_ == 1 && angle != designed_angle_) {
        check(OvnBf_SetMode(handle_, 1, angle), "the new look angle");
        // Stored after check has passed, so a refused angle is not remembered as the current one.
        designed_angle_ = angle;
    }
    check(OvnBf_Run(handle_, input, output, &angle), "a frame");
}

} // namespace ovntool
