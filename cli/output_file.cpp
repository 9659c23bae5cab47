#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string reason(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// Every byte, through short writes and interrupted calls.
bool writeAll(int fd, const void* data, std::size_t size, int& err) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new hidden file beside path, created exclusively with mode 0666 so that the kernel applies
// the umask as it does to any new file. (mkstemp's files are 0600, and reading the umask means
// setting it, which races with the other threads of a sweep that write at the same time.) The
// name holds the process id and a count, so threads and processes never meet; a name left by an
// earlier process is skipped.
int createTemporary(const std::string& path, std::string& temp) {
    static std::atomic<unsigned long> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = directoryOf(path) + "/." + baseOf(path) + "." + std::to_string(::getpid()) + "-" +
               std::to_string(count++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A target that exists and is not a regular file (a terminal, a pipe, /dev/null, /dev/full)
// cannot be replaced by a rename: it is written in place, every write and the close checked.
bool writeInPlace(const std::string& path, const void* data, std::size_t size, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int err = 0;
    bool ok = fd >= 0 || (err = errno, false);
    ok = ok && writeAll(fd, data, size, err);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) error = reason("write", path, err);
    return ok;
}

}  // namespace

bool writeFileAtomically(const std::string& target, const void* data, std::size_t size,
                         std::string& error) {
    if (target.empty() || target.back() == '/') {
        error = reason("write", target, EISDIR);
        return false;
    }
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = reason("write", target, EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) return writeInPlace(target, data, size, error);
    }
    // A link to a file: the file it names is replaced, and the link kept.
    std::string path = target;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(target.c_str(), nullptr);
        if (real) {
            path = real;
            std::free(real);
        }
    }
    // Beside the target, so the rename stays within one file system; hidden, so a directory
    // listing during the write does not show a half file under a plausible name.
    std::string temp;
    const int fd = createTemporary(path, temp);
    if (fd < 0) {
        error = reason("create a temporary file for", target, errno);
        return false;
    }
    int err = 0;
    bool ok = writeAll(fd, data, size, err);
    ok = ok && (::fsync(fd) == 0 || (err = errno, false));
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = reason("write", target, err);
    }
    return ok;
}

bool writeOutput(const std::string& path, const void* data, std::size_t size, std::string& error) {
    if (!path.empty() && path != "-") return writeFileAtomically(path, data, size, error);
    int err = 0;
    if (!writeAll(STDOUT_FILENO, data, size, err)) {
        error = reason("write", "to standard output", err);
        return false;
    }
    return true;
}
