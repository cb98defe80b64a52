// The library's diagnostic lines inside Python: a sink collects each line on
// the thread that made the call, and the binding hands them to the logger
// "ovnaudio" once it holds the interpreter lock again. The last line of a
// failed call also becomes part of its exception.
#pragma once

#include <string>
#include <vector>

namespace ovnpy {

// Makes the collecting sink the library's destination (once, at import).
void install_diag_sink();

// The lines this thread collected since the last call, in order; empties the list.
std::vector<std::string> take_diag_lines();

// Sends this thread's collected lines to logging.getLogger("ovnaudio")
// (ALGO_MSG_ERR as ERROR, ALGO_MSG_WRN as WARNING, the rest as INFO) and
// returns the last one, or "" when there was none. Needs the interpreter lock.
std::string log_diag_lines();

} // namespace ovnpy
