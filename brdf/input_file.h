#ifndef LOBESCOPE_BRDF_INPUT_FILE_H
#define LOBESCOPE_BRDF_INPUT_FILE_H

#include <string>

// Opens a file that is read whole (a model file, a measured file, a picture) only when it is a
// regular file. A FIFO would block the open or the read until a writer comes, forever in the
// check of a command or on the viewer's reload thread; a device has no end or no size. The
// open itself never blocks (O_NONBLOCK) and the type is the opened descriptor's (fstat), so
// that what is checked is what is read, with no window between a stat and the open.
struct inputFile {
    int fd = -1;         // open for reading, blocking again, close-on-exec; -1 when refused
    int error = 0;       // errno of a failed open or fstat
    long long size = 0;  // of the file opened, by its fstat
    // When the file opened but is no regular file: what it is ("a directory", "a FIFO", ...).
    const char* kind = nullptr;

    inputFile() = default;
    inputFile(const inputFile&) = delete;
    inputFile& operator=(const inputFile&) = delete;
    ~inputFile();
    explicit operator bool() const { return fd >= 0; }
    // Gives the descriptor up (to fdopen, say): the caller closes it.
    int release();
};

// Fills in (which must be fresh) for path.
void openInputFile(const std::string& path, inputFile& in);

#endif
