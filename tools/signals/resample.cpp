// Sample-rate conversion: the implementation of resample.h.
#include "signals/resample.h"

#include <cmath>
#include <samplerate.h>

#include "tool_error.h"

namespace ovntool {

// Converts the whole signal in a single one-channel libsamplerate call, passing through float
// buffers because that is the library's sample type.
std::vector<double> resample(const std::vector<double> &x, int from_rate, int to_rate) {
    if (from_rate == to_rate || x.empty()) return x;
    const double ratio = static_cast<double>(to_rate) / from_rate;
    std::vector<float> in(x.begin(), x.end());
    // The 16 spare frames leave room for rounding: 100 samples from 16000 to 48000 Hz get 316.
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(x.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    const int err = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
    if (err != 0) throw ToolError(std::string("resampling failed: ") + src_strerror(err));
    // Only the frames actually produced are returned, which drops the unused spare room.
    return std::vector<double>(out.begin(), out.begin() + data.output_frames_gen);
}

} // namespace ovntool
