// Scoring an enhanced signal against a clean reference: the delay between
// them found by cross-correlation, SI-SDR, the plain SNR and the target gain
// on the aligned signals, and, where the noise and interferer stems of the
// scene are known, how much of each the output still carries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ovntool {

// The parts of a scene apart from the talker, on the reference's time line:
// the interferers as heard at the array centre (mono) and the noise as each
// microphone hears it (one to four channels). Empty when unknown.
struct ScoreStems {
    std::vector<double> interferer;
    std::vector<std::vector<double>> noise;
};

struct ScoreResult {
    long delay = 0;              // samples by which the output lags the reference
    size_t overlap = 0;          // aligned samples the figures are taken over
    double si_sdr_db = 0.0;
    double snr_db = 0.0;         // reference against output minus reference, unscaled
    double target_gain_db = 0.0; // 20 log10 of the reference's scale in the output
    bool has_sir = false;        // an interferer stem was given
    double sir_db = 0.0;         // target part against interferer part of the output
    bool has_noise_snr = false;  // a noise stem was given
    double noise_snr_db = 0.0;   // target part against noise part of the output
};

// FIR taps per stem channel for the interferer and noise parts of the output.
constexpr int kStemTaps = 32;

// The lag (within +-max_lag) at which the output best matches the reference:
// the largest cross-correlation, the earlier lag on a tie.
long find_delay(const std::vector<double> &reference, const std::vector<double> &output, long max_lag);

// Aligns the output by find_delay and scores it over the overlap. With stems, the output is split by least squares into the scaled
// reference plus each stem channel through a kStemTaps-tap filter (what a
// linear beam makes of it) plus a remainder; SIR and noise SNR compare the
// energies of those parts.
ScoreResult score_output(const std::vector<double> &reference, const std::vector<double> &output,
                         const ScoreStems &stems, long max_lag);

// The figures as one JSON object (infinite values as null), and as text lines.
std::string score_json(const ScoreResult &r, int rate);
std::string score_text(const ScoreResult &r, int rate);

} // namespace ovntool
