// The library prints its diagnostic lines on standard output. While a
// StdoutMute is alive (and active) file descriptor 1 points at /dev/null, so
// --quiet hides those lines; the tool's own messages use stderr.
#pragma once

namespace ovntool {

class StdoutMute {
public:
    explicit StdoutMute(bool active);
    ~StdoutMute();
    StdoutMute(const StdoutMute &) = delete;
    StdoutMute &operator=(const StdoutMute &) = delete;

private:
    int saved_ = -1;
};

} // namespace ovntool
