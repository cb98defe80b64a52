// Output files appear complete or not at all: the implementation of
// atomic_file.h.
#include "io/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tool_error.h"

namespace ovntool {
namespace {

// The temporary files being written, for the signal handler: an interrupted
// run removes them instead of leaving them behind.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
char g_pending[kSlots][kPathMax];

extern "C" void remove_pending_and_exit(int sig) {
    for (auto &path : g_pending) {
        if (path[0] != '\0') unlink(path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int install_cleanup(const std::string &temp) {
    if (temp.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_pending[i][0] != '\0') continue;
        std::memcpy(g_pending[i], temp.c_str(), temp.size() + 1);
        signal(SIGINT, remove_pending_and_exit);
        signal(SIGTERM, remove_pending_and_exit);
        signal(SIGHUP, remove_pending_and_exit);
        return i;
    }
    return -1;
}

void clear_cleanup(int slot) {
    if (slot >= 0) g_pending[slot][0] = '\0';
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

} // namespace

AtomicFile::AtomicFile(const std::string &path) : path_(path) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".part-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        throw ToolError("cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
    }
    temp_ = name.data();
    // mkstemp creates the file for the owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    slot_ = install_cleanup(temp_);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) {
        unlink(temp_.c_str());
        clear_cleanup(slot_);
    }
}

void AtomicFile::commit() {
    if (fd_ >= 0) {
        const int rc = close(fd_);
        fd_ = -1;
        if (rc != 0) {
            throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
        }
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
    committed_ = true;
    clear_cleanup(slot_);
}

void write_text_file(const std::string &path, const std::string &text) {
    AtomicFile file(path);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(file.fd(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError("cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
        }
        done += static_cast<size_t>(n);
    }
    file.commit();
}

} // namespace ovntool
