// Where the library's diagnostic lines go while the plugin is loaded: the
// implementation of diag_route.h.
#include "diag_route.h"

#include <atomic>
#include <cstdio>

#include "ovnaudio.h"

namespace ovnladspa {
namespace {

std::atomic<int> g_running{0};  // instances inside run()

extern "C" void to_stderr_outside_run(const char *line, void *) {
    if (g_running.load(std::memory_order_relaxed) == 0) std::fputs(line, stderr);
}

} // namespace

void route_diagnostics() { OvnAudio_SetDiagnosticSink(to_stderr_outside_run, nullptr); }

InRun::InRun() { g_running.fetch_add(1, std::memory_order_relaxed); }
InRun::~InRun() { g_running.fetch_sub(1, std::memory_order_relaxed); }

} // namespace ovnladspa
