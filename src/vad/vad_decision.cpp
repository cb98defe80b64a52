// The speech decision of a frame, the adaptation of the noise and speech
// models, the hangover, and the frame entry that runs the whole analysis.
#include <algorithm>
#include <cstdint>

#include "vad/vad_core.h"
#include "vad/vad_fixed.h"
#include "vad/vad_lanes.h"

namespace vad {

namespace {

// Component weights (Q7), indexed b + 6k; the two of a band add up to 128.
constexpr int16_t kNoiseWeight[kModelSize] = {34, 62, 72, 66, 53, 25, 94, 66, 56, 62, 75, 103};
constexpr int16_t kSpeechWeight[kModelSize] = {48, 82, 45, 87, 50, 47, 80, 46, 83, 41, 78, 81};

// Per band: weight in the global test, minimum separation of the model means
// (Q5), upper limits of the speech and noise weighted means (Q7).
constexpr int16_t kBandWeight[kBands] = {6, 8, 10, 12, 14, 16};
constexpr int16_t kMinSeparation[kBands] = {544, 544, 576, 576, 576, 576};
constexpr int16_t kSpeechLimit[kBands] = {11392, 11392, 11520, 11520, 11520, 11520};
constexpr int16_t kNoiseLimit[kBands] = {9216, 9088, 8960, 8832, 8704, 8576};

constexpr int16_t kEnergyGate = 10;
constexpr int16_t kSpeechRunCap = 6;
constexpr int16_t kMinStd = 384; // Q7
constexpr int16_t kSpeechMeanFloor[kComponents] = {640, 768};
constexpr int32_t kNoiseUpdate = 655;
constexpr int32_t kSpeechUpdate = 6554;
constexpr int32_t kLongTermCorrection = 154;
constexpr int32_t kFirstSpeechCap = 12800;
constexpr int32_t kSpeechCapMargin = 640;
constexpr int16_t kUnitResponsibility = 16384; // 1.0 in Q14

// Per-frame values of the scoring that the adaptation uses.
struct FrameScores {
    int16_t delta_noise[kModelSize];  // Q11
    int16_t delta_speech[kModelSize]; // Q11
    int16_t resp_noise[kModelSize];   // Q14
    int16_t resp_speech[kModelSize];  // Q14
};

// Responsibility of component 0 in Q14: p0 / (h >> 12) with p0 * 4 cut to a
// multiple of 2^14; the second component gets the rest.
bool responsibility(int32_t p0, int32_t h, int16_t *r0, int16_t *r1) {
    const int16_t q = wrap16(sar32(h, 12));
    if (q <= 0) {
        return false;
    }
    const int32_t m = wrap32(static_cast<uint32_t>(mul32(p0, 4)) & ~0x3FFFu);
    *r0 = wrap16(div_trunc(m, q));
    *r1 = wrap16(kUnitResponsibility - *r0);
    return true;
}

// Scores every band, fills the per-frame values and returns the decision.
int score_bands(const VadCore *core, const int16_t x[kBands], int c, FrameScores *fs) {
    int16_t x12[kModelSize];
    for (int b = 0; b < kBands; ++b) {
        x12[b] = x[b];
        x12[b + kBands] = x[b];
    }
    int32_t noise_score[kModelSize];
    int32_t speech_score[kModelSize];
    Vad_ModelScores(x12, core->noise_mean, core->noise_std, fs->delta_noise, noise_score);
    Vad_ModelScores(x12, core->speech_mean, core->speech_std, fs->delta_speech, speech_score);

    int decision = 0;
    int32_t sum = 0;
    // Unrolled, so that each band's weights and limits become immediates.
#pragma GCC unroll 6
    for (int b = 0; b < kBands; ++b) {
        int32_t p_noise[kComponents];
        int32_t p_speech[kComponents];
        for (int k = 0; k < kComponents; ++k) {
            const int g = b + kBands * k;
            p_noise[k] = mul32(kNoiseWeight[g], noise_score[g]);
            p_speech[k] = mul32(kSpeechWeight[g], speech_score[g]);
        }
        const int32_t h0 = add32(p_noise[0], p_noise[1]);
        const int32_t h1 = add32(p_speech[0], p_speech[1]);

        // Whole-number log2(h1 / h0) from the normalisation shifts.
        const int s0 = h0 == 0 ? 31 : norm32(h0);
        const int s1 = h1 == 0 ? 31 : norm32(h1);
        const int32_t llr = s0 - s1;
        sum += llr * kBandWeight[b];
        if (4 * llr > core->band_threshold[c]) {
            decision = 1;
        }

        if (!responsibility(p_noise[0], h0, &fs->resp_noise[b], &fs->resp_noise[b + kBands])) {
            fs->resp_noise[b] = kUnitResponsibility;
        }
        responsibility(p_speech[0], h1, &fs->resp_speech[b], &fs->resp_speech[b + kBands]);
    }
    if (sum >= core->global_threshold[c]) {
        decision = 1;
    }
    return decision;
}

// Weighted mean of a band's two components (Q14).
int32_t weighted_mean(const int16_t *weight, const int16_t *mean, int b) {
    return weight[b] * mean[b] + weight[b + kBands] * mean[b + kBands];
}

// Adds delta to both components of band b.
void shift_band(int16_t *mean, int b, int32_t delta) {
    mean[b] = wrap16(mean[b] + delta);
    mean[b + kBands] = wrap16(mean[b + kBands] + delta);
}

// Bounds of the adapted means per component g = b + 6k: the noise mean in
// (5 + k) * 128 .. (72 + k - b) * 128, the speech mean from the component's
// floor up to the margin above the previous band's speech limit (the first
// cap for band 0).
constexpr int16_t kNoiseMeanLow[kModelSize] = {640, 640, 640, 640, 640, 640, 768, 768, 768, 768, 768, 768};
constexpr int16_t kNoiseMeanHigh[kModelSize] = {72 * 128, 71 * 128, 70 * 128, 69 * 128, 68 * 128, 67 * 128,
                                                73 * 128, 72 * 128, 71 * 128, 70 * 128, 69 * 128, 68 * 128};
constexpr int16_t kSpeechMeanLow[kModelSize] = {
    kSpeechMeanFloor[0], kSpeechMeanFloor[0], kSpeechMeanFloor[0], kSpeechMeanFloor[0],
    kSpeechMeanFloor[0], kSpeechMeanFloor[0], kSpeechMeanFloor[1], kSpeechMeanFloor[1],
    kSpeechMeanFloor[1], kSpeechMeanFloor[1], kSpeechMeanFloor[1], kSpeechMeanFloor[1]};
constexpr int16_t kSpeechMeanHigh[kModelSize] = {
    kFirstSpeechCap + kSpeechCapMargin, kSpeechLimit[0] + kSpeechCapMargin, kSpeechLimit[1] + kSpeechCapMargin,
    kSpeechLimit[2] + kSpeechCapMargin, kSpeechLimit[3] + kSpeechCapMargin, kSpeechLimit[4] + kSpeechCapMargin,
    kFirstSpeechCap + kSpeechCapMargin, kSpeechLimit[0] + kSpeechCapMargin, kSpeechLimit[1] + kSpeechCapMargin,
    kSpeechLimit[2] + kSpeechCapMargin, kSpeechLimit[3] + kSpeechCapMargin, kSpeechLimit[4] + kSpeechCapMargin};

// The update of all twelve components, four at a time in lanes: on every
// frame the noise means (the model step on noise frames, then the long-term
// correction toward the band's floor); on speech frames the speech means and
// deviations, on noise frames the noise deviations. The divisions of the
// deviation steps run one by one. x12, fmin12 and noise12 hold per component
// its band's feature, floor and weighted noise mean before the update.
void adapt_components(VadCore *core, const int16_t x12[kModelSize], const FrameScores &fs, int decision,
                      const int16_t fmin12[kModelSize], const int16_t noise12[kModelSize]) {
    int32_t numerator[kModelSize];
    int16_t *deviation = decision == 1 ? core->speech_std : core->noise_std;
    for (int g = 0; g < kModelSize; g += 4) {
        const VadLanes nm = vad_lanes_load16(core->noise_mean + g);
        const VadLanes sm = vad_lanes_load16(core->speech_mean + g);
        const VadLanes x = vad_lanes_load16(x12 + g);

        VadLanes nm2 = nm;
        if (decision == 0) {
            const VadLanes step = vad_lanes_wrap16(vad_lanes_sar<11>(
                vad_lanes_mul16x(vad_lanes_load16(fs.resp_noise + g), vad_lanes_load16(fs.delta_noise + g))));
            nm2 = vad_lanes_add(nm, vad_lanes_sar<22>(vad_lanes_mul16x(step, vad_lanes_dup(kNoiseUpdate))));
        }
        const VadLanes nd = vad_lanes_wrap16(
            vad_lanes_sub(vad_lanes_shl<4>(vad_lanes_load16(fmin12 + g)), vad_lanes_load16(noise12 + g)));
        const VadLanes nm3 = vad_lanes_wrap16(
            vad_lanes_add(nm2, vad_lanes_sar<9>(vad_lanes_mul16x(vad_lanes_dup(kLongTermCorrection), nd))));
        vad_lanes_store16(core->noise_mean + g,
                          vad_lanes_min16(vad_lanes_max16(nm3, vad_lanes_load16(kNoiseMeanLow + g)),
                                        vad_lanes_load16(kNoiseMeanHigh + g)));

        if (decision == 1) {
            const VadLanes resp = vad_lanes_load16(fs.resp_speech + g);
            const VadLanes delta = vad_lanes_load16(fs.delta_speech + g);
            const VadLanes step = vad_lanes_wrap16(vad_lanes_sar<11>(vad_lanes_mul16x(resp, delta)));
            const VadLanes u =
                vad_lanes_wrap16(vad_lanes_sar<21>(vad_lanes_mul16x(step, vad_lanes_dup(kSpeechUpdate))));
            const VadLanes sm2 =
                vad_lanes_wrap16(vad_lanes_add(sm, vad_lanes_sar<1>(vad_lanes_add(u, vad_lanes_dup(1)))));
            vad_lanes_store16(core->speech_mean + g,
                              vad_lanes_min16(vad_lanes_max16(sm2, vad_lanes_load16(kSpeechMeanLow + g)),
                                            vad_lanes_load16(kSpeechMeanHigh + g)));
            const VadLanes e =
                vad_lanes_wrap16(vad_lanes_sub(x, vad_lanes_sar<3>(vad_lanes_add(sm, vad_lanes_dup(4)))));
            const VadLanes t = vad_lanes_sub(vad_lanes_sar<3>(vad_lanes_mul16x(delta, e)), vad_lanes_dup(4096));
            vad_lanes_store32(numerator + g, vad_lanes_sar<4>(vad_lanes_mul32(t, vad_lanes_sar<2>(resp))));
        } else {
            const VadLanes resp = vad_lanes_load16(fs.resp_noise + g);
            const VadLanes delta = vad_lanes_load16(fs.delta_noise + g);
            const VadLanes e = vad_lanes_wrap16(vad_lanes_sub(x, vad_lanes_sar<3>(nm)));
            const VadLanes t = vad_lanes_sub(vad_lanes_sar<3>(vad_lanes_mul16x(delta, e)), vad_lanes_dup(4096));
            vad_lanes_store32(numerator + g, vad_lanes_sar<14>(vad_lanes_mul32(
                                                 t, vad_lanes_sar<2>(vad_lanes_add(resp, vad_lanes_dup(2))))));
        }
    }

    // The divisors first, so that one test over all of them (vad_fixed.h)
    // lets the common case divide without div_trunc's tests.
    int16_t divisor[kModelSize];
    for (int g = 0; g < kModelSize; ++g) {
        divisor[g] = decision == 1 ? wrap16(10 * deviation[g]) : deviation[g];
    }
    const bool plain = !any_special_divisor(divisor, kModelSize);
    for (int g = 0; g < kModelSize; ++g) {
        const int32_t s = deviation[g];
        const int32_t q = plain ? truncated_quotient(numerator[g], divisor[g]) : div_trunc(numerator[g], divisor[g]);
        int16_t s2;
        if (decision == 1) {
            s2 = wrap16(s + sar32(wrap16(add32(q, 128)), 8));
        } else {
            s2 = wrap16(s + sar32(wrap16(add32(q, 32)), 6));
        }
        deviation[g] = std::max(s2, kMinStd);
    }
}

void adapt_models(VadCore *core, const int16_t x[kBands], const FrameScores &fs, int decision) {
    // The bands share no state, so every band's floor and weighted noise mean
    // (before the update) are taken first and the components updated at once.
    int16_t x12[kModelSize];
    int16_t fmin12[kModelSize];
    int16_t noise12[kModelSize];
    int16_t floor[kBands];
    Vad_TrackFloors(core, x, floor);
    for (int b = 0; b < kBands; ++b) {
        const int16_t fmin = floor[b];
        const int16_t weighted_noise = wrap16(sar32(weighted_mean(kNoiseWeight, core->noise_mean, b), 6));
        for (int k = 0; k < kComponents; ++k) {
            x12[b + kBands * k] = x[b];
            fmin12[b + kBands * k] = fmin;
            noise12[b + kBands * k] = weighted_noise;
        }
    }
    adapt_components(core, x12, fs, decision, fmin12, noise12);

    // Unrolled like the scoring loop.
#pragma GCC unroll 6
    for (int b = 0; b < kBands; ++b) {
        // Keep the speech model at least the minimum separation above noise.
        int32_t gn = weighted_mean(kNoiseWeight, core->noise_mean, b);
        int32_t gs = weighted_mean(kSpeechWeight, core->speech_mean, b);
        const int16_t diff = wrap16(sar32(gs, 9) - sar32(gn, 9));
        if (diff < kMinSeparation[b]) {
            const int32_t t = kMinSeparation[b] - diff;
            shift_band(core->speech_mean, b, wrap16(sar32(13 * t, 2)));
            shift_band(core->noise_mean, b, -wrap16(sar32(3 * t, 2)));
            gn = weighted_mean(kNoiseWeight, core->noise_mean, b);
            gs = weighted_mean(kSpeechWeight, core->speech_mean, b);
        }

        const int16_t speech_level = wrap16(sar32(gs, 7));
        if (speech_level > kSpeechLimit[b]) {
            shift_band(core->speech_mean, b, -(speech_level - kSpeechLimit[b]));
        }
        const int16_t noise_level = wrap16(sar32(gn, 7));
        if (noise_level > kNoiseLimit[b]) {
            shift_band(core->noise_mean, b, -(noise_level - kNoiseLimit[b]));
        }
    }
}

} // namespace

int Vad_LengthClass(int n) {
    if (n == 80) {
        return 0;
    }
    if (n == 160) {
        return 1;
    }
    return 2;
}

int Vad_Decide(VadCore *core, const int16_t features[kBands], int16_t total, int n) {
    const int c = Vad_LengthClass(n);
    int decision = 0;
    if (total > kEnergyGate) {
        FrameScores fs = {};
        decision = score_bands(core, features, c, &fs);
        adapt_models(core, features, fs, decision);
        // Saturates instead of wrapping: the count is only compared with 0 and
        // 2, and a wrap after 2^31 frames would restart the floor tracking.
        if (core->frame_count < INT32_MAX) {
            ++core->frame_count;
        }
    }

    if (decision == 1) {
        const int32_t run = core->speech_run + 1;
        if (run > kSpeechRunCap) {
            core->speech_run = kSpeechRunCap;
            core->hangover = core->hangover_long[c];
        } else {
            core->speech_run = wrap16(run);
            core->hangover = core->hangover_short[c];
        }
        return 1;
    }
    int result = 0;
    if (core->hangover > 0) {
        result = core->hangover + 2;
        core->hangover = wrap16(core->hangover - 1);
    }
    core->speech_run = 0;
    return result;
}

int Vad_ProcessFrame(VadCore *core, const int16_t *frame, int16_t *work) {
    // frame_length is at most kMaxFrameLength for any handle OvnVad_Init
    // accepts; the clamp keeps a damaged value from reaching past the frame.
    const int n = std::clamp<int32_t>(core->frame_length, 0, kMaxFrameLength);
    int16_t features[kBands];
    int16_t total;
    int length;
    if (core->wideband_input != 0) {
        total = Vad_ExtractWidebandFeatures(core, frame, n, work, features);
        length = n / 2;
    } else {
        total = Vad_ExtractFeatures(core, frame, n, features);
        length = n;
    }
    const int raw = Vad_Decide(core, features, total, length);
    return raw >= 1 ? 1 : 0;
}

} // namespace vad
