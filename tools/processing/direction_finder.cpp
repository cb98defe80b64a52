// The direction finder of the command line: set-up from the beamformer's
// array settings, a whole-file pass, and the track as text, JSON and SVG.
#include "processing/direction_finder.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "io/angle_track.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Finds the direction of sound in a recording and formats the result. locate_all sets up a
// DirectionFinder from the reader's sample rate, feeds it the audio frame by frame and collects
// one DirectionFrame for each. track_text, track_json and track_svg then turn that list into
// output without touching the audio again. Library errors become ToolError, worded by
// doa_error_text.
std::string doa_error_text(uint32_t code) {
    switch (code) {
    case OVNDOA_ERR_SAMPLE_RATE: return "the sample rate";
    case OVNDOA_ERR_MIC_DISTANCE: return "the spacing (no usable band below spatial aliasing)";
    case OVNDOA_ERR_SHAPE: return "the microphone positions";
    case OVNDOA_ERR_TEMPERATURE: return "the temperature";
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "code 0x%08x", code);
        return buf;
    }
    }
}

std::string fixed(double v, int digits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

} // namespace

// Rounds the library's size up to whole 8-byte words, which also aligns the buffer. There is no
// separate handle: the same buffer is passed to OvnDoa_Init and to each OvnDoa_Run.
DirectionFinder::DirectionFinder(int rate, const BeamformerSettings &s) : buffer_((OvnDoa_GetBufferSize() + 7) / 8) {
    const BfInit init{kFrame, rate, s.spacing_cm, kMics};
    // Stays zero for a line or circle; geometry tells the library which layout applies.
    BfArbitraryShape shape{};
    uint32_t geometry = s.layout.kind == ArrayLayout::kCircle ? OVNDOA_GEOMETRY_CIRCLE : OVNDOA_GEOMETRY_LINE;
    if (s.layout.kind == ArrayLayout::kPositions) {
        const MicPositions &p = s.layout.positions_cm;
        shape = {static_cast<float>(p[0].x), static_cast<float>(p[0].y), static_cast<float>(p[1].x),
                 static_cast<float>(p[1].y), static_cast<float>(p[2].x), static_cast<float>(p[2].y),
                 static_cast<float>(p[3].x), static_cast<float>(p[3].y)};
        geometry = OVNDOA_GEOMETRY_POSITIONS;
    }
    const uint32_t code = OvnDoa_Init(buffer_.data(), &init, geometry, &shape, s.temperature);
    if (code != OVNDOA_OK) throw ToolError("the direction finder refused " + doa_error_text(code) + ".");
}

DoaResult DirectionFinder::run(const int16_t *input) {
    DoaResult r{};
    const uint32_t code = OvnDoa_Run(buffer_.data(), input, &r);
    if (code != OVNDOA_OK) throw ToolError("OvnDoa_Run failed with " + doa_error_text(code) + ".");
    return r;
}

std::vector<DirectionFrame> locate_all(AudioReader &reader, const BeamformerSettings &settings) {
    const int rate = reader.info().rate;
    DirectionFinder finder(rate, settings);
    std::vector<int16_t> frame(static_cast<size_t>(kFrame) * kMics);
    std::vector<DirectionFrame> out;
    for (long i = 0;; i++) {
        const size_t got = reader.read(frame.data(), kFrame);
        if (got == 0) break;
        // Fills a short last frame with silence, so no samples of the previous frame remain. With
        // 100 groups read, entries 400 to 511 are cleared.
        for (size_t k = got * kMics; k < frame.size(); k++) frame[k] = 0;
        const DoaResult r = finder.run(frame.data());
        out.push_back({frame_time(i, rate), r.angle, r.frame_angle, r.confidence, r.speech != 0});
        // A short read counts as the end of the input: 300 samples per channel give frames of 128,
        // 128 and 44, so three results.
        if (got < static_cast<size_t>(kFrame)) break;
    }
    return out;
}

std::string track_text(const std::vector<DirectionFrame> &frames) {
    std::ostringstream o;
    o << "# time_seconds angle_degrees: the direction finder's track\n";
    bool started = false;
    float last = 0.0f;
    for (const DirectionFrame &f : frames) {
        if (f.confidence <= 0.0f) continue;  // nobody found yet
        if (!started) {
            o << fixed(f.time_s, 4) << ' ' << fixed(f.angle, 2) << '\n';
            started = true;
            last = f.angle;
            continue;
        }
        // Compared with the last angle written, not the previous frame, so slow drift adds up: at
        // 0.04 degrees per frame, the third frame has moved 0.12 and is written.
        const float moved = std::fabs(f.angle - last);
        if (moved < 0.1f) continue;
        // A jump of more than 10 degrees is written as a step. Going from 20 to 50 at 1 s gives
        // the lines "1.0000 20.00" and "1.0000 50.00", with no ramp from the earlier point.
        if (moved > 10.0f) o << fixed(f.time_s, 4) << ' ' << fixed(last, 2) << '\n';
        o << fixed(f.time_s, 4) << ' ' << fixed(f.angle, 2) << '\n';
        last = f.angle;
    }
    // With no confident frame the track is still one valid line, angle 0 from time 0.
    if (!started) o << "0 0\n";
    return o.str();
}

