// The direction finder for Python: the implementation of doa_core.h.
#include "doa_core.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "sample_view.h"

namespace py = pybind11;

namespace ovnpy {
namespace {

// Cuts a four-channel stream into 128-frame blocks, runs the direction finder on the completed
// ones and returns the results as NumPy arrays. DoaHandle owns the library's memory and runs
// single frames; DoaCore adds the partial block carried between calls, the mutex and the
// conversion from Python arrays. Results gather in a plain vector while the interpreter lock is
// released, and become Python objects only after it is held again. A partial block waits for more
// input, for flush() to pad it, or for reset() to drop it.
py::dict as_arrays(const std::vector<DoaResult> &results) {
    const py::ssize_t n = static_cast<py::ssize_t>(results.size());
    py::array_t<float> angle(n), confidence(n), frame_angle(n);
    py::array_t<int8_t> speech(n);
    // Index i is the same frame in all four arrays. With no completed frame they are empty, but
    // the four keys are still there.
    for (py::ssize_t i = 0; i < n; ++i) {
        angle.mutable_data()[i] = results[static_cast<size_t>(i)].angle;
        confidence.mutable_data()[i] = results[static_cast<size_t>(i)].confidence;
        frame_angle.mutable_data()[i] = results[static_cast<size_t>(i)].frame_angle;
        speech.mutable_data()[i] = static_cast<int8_t>(results[static_cast<size_t>(i)].speech);
    }
    py::dict d;
    d["angle"] = angle;
    d["confidence"] = confidence;
    d["frame_angle"] = frame_angle;
    d["speech"] = speech;
    return d;
}

} // namespace

DoaHandle::DoaHandle(int rate, float spacing_cm, uint32_t geometry, const std::array<float, 8> &p,
                     uint32_t temperature) {
    buffer_.assign((OvnDoa_GetBufferSize() + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    // Filled by position, so the values must follow the field order of BfInit: frame length, rate,
    // spacing, microphone count.
    const BfInit init{DoaCore::kFrame, rate, spacing_cm, DoaCore::kMics};
    const BfArbitraryShape shape{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    // Init returns a code rather than a pointer; buffer_ itself is what the later calls receive as
    // the handle.
    const uint32_t code = OvnDoa_Init(buffer_.data(), &init, geometry, &shape, temperature);
    if (code != OVNDOA_OK) raise_library_error("the direction finder's set-up", code);
}

DoaResult DoaHandle::run(const int16_t *frame) {
    DoaResult r{};
    OvnDoa_Run(buffer_.data(), frame, &r);  // cannot fail on a handle Init set up
    return r;
}

void DoaHandle::reset() {
    OvnDoa_Reset(buffer_.data());
}

DoaCore::DoaCore(int rate, float spacing_cm, uint32_t geometry, const std::array<float, 8> &positions,
                 uint32_t temperature)
    : handle_(rate, spacing_cm, geometry, positions, temperature) {
    std::memset(pending_, 0, sizeof pending_);
}

py::dict DoaCore::process(const py::array &x) {
    const SampleView v = view_samples(x, kMics);
    std::vector<DoaResult> results;
    // Room for the most frames this call can complete, since at most 127 are carried in. With 100
    // pending and 300 new, 28 + 128 + 128 complete three blocks (300 / 128 + 1) and 16 stay
    // pending.
    results.reserve(v.frames / kFrame + 1);
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        size_t pos = 0;
        while (pos < v.frames) {
            pos += fill_block(v, pos, pending_, &pending_frames_, kFrame, &clipped_);
            if (pending_frames_ == kFrame) {
                results.push_back(handle_.run(pending_));
                // Must be cleared once the block is used: a full block makes fill_block() take
                // nothing, and the loop would never advance.
                pending_frames_ = 0;
            }
        }
    }
    return as_arrays(results);
}

// Pads and runs the partial block but does not reset the finder, so a separate stream needs
// reset() as well.
py::dict DoaCore::flush() {
    std::vector<DoaResult> results;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        if (pending_frames_ > 0) {
            std::fill(pending_ + pending_frames_ * kMics, pending_ + kFrame * kMics, int16_t{0});
            results.push_back(handle_.run(pending_));
            pending_frames_ = 0;
        }
    }
    return as_arrays(results);
}

void DoaCore::reset() {
    std::lock_guard<std::mutex> lock(busy_);
    handle_.reset();
    // Setting the count is enough to drop the partial block, as old samples are overwritten or
    // padded over before the next run. The clipped count stays.
    pending_frames_ = 0;
}

} // namespace ovnpy
