// The voice activity detector for Python: the implementation of vad_core.h.
#include "vad_core.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "errors.h"
#include "ovnaudio.h"
#include "sample_view.h"

namespace py = pybind11;

namespace ovnpy {

// Cuts a one- or two-channel stream into 128-frame blocks and turns the detector's answer for a
// completed block into 0 or 1. open() and close() manage the library handle and take no lock
// themselves; restart() wraps both in the mutex. The partial block lives in pending_ between
// calls, and must have its size before open() clears it. flush() ends a stream by padding that
// block and then replacing the detector.
VadCore::VadCore(int rate, uint32_t sensitivity, int channels)
    : rate_(rate), sensitivity_(sensitivity), channels_(channels) {
    if (channels != 1 && channels != 2) throw py::value_error("channels must be 1 or 2");
    pending_.assign(static_cast<size_t>(kFrame * channels), 0);
    open();
}

VadCore::~VadCore() {
    close();
}

void VadCore::open() {
    // Allocated with malloc because a successful Init passes the buffer to a handle whose
    // OvnVad_Free call releases it.
    void *buffer = std::malloc(OvnVad_GetBufferSize());
    if (buffer == nullptr) throw std::bad_alloc();
    VadInit init{};
    init.point_number = kFrame;
    init.channel_num = channels_;
    init.sample_rate = rate_;
    void *vad = OvnVad_Init(buffer, &init);
    if (vad == nullptr) {
        // Without a handle close() has nothing to free, so the buffer is released here, before the
        // call below throws.
        std::free(buffer);
        raise_library_error("a detector at " + std::to_string(rate_) + " Hz", -1);
    }
    // Stored before the configuration, so that close() can release it if a later step is refused.
    handle_ = vad;
    VadConfig config{};
    config.delay_frame = 0;
    config.sensitivity = sensitivity_;
    const int32_t configured = OvnVad_Config(handle_, &config);
    // The mode is set only if the configuration was accepted; otherwise the first code is carried
    // along, and the error names the step that failed.
    const int32_t moded = configured == 0 ? OvnVad_SetMode(handle_, 1) : configured;
    if (configured != 0 || moded != 0) {
        close();
        raise_library_error(configured != 0 ? "the detector's sensitivity" : "the detector's mode",
                            configured != 0 ? configured : moded);
    }
    std::fill(pending_.begin(), pending_.end(), int16_t{0});
    pending_frames_ = 0;
}

void VadCore::close() {
    if (handle_ != nullptr) OvnVad_Free(handle_);  // frees the working buffer
    handle_ = nullptr;
}

// Drops a partial block without a decision; the clipped count runs on.
void VadCore::restart() {
    std::lock_guard<std::mutex> lock(busy_);
    close();
    open();
}

py::array_t<int8_t> VadCore::process(const py::array &x) {
    const SampleView v = view_samples(x, static_cast<size_t>(channels_));
    std::vector<int8_t> decisions;
    decisions.reserve(v.frames / kFrame + 1);
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        size_t pos = 0;
        while (pos < v.frames) {
            pos += fill_block(v, pos, pending_.data(), &pending_frames_, kFrame, &clipped_);
            if (pending_frames_ == kFrame) {
                // Only a return of exactly 1 gives 1; other values become 0.
                decisions.push_back(OvnVad_Run(handle_, pending_.data()) == 1 ? 1 : 0);
                pending_frames_ = 0;
            }
        }
    }
    // Python arrays are created only here, with the interpreter lock held again.
    py::array_t<int8_t> out(static_cast<py::ssize_t>(decisions.size()));
    std::copy(decisions.begin(), decisions.end(), out.mutable_data());
    return out;
}

py::array_t<int8_t> VadCore::flush() {
    std::vector<int8_t> decisions;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        if (pending_frames_ > 0) {
            // The offset counts samples, not frames: with 100 frames of two channels pending,
            // entries 200 to 255 are zeroed.
            std::fill(pending_.begin() + pending_frames_ * channels_, pending_.end(), int16_t{0});
            decisions.push_back(OvnVad_Run(handle_, pending_.data()) == 1 ? 1 : 0);
            pending_frames_ = 0;
        }
    }
    // Outside the block above for two reasons: restart() locks busy_ itself, and a std::mutex
    // cannot be locked twice by one thread; and a refused set-up raises, which needs the
    // interpreter lock. It runs even when nothing was pending.
    restart();
    py::array_t<int8_t> out(static_cast<py::ssize_t>(decisions.size()));
    std::copy(decisions.begin(), decisions.end(), out.mutable_data());
    return out;
}

} // namespace ovnpy
