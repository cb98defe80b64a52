// The library's diagnostic lines in the tool: on standard error, where they
// do not mix with the tool's output (a table, or a stream on standard
// output), or nowhere at all for --quiet.
#pragma once

namespace ovntool {

// Sets the library's process-wide diagnostic sink; call before the first
// library call of a command.
void route_library_lines(bool quiet);

} // namespace ovntool
