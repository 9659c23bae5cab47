#ifndef LOBESCOPE_TESTS_SUPPORT_FIFO_FILE_H
#define LOBESCOPE_TESTS_SUPPORT_FIFO_FILE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

// A FIFO at path, in place of whatever was there.
inline std::string fifoAt(const std::string& path) {
    ::unlink(path.c_str());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// load() run on a thread of its own, given five seconds. A loader that waits on the FIFO for a
// writer fails the test and is then let go: a writer opens the FIFO and closes it, an end of
// file, so that the test ends either way.
template <class Load>
auto loadedWithoutWaiting(const std::string& fifo, Load load) {
    auto loading = std::async(std::launch::async, load);
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the load of the FIFO " << fifo << " waits for a writer";
        while (loading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return loading.get();
}

#endif
