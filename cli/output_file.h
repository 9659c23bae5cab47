#ifndef LOBESCOPE_CLI_OUTPUT_FILE_H
#define LOBESCOPE_CLI_OUTPUT_FILE_H

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// Writing what a subcommand produces, all of it or nothing.
//
// The rules for a target path, the same for every file the program writes:
// - A symbolic link is written through, as the shell's '>' does: the file it names (through
//   any chain of links) is created or replaced and the link is kept. A link loop, or a target
//   that is (or names) a directory, is an error naming the path.
// - A regular file is replaced whole: the bytes go to a new temporary file beside it (a short
//   hidden name, so that every name the system accepts works), every write is checked, the
//   file is flushed to the disk, the close is checked (a full disk may only show there), and
//   only then is it renamed onto the target. The target is either left as it was or holds all
//   the bytes.
// - A replaced file keeps its mode, and its owner and group where the process may set them; a
//   new file gets 0666 less the umask, as any new file.
// - Anything else that exists (a terminal, a pipe, /dev/null, /dev/full) cannot be replaced by
//   a rename: it is written in place, each write and the close checked.
// On any failure the temporary file is removed and error holds one line: the path as given
// and the system's reason.
//
// Temporary files are also removed when the process is ended by SIGINT, SIGTERM, SIGHUP or
// SIGPIPE once removeTemporariesOnSignals has been called (SIGKILL cannot be caught).

// Several files that appear together or not at all (a sweep's pictures). add writes a complete
// temporary for one target (from any thread); commit renames them all into place, once every
// one is complete; a batch destroyed without a successful commit removes its temporaries, and
// any directory it made that is still empty.
//
// A handled signal never finds a batch half renamed: commit holds the signals off in its own
// thread while it renames, and a handler taken by another thread meanwhile waits for the
// commit's end before it removes anything. The signal then ends the process with every file of
// the batch in place. Only SIGKILL or a crash during the renames leaves some renamed and the
// rest as hidden temporaries.
class outputBatch {
  public:
    outputBatch() = default;
    ~outputBatch();
    outputBatch(const outputBatch&) = delete;
    outputBatch& operator=(const outputBatch&) = delete;

    // Makes the directory path (its last component; the parent must exist) when it does not
    // exist, to hold the batch: removed again with the temporaries, by discard or a handled
    // signal, unless a commit succeeds. An existing directory is used as it is. False with a
    // message naming path when path is something else or cannot be made.
    bool makeDirectory(const std::string& path, std::string& error);
    bool add(const std::string& target, const void* data, std::size_t size, std::string& error);
    // Renames every temporary into place, then flushes the directories' entries to the disk.
    bool commit(std::string& error);
    // Removes every temporary not yet renamed, then each directory made that is empty.
    void discard();

  private:
    struct pending {
        std::string target;  // as given, for the messages
        std::string path;    // the file a rename replaces: the target through its links
        std::string temp;
        int slot;  // in the table of temporaries the signal handler removes
    };
    std::mutex mutex_;
    std::vector<pending> pending_;
    std::vector<int> made_;  // the slots of the directories made, in order
};

// One file, as a batch of one.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string& error);

// The same for an output option's value: "-" or "" is standard output (each write checked),
// anything else a file written as above.
bool writeOutput(const std::string& path, const void* data, std::size_t size, std::string& error);
inline bool writeOutput(const std::string& path, const std::string& bytes, std::string& error) {
    return writeOutput(path, bytes.data(), bytes.size(), error);
}

// The file a write to target would create or replace: target with the links of its last
// component followed. False with errno's value in err on a link loop or a failed look-up; a
// target that does not exist yet is returned as it is.
bool resolveOutputTarget(const std::string& target, std::string& path, int& err);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the temporary files
// still being written and the directories made for them, and then end the process by the same
// signal, as if it had not been caught. A signal the process was started with ignored stays
// ignored (nohup, a background job). SIGXFSZ (a file-size limit, ulimit -f) is ignored, so
// that a write past the limit fails with EFBIG ("File too large") and is reported as a full
// disk is, and nothing is left.
void removeTemporariesOnSignals();

#endif
