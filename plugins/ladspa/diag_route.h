// Where the library's diagnostic lines go while the plugin is loaded: to
// standard error, never into a host's standard output (which may carry the
// audio), and nowhere while any instance is inside run(), which must make
// no system call. The library's sink is process-wide: the plugin sets it
// when the first instance is made.
#pragma once

namespace ovnladspa {

void route_diagnostics();

// Marks a stretch of run(): lines printed meanwhile are dropped.
class InRun {
public:
    InRun();
    ~InRun();
    InRun(const InRun &) = delete;
    InRun &operator=(const InRun &) = delete;
};

} // namespace ovnladspa
