// Failures of the library as Python exceptions: ovnaudio.Error carries the
// library's result code and, in its message, the diagnostic line the call
// printed.
#pragma once

#include <cstdint>
#include <string>

namespace ovnpy {

// Logs the thread's pending diagnostic lines, then raises ovnaudio.Error for
// `what` with `code`. Needs the interpreter lock.
[[noreturn]] void raise_library_error(const std::string &what, int64_t code);

} // namespace ovnpy
