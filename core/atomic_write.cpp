/*
 * Replaces a file by filling a temporary beside it and renaming that over the target. A single err
 * carries the first failure through the write, mode, flush, close and rename steps: once it is
 * set, later steps are skipped except close, so the descriptor is released either way. One block
 * at the end then removes the temporary and words the error with the caller's path.
 */
#include "core/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string reason(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// The temporary has to share the target's directory, since rename cannot cross file systems. "a/b"
// gives "a", "b" gives "." and "/b" gives "/".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int replaceFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
    if (path.empty()) {
        error = "cannot write to an empty path: expected a file name";
        return ENOENT;
    }
    // A link is written through: the file it names is replaced and the link kept.
    std::string target = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = reason("write", path, EISDIR);
        return EISDIR;
    }
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    std::string temporary = directoryOf(target) + "/.lobescope-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int e = errno;
        error = reason("write", path, e);
        return e;
    }
    temporary = name.data();
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int err = 0;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // An interrupted write is retried with p and left unchanged; another error ends the
            // loop through its condition.
            if (errno != EINTR) err = errno;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone, so the final mode is set before the
    // rename shows it under the target's name.
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;  // a full disk may only show here
    if (err == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        error = reason("write", path, err);
        return err;
    }
    return 0;
}
