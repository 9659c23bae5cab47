#ifndef LOBESCOPE_CORE_ATOMIC_WRITE_H
#define LOBESCOPE_CORE_ATOMIC_WRITE_H

#include <cstddef>
#include <string>

// Writes size bytes to path all at once or not at all: they go to a new hidden temporary file
// in the target's directory (through a symbolic link to the file it names), every write is
// checked, the file is flushed to the disk and closed, and only then renamed onto the target,
// which is thus either left as it was or holds every byte. A replaced file keeps its mode; a
// new one gets 0666 less the umask. A directory is refused. On failure the temporary is
// removed, error holds one line naming the path and the system's reason, and the result is
// that reason's errno (0 on success).
int replaceFile(const std::string& path, const void* data, std::size_t size, std::string& error);

#endif
