// The library's diagnostic lines inside Python: the implementation of
// diag_capture.h.
#include "diag_capture.h"

#include <pybind11/pybind11.h>

#include "ovnaudio.h"

namespace py = pybind11;

namespace ovnpy {
namespace {

// Lines wait here until the thread that printed them is back in Python; a
// call may run with the interpreter lock released.
thread_local std::vector<std::string> t_lines;

void collect(const char *line, void * /*user*/) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\t' ||
                             text.back() == ' ')) {
        text.pop_back();
    }
    t_lines.push_back(std::move(text));
}

int level_of(const std::string &line) {
    if (line.rfind("[ALGO_MSG_ERR]", 0) == 0) return 40;  // logging.ERROR
    if (line.rfind("[ALGO_MSG_WRN]", 0) == 0) return 30;  // logging.WARNING
    return 20;                                            // logging.INFO
}

} // namespace

void install_diag_sink() {
    OvnAudio_SetDiagnosticSink(collect, nullptr);
}

std::vector<std::string> take_diag_lines() {
    std::vector<std::string> lines;
    lines.swap(t_lines);
    return lines;
}

std::string log_diag_lines() {
    const std::vector<std::string> lines = take_diag_lines();
    if (lines.empty()) return std::string();
    py::object logger = py::module_::import("logging").attr("getLogger")("ovnaudio");
    for (const std::string &line : lines) logger.attr("log")(level_of(line), "%s", line);
    return lines.back();
}

} // namespace ovnpy
