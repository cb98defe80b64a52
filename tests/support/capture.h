// Test helpers: capture what a call prints on standard output.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Runs fn and returns everything it wrote to standard output (stdio flushed).
std::string capture_stdout(const std::function<void()> &fn);

} // namespace testsupport
