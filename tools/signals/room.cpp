// A shoebox room by the image-source method: the implementation of room.h.
#include "signals/room.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "signals/fft.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Renders a source in a box-shaped room by building impulse responses and convolving the source
// with them. render_in_room checks the geometry, turns the reverberation time into one amplitude
// factor per reflection, and asks room_response for six responses: the four microphones, the
// centre with echoes, and the centre with direct sound only. room_response places each image with
// add_impulse, and convolve_all returns its results in the order of the responses, which the final
// unpacking by index relies on.
constexpr int kSincHalf = 16;  // taps either side of a fractional-delay impulse

struct Point3 {
    double x, y, z;
};

// The comparisons are strict, so a point lying on a wall counts as outside.
bool inside(const Point3 &p, const RoomConfig &room) {
    return p.x > 0.0 && p.x < room.size_m[0] && p.y > 0.0 && p.y < room.size_m[1] && p.z > 0.0 &&
           p.z < room.size_m[2];
}

// Adds gain * delta(t - delay) to h as a Hann-windowed sinc.
void add_impulse(std::vector<double> &h, double delay, double gain) {
    // For a delay of 10.3 the taps run from -5 to 26, 32 in all; those before the start or past
    // the end of h are skipped, not wrapped.
    const long centre = static_cast<long>(std::floor(delay));
    for (long i = centre - kSincHalf + 1; i <= centre + kSincHalf; ++i) {
        if (i < 0 || i >= static_cast<long>(h.size())) continue;
        const double t = static_cast<double>(i) - delay;
        // At t = 0 the quotient would be 0/0, so its limit of 1 is used.
        const double sinc = std::fabs(t) < 1e-12 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
        // Dividing by kSincHalf + 1 puts the window's zero at 17 samples from the delay, just
        // beyond the outermost tap.
        const double window = 0.5 + 0.5 * std::cos(M_PI * t / (kSincHalf + 1));
        h[static_cast<size_t>(i)] += gain * sinc * window;
    }
}

// The image-source response from src to rcv: images up to the reverberation
// time, each wall reflection multiplying the amplitude by beta, spreading 1/r.
std::vector<double> room_response(const Point3 &src, const Point3 &rcv, const RoomConfig &room, double beta,
                                  double speed, int rate, bool direct_only) {
    // The farthest accepted image arrives at rt60_s * rate samples, and the extra taps hold the
    // tail of its sinc. With 0.5 s at 16000 Hz this is 8000 + 33.
    const size_t len = static_cast<size_t>(room.rt60_s * rate) + 2 * kSincHalf + 1;
    std::vector<double> h(len, 0.0);
    const double reach = room.rt60_s * speed;  // farthest image that still counts
    const double *L = room.size_m;
    // Images repeat every 2L along an axis, so this many periods on both sides cover the reach.
    // For 171.5 m and a 6 m side it is 15 + 1 = 16. With direct_only, the zero ranges and the
    // single q leave just the source itself.
    const int nx = direct_only ? 0 : static_cast<int>(std::ceil(reach / (2.0 * L[0]))) + 1;
    const int ny = direct_only ? 0 : static_cast<int>(std::ceil(reach / (2.0 * L[1]))) + 1;
    const int nz = direct_only ? 0 : static_cast<int>(std::ceil(reach / (2.0 * L[2]))) + 1;
    const double s[3] = {src.x, src.y, src.z};
    const double r[3] = {rcv.x, rcv.y, rcv.z};
    const int n_max[3] = {nx, ny, nz};
    for (int qx = 0; qx < (direct_only ? 1 : 2); ++qx) {
        for (int qy = 0; qy < (direct_only ? 1 : 2); ++qy) {
            for (int qz = 0; qz < (direct_only ? 1 : 2); ++qz) {
                const int q[3] = {qx, qy, qz};
                for (int ix = -n_max[0]; ix <= n_max[0]; ++ix) {
                    for (int iy = -n_max[1]; iy <= n_max[1]; ++iy) {
                        for (int iz = -n_max[2]; iz <= n_max[2]; ++iz) {
                            const int n[3] = {ix, iy, iz};
                            double d2 = 0.0;
                            int reflections = 0;
                            for (int a = 0; a < 3; ++a) {
                                // q = 0 shifts the source by whole periods and q = 1 mirrors it
                                // first. With s = 2 and L = 6, q = 1 and n = 0 gives -2 after one
                                // reflection, q = 1 and n = 1 gives 10 after one, and q = 0 and n
                                // = 1 gives 14 after two.
                                const double image = (1 - 2 * q[a]) * s[a] + 2.0 * n[a] * L[a];
                                d2 += (image - r[a]) * (image - r[a]);
                                reflections += std::abs(2 * n[a] - q[a]);
                            }
                            const double dist = std::sqrt(d2);
                            // The loops cover a box of images, while the reach is a sphere; this
                            // drops the corners, whose delays would lie beyond the length of h.
                            if (dist > reach) continue;
                            // The distance becomes a delay in samples: 3.43 m at 343 m/s and 16000
                            // Hz is 160. The 1 cm floor keeps 1/r finite when source and receiver
                            // coincide.
                            add_impulse(h, dist / speed * rate, std::pow(beta, reflections) / std::max(dist, 0.01));
                        }
                    }
                }
            }
        }
    }
    return h;
}

