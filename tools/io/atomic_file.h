// Output files appear complete or not at all: the data goes to a temporary
// file beside the destination, which is renamed over it only at the end.
// A destination that is not a regular file (standard output as "-", a FIFO,
// a terminal, /dev/stdout on a pipe) cannot be replaced by a rename: it is
// written in place instead, as it streams.
#pragma once

#include <string>

namespace ovntool {

class AtomicFile {
public:
    // Creates the temporary file (or opens the destination in place); throws
    // ToolError if that fails.
    explicit AtomicFile(const std::string &path);
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    int fd() const { return fd_; }
    const std::string &temp_path() const { return temp_; }
    // True when the data goes straight to the destination (no rename).
    bool in_place() const { return in_place_; }
    // Hands the descriptor over to someone who closes it.
    void release_fd() { fd_ = -1; }
    // Writes all of `bytes`, retrying short writes; throws ToolError.
    void write_all(const void *data, size_t bytes);
    // Closes the descriptor (if still held) and renames the temporary file
    // to the destination; throws ToolError on failure.
    void commit();

private:
    void open_temporary(const std::string &target);
    void open_in_place();

    std::string path_;    // the destination as the user named it
    std::string target_;  // where the rename goes (a symlink's regular file)
    std::string temp_;
    int fd_ = -1;
    bool in_place_ = false;
    bool committed_ = false;
    int slot_ = -1;  // entry in the interrupt clean-up list
};

// Writes a whole text file through an AtomicFile.
void write_text_file(const std::string &path, const std::string &text);

} // namespace ovntool
