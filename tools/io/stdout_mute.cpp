// The library prints its diagnostic lines on standard output: the
// implementation of stdout_mute.h.
#include "io/stdout_mute.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ovntool {

StdoutMute::StdoutMute(bool active) {
    if (!active) return;
    std::fflush(stdout);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
}

StdoutMute::~StdoutMute() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

} // namespace ovntool
