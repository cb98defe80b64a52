// A progress bar on stderr, drawn only when stderr is a terminal: the
// implementation of progress.h.
#include "io/progress.h"

#include <cstdio>
#include <unistd.h>

namespace ovntool {
namespace {
// Redraws one terminal line in place by starting each drawing with a carriage return. update()
// draws only when the whole percentage changes, and finish() runs once, from the caller or the
// destructor.
constexpr int kWidth = 40;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(total > 0 && isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { finish(); }

void Progress::update(uint64_t done) {
    if (!enabled_) return;
    if (done > total_) done = total_;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    // With a total of 300, 100 done is 33 percent and fills 13 of the 40 cells.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [", label_.c_str());
    for (int i = 0; i < kWidth; ++i) std::fputc(i < filled ? '#' : ' ', stderr);
    std::fprintf(stderr, "] %3d%%", percent);
    std::fflush(stderr);
}

void Progress::finish() {
    if (!enabled_) return;
    update(total_);
    std::fputc('\n', stderr);
    enabled_ = false;
}

} // namespace ovntool
