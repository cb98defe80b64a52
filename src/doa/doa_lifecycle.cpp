// OvnDoa_GetBufferSize, OvnDoa_Init and OvnDoa_Reset: checking the set-up,
// laying out the working buffer, and forgetting what was heard.
#include <cmath>
#include <cstring>

#include "doa/doa_stages.h"
#include "dsp/array_layout.h"
#include "ovnaudio.h"

namespace doa {
namespace {

// In degrees Celsius, as the speed of sound in OvnDoa_Init takes it; the type is unsigned, so
// temperatures below zero cannot be given.
constexpr uint32_t kMaxTemperature = 100;

// OvnDoa_Init picks the decimation by these exact values, so a rate added here needs a factor
// there too.
bool is_supported_rate(int32_t rate) {
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

// Checks only for NaN and infinity; the distances between microphones are judged later, in
// Doa_PlanGeometry.
bool finite_shape(const BfArbitraryShape &p) {
    const float v[8] = {p.x0, p.y0, p.x1, p.y1, p.x2, p.y2, p.x3, p.y3};
    for (float x : v) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

// The first failed check decides the code returned. A given shape leaves microphone_distance
// unread, and the other geometries ignore shape, which may then be null.
uint32_t check_init(const BfInit *init, uint32_t geometry, const BfArbitraryShape *shape,
                    uint32_t temperature) {
    if (init->point_number != kFrame) return OVNDOA_ERR_POINT_NUMBER;
    if (init->mic_num != kMics) return OVNDOA_ERR_MIC_NUM;
    if (!is_supported_rate(init->sample_rate)) return OVNDOA_ERR_SAMPLE_RATE;
    if (geometry > kGeometryGiven) return OVNDOA_ERR_ARRAY_GEOMETRY;
    if (geometry == kGeometryGiven) {
        if (shape == nullptr) return OVNDOA_ERR_NULL;
        if (!finite_shape(*shape)) return OVNDOA_ERR_SHAPE;
    } else if (!(init->microphone_distance > 0.0f) || !std::isfinite(init->microphone_distance)) {
        // The negated comparison catches NaN along with zero and negative distances; isfinite
        // catches infinity.
        return OVNDOA_ERR_MIC_DISTANCE;
    }
    if (temperature > kMaxTemperature) return OVNDOA_ERR_TEMPERATURE;
    return OVNDOA_OK;
}

// Needs array_geometry already stored in the state and the arguments already passed by check_init,
// since shape is dereferenced without a test.
void place_array(DoaState *s, const BfInit *init, const BfArbitraryShape *shape) {
    if (s->array_geometry == kGeometryGiven) {
        const float x[kMics] = {shape->x0, shape->x1, shape->x2, shape->x3};
        const float y[kMics] = {shape->y0, shape->y1, shape->y2, shape->y3};
        array_layout::place_given(x, y, s->mic_positions);
    } else if (s->array_geometry == kGeometryLine) {
        // The distance arrives in centimetres and the layout works in metres: 3.5 becomes 0.035.
        array_layout::place_line(init->microphone_distance * 0.01f, s->mic_positions);
    } else {
        array_layout::place_circle(init->microphone_distance * 0.01f, s->mic_positions);
    }
}

// Everything the frames build up: histories, floor, evidence, track.
void forget(DoaState *s) {
    std::memset(s->history, 0, sizeof s->history);
    std::memset(s->wide, 0, sizeof s->wide);
    s->phase = 0;
    std::memset(s->noise_floor, 0, sizeof s->noise_floor);
    std::memset(s->band_weight, 0, sizeof s->band_weight);
    std::memset(s->band_fill, 0, sizeof s->band_fill);
    std::memset(s->band_gain, 0, sizeof s->band_gain);
    std::memset(s->cross, 0, sizeof s->cross);
    s->frame_weight = 0.0f;
    s->peak_angle = 0.0f;
    s->peak_confidence = 0.0f;
    s->frame_active = 0;
    s->track_valid = 0;
    s->track_angle = 0.0f;
    s->track_confidence = 0.0f;
    s->candidate_angle = 0.0f;
    s->candidate_frames = 0;
    // A count of 0 makes Doa_UpdateBandWeights start the noise floor at the first frame's level
    // instead of raising it from the zeros written above.
    s->frames_seen = 0;
}

} // namespace
} // namespace doa

using namespace doa;

// The state comes first and the transform's area right behind it. The size does not depend on rate
// or geometry, so one buffer fits every set-up.
extern "C" OVNAUDIO_API uint32_t OvnDoa_GetBufferSize(void) {
    return kStateBytes + static_cast<uint32_t>(FFT_GetAreaSize(kFftSize));
}

// Clears the whole buffer before checking the set-up, so an earlier set-up is gone even when this
// call fails; only a null argument leaves the buffer untouched.
extern "C" OVNAUDIO_API uint32_t OvnDoa_Init(void *working_buffer, const BfInit *init, uint32_t array_geometry,
                                             const BfArbitraryShape *shape, uint32_t temperature) {
    if (working_buffer == nullptr || init == nullptr) return OVNDOA_ERR_NULL;
    std::memset(working_buffer, 0, OvnDoa_GetBufferSize());
    const uint32_t code = check_init(init, array_geometry, shape, temperature);
    if (code != OVNDOA_OK) return code;

    DoaState *s = state_of(working_buffer);
    s->sample_rate = init->sample_rate;
    // Analysis runs at 8, 16 or 12 kHz: 48000 / 4 = 12000, and each 128-sample frame then adds 32
    // samples to the history.
    s->decimation = s->sample_rate == 48000 ? 4 : (s->sample_rate == 32000 ? 2 : 1);
    s->analysis_rate = s->sample_rate / s->decimation;
    s->array_geometry = array_geometry;
    // At 20 degrees this gives 343 m/s.
    s->speed_of_sound = static_cast<float>(331.0 + 0.6 * static_cast<double>(temperature));
    place_array(s, init, shape);
    // Reads the positions, analysis rate and speed of sound, so it follows them. It also fails
    // when too few bins fit the band, which is reported as a shape or distance error.
    if (!Doa_PlanGeometry(s)) {
        return array_geometry == kGeometryGiven ? OVNDOA_ERR_SHAPE : OVNDOA_ERR_MIC_DISTANCE;
    }
    s->rates = Doa_RatesFor(s->analysis_rate);

    // The state keeps pointers into its own buffer, so the buffer must not be moved or copied to
    // another address after this.
    s->fft_area = static_cast<unsigned char *>(working_buffer) + kStateBytes;
    s->fft.size = kFftSize;
    s->fft.fft_Ne10_cfg = s->fft_area;
    s->fft.init_flag = 0;
    if (FFT_SelectKernels() != 0 || FFT_Init(&s->fft) != 0) return OVNDOA_ERR_TRANSFORM;

    // The constant input that Doa_UpdateCrossPsd blends into band_fill.
    for (int b = 0; b < kMaxBands; b++) s->ones[b] = 1.0f;
    Doa_BuildDecimator(s);
    Doa_BuildWindow(s);
    Doa_BuildSteeringTable(s);
    forget(s);
    // Set last, so that a set-up that stopped early is not marked as ready.
    s->magic = kMagic;
    return OVNDOA_OK;
}

// Clears only what the frames built up; the set-up, tables and transform stay, so frames can
// follow without another OvnDoa_Init.
extern "C" OVNAUDIO_API uint32_t OvnDoa_Reset(void *handle) {
    if (handle == nullptr) return OVNDOA_ERR_NULL;
    DoaState *s = state_of(handle);
    if (s->magic != kMagic) return OVNDOA_ERR_INVALID_HANDLE;
    forget(s);
    return OVNDOA_OK;
}
