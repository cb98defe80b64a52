// Whether two paths name one file, so that an output never replaces an input
// (the same path, or another name for it through a symbolic or hard link).
#pragma once

#include <string>

namespace ovntool {

// True when both paths name the same existing file: the same device and
// inode once symbolic links are followed. "-" (a standard stream) and paths
// that do not exist name no file.
bool same_file(const std::string &a, const std::string &b);

// Throws ToolError when writing `output` would replace `input`; `what` names
// the input in the sentence ("the input recording", "the angle track").
void refuse_output_over_input(const std::string &output, const std::string &input, const char *what);

} // namespace ovntool