std::string track_json(const std::vector<DirectionFrame> &frames, int rate, const std::string &layout) {
    std::ostringstream o;
    o << "{\"rate\": " << rate << ", \"layout\": \"" << layout << "\", \"frame_samples\": " << kFrame
      << ", \"frames\": [";
    for (size_t i = 0; i < frames.size(); i++) {
        const DirectionFrame &f = frames[i];
        // The comma goes before each entry but the first, so the list has no trailing comma and an
        // empty one still closes properly.
        o << (i ? ",\n" : "\n") << "  {\"time\": " << fixed(f.time_s, 4) << ", \"angle\": " << fixed(f.angle, 2)
          << ", \"frame_angle\": " << fixed(f.frame_angle, 2) << ", \"confidence\": " << fixed(f.confidence, 3)
          << ", \"speech\": " << (f.speech ? "true" : "false") << "}";
    }
    o << "\n]}\n";
    return o.str();
}

std::string track_svg(const std::vector<DirectionFrame> &frames, bool folded, const std::string &title) {
    const double w = 900, h = 360, left = 60, right = 20, top = 40, bottom = 40;
    const double lo = folded ? -90.0 : -180.0, hi = folded ? 90.0 : 180.0;
    // The lower limit keeps x_of from dividing by zero when the one frame is at time 0.
    const double duration = frames.empty() ? 1.0 : std::max(frames.back().time_s, 1e-3);
    auto x_of = [&](double t) { return left + (w - left - right) * t / duration; };
    // The highest angle is at the top: in the unfolded range 180 maps to y = 40, 0 to 180 and -180
    // to 320.
    auto y_of = [&](double a) { return top + (h - top - bottom) * (hi - a) / (hi - lo); };
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 "
      << w << ' ' << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    o << "<text x=\"" << left << "\" y=\"24\" font-size=\"14\">" << title << "</text>\n";
    // The small margin keeps rounding from dropping the last grid line. Both ranges get seven
    // lines, 30 or 60 degrees apart.
    for (double a = lo; a <= hi + 1e-9; a += folded ? 30.0 : 60.0) {
        o << "<line x1=\"" << left << "\" x2=\"" << w - right << "\" y1=\"" << fixed(y_of(a), 1) << "\" y2=\""
          << fixed(y_of(a), 1) << "\" stroke=\"#ddd\"/>\n";
        o << "<text x=\"" << left - 8 << "\" y=\"" << fixed(y_of(a) + 4, 1) << "\" text-anchor=\"end\">"
          << static_cast<int>(a) << "&#176;</text>\n";
    }
    // Wider steps keep the time labels apart: 12 s has 13 labels at 1 s steps, and so does 60 s at
    // 5 s steps.
    const double step = duration > 20 ? 5.0 : 1.0;
    for (double t = 0; t <= duration + 1e-9; t += step) {
        o << "<text x=\"" << fixed(x_of(t), 1) << "\" y=\"" << h - bottom + 18 << "\" text-anchor=\"middle\">"
          << fixed(t, 0) << " s</text>\n";
    }
    for (const DirectionFrame &f : frames) {
        if (f.confidence <= 0.0f || !f.speech) continue;
        // Dots show the angle of the single frame, while the line below shows the track. Opacity
        // grows with confidence: 0.5 gives 0.15 + 0.3 = 0.45.
        o << "<circle cx=\"" << fixed(x_of(f.time_s), 1) << "\" cy=\"" << fixed(y_of(f.frame_angle), 1)
          << "\" r=\"1.5\" fill=\"#1f77b4\" fill-opacity=\"" << fixed(0.15 + 0.6 * f.confidence, 2) << "\"/>\n";
    }
    // The points attribute stays open while the loop adds coordinates; the line after the loop
    // closes it, even if no frame qualified.
    o << "<polyline fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\" points=\"";
    bool any = false;
    double prev = 0.0;
    for (const DirectionFrame &f : frames) {
        // Skipped frames leave no gap: the line runs straight on to the next confident frame.
        if (f.confidence <= 0.0f) continue;
        // A wrap round the circle breaks the line instead of crossing the plot.
        if (any && std::fabs(f.angle - prev) > 180.0) o << "\"/>\n<polyline fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\" points=\"";
        o << fixed(x_of(f.time_s), 1) << ',' << fixed(y_of(f.angle), 1) << ' ';
        any = true;
        prev = f.angle;
    }
    o << "\"/>\n";
    o << "<text x=\"" << w - right << "\" y=\"24\" text-anchor=\"end\" fill=\"#d62728\">track</text>\n";
    o << "<text x=\"" << w - right - 60 << "\" y=\"24\" text-anchor=\"end\" fill=\"#1f77b4\">frame peaks</text>\n";
    o << "</svg>\n";
    return o.str();
}

} // namespace ovntool
