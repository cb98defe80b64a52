// A four-microphone scene from the built-in generators: the implementation of
// scene.h.
#include "signals/scene.h"

#include <algorithm>
#include <cmath>

#include "io/audio_io.h"
#include "signals/diffuse_noise.h"
#include "signals/plane_wave.h"
#include "signals/rng.h"
#include "signals/speech_like.h"
#include "signals/tonal_music.h"
#include "tool_error.h"

namespace ovntool {
namespace {

double mean_square(const std::vector<double> &x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

void add_scaled(FourChannels &mix, const FourChannels &part, double gain) {
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < mix[m].size(); ++i) mix[m][i] += gain * part[m][i];
    }
}

// Gain that puts `part` (at microphone 0) `ratio_db` below a power of `target`.
double gain_for(double target_power, const FourChannels &part, double ratio_db) {
    const double p = mean_square(part[0]);
    return p > 0.0 ? std::sqrt(target_power / p * std::pow(10.0, -ratio_db / 10.0)) : 0.0;
}

} // namespace

InterfererKind parse_interferer(const std::string &name) {
    if (name == "talker") return InterfererKind::kTalker;
    if (name == "music") return InterfererKind::kMusic;
    if (name == "none") return InterfererKind::kNone;
    throw ToolError("the interferer must be talker, music or none, not '" + name + "'.");
}

Scene make_scene(const SceneConfig &c) {
    const size_t len = static_cast<size_t>(std::llround(c.duration_s * c.rate));
    const MicPositions mics = mic_positions_m(c.layout, c.spacing_cm);
    const double speed = speed_of_sound(c.temperature);
    // Independent seeds per component, all derived from the scene's seed.
    Rng seeds(c.seed);
    const uint64_t talker_seed = seeds.next(), interferer_seed = seeds.next();
    const uint64_t diffuse_seed = seeds.next(), sensor_seed = seeds.next();

    VoiceParams talker_voice;
    talker_voice.seed = talker_seed;
    FourChannels talker = render_plane_wave(synthesize_speech_like(len, c.rate, talker_voice),
                                            c.talker_angle, mics, speed, c.rate);
    const double level = std::pow(10.0, c.talker_level_db / 20.0);
    const double talker_gain = level / std::sqrt(std::max(mean_square(talker[0]), 1e-30));
    for (auto &ch : talker) {
        for (double &v : ch) v *= talker_gain;
    }
    const double talker_power = mean_square(talker[0]);

    FourChannels mix = talker;
    if (c.interferer != InterfererKind::kNone) {
        std::vector<double> source;
        if (c.interferer == InterfererKind::kTalker) {
            VoiceParams other;
            other.f0_hz = 205.0;
            other.lead_silence_s = 0.05;
            other.seed = interferer_seed;
            source = synthesize_speech_like(len, c.rate, other);
        } else {
            source = synthesize_tonal_music(len, c.rate, interferer_seed);
        }
        const FourChannels part = render_plane_wave(source, c.interferer_angle, mics, speed, c.rate);
        add_scaled(mix, part, gain_for(talker_power, part, c.sir_db));
    }
    if (c.diffuse) {
        const FourChannels part = render_diffuse_noise(len, mics, speed, c.rate, diffuse_seed);
        add_scaled(mix, part, gain_for(talker_power, part, c.diffuse_snr_db));
    }
    if (c.sensor) {
        Rng rng(sensor_seed);
        FourChannels part;
        for (auto &ch : part) {
            ch.resize(len);
            for (double &v : ch) v = rng.gaussian();
        }
        add_scaled(mix, part, gain_for(talker_power, part, c.sensor_snr_db));
    }

    Scene scene;
    scene.rate = c.rate;
    double peak = 0.0;
    for (const auto &ch : mix) {
        for (double v : ch) peak = std::max(peak, std::fabs(v));
    }
    // Keep the mix below full scale; the reference follows the same scale.
    constexpr double kCeiling = 0.97;
    scene.headroom_scale = peak > kCeiling ? kCeiling / peak : 1.0;
    scene.mics.resize(4 * len);
    scene.reference.resize(len);
    for (size_t i = 0; i < len; ++i) {
        for (int m = 0; m < 4; ++m) scene.mics[4 * i + m] = to_int16(mix[m][i] * scene.headroom_scale);
        scene.reference[i] = to_int16(talker[0][i] * scene.headroom_scale);
    }
    return scene;
}

} // namespace ovntool
