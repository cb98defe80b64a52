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

// Builds a scene by rendering every component at the four microphones, scaling it against the
// talker's power at microphone 0, and summing. make_scene must fix the talker's level first,
// because gain_for measures interferers and noise against it. The talker, the interference and the
// noise are also kept apart from the mix, and at the end one common scale is applied to all of
// them before the conversion to 16-bit samples.
double mean_square(const std::vector<double> &x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

// Lengths come from mix, so each channel of part must be at least as long.
void add_scaled(FourChannels &mix, const FourChannels &part, double gain) {
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < mix[m].size(); ++i) mix[m][i] += gain * part[m][i];
    }
}

// Gain that puts `part` (at microphone 0) `ratio_db` below a power of `target`.
double gain_for(double target_power, const FourChannels &part, double ratio_db) {
    // A silent part gets gain 0 instead of a division by zero. For a target power of 0.01, a part
    // power of 0.04 and 10 dB, the gain is sqrt(0.25 * 0.1), about 0.158.
    const double p = mean_square(part[0]);
    return p > 0.0 ? std::sqrt(target_power / p * std::pow(10.0, -ratio_db / 10.0)) : 0.0;
}

// The recording cut or padded with silence to the scene's length.
std::vector<double> fitted(const std::vector<double> &x, size_t len) {
    std::vector<double> out(len, 0.0);
    std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(std::min(len, x.size())), out.begin());
    return out;
}

} // namespace

// kFile has no name here, so this function never returns it.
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
    // Independent seeds per component, all derived from the scene's seed;
    // built-in interferers after the first take theirs after the sensor's.
    Rng seeds(c.seed);
    // The order of these draws decides every scene a seed produces. All four are taken even if a
    // component is off, so switching the diffuse noise off leaves the sensor noise's random stream
    // unchanged.
    const uint64_t talker_seed = seeds.next(), interferer_seed = seeds.next();
    const uint64_t diffuse_seed = seeds.next(), sensor_seed = seeds.next();

    std::vector<double> voice;
    if (c.talker_samples.empty()) {
        VoiceParams talker_voice;
        talker_voice.seed = talker_seed;
        voice = synthesize_speech_like(len, c.rate, talker_voice);
    } else {
        voice = fitted(c.talker_samples, len);
    }
    FourChannels talker;
    if (c.room.enabled) {
        RoomRender in_room = render_in_room(voice, c.talker_angle, mics, c.room, speed, c.rate);
        talker = std::move(in_room.mics);
        // From here voice is the talker at the array centre with echoes. The plane-wave branch
        // needs no such step, since the origin hears the source as given.
        voice = std::move(in_room.centre);
    } else {
        talker = render_plane_wave(voice, c.talker_angle, mics, speed, c.rate);
    }
    const double level = std::pow(10.0, c.talker_level_db / 20.0);
    // The level is an RMS value: -28 dB is about 0.04. The floor keeps a silent recording from
    // dividing by zero, and its samples simply stay zero.
    const double talker_gain = level / std::sqrt(std::max(mean_square(talker[0]), 1e-30));
    for (auto &ch : talker) {
        for (double &v : ch) v *= talker_gain;
    }
    for (double &v : voice) v *= talker_gain;  // as the array centre hears it
    const double talker_power = mean_square(talker[0]);

    // A copy, because the talker alone is still needed for the reference output.
    FourChannels mix = talker;
    std::vector<double> interference(len, 0.0);
    bool first_builtin = true;
    for (const InterfererSource &interferer : c.interferers) {
        std::vector<double> source;
        if (interferer.kind == InterfererKind::kNone) continue;
        // The first built-in interferer uses the seed drawn before the noise seeds. Recordings
        // draw none, so adding one does not change the sound of the built-in ones.
        const uint64_t seed = first_builtin ? interferer_seed : seeds.next();
        if (interferer.kind == InterfererKind::kTalker) {
            VoiceParams other;
            other.f0_hz = 205.0;
            other.lead_silence_s = 0.05;
            other.seed = seed;
            source = synthesize_speech_like(len, c.rate, other);
        } else if (interferer.kind == InterfererKind::kMusic) {
            source = synthesize_tonal_music(len, c.rate, seed);
        } else {
            source = fitted(interferer.samples, len);
        }
        if (interferer.kind != InterfererKind::kFile) first_builtin = false;
        FourChannels part;
        if (c.room.enabled) {
            RoomRender in_room = render_in_room(source, interferer.angle, mics, c.room, speed, c.rate);
            part = std::move(in_room.mics);
            source = std::move(in_room.centre);
        } else {
            part = render_plane_wave(source, interferer.angle, mics, speed, c.rate);
        }
        // The ratio is set on the rendered signal at microphone 0, and the same gain goes to the
        // centre signal so that both stay consistent.
        const double gain = gain_for(talker_power, part, interferer.sir_db);
        add_scaled(mix, part, gain);
        for (size_t i = 0; i < len; ++i) interference[i] += gain * source[i];
    }
    FourChannels noise;
    // Zero-filled up front, because the output loop reads these channels even when both noises are
    // off.
    for (auto &ch : noise) ch.assign(len, 0.0);
    if (c.diffuse) {
        const FourChannels part = render_diffuse_noise(len, mics, speed, c.rate, diffuse_seed);
        const double gain = gain_for(talker_power, part, c.diffuse_snr_db);
        add_scaled(mix, part, gain);
        add_scaled(noise, part, gain);
    }
    if (c.sensor) {
        // One generator runs on through all four channels, so each microphone gets its own noise.
        // The gain measured at microphone 0 serves all of them.
        Rng rng(sensor_seed);
        FourChannels part;
        for (auto &ch : part) {
            ch.resize(len);
            for (double &v : ch) v = rng.gaussian();
        }
        const double gain = gain_for(talker_power, part, c.sensor_snr_db);
        add_scaled(mix, part, gain);
        add_scaled(noise, part, gain);
    }

    Scene scene;
    scene.rate = c.rate;
    double peak = 0.0;
    for (const auto &ch : mix) {
        for (double v : ch) peak = std::max(peak, std::fabs(v));
    }
    // Keep the mix below full scale; the parts follow the same scale.
    constexpr double kCeiling = 0.97;
    // One factor for all channels preserves the mixing ratios and the level differences between
    // microphones. A peak of 1.94 gives 0.5, and a mix already under the ceiling is left alone.
    const double k = peak > kCeiling ? kCeiling / peak : 1.0;
    scene.headroom_scale = k;
    scene.mics.resize(4 * len);
    scene.noise.resize(4 * len);
    scene.reference.resize(len);
    scene.target.resize(len);
    scene.interference.resize(len);
    for (size_t i = 0; i < len; ++i) {
        for (int m = 0; m < 4; ++m) {
            // Samples are interleaved by frame: microphone 1 of frame 2 is at index 9.
            scene.mics[4 * i + m] = to_int16(mix[m][i] * k);
            scene.noise[4 * i + m] = to_int16(noise[m][i] * k);
        }
        scene.reference[i] = to_int16(talker[0][i] * k);
        scene.target[i] = to_int16(voice[i] * k);
        scene.interference[i] = to_int16(interference[i] * k);
    }
    return scene;
}

} // namespace ovntool
