// The frame loop shared by the commands that beamform a whole signal: the
// implementation of frame_loop.h.
#include "processing/frame_loop.h"

#include <algorithm>
#include <cstring>

namespace ovntool {

uint64_t run_frame_loop(Beamformer &bf, const FrameLoopIo &io, bool keep_latency) {
    const long skip = keep_latency ? 0 : kFrame;
    std::vector<int16_t> in(kFrame * kMics), out(kFrame);
    long read_total = 0, written = 0, produced = 0;
    bool eof = false;
    for (long frame = 0;; ++frame) {
        size_t got = 0;
        if (!eof) {
            got = io.read(in.data(), kFrame);
            eof = got < static_cast<size_t>(kFrame);
            read_total += static_cast<long>(got);
        }
        if (eof && written >= read_total) break;
        std::fill(in.begin() + static_cast<long>(got) * kMics, in.end(), int16_t{0});
        bf.run(in.data(), out.data(), io.angle ? io.angle(frame) : 0.0f);
        // Output sample j of this frame is sample produced + j of the delayed
        // stream and sample produced + j - skip of the aligned output.
        const long lo = std::max<long>(0, skip - produced);
        const long hi = std::min<long>(kFrame, read_total + skip - produced);
        if (hi > lo) {
            io.write(out.data() + lo, static_cast<size_t>(hi - lo));
            written += hi - lo;
        }
        produced += kFrame;
        if (io.progress) io.progress(static_cast<uint64_t>(written));
    }
    return static_cast<uint64_t>(written);
}

std::vector<int16_t> beamform_signal(const int16_t *input, size_t frames, int rate,
                                     const BeamformerSettings &settings) {
    Beamformer bf(rate, settings);
    std::vector<int16_t> output;
    output.reserve(frames);
    size_t pos = 0;
    FrameLoopIo io;
    io.read = [&](int16_t *dst, size_t n) {
        const size_t take = std::min(n, frames - pos);
        std::memcpy(dst, input + pos * kMics, take * kMics * sizeof(int16_t));
        pos += take;
        return take;
    };
    io.write = [&](const int16_t *src, size_t n) { output.insert(output.end(), src, src + n); };
    const float angle = settings.angle;
    io.angle = [angle](long) { return angle; };
    run_frame_loop(bf, io, false);
    return output;
}

} // namespace ovntool
