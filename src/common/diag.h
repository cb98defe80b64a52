// Diagnostic lines on standard output, or to the sink the program set
// (OvnAudio_SetDiagnosticSink).
//
// Every message is a complete format string that begins with "[%s] %s"; the
// level tag and an empty prefix fill those two fields, the message's own
// arguments follow. Messages live as named constants next to the call that
// prints them.
#pragma once

#include "ovnaudio.h"

namespace diag {

extern const char kErr[];  // "ALGO_MSG_ERR"
extern const char kMsg[];  // "ALGO_MSG_MSG"
extern const char kWrn[];  // "ALGO_MSG_WRN"

// Prints fmt with the level tag and the empty prefix as its first two
// arguments, followed by the variadic arguments.
void print(const char *level, const char *fmt, ...);

// Makes sink (NULL: standard output) the destination of every later line.
void set_sink(OvnDiagSink sink, void *user);

} // namespace diag
