/*
 * Opens a path, refuses what is not a regular file, and hands over a blocking descriptor. The
 * struct owns that descriptor until release gives it up, and otherwise the destructor closes it.
 */
#include "brdf/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace

inputFile::~inputFile() {
    if (fd >= 0) ::close(fd);
}

// Leaves -1 behind, so the destructor closes nothing and a second call returns -1.
int inputFile::release() {
    const int given = fd;
    fd = -1;
    return given;
}

void openInputFile(const std::string& path, inputFile& in) {
    // O_NONBLOCK: a FIFO's open for reading returns at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        in.error = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may itself change errno.
        in.error = errno;
        ::close(fd);
        return;
    }
    // This refusal leaves error at 0, so a caller has to test kind before reporting error.
    if (!S_ISREG(st.st_mode)) {
        in.kind = kindOf(st.st_mode);
        ::close(fd);
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        in.error = errno;
        ::close(fd);
        return;
    }
    in.size = static_cast<long long>(st.st_size);
    in.fd = fd;
}
