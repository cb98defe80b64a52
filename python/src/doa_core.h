// The direction finder for Python: one OvnDoa_* handle over arrays of any
// length, re-blocked into 128-sample frames, one result per completed frame.
// The beamformer uses one too when it steers itself (look="auto").
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pybind11/numpy.h>

#include "ovnaudio.h"

namespace ovnpy {

// A finder handle in memory it owns; throws ovnaudio.Error when Init refuses.
class DoaHandle {
public:
    DoaHandle(int rate, float spacing_cm, uint32_t geometry, const std::array<float, 8> &positions,
              uint32_t temperature);
    DoaResult run(const int16_t *frame);
    void reset();

private:
    std::vector<uint64_t> buffer_;  // 8-byte aligned working buffer
};

class DoaCore {
public:
    static constexpr int kFrame = 128;
    static constexpr int kMics = 4;

    DoaCore(int rate, float spacing_cm, uint32_t geometry, const std::array<float, 8> &positions,
            uint32_t temperature);

    // x: (n, 4); returns a dict of arrays (angle, confidence, frame_angle,
    // speech), one entry per frame completed.
    pybind11::dict process(const pybind11::array &x);
    // The result of the pending partial frame completed with silence (none
    // when nothing is pending).
    pybind11::dict flush();
    void reset();

private:
    DoaHandle handle_;
    std::mutex busy_;
    int16_t pending_[kFrame * kMics];
    int pending_frames_ = 0;
    uint64_t clipped_ = 0;
};

} // namespace ovnpy
