// The beamformer for Python: the implementation of bf_core.h.
#include "bf_core.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "errors.h"
#include "sample_view.h"

namespace py = pybind11;

namespace ovnpy {
namespace {

// Drops the first n samples of the output queue.
void pop_front(int16_t *queue, int *size, int n) {
    // The source and destination overlap whenever more than n samples stay behind, so memmove is
    // needed rather than memcpy. n must lie between 0 and *size.
    std::memmove(queue, queue + n, static_cast<size_t>(*size - n) * sizeof(int16_t));
    *size -= n;
}

} // namespace

// The byte count is rounded up to whole 64-bit words: 1001 bytes would give 126 words, or 1008
// bytes. The buffer is allocated once and keeps its address, so restart() can set up a new handle
// in the same memory.
BfCore::BfCore(int rate, float spacing_cm) : rate_(rate), spacing_cm_(spacing_cm) {
    const uint32_t bytes = OvnBf_GetBufferSize();
    buffer_.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    init_handle();
}

BfCore::~BfCore() {
    // The handle goes first, while buffer_, which it lives in, still exists; the members are
    // destroyed after this body.
    if (handle_ != nullptr) OvnBf_Free(handle_);
}

// Shared by the constructor and restart(). Besides the handle it resets the mode, look and finder,
// so a restarted object no longer steers itself until steer_automatically() is called again. The
// clipped count is left running.
void BfCore::init_handle() {
    BfInit init{};
    init.point_number = kFrame;
    init.sample_rate = rate_;
    init.microphone_distance = spacing_cm_;
    init.mic_num = kMics;
    handle_ = OvnBf_Init(buffer_.data(), &init);
    if (handle_ == nullptr) {
        // Init reports failure by a null pointer and gives no code, so -1 stands in for one.
        raise_library_error("a beamformer at " + std::to_string(rate_) + " Hz with " +
                                std::to_string(spacing_cm_) + " cm spacing",
                            -1);
    }
    std::memset(pending_, 0, sizeof pending_);
    pending_frames_ = 0;
    // The stream starts with one frame of silence: the re-blocking delay.
    queue_.fill(0);
    // This starts the balance the streaming relies on: between blocks, pending_frames_ +
    // queue_size_ is kFrame.
    queue_size_ = kFrame;
    mode_ = 0;
    look_ = 0.0f;
    designed_angle_ = 0.0f;
    finder_.reset();
}

void BfCore::restart() {
    std::lock_guard<std::mutex> lock(busy_);
    if (handle_ != nullptr) OvnBf_Free(handle_);
    // Cleared before the new set-up, because init_handle() may throw and the destructor would
    // otherwise free the old handle twice.
    handle_ = nullptr;
    init_handle();
}

void BfCore::check(uint32_t code, const char *what) const {
    // Raising needs the interpreter lock, so process() and flush() carry their code out of the
    // unlocked section before calling this.
    if (code != OVNBF_OK) raise_library_error(what, code);
}

void BfCore::set_config(uint32_t temperature, int32_t noise_threshold_db, uint32_t noise_estimation,
                        float output_gain, uint32_t vad_enable, int32_t diagonal_loading) {
    BfConfig c{};
    c.temperature = temperature;
    c.noise_threshold_db = noise_threshold_db;
    c.Noise_estimation = noise_estimation;
    c.output_gain = output_gain;
    c.vad_enable = vad_enable;
    c.diagonal_loading = diagonal_loading;
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetConfig(handle_, &c), "the configuration");
}

void BfCore::set_shape(uint32_t array_geometry) {
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetShape(handle_, array_geometry), "the layout");
}

void BfCore::set_positions(const std::array<float, 8> &p) {
    const BfArbitraryShape shape{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetArbitraryShape(handle_, &shape), "the microphone positions");
}

void BfCore::set_mode(uint32_t mode, float angle) {
    std::lock_guard<std::mutex> lock(busy_);
    // A refusal throws here, so the three fields below keep describing the last accepted mode.
    check(OvnBf_SetMode(handle_, mode, angle), "the mode");
    mode_ = mode;
    look_ = angle;
    // Marks the beam as already designed for this angle, which spares run_pending() a second
    // OvnBf_SetMode call.
    designed_angle_ = angle;
}

void BfCore::set_intensity(uint32_t intensity) {
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetAdaptiveIntensity(handle_, intensity), "the intensity");
}

void BfCore::set_pf_flow(uint32_t flow) {
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetPfFlow(handle_, flow), "the post-filter flow");
}

void BfCore::set_calibration(uint32_t flag) {
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_SetCalibration(handle_, flag), "the calibration");
}

