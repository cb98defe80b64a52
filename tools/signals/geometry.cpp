// Microphone layouts as the command line names them: the implementation of
// geometry.h.
#include "signals/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tool_error.h"

namespace ovntool {

// Takes a layout from command line text to microphone coordinates. parse_layout keeps typed
// positions in centimetres exactly as given, and mic_positions_m turns any layout into metres
// around the array's origin. The spacing matters only to the line and circle kinds, while
// positions_cm is filled only for kPositions. aperture_cm expects those metres and answers in
// centimetres, whereas describe_layout prints the layout before any re-centring.
ArrayLayout parse_layout(const std::string &text) {
    ArrayLayout layout;
    if (text == "line") return layout;
    if (text == "circle") {
        layout.kind = ArrayLayout::kCircle;
        return layout;
    }
    std::vector<double> values;
    const char *p = text.c_str();
    while (*p != '\0') {
        // Separators are skipped in any number and mix, so "-6,0;-2,0" and "-6 0 -2 0" give the
        // same values.
        if (*p == ',' || *p == ';' || *p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) {
            // Emptying the list makes a bad token fail the count check below even when eight good
            // numbers came before it.
            values.clear();
            break;
        }
        values.push_back(v);
        p = end;
    }
    if (values.size() != 8) {
        throw UsageError("the layout '" + text +
                        "' is not understood: give line, circle or four positions in cm, "
                        "e.g. --layout=-6,0,-2,0,2,0,6,0.");
    }
    layout.kind = ArrayLayout::kPositions;
    // Values are taken in x,y pairs, so microphone 1 gets values[2] and values[3].
    for (int m = 0; m < 4; ++m) layout.positions_cm[m] = {values[2 * m], values[2 * m + 1]};
    return layout;
}

MicPositions mic_positions_m(const ArrayLayout &layout, double spacing_cm) {
    MicPositions p{};
    const double d = spacing_cm * 0.01;
    switch (layout.kind) {
    case ArrayLayout::kLine:
        // The factors -1.5, -0.5, 0.5 and 1.5 centre the line on the origin: 4 cm spacing gives x
        // = -0.06, -0.02, 0.02 and 0.06 m.
        for (int m = 0; m < 4; ++m) p[m] = {(m - 1.5) * d, 0.0};
        break;
    case ArrayLayout::kCircle: {
        // Diameter d; microphones at 180, 90, 0 and 270 degrees.
        const double r = 0.5 * d;
        const double deg[4] = {180.0, 90.0, 0.0, 270.0};
        for (int m = 0; m < 4; ++m) {
            const double a = deg[m] * M_PI / 180.0;
            p[m] = {r * std::cos(a), r * std::sin(a)};
        }
        break;
    }
    case ArrayLayout::kPositions: {
        // Subtracting the mean moves the origin to the centroid: x values of 0, 4, 8 and 12 cm
        // have cx = 6 and become -0.06 to 0.06 m.
        double cx = 0.0, cy = 0.0;
        for (const Point2 &q : layout.positions_cm) {
            cx += q.x / 4.0;
            cy += q.y / 4.0;
        }
        for (int m = 0; m < 4; ++m) {
            p[m] = {(layout.positions_cm[m].x - cx) * 0.01, (layout.positions_cm[m].y - cy) * 0.01};
        }
        break;
    }
    }
    return p;
}

double aperture_cm(const MicPositions &positions_m) {
    double best = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            best = std::max(best, std::hypot(positions_m[i].x - positions_m[j].x,
                                             positions_m[i].y - positions_m[j].y));
        }
    }
    return best * 100.0;
}

std::string describe_layout(const ArrayLayout &layout, double spacing_cm) {
    char buf[160];
    switch (layout.kind) {
    case ArrayLayout::kLine:
        std::snprintf(buf, sizeof buf, "line, %.3g cm spacing", spacing_cm);
        break;
    case ArrayLayout::kCircle:
        std::snprintf(buf, sizeof buf, "circle, %.3g cm diameter", spacing_cm);
        break;
    case ArrayLayout::kPositions: {
        const MicPositions &q = layout.positions_cm;
        std::snprintf(buf, sizeof buf, "positions (%g,%g) (%g,%g) (%g,%g) (%g,%g) cm", q[0].x, q[0].y,
                      q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
        break;
    }
    }
    return buf;
}

// Linear in temperature: 20 degrees gives 343 m/s.
double speed_of_sound(double temperature_c) { return 331.0 + 0.6 * temperature_c; }

} // namespace ovntool
