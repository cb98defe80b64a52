// Failures of the library as Python exceptions: the implementation of
// errors.h.
#include "errors.h"

#include <cstdio>

#include <pybind11/pybind11.h>

#include "diag_capture.h"

namespace py = pybind11;

namespace ovnpy {

// Turns a library result code into a thrown Python exception. The thread's diagnostic lines are
// logged first, and the last of them joins the message and the exception's arguments.
void raise_library_error(const std::string &what, int64_t code) {
    const std::string line = log_diag_lines();
    char hex[24];
    if (code >= 0) {
        // Codes from 0 up print in hex with at least eight digits, so 5 becomes 0x00000005; a
        // negative code such as -1 stays decimal.
        std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(code));
    } else {
        std::snprintf(hex, sizeof hex, "%lld", static_cast<long long>(code));
    }
    std::string message = what + " was refused (result code " + hex + ")";
    if (!line.empty()) message += ": " + line;
    py::object error_class = py::module_::import("ovnaudio._errors").attr("Error");
    py::object error = error_class(message, code, line);
    PyErr_SetObject(error_class.ptr(), error.ptr());
    // error_already_set picks up the Python error now pending, so PyErr_SetObject must come before
    // it.
    throw py::error_already_set();
}

} // namespace ovnpy
