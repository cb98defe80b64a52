// Polar plots of gains in dB as SVG: the implementation of svg.h.
#include "io/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ovntool {
namespace {

// Builds an SVG document by appending text to one string. polar_svg writes the document frame,
// calls draw_panel once per panel with that panel's left edge, then adds the caption. draw_panel
// lays down rings, spokes, markers, curves and legend in that order, and SVG paints later elements
// over earlier ones. radius_of turns a gain into a distance from the centre, and polar_point turns
// that distance and an angle into screen coordinates.
constexpr double kPanel = 460.0;   // width of one panel
constexpr double kRadius = 170.0;  // outer ring
constexpr double kTop = 70.0;      // space for the title
constexpr double kLegend = 70.0;   // space below the plots

// One pass over the input, so the ampersands it inserts are not escaped a second time.
std::string escape(const std::string &s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

// The format may hold one or two floating-point conversions. printf ignores surplus arguments, so
// callers with a single value pass 0 for b. Results are cut at 63 characters.
std::string fmt(const char *format, double a, double b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Screen position of a gain at an angle; 0 degrees points up.
void polar_point(double cx, double cy, double radius, double angle_deg, double *x, double *y) {
    // Adding 90 moves 0 degrees from right to up, and subtracting the sine below allows for y
    // growing downwards in SVG. An angle of 90 gives 180 here, so the point lands at cx - radius,
    // on the left.
    const double a = (angle_deg + 90.0) * M_PI / 180.0;
    *x = cx + radius * std::cos(a);
    *y = cy - radius * std::sin(a);
}

// Gains outside the range are clamped to the centre or the outer ring. With floor -40 and top 0, a
// gain of -20 gives 170 * 20 / 40 = 85. top_db must lie above floor_db, since their difference is
// the divisor.
double radius_of(double gain_db, const PolarPlot &plot) {
    const double g = std::min(plot.top_db, std::max(plot.floor_db, gain_db));
    return kRadius * (g - plot.floor_db) / (plot.top_db - plot.floor_db);
}

void draw_panel(std::string &svg, const PolarPlot &plot, const PolarPanel &panel, double x0) {
    const double cx = x0 + kPanel / 2.0, cy = kTop + kRadius + 20.0;
    svg += "<text x=\"" + fmt("%.1f", cx, 0) + "\" y=\"" + fmt("%.1f", kTop - 30.0, 0) +
           "\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" + escape(panel.title) +
           "</text>\n";
    // Rings every 10 dB, spokes every 30 degrees.
    for (double db = plot.top_db; db >= plot.floor_db; db -= 10.0) {
        const double r = radius_of(db, plot);
        // The floor has radius 0 and gets no ring: from 0 down to -40 dB the rings have radii 170,
        // 127.5, 85 and 42.5.
        if (r <= 0.0) continue;
        svg += "<circle cx=\"" + fmt("%.1f", cx, 0) + "\" cy=\"" + fmt("%.1f", cy, 0) + "\" r=\"" +
               fmt("%.1f", r, 0) + "\" fill=\"none\" stroke=\"#cccccc\"/>\n";
        // Ring labels down the lower right diagonal, away from the markers.
        double tx, ty;
        polar_point(cx, cy, r, 225.0, &tx, &ty);
        svg += "<text x=\"" + fmt("%.1f", tx + 2.0, 0) + "\" y=\"" + fmt("%.1f", ty + 10.0, 0) +
               "\" font-size=\"10\" fill=\"#888888\">" + fmt("%g dB", db, 0) + "</text>\n";
    }
    for (int a = 0; a < 360; a += 30) {
        double x, y, lx, ly;
        polar_point(cx, cy, kRadius, a, &x, &y);
        polar_point(cx, cy, kRadius + 16.0, a, &lx, &ly);
        svg += "<line x1=\"" + fmt("%.1f", cx, 0) + "\" y1=\"" + fmt("%.1f", cy, 0) + "\" x2=\"" +
               fmt("%.1f", x, 0) + "\" y2=\"" + fmt("%.1f", y, 0) + "\" stroke=\"#e4e4e4\"/>\n";
        svg += "<text x=\"" + fmt("%.1f", lx, 0) + "\" y=\"" + fmt("%.1f", ly + 4.0, 0) +
               "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\">" + fmt("%g\u00b0", a, 0) +
               "</text>\n";
    }
    for (const PolarMarker &m : panel.markers) {
        double x, y;
        polar_point(cx, cy, kRadius, m.angle_deg, &x, &y);
        svg += "<line x1=\"" + fmt("%.1f", cx, 0) + "\" y1=\"" + fmt("%.1f", cy, 0) + "\" x2=\"" +
               fmt("%.1f", x, 0) + "\" y2=\"" + fmt("%.1f", y, 0) + "\" stroke=\"" + m.color +
               "\" stroke-width=\"1.5\" stroke-dasharray=\"5,4\"/>\n";
        // The label sits on the marker line, inside the rings, clear of the
        // angle labels.
        double tx, ty;
        polar_point(cx, cy, 0.62 * kRadius, m.angle_deg, &tx, &ty);
        svg += "<text x=\"" + fmt("%.1f", tx + 5.0, 0) + "\" y=\"" + fmt("%.1f", ty - 4.0, 0) +
               "\" font-size=\"11\" fill=\"" + m.color + "\">" + escape(m.label) + "</text>\n";
    }
    for (const PolarCurve &c : panel.curves) {
        std::string points;
        // Stops at the shorter of the two lists, so neither is read past its end. The polygon
        // joins the last point to the first, so the angles need not repeat 0 as 360.
        for (size_t i = 0; i < plot.angles.size() && i < c.gain_db.size(); ++i) {
            double x, y;
            polar_point(cx, cy, radius_of(c.gain_db[i], plot), plot.angles[i], &x, &y);
            points += fmt("%.1f,%.1f ", x, y);
        }
        svg += "<polygon points=\"" + points + "\" fill=\"none\" stroke=\"" + c.color +
               "\" stroke-width=\"2\"/>\n";
    }
    // Legend.
    double ly = cy + kRadius + 40.0;
    // Entries stand 95 apart in a single row: four curves start at 40, 135, 230 and 325 within the
    // panel's 460.
    double lx = x0 + 40.0;
    for (const PolarCurve &c : panel.curves) {
        svg += "<line x1=\"" + fmt("%.1f", lx, 0) + "\" y1=\"" + fmt("%.1f", ly, 0) + "\" x2=\"" +
               fmt("%.1f", lx + 22.0, 0) + "\" y2=\"" + fmt("%.1f", ly, 0) + "\" stroke=\"" + c.color +
               "\" stroke-width=\"3\"/>\n";
        svg += "<text x=\"" + fmt("%.1f", lx + 27.0, 0) + "\" y=\"" + fmt("%.1f", ly + 4.0, 0) +
               "\" font-size=\"12\">" + escape(c.label) + "</text>\n";
        lx += 95.0;
    }
}

} // namespace

std::string polar_svg(const PolarPlot &plot) {
    // An empty panel list still gets the width of one panel.
    const double width = kPanel * std::max<size_t>(1, plot.panels.size());
    // The sum is 70 + 340 + 40 + 70 + 30 = 550, with the legend at y = 470 and the caption at y =
    // 536.
    const double height = kTop + 2.0 * kRadius + 40.0 + kLegend + 30.0;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt("%.0f", width, 0) + "\" height=\"" +
           fmt("%.0f", height, 0) + "\" viewBox=\"0 0 " + fmt("%.0f %.0f", width, height) +
           "\" font-family=\"sans-serif\">\n";
    // The background has to come first, or it would cover the panels.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (size_t i = 0; i < plot.panels.size(); ++i) draw_panel(svg, plot, plot.panels[i], kPanel * i);
    svg += "<text x=\"" + fmt("%.1f", width / 2.0, 0) + "\" y=\"" + fmt("%.1f", height - 14.0, 0) +
           "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#444444\">" + escape(plot.caption) +
           "</text>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace ovntool
