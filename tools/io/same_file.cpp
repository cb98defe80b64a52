// Whether two paths name one file: the implementation of same_file.h.
#include "io/same_file.h"

#include <sys/stat.h>

#include "tool_error.h"

namespace ovntool {

// Compares files by identity, not by spelling, so links and differing relative paths are caught
// before an output is opened over its input. A failed stat on either path counts as "not the
// same", which lets new outputs through.
bool same_file(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty() || a == "-" || b == "-") return false;
    struct stat sa {};
    struct stat sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuse_output_over_input(const std::string &output, const std::string &input, const char *what) {
    if (!same_file(output, input)) return;
    throw ToolError("the output '" + output + "' is " + what + " '" + input +
                    "' itself (the same file), which would be overwritten; choose another output path.");
}

} // namespace ovntool
