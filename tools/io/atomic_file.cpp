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

AtomicFile::AtomicFile(const std::string &path) : path_(path), target_(path) {
    if (path == "-") {
        // Standard output; a duplicate, so that closing it leaves fd 1 alone.
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) throw ToolError(std::string("cannot write standard output: ") + std::strerror(errno) + ".");
        in_place_ = true;
        return;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            throw ToolError("cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
        }
        open_temporary(path);  // a new file
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        open_in_place();
        return;
    }
    // A regular file, perhaps reached through symbolic links: the rename
    // replaces the file they lead to and leaves the links in place. Where the
    // links cannot be followed to a name of that same file (a descriptor of
    // a deleted file under /proc), the file is written in place.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *real = realpath(path.c_str(), nullptr);
        struct stat real_st {};
        const bool same = real != nullptr && stat(real, &real_st) == 0 && real_st.st_dev == st.st_dev &&
                          real_st.st_ino == st.st_ino;
        const std::string resolved = real != nullptr ? real : "";
        std::free(real);
        if (!same) {
            open_in_place();
            return;
        }
        target_ = resolved;
    }
    open_temporary(target_);
}

void AtomicFile::open_temporary(const std::string &target) {
    std::vector<char> name(target.begin(), target.end());
    const char suffix[] = ".part-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
    temp_ = name.data();
    // mkstemp creates the file for the owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    slot_ = install_cleanup(temp_);
}

void AtomicFile::open_in_place() {
    // O_TRUNC matters only for a regular file reached this way; a FIFO's
    // open waits for its reader.
    fd_ = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    in_place_ = true;
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !in_place_) {
        unlink(temp_.c_str());
        clear_cleanup(slot_);
    }
}

void AtomicFile::write_all(const void *data, size_t bytes) {
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = write(fd_, p + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
        }
        done += static_cast<size_t>(n);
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
    if (in_place_) {
        committed_ = true;
        return;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
    committed_ = true;
    clear_cleanup(slot_);
}

void write_text_file(const std::string &path, const std::string &text) {
    AtomicFile file(path);
    file.write_all(text.data(), text.size());
    file.commit();
}

} // namespace ovntool
