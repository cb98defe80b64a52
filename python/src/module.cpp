// ovnaudio._core: the compiled half of the Python package. It exposes the
// library's calls almost one to one (BfCore, DoaCore, VadCore); ovnaudio/__init__.py
// turns keywords into those calls. After every call the diagnostic lines the
// library printed go to the logger "ovnaudio".
#include <array>
#include <cstdint>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bf_core.h"
#include "diag_capture.h"
#include "doa_core.h"
#include "ovnaudio.h"
#include "vad_core.h"

namespace py = pybind11;
using ovnpy::BfCore;
using ovnpy::log_diag_lines;
using ovnpy::VadCore;

// Builds the Python module: it installs the diagnostic sink, then defines two constants, a version
// function and the three streaming classes. The lambdas around the C++ methods run the call and
// then pass on the lines it left on this thread. If a library refusal throws, that last step is
// skipped, but raise_library_error() has already logged the lines.
PYBIND11_MODULE(_core, m) {
    m.doc() = "The ovnaudio library's calls, used by the ovnaudio package.";
    // Comes before anything Python can call, so that lines from the very first set-up are already
    // collected.
    ovnpy::install_diag_sink();

    m.attr("FRAME") = BfCore::kFrame;
    m.attr("LATENCY") = BfCore::kLatency;
    m.def("api_version", [] {
        uint16_t major = 0, minor = 0;
        OvnBf_GetAPIVersion(&major, &minor);
        log_diag_lines();
        return py::make_tuple(major, minor);
    });

    py::class_<BfCore>(m, "BfCore")
        .def(py::init([](int rate, float spacing_cm) {
                 // A factory rather than a plain constructor binding, so that the set-up's lines
                 // can be logged once the object exists. pybind11 takes ownership of the returned
                 // pointer.
                 auto core = new BfCore(rate, spacing_cm);
                 log_diag_lines();
                 return core;
             }),
             py::arg("rate"), py::arg("spacing_cm"))
        .def("set_config",
             [](BfCore &b, uint32_t temperature, int32_t noise_threshold_db, uint32_t noise_estimation,
                float output_gain, uint32_t vad_enable, int32_t diagonal_loading) {
                 // The interpreter lock stays held through the setter, which both a refusal and
                 // the logging below depend on.
                 b.set_config(temperature, noise_threshold_db, noise_estimation, output_gain, vad_enable,
                              diagonal_loading);
                 log_diag_lines();
             })
        .def("set_shape", [](BfCore &b, uint32_t g) { b.set_shape(g); log_diag_lines(); })
        .def("set_positions", [](BfCore &b, const std::array<float, 8> &p) { b.set_positions(p); log_diag_lines(); })
        .def("set_mode", [](BfCore &b, uint32_t mode, float angle) { b.set_mode(mode, angle); log_diag_lines(); })
        .def("set_intensity", [](BfCore &b, uint32_t i) { b.set_intensity(i); log_diag_lines(); })
        .def("set_pf_flow", [](BfCore &b, uint32_t f) { b.set_pf_flow(f); log_diag_lines(); })
        .def("set_calibration", [](BfCore &b, uint32_t f) { b.set_calibration(f); log_diag_lines(); })
        .def("set_band_loading",
             [](BfCore &b, const std::array<int32_t, 6> &edges, const std::array<int32_t, 7> &intensities) {
                 // pybind11/stl.h converts the Python sequences and needs the exact lengths, 6
                 // edges and 7 intensities; other lengths end in a TypeError before this body
                 // runs.
                 b.set_band_loading(edges, intensities);
                 log_diag_lines();
             })
        .def("steer_automatically",
             [](BfCore &b, uint32_t geometry, const std::array<float, 8> &positions, uint32_t temperature) {
                 // Builds a second library handle for the finder, so the lines logged next can
                 // come from its set-up.
                 b.steer_automatically(geometry, positions, temperature);
                 log_diag_lines();
             })
        .def_property("look", &BfCore::look, &BfCore::set_look)
        .def_property_readonly("clipped", &BfCore::clipped)
        .def("process",
             [](BfCore &b, const py::array &x) {
                 // process() gives up the interpreter lock only inside its own loop and holds it
                 // again on return, as the logging needs. The lines are kept per thread, so those
                 // of a call running elsewhere do not mix in.
                 py::array_t<int16_t> out = b.process(x);
                 log_diag_lines();
                 return out;
             })
        .def("flush",
             [](BfCore &b) {
                 py::array_t<int16_t> out = b.flush();
                 log_diag_lines();
                 return out;
             })
        .def("restart", [](BfCore &b) { b.restart(); log_diag_lines(); });

    // The positions arrive as one flat sequence of exactly eight numbers, as in BfCore.
    py::class_<ovnpy::DoaCore>(m, "DoaCore")
        .def(py::init<int, float, uint32_t, const std::array<float, 8> &, uint32_t>(), py::arg("rate"),
             py::arg("spacing_cm"), py::arg("geometry"), py::arg("positions"), py::arg("temperature"))
        .def("process", &ovnpy::DoaCore::process)
        .def("flush", &ovnpy::DoaCore::flush)
        .def("reset", &ovnpy::DoaCore::reset);

    py::class_<VadCore>(m, "VadCore")
        .def(py::init([](int rate, uint32_t sensitivity, int channels) {
                 // A channel count other than 1 or 2 leaves here as a ValueError, before the
                 // library is called.
                 auto core = new VadCore(rate, sensitivity, channels);
                 log_diag_lines();
                 return core;
             }),
             py::arg("rate"), py::arg("sensitivity"), py::arg("channels"))
        .def("process",
             [](VadCore &v, const py::array &x) {
                 py::array_t<int8_t> out = v.process(x);
                 log_diag_lines();
                 return out;
             })
        .def("flush",
             [](VadCore &v) {
                 // flush() also sets up a new detector, so the lines logged next can include those
                 // of the set-up.
                 py::array_t<int8_t> out = v.flush();
                 log_diag_lines();
                 return out;
             })
        .def("restart", [](VadCore &v) { v.restart(); log_diag_lines(); });
}
