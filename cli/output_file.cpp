#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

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

// ---- the temporaries a signal removes ----
//
// A fixed table, so that the handler reads nothing that another thread may move or free: a
// slot is free (0), taken while its name is written (1) or names a file that exists (2). Its
// size holds a sweep's largest batch and the few single files a subcommand writes besides.

constexpr int slotCount = 1100;
constexpr int freeSlot = 0, takenSlot = 1, liveSlot = 2;
struct temporarySlot {
    std::atomic<int> state{freeSlot};
    char path[PATH_MAX];
};
temporarySlot slots[slotCount];

// A file being created is not yet in the table: the handler waits for creating to drop to 0
// before it removes what the table holds, and a thread sees dying before it creates a file,
// so that no temporary appears after the handler has looked (both sequentially consistent).
std::atomic<int> creating{0};
std::atomic<bool> dying{false};

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void onSignal(int sig) {
    dying = true;
    // The creating thread runs on (it blocks these signals meanwhile); a second at most.
    const timespec pause = {0, 1000000};
    for (int i = 0; i < 1000 && creating.load() > 0; ++i) nanosleep(&pause, nullptr);
    for (temporarySlot& s : slots)
        if (s.state.load() == liveSlot) ::unlink(s.path);
    // Ended by the signal itself, as without the handler: the parent sees "killed by SIGINT".
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // delivered when the handler returns, which unblocks it
}

std::uint64_t mixed(std::uint64_t x) {  // splitmix64's finaliser
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// ".lobescope-" and ten random letters or digits: 21 characters whatever the target's name,
// so a temporary fits wherever the target does. A name left by another process is skipped.
std::string temporaryName(const std::string& directory) {
    static std::atomic<std::uint64_t> counter{(std::uint64_t(std::random_device{}()) << 32) ^
                                              std::uint64_t(::getpid()) ^
                                              std::uint64_t(::time(nullptr))};
    std::uint64_t x = mixed(counter.fetch_add(0x9e3779b97f4a7c15ull));
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = directory + "/.lobescope-";
    for (int k = 0; k < 10; ++k, x /= 36) name += alphabet[x % 36];
    return name;
}

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : handledSignals) sigaddset(&set, sig);
    return set;
}

// A new temporary file in directory, created exclusively with mode 0666 so that the kernel
// applies the umask as to any new file, and entered in the table. Returns the descriptor and
// the slot, or -1 with errno set.
int createTemporary(const std::string& directory, std::string& temp, int& slot) {
    const sigset_t set = handledSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    ++creating;
    int fd = -1, err = EINTR;
    slot = -1;
    for (int i = 0; !dying && i < slotCount && slot < 0; ++i) {
        int expected = freeSlot;
        if (slots[i].state.compare_exchange_strong(expected, takenSlot)) slot = i;
    }
    if (slot < 0 && !dying) err = EMFILE;
    for (int attempt = 0; slot >= 0 && attempt < 100; ++attempt) {
        temp = temporaryName(directory);
        if (temp.size() >= PATH_MAX) {
            err = ENAMETOOLONG;
            break;
        }
        std::memcpy(slots[slot].path, temp.c_str(), temp.size() + 1);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
        if (fd >= 0 || err != EEXIST) break;
    }
    if (fd >= 0) {
        slots[slot].state = liveSlot;
    } else if (slot >= 0) {
        slots[slot].state = freeSlot;
    }
    --creating;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return fd;
}

void releaseSlot(int slot) {
    if (slot >= 0) slots[slot].state = freeSlot;
}

// An existing file's mode, owner and group on its replacement. The owner is set only where the
// process may (root, or the group to one of the process's own); a refusal is not an error.
void keepAttributes(int fd, const struct stat& old) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, -1, old.st_gid) != 0) {
            // The new file keeps this process's owner and group.
        }
    }
    // After fchown, which clears the set-user-ID and set-group-ID bits.
    ::fchmod(fd, old.st_mode & 07777);
}

bool writeInPlace(const std::string& path, const std::string& target, const void* data,
                  std::size_t size, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int err = 0;
    bool ok = fd >= 0 || (err = errno, false);
    ok = ok && writeAll(fd, data, size, err);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) error = reason("write", target, err);
    return ok;
}

}  // namespace

bool resolveOutputTarget(const std::string& target, std::string& path, int& err) {
    path = target;
    // The kernel's own limit of links followed in one look-up.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0 || n == static_cast<ssize_t>(sizeof link)) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string to(link, static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : directoryOf(path) + "/" + to;
    }
    err = ELOOP;
    return false;
}

outputBatch::~outputBatch() {
    discard();
}

bool outputBatch::add(const std::string& target, const void* data, std::size_t size,
                      std::string& error) {
    std::string path;
    int err = 0;
    if (target.empty() || target.back() == '/') err = EISDIR;
    if (err == 0 && !resolveOutputTarget(target, path, err)) err = err ? err : ELOOP;
    struct stat st;
    const bool exists = err == 0 && ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) err = EISDIR;
    if (err != 0) {
        error = reason("write", target, err);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) return writeInPlace(path, target, data, size, error);

    // Beside the file replaced, so the rename stays within one file system; hidden, so a
    // directory listing during the write does not show a half file under a plausible name.
    std::string temp;
    int slot = -1;
    const int fd = createTemporary(directoryOf(path), temp, slot);
    if (fd < 0) {
        error = reason("create a temporary file for", target, errno);
        return false;
    }
    if (exists) keepAttributes(fd, st);
    bool ok = writeAll(fd, data, size, err);
    ok = ok && (::fsync(fd) == 0 || (err = errno, false));
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        releaseSlot(slot);
        error = reason("write", target, err);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({target, path, temp, slot});
    return true;
}

bool outputBatch::commit(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const pending& p = pending_[i];
        if (::rename(p.temp.c_str(), p.path.c_str()) != 0) {
            error = reason("write", p.target, errno);
            pending_.erase(pending_.begin(), pending_.begin() + long(i));
            return false;  // the rest are removed with the batch
        }
        releaseSlot(p.slot);
    }
    pending_.clear();
    return true;
}

void outputBatch::discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pending& p : pending_) {
        ::unlink(p.temp.c_str());
        releaseSlot(p.slot);
    }
    pending_.clear();
}

bool writeFileAtomically(const std::string& target, const void* data, std::size_t size,
                         std::string& error) {
    outputBatch batch;
    return batch.add(target, data, size, error) && batch.commit(error);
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

void removeTemporariesOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    // Every handled signal is held off while the handler runs, so one cleans up for all.
    action.sa_mask = handledSet();
    for (int sig : handledSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}
