#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// ---- what a signal removes ----
//
// A fixed table, so that the handler reads nothing that another thread may move or free: a
// slot is free (0), taken while its name is written (1) or names a temporary file or a made
// directory that exists (2). Its size holds a sweep's largest batch, its directory and the few
// single files a subcommand writes besides.

constexpr int slotCount = 1100;
constexpr int freeSlot = 0, takenSlot = 1, liveSlot = 2;
struct temporarySlot {
    std::atomic<int> state{freeSlot};
    bool directory = false;  // written before the state turns live, read after
    char path[PATH_MAX];
};
temporarySlot slots[slotCount];

// A file being created is not yet in the table: the handler waits for creating to drop to 0
// before it removes what the table holds, and a thread sees dying before it creates a file,
// so that no temporary appears after the handler has looked (both sequentially consistent).
// In the same way a commit holds committing above 0 while it renames, and the handler waits
// for it to end, so that a signal never finds a batch half renamed; a commit that sees dying
// first renames nothing.
std::atomic<int> creating{0};
std::atomic<int> committing{0};
std::atomic<bool> dying{false};

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void pauseBriefly() {
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

void onSignal(int sig) {
    dying = true;
    // The creating thread runs on (it blocks these signals meanwhile); a second at most.
    for (int i = 0; i < 1000 && creating.load() > 0; ++i) pauseBriefly();
    // So does a committing one, to its last rename: renames only, which always end.
    while (committing.load() > 0) pauseBriefly();
    // The files first, so that a directory this run made is empty when it is removed (rmdir
    // leaves one that holds anything else).
    for (temporarySlot& s : slots)
        if (s.state.load() == liveSlot && !s.directory) ::unlink(s.path);
    // Later slots first, which are usually the ones made later (inside earlier ones).
    for (int i = slotCount - 1; i >= 0; --i)
        if (slots[i].state.load() == liveSlot && slots[i].directory) ::rmdir(slots[i].path);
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

// The handled signals held off in this thread for a scope.
class signalsHeld {
  public:
    signalsHeld() {
        const sigset_t set = handledSet();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~signalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    signalsHeld(const signalsHeld&) = delete;
    signalsHeld& operator=(const signalsHeld&) = delete;

  private:
    sigset_t old_;
};

// A free slot taken, or -1 with err set: EINTR once a handler runs, EMFILE when all are taken.
int takeSlot(int& err) {
    for (int i = 0; !dying && i < slotCount; ++i) {
        int expected = freeSlot;
        if (slots[i].state.compare_exchange_strong(expected, takenSlot)) return i;
    }
    err = dying ? EINTR : EMFILE;
    return -1;
}

// After a handler in another thread has begun (dying), this thread waits for it to end the
// process, a second at most, so that the run neither goes on nor exits by itself meanwhile.
void awaitTheHandler() {
    for (int i = 0; i < 1000 && dying.load(); ++i) pauseBriefly();
}

// A new temporary file in directory, created exclusively with mode 0666 so that the kernel
// applies the umask as to any new file, and entered in the table. Returns the descriptor and
// the slot, or -1 with errno set.
int createTemporary(const std::string& directory, std::string& temp, int& slot) {
    const signalsHeld held;
    ++creating;
    int fd = -1, err = EINTR;
    slot = takeSlot(err);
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
        slots[slot].directory = false;
        slots[slot].state = liveSlot;
    } else if (slot >= 0) {
        slots[slot].state = freeSlot;
    }
    --creating;
    errno = err;
    return fd;
}

// The directory path made (0777 less the umask) and entered in the table, as a temporary is.
// Returns the slot, or -1 with errno set.
int makeDirectoryEntered(const std::string& path) {
    const signalsHeld held;
    ++creating;
    int err = EINTR;
    const int slot = path.size() < PATH_MAX ? takeSlot(err) : (err = ENAMETOOLONG, -1);
    bool made = false;
    if (slot >= 0) {
        std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
        made = ::mkdir(path.c_str(), 0777) == 0;
        err = errno;
        slots[slot].directory = true;
        slots[slot].state = made ? liveSlot : freeSlot;
    }
    --creating;
    errno = err;
    return made ? slot : -1;
}

// Flushes a directory's entries (the renames into it) to the disk. Best effort: some file
// systems refuse fsync on a directory, and the renames are done and cannot be taken back.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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

bool outputBatch::makeDirectory(const std::string& path, std::string& error) {
    struct stat st;
    int err = 0;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        err = ENOTDIR;
    } else if (errno != ENOENT) {
        err = errno;
    } else {
        const int slot = makeDirectoryEntered(path);
        if (slot >= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            made_.push_back(slot);
            return true;
        }
        err = errno;
    }
    error = reason("write into", path, err);
    return false;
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
    // The lock before committing is raised: a handler that interrupted the thread holding the
    // lock would otherwise wait for a commit that waits for that thread.
    std::lock_guard<std::mutex> lock(mutex_);
    bool ok = true;
    {
        const signalsHeld held;
        ++committing;
        if (dying) {
            ok = false;
            error = reason("write", pending_.empty() ? "the outputs" : pending_[0].target, EINTR);
        }
        std::vector<std::string> directories;
        for (std::size_t i = 0; ok && i < pending_.size(); ++i) {
            const pending& p = pending_[i];
            if (::rename(p.temp.c_str(), p.path.c_str()) != 0) {
                error = reason("write", p.target, errno);
                pending_.erase(pending_.begin(), pending_.begin() + long(i));
                ok = false;  // the rest are removed with the batch
                break;
            }
            releaseSlot(p.slot);
            const std::string directory = directoryOf(p.path);
            if (std::find(directories.begin(), directories.end(), directory) == directories.end())
                directories.push_back(directory);
        }
        if (ok) {
            pending_.clear();
            // Kept: the directories now hold the batch, and their own entries go to the disk
            // with the renames.
            for (const int slot : made_) {
                std::string made = slots[slot].path;
                while (made.size() > 1 && made.back() == '/') made.pop_back();
                directories.push_back(directoryOf(made));
                releaseSlot(slot);
            }
            made_.clear();
        }
        for (const std::string& directory : directories) syncDirectory(directory);
        --committing;
    }
    // A signal held off meanwhile has been taken as the block above ended, in this thread; one
    // taken by another thread is ending the process now, so this one waits.
    awaitTheHandler();
    return ok;
}

void outputBatch::discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pending& p : pending_) {
        ::unlink(p.temp.c_str());
        releaseSlot(p.slot);
    }
    pending_.clear();
    // The last made first, so that one made inside another goes before it. Only when empty:
    // anything else put there meanwhile is not this run's to remove.
    for (auto slot = made_.rbegin(); slot != made_.rend(); ++slot) {
        ::rmdir(slots[*slot].path);
        releaseSlot(*slot);
    }
    made_.clear();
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
    // A file-size limit (ulimit -f) is a full disk by another name: ignored, the signal leaves
    // write() to fail with EFBIG, which is reported and cleaned up as any failed write is.
    // Its default action would end the process with the temporaries and directories left.
    signal(SIGXFSZ, SIG_IGN);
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
