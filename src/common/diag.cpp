#include "common/diag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ovnaudio.h"

namespace diag {

namespace {

// Where the lines go: standard output while no sink is set. The user pointer
// is stored before the sink, so a reader that sees the sink sees its pointer.
std::atomic<OvnDiagSink> g_sink{nullptr};
std::atomic<void *> g_sink_user{nullptr};

constexpr std::size_t kLineBytes = 512;

} // namespace

const char kErr[] = "ALGO_MSG_ERR";
const char kMsg[] = "ALGO_MSG_MSG";
const char kWrn[] = "ALGO_MSG_WRN";

void print(const char *level, const char *fmt, ...) {
    // The lead "[%s] %s" takes the level and the empty prefix; the rest of the
    // format takes the caller's arguments.
    static const char kLead[] = "[%s] %s";
    const std::size_t lead_length = sizeof(kLead) - 1;
    const char *rest = std::strncmp(fmt, kLead, lead_length) == 0 ? fmt + lead_length : fmt;
    va_list args;
    va_start(args, fmt);
    const OvnDiagSink sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr) {
        std::printf("[%s] %s", level, "");
        std::vprintf(rest, args);
    } else {
        // The whole line in one string, cut short rather than overrun.
        char line[kLineBytes];
        const int lead = std::snprintf(line, sizeof line, "[%s] %s", level, "");
        if (lead >= 0 && static_cast<std::size_t>(lead) < sizeof line) {
            std::vsnprintf(line + lead, sizeof line - static_cast<std::size_t>(lead), rest, args);
        }
        sink(line, g_sink_user.load(std::memory_order_acquire));
    }
    va_end(args);
}

void set_sink(OvnDiagSink sink, void *user) {
    g_sink_user.store(user, std::memory_order_release);
    g_sink.store(sink, std::memory_order_release);
}

} // namespace diag

extern "C" OVNAUDIO_API void OvnAudio_SetDiagnosticSink(OvnDiagSink sink, void *user) {
    diag::set_sink(sink, user);
}
