// The failures the tool reports: a sentence for stderr, then a non-zero exit
// (1; 2 for a command-line value the tool cannot use, as for parse errors).
#pragma once

#include <stdexcept>
#include <string>

namespace ovntool {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value on the command line that only shows itself unusable after parsing
// (a list, a layout): exit status 2.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

// The exit statuses.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

} // namespace ovntool
