// The voice activity detector for Python: one OvnVad_* handle over arrays of
// any length, re-blocked into 128-sample frames (the command-line tool's
// frame), one decision per completed frame.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <pybind11/numpy.h>

namespace ovnpy {

class VadCore {
public:
    static constexpr int kFrame = 128;

    VadCore(int rate, uint32_t sensitivity, int channels);
    ~VadCore();
    VadCore(const VadCore &) = delete;
    VadCore &operator=(const VadCore &) = delete;

    // x: (n,) or (n, channels); returns one 0/1 decision per frame completed.
    pybind11::array_t<int8_t> process(const pybind11::array &x);
    // The decision of the pending partial frame completed with silence (none
    // when nothing is pending); the detector then starts afresh.
    pybind11::array_t<int8_t> flush();
    void restart();

private:
    void open();
    void close();

    int rate_;
    uint32_t sensitivity_;
    int channels_;
    void *handle_ = nullptr;  // the malloc'd working buffer, owned here
    std::mutex busy_;
    std::vector<int16_t> pending_;
    int pending_frames_ = 0;
    uint64_t clipped_ = 0;
};

} // namespace ovnpy
