// Diagnostic lines on standard output.
//
// Every message is a complete format string that begins with "[%s] %s"; the
// level tag and an empty prefix fill those two fields, the message's own
// arguments follow. Messages live as named constants next to the call that
// prints them.
#pragma once

namespace diag {

extern const char kErr[];  // "ALGO_MSG_ERR"
extern const char kMsg[];  // "ALGO_MSG_MSG"
extern const char kWrn[];  // "ALGO_MSG_WRN"

// Prints fmt with the level tag and the empty prefix as its first two
// arguments, followed by the variadic arguments.
void print(const char *level, const char *fmt, ...);

} // namespace diag