// The source convolved with each response (FFT over the whole signal), cut
// to the source's length.
std::vector<std::vector<double>> convolve_all(const std::vector<double> &source,
                                              const std::vector<std::vector<double>> &responses) {
    size_t longest = 0;
    for (const auto &h : responses) longest = std::max(longest, h.size());
    // Multiplying spectra convolves circularly, so the size must hold source plus response, or
    // late echoes would wrap round onto the start.
    const size_t n = fft_size_for(source.size() + longest);
    Spectrum x(n);
    for (size_t i = 0; i < source.size(); ++i) x[i] = source[i];
    fft(x, false);
    std::vector<std::vector<double>> out;
    for (const auto &h : responses) {
        Spectrum y(n);
        for (size_t i = 0; i < h.size(); ++i) y[i] = h[i];
        fft(y, false);
        for (size_t k = 0; k < n; ++k) y[k] *= x[k];
        fft(y, true);
        std::vector<double> part(source.size());
        for (size_t i = 0; i < part.size(); ++i) part[i] = y[i].real();
        out.push_back(std::move(part));
    }
    return out;
}

} // namespace

// Separators are skipped only before a number, so text left after the third one, even a blank, is
// an error. out may already be partly overwritten when this throws.
void parse_triple(const std::string &text, double out[3], const char *what) {
    const char *p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        while (*p == 'x' || *p == ',' || *p == ' ') ++p;
        char *end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(out[i])) {
            throw ToolError(std::string(what) + " needs three numbers in metres such as 6x5x3, got '" + text + "'.");
        }
        p = end;
    }
    if (*p != '\0') {
        throw ToolError(std::string(what) + " needs three numbers in metres such as 6x5x3, got '" + text + "'.");
    }
}

RoomRender render_in_room(const std::vector<double> &source, double angle_deg, const MicPositions &mics_m,
                          const RoomConfig &room, double speed_of_sound, int rate) {
    const double *L = room.size_m;
    // Written as a negated test so that a NaN side is rejected too.
    if (!(L[0] > 0.0 && L[1] > 0.0 && L[2] > 0.0)) throw ToolError("the room's sides must be positive.");
    const double volume = L[0] * L[1] * L[2];
    const double surface = 2.0 * (L[0] * L[1] + L[0] * L[2] + L[1] * L[2]);
    // Sabine: RT60 = 0.161 V / (S alpha); each reflection keeps sqrt(1 - alpha) of the amplitude.
    const double alpha = 0.161 * volume / (surface * room.rt60_s);
    // For a 6 x 5 x 3 m room, V = 90 and S = 126, so 0.5 s gives alpha = 0.23 and beta of about
    // 0.877, while 0.115 s or less is refused. Passing this test also keeps the square root below
    // real.
    if (!(room.rt60_s > 0.0) || alpha >= 1.0) {
        throw ToolError("a reverberation time of " + std::to_string(room.rt60_s) +
                        " s is too short for this room (the walls would absorb everything).");
    }
    const double beta = std::sqrt(1.0 - alpha);
    const Point3 centre{room.array_m[0], room.array_m[1], room.array_m[2]};
    const Point2 u = direction_of(angle_deg);
    // The source shares the array's height. At angle 0 it lies distance_m further along y.
    const Point3 src{centre.x + room.distance_m * u.x, centre.y + room.distance_m * u.y, centre.z};
    if (!inside(src, room)) throw ToolError("a source at this distance and angle lies outside the room.");

    std::vector<std::vector<double>> responses;
    for (int m = 0; m < 4; ++m) {
        const Point3 mic{centre.x + mics_m[m].x, centre.y + mics_m[m].y, centre.z};
        if (!inside(mic, room)) throw ToolError("the array does not fit in the room at that position.");
        responses.push_back(room_response(src, mic, room, beta, speed_of_sound, rate, false));
    }
    // These two land at indices 4 and 5, after the microphones, and are read back from there
    // below.
    responses.push_back(room_response(src, centre, room, beta, speed_of_sound, rate, false));
    responses.push_back(room_response(src, centre, room, beta, speed_of_sound, rate, true));
    std::vector<std::vector<double>> parts = convolve_all(source, responses);
    RoomRender r;
    for (int m = 0; m < 4; ++m) r.mics[m] = std::move(parts[m]);
    r.centre = std::move(parts[4]);
    r.centre_direct = std::move(parts[5]);
    return r;
}

} // namespace ovntool
