// A read-only view of the caller's (n, channels) array, whatever its sample
// type (int16, float32, float64) and strides: frames are copied out one at a
// time, so the caller's array itself is never copied. Floating-point samples
// become 16 bits as the command-line tool converts them: full scale is 1.0,
// rounded to nearest (ties to even) and clipped; NaN and infinities become 0.
// Clipped and non-finite samples are counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pybind11/numpy.h>

namespace ovnpy {

struct SampleView {
    enum Kind { kInt16, kFloat32, kFloat64 };
    const char *data = nullptr;
    Kind kind = kInt16;
    size_t frames = 0;
    size_t channels = 0;
    ptrdiff_t frame_stride = 0;    // bytes between frames
    ptrdiff_t channel_stride = 0;  // bytes between channels of a frame
};

// Checks the array (2-D with `channels` columns, or 1-D when channels is 1)
// and describes it; throws ValueError/TypeError with a sentence otherwise.
SampleView view_samples(const pybind11::array &x, size_t channels);

// Copies frames [first, first + count) as interleaved int16 into out and adds
// the clipped and non-finite samples to *clipped.
void copy_frames(const SampleView &v, size_t first, size_t count, int16_t *out, uint64_t *clipped);

// Streams in blocks: copies the frames from `first` on into the block of
// `length` frames that already holds *filled of them, until the block is
// full or the view ends; adds them to *filled and returns how many it took.
size_t fill_block(const SampleView &v, size_t first, int16_t *block, int *filled, int length, uint64_t *clipped);

// One floating-point sample as 16 bits (the tool's rule).
int16_t float_to_int16(double x, bool *clipped);

} // namespace ovnpy
