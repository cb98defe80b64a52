// Output files appear complete or not at all: the data goes to a temporary
// file beside the destination, which is renamed over it only at the end.
#pragma once

#include <string>

namespace ovntool {

class AtomicFile {
public:
    // Creates the temporary file; throws ToolError if the directory cannot
    // take it.
    explicit AtomicFile(const std::string &path);
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    int fd() const { return fd_; }
    const std::string &temp_path() const { return temp_; }
    // Hands the descriptor over to someone who closes it (libsndfile).
    void release_fd() { fd_ = -1; }
    // Closes the descriptor (if still held) and renames the temporary file
    // to the destination; throws ToolError on failure.
    void commit();

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
    int slot_ = -1;  // entry in the interrupt clean-up list
};

// Writes a whole text file through an AtomicFile.
void write_text_file(const std::string &path, const std::string &text);

} // namespace ovntool
