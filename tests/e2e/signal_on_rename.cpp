// Runs a program and sends it a signal the moment a file is first renamed into a directory:
// the start of a batch's commit, caught by inotify within microseconds, which no polling from
// a shell could do while a thousand renames take a few milliseconds.
//
// Usage: signal_on_rename SIGNAL-NUMBER DIR PROGRAM [ARGS...]
// Prints "sent" or "not sent" and exits with the program's status as a shell shows it (128 + N
// for a program killed by signal N).

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: signal_on_rename SIGNAL-NUMBER DIR PROGRAM [ARGS...]\n");
        return 2;
    }
    const int sig = std::atoi(argv[1]);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, argv[2], IN_MOVED_TO) < 0) {
        std::fprintf(stderr, "signal_on_rename: cannot watch %s: %s\n", argv[2],
                     std::strerror(errno));
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The program starts with every signal at its default and none blocked, whatever this
        // process was started with (a script's background job ignores SIGINT).
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "signal_on_rename: cannot run %s: %s\n", argv[3],
                     std::strerror(errno));
        _exit(127);
    }
    bool sent = false;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            alignas(inotify_event) char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
            if (!sent) {
                kill(child, sig);
                sent = true;
            }
        }
    }
    std::printf("%s\n", sent ? "sent" : "not sent");
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
