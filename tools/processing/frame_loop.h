// The frame loop shared by the commands that beamform a whole signal: reads
// 4-channel frames, pads the last one, runs the beamformer and hands on the
// mono output, by default shifted by one frame so that output sample n lines
// up with input sample n (one extra frame of silence flushes the end).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "processing/beamformer.h"

namespace ovntool {

struct FrameLoopIo {
    // Fills up to `frames` interleaved 4-channel frames; returns how many (0 at the end).
    std::function<size_t(int16_t *, size_t frames)> read;
    std::function<void(const int16_t *, size_t samples)> write;
    // The look angle of frame i (samples 128 i .. 128 i + 127).
    std::function<float(long frame)> angle;
    // Called after every frame with the number of samples written so far.
    std::function<void(uint64_t written)> progress;
};

// Returns the number of samples written (the number read).
uint64_t run_frame_loop(Beamformer &bf, const FrameLoopIo &io, bool keep_latency);

// The whole signal at once: `frames` interleaved 4-channel frames in, the
// aligned mono output (same length) back.
std::vector<int16_t> beamform_signal(const int16_t *input, size_t frames, int rate,
                                     const BeamformerSettings &settings);

} // namespace ovntool
