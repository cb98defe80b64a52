// The library's diagnostic lines in the tool: the implementation of
// library_lines.h.
#include "io/library_lines.h"

#include <cstdio>

#include "ovnaudio.h"

namespace ovntool {
namespace {

extern "C" void to_stderr(const char *line, void *) { std::fputs(line, stderr); }
extern "C" void dropped(const char *, void *) {}

} // namespace

void route_library_lines(bool quiet) { OvnAudio_SetDiagnosticSink(quiet ? dropped : to_stderr, nullptr); }

} // namespace ovntool