void BfCore::set_band_loading(const std::array<int32_t, 6> &edges, const std::array<int32_t, 7> &intensities) {
    std::lock_guard<std::mutex> lock(busy_);
    check(OvnBf_DynamicLoading(handle_, edges.data(), intensities.data(), 1), "the band-loading table");
}

// Only stores the angle. In mode 1 the redesign happens in run_pending(), so a refused angle
// surfaces from process() or flush(), not here. With a finder active, the next confident result
// replaces it.
void BfCore::set_look(float angle) {
    std::lock_guard<std::mutex> lock(busy_);
    look_ = angle;
}

void BfCore::steer_automatically(uint32_t geometry, const std::array<float, 8> &positions, uint32_t temperature) {
    // Built before the lock is taken and before finder_ is touched: if the set-up throws, the
    // previous steering stays in force.
    auto finder = std::make_unique<DoaHandle>(rate_, spacing_cm_, geometry, positions, temperature);
    std::lock_guard<std::mutex> lock(busy_);
    finder_ = std::move(finder);
}

uint32_t BfCore::run_pending(bool holds_input) {
    if (finder_ && holds_input) {
        const DoaResult r = finder_->run(pending_);
        // Without confidence the last look is kept, so the beam holds its direction through frames
        // where the finder has no answer.
        if (r.confidence > 0.0f) look_ = r.angle;
    }
    if (mode_ == 1 && look_ != designed_angle_) {
        const uint32_t code = OvnBf_SetMode(handle_, 1, look_);
        if (code != OVNBF_OK) return code;
        // Recorded only after success, so a failed redesign is tried again on the next run.
        designed_angle_ = look_;
    }
    // The call takes a pointer; handing it a copy keeps look_ unchanged whatever it does with the
    // value.
    float angle = look_;
    // The new frame is appended behind the samples still waiting, so the queue needs room for
    // kFrame more. On failure neither the queue size nor the pending count moves.
    const uint32_t code = OvnBf_Run(handle_, pending_, queue_.data() + queue_size_, &angle);
    if (code != OVNBF_OK) return code;
    queue_size_ += kFrame;
    pending_frames_ = 0;
    return OVNBF_OK;
}

py::array_t<int16_t> BfCore::process(const py::array &x) {
    const SampleView v = view_samples(x, kMics);
    py::array_t<int16_t> out(static_cast<py::ssize_t>(v.frames));
    int16_t *o = out.mutable_data();
    uint32_t code = OVNBF_OK;
    {
        py::gil_scoped_release release;
        // Declared after the release, so busy_ is unlocked before the interpreter lock is taken
        // back. The other order could deadlock with a setter that holds the interpreter lock while
        // waiting for busy_.
        std::lock_guard<std::mutex> lock(busy_);
        size_t pos = 0;
        while (pos < v.frames && code == OVNBF_OK) {
            // Two calls of 100 samples show the flow. The first returns 100 of the initial zeros
            // and leaves 28 queued. The second takes 28, completes a frame (queue 156) and hands
            // out 28, then takes 72 and hands out 72, leaving 72 pending and 56 queued.
            const size_t take = fill_block(v, pos, pending_, &pending_frames_, kFrame, &clipped_);
            if (pending_frames_ == kFrame) code = run_pending(true);
            if (code != OVNBF_OK) break;
            // The queue always holds at least `take` samples here: one frame
            // of delay is never handed out before its frame is complete.
            std::memcpy(o + pos, queue_.data(), take * sizeof(int16_t));
            pop_front(queue_.data(), &queue_size_, static_cast<int>(take));
            pos += take;
        }
    }
    check(code, "a frame");
    return out;
}

py::array_t<int16_t> BfCore::flush() {
    py::array_t<int16_t> out(kLatency);
    uint32_t code = OVNBF_OK;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        // With 72 frames pending and 56 samples queued, the first run gives 184 and the second,
        // pure silence, 312; 256 are returned. With nothing pending, one silent run takes the
        // queue from 128 to 256.
        while (queue_size_ < kLatency && code == OVNBF_OK) {
            // Read before the count is forced to kFrame below; run_pending() sets it back to 0, so
            // a second round counts as silence.
            const bool holds_input = pending_frames_ > 0;
            std::fill(pending_ + pending_frames_ * kMics, pending_ + kFrame * kMics, int16_t{0});
            pending_frames_ = kFrame;
            code = run_pending(holds_input);
        }
        if (code == OVNBF_OK) {
            std::memcpy(out.mutable_data(), queue_.data(), kLatency * sizeof(int16_t));
            pop_front(queue_.data(), &queue_size_, kLatency);
        }
    }
    check(code, "a frame");
    return out;
}

} // namespace ovnpy
