#include "common/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace diag {

const char kErr[] = "ALGO_MSG_ERR";
const char kMsg[] = "ALGO_MSG_MSG";
const char kWrn[] = "ALGO_MSG_WRN";

void print(const char *level, const char *fmt, ...) {
    // The lead "[%s] %s" takes the level and the empty prefix; the rest of the
    // format takes the caller's arguments.
    static const char kLead[] = "[%s] %s";
    const std::size_t lead_length = sizeof(kLead) - 1;
    const char *rest = std::strncmp(fmt, kLead, lead_length) == 0 ? fmt + lead_length : fmt;
    std::printf("[%s] %s", level, "");
    va_list args;
    va_start(args, fmt);
    std::vprintf(rest, args);
    va_end(args);
}

} // namespace diag
