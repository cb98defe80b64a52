/*
 * Redirects stdout through GoogleTest around a callback, flushing on both sides so buffered text
 * lands in the right capture.
 */
#include "support/capture.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace testsupport {

std::string capture_stdout(const std::function<void()> &fn) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace testsupport
