// The stem files of a simulated scene: the implementation of stems.h.
#include "io/stems.h"

#include "io/audio_io.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Position of the extension's dot in the last path component, or npos.
size_t extension_dot(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // A name that starts with its only dot, such as "dir/.wav", counts as having no extension, so
    // the stem functions never split off an empty base name.
    if (dot == std::string::npos || dot < base || dot == base) return std::string::npos;
    return dot;
}

std::vector<double> as_fractions(const std::vector<int16_t> &samples) {
    std::vector<double> x(samples.size());
    // Dividing by 32768 mirrors the scale in to_int16: -32768 becomes exactly -1.0 and 32767 stays
    // just below 1.
    for (size_t i = 0; i < samples.size(); ++i) x[i] = samples[i] / 32768.0;
    return x;
}

} // namespace

std::string stem_path(const std::string &out, const std::string &part) {
    const size_t dot = extension_dot(out);
    if (dot == std::string::npos) return out + "." + part + ".wav";
    return out.substr(0, dot) + "." + part + out.substr(dot);
}

// Undoes stem_path() for the target and applies it for another part: "dir/scene.target.wav" loses
// ".wav", then ".target", and gets ".noise" and ".wav" back.
std::string sibling_stem(const std::string &target, const std::string &part) {
    const size_t dot = extension_dot(target);
    if (dot == std::string::npos) return {};
    const std::string stem = target.substr(0, dot);
    const std::string tag = ".target";
    // The length test comes first because compare() would otherwise start before the beginning of
    // a short stem; it also rejects a stem that is nothing but ".target".
    if (stem.size() <= tag.size() || stem.compare(stem.size() - tag.size(), tag.size(), tag) != 0) return {};
    return stem.substr(0, stem.size() - tag.size()) + "." + part + target.substr(dot);
}

// `rate` may be null when the caller does not need it, and is left unset if the channel check
// throws.
std::vector<double> read_mono(const std::string &path, int *rate) {
    const Audio a = read_audio(path);
    if (a.info.channels != 1) {
        throw ToolError("'" + path + "' has " + std::to_string(a.info.channels) +
                        " channels; a mono file is needed.");
    }
    if (rate != nullptr) *rate = a.info.rate;
    return as_fractions(a.samples);
}

// An empty path leaves its member of the result as constructed. Rates must match exactly, since
// nothing here resamples; lengths are not compared.
ScoreStems read_stems(const std::string &interferer, const std::string &noise, int rate) {
    ScoreStems stems;
    if (!interferer.empty()) {
        int r = 0;
        stems.interferer = read_mono(interferer, &r);
        if (r != rate) {
            throw ToolError("'" + interferer + "' is at " + std::to_string(r) + " Hz, the reference at " +
                            std::to_string(rate) + " Hz.");
        }
    }
    if (!noise.empty()) {
        const Audio a = read_audio(noise);
        if (a.info.rate != rate) {
            throw ToolError("'" + noise + "' is at " + std::to_string(a.info.rate) + " Hz, the reference at " +
                            std::to_string(rate) + " Hz.");
        }
        if (a.info.channels < 1 || a.info.channels > 4) {
            throw ToolError("'" + noise + "' has " + std::to_string(a.info.channels) +
                            " channels; the noise stem has one to four.");
        }
        const size_t c = static_cast<size_t>(a.info.channels);
        // One vector per channel, each sized to the frame count, so the loop below can assign by
        // index.
        stems.noise.assign(c, std::vector<double>(a.frames()));
        for (size_t i = 0; i < a.frames(); ++i) {
            // Separates the interleaved channels: with four of them, frame 2 of channel 1 comes
            // from sample 2 * 4 + 1 = 9.
            for (size_t m = 0; m < c; ++m) stems.noise[m][i] = a.samples[i * c + m] / 32768.0;
        }
    }
    return stems;
}

} // namespace ovntool
