// The one kind of failure the tool reports: a sentence for stderr, then a
// non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

namespace ovntool {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace ovntool
