// The beamformer for Python: one OvnBf_* handle in memory the object owns,
// driven with arrays of any length. Input is re-blocked into 128-sample
// frames; every call gives back as many output samples as it was given, so
// the output lags the input by a fixed `kLatency` samples (the library's one
// frame plus one frame of re-blocking). Settings go straight to the matching
// OvnBf_* call; the pure-Python layer maps keywords onto them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <pybind11/numpy.h>

#include "doa_core.h"
#include "ovnaudio.h"

namespace ovnpy {

class BfCore {
public:
    static constexpr int kFrame = 128;
    static constexpr int kMics = 4;
    static constexpr int kLatency = 2 * kFrame;

    BfCore(int rate, float spacing_cm);
    ~BfCore();
    BfCore(const BfCore &) = delete;
    BfCore &operator=(const BfCore &) = delete;

    void set_config(uint32_t temperature, int32_t noise_threshold_db, uint32_t noise_estimation,
                    float output_gain, uint32_t vad_enable, int32_t diagonal_loading);
    void set_shape(uint32_t array_geometry);
    void set_positions(const std::array<float, 8> &xy_cm);
    void set_mode(uint32_t mode, float angle);
    void set_intensity(uint32_t intensity);
    void set_pf_flow(uint32_t flow);
    void set_calibration(uint32_t flag);
    void set_band_loading(const std::array<int32_t, 6> &edges, const std::array<int32_t, 7> &intensities);

    // The look direction of the frames that follow (degrees). In mode 1 a
    // new angle redesigns the fixed beam before the next frame.
    void set_look(float angle);
    float look() const { return look_; }
    // From now on every frame is steered by a direction finder on the same
    // array, run on the frame just before the beamformer (as the tool's
    // --angle auto does): the track once a talker is found, the look until then.
    void steer_automatically(uint32_t geometry, const std::array<float, 8> &positions, uint32_t temperature);

    // x: (n, 4) int16/float32/float64; returns n output samples.
    pybind11::array_t<int16_t> process(const pybind11::array &x);
    // The last kLatency samples of the stream: the pending input completed
    // with silence. The handle then needs restart() before another stream.
    pybind11::array_t<int16_t> flush();
    // A fresh handle (settings must be made again) and empty queues.
    void restart();

    uint64_t clipped() const { return clipped_; }

private:
    void check(uint32_t code, const char *what) const;
    // Runs the completed input frame; returns the library's code. The finder
    // hears only frames that hold input (not the silence of a flush).
    uint32_t run_pending(bool holds_input);
    void init_handle();

    int rate_;
    float spacing_cm_;
    std::vector<uint64_t> buffer_;  // 8-byte aligned working buffer
    void *handle_ = nullptr;
    uint32_t mode_ = 0;
    float look_ = 0.0f;
    float designed_angle_ = 0.0f;
    std::unique_ptr<DoaHandle> finder_;  // set by steer_automatically

    std::mutex busy_;  // one call at a time per object
    int16_t pending_[kFrame * kMics];
    int pending_frames_ = 0;
    // Output not yet handed back: at most two frames plus the latency.
    std::array<int16_t, 4 * kFrame> queue_;
    int queue_size_ = 0;
    uint64_t clipped_ = 0;
};

} // namespace ovnpy
