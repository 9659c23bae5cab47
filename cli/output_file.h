#ifndef LOBESCOPE_CLI_OUTPUT_FILE_H
#define LOBESCOPE_CLI_OUTPUT_FILE_H

#include <cstddef>
#include <string>

// Writing what a subcommand produces, all of it or nothing.
//
// writeFileAtomically writes the bytes to a new temporary file in the target's directory,
// checks every write, flushes them to the disk and checks the close (a full disk may only show
// there), and then renames the file onto the target, so the target is either left as it was
// or holds all the bytes. On any failure the temporary file is removed and error holds one
// line: the path and the system's reason. The file gets the permissions a new file would get
// (0666 less the umask).
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string& error);

// The same for an output option's value: "-" or "" is standard output (written and flushed,
// each step checked), anything else a file written as above.
bool writeOutput(const std::string& path, const void* data, std::size_t size, std::string& error);
inline bool writeOutput(const std::string& path, const std::string& bytes, std::string& error) {
    return writeOutput(path, bytes.data(), bytes.size(), error);
}

#endif
