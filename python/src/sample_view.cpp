// A read-only view of the caller's sample array: the implementation of
// sample_view.h.
#include "sample_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace ovnpy {

// Reads the caller's NumPy array in place and delivers it as interleaved 16-bit blocks.
// view_samples() checks type and shape and records a raw pointer with byte strides; fill_block()
// works out how many frames fit, and copy_frames() fetches them, sending floating-point samples
// through float_to_int16(). The view does not keep the array alive, so the caller must. Only
// view_samples() touches Python objects and needs the interpreter lock; the copying can run
// without it.
int16_t float_to_int16(double x, bool *clipped) {
    if (!std::isfinite(x)) {
        *clipped = true;
        return 0;
    }
    // The range test follows the rounding: 1.0 gives 32768 and is clipped to 32767, while -1.0
    // gives -32768 and fits.
    const double v = std::nearbyint(x * 32768.0);
    if (v > 32767.0 || v < -32768.0) {
        *clipped = true;
        return v > 0 ? int16_t{32767} : int16_t{-32768};
    }
    *clipped = false;
    return static_cast<int16_t>(v);
}

SampleView view_samples(const py::array &x, size_t channels) {
    SampleView v;
    const py::dtype dt = x.dtype();
    // Compares dtype objects by identity, so a byte-swapped int16 array is refused and
    // copy_frames() can read native values.
    if (dt.is(py::dtype::of<int16_t>())) {
        v.kind = SampleView::kInt16;
    } else if (dt.is(py::dtype::of<float>())) {
        v.kind = SampleView::kFloat32;
    } else if (dt.is(py::dtype::of<double>())) {
        v.kind = SampleView::kFloat64;
    } else {
        throw py::type_error("samples must be int16, float32 or float64, not " +
                             py::str(static_cast<py::handle>(dt)).cast<std::string>());
    }
    // A one-channel caller may pass (n, 1) as well as (n,).
    if (x.ndim() == 2 && static_cast<size_t>(x.shape(1)) == channels) {
        v.frames = static_cast<size_t>(x.shape(0));
        v.frame_stride = x.strides(0);
        v.channel_stride = x.strides(1);
    } else if (x.ndim() == 1 && channels == 1) {
        v.frames = static_cast<size_t>(x.shape(0));
        v.frame_stride = x.strides(0);
        v.channel_stride = 0;
    } else {
        std::string shape = "(";
        for (py::ssize_t i = 0; i < x.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(x.shape(i));
        // Written as Python prints a tuple: (100,) for one dimension, (100, 2) for two.
        shape += x.ndim() == 1 ? ",)" : ")";
        throw py::value_error("samples must have the shape (n, " + std::to_string(channels) + "), not " + shape);
    }
    v.channels = channels;
    v.data = static_cast<const char *>(x.data());
    return v;
}

void copy_frames(const SampleView &v, size_t first, size_t count, int16_t *out, uint64_t *clipped) {
    for (size_t f = 0; f < count; ++f) {
        // The index is made signed because a stride can be negative, as in a reversed array.
        const char *frame = v.data + static_cast<ptrdiff_t>(first + f) * v.frame_stride;
        for (size_t c = 0; c < v.channels; ++c) {
            const char *p = frame + static_cast<ptrdiff_t>(c) * v.channel_stride;
            int16_t s = 0;
            bool clip = false;
            if (v.kind == SampleView::kInt16) {
                // memcpy, because a strided array need not place its samples at aligned addresses.
                std::memcpy(&s, p, sizeof s);
            } else if (v.kind == SampleView::kFloat32) {
                float x;
                std::memcpy(&x, p, sizeof x);
                s = float_to_int16(x, &clip);
            } else {
                double x;
                std::memcpy(&x, p, sizeof x);
                s = float_to_int16(x, &clip);
            }
            *clipped += clip ? 1 : 0;
            out[f * v.channels + c] = s;
        }
    }
}

size_t fill_block(const SampleView &v, size_t first, int16_t *block, int *filled, int length, uint64_t *clipped) {
    // With 100 of 128 frames filled and 300 left, it takes 28. *filled must not exceed length, nor
    // first exceed v.frames, or the unsigned differences wrap. A full block yields 0, so callers
    // empty it before asking again.
    const size_t take = std::min(static_cast<size_t>(length - *filled), v.frames - first);
    copy_frames(v, first, take, block + static_cast<size_t>(*filled) * v.channels, clipped);
    *filled += static_cast<int>(take);
    return take;
}

} // namespace ovnpy
