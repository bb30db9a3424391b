// Fork and watchdog for the conformance suite: a crash or a hang becomes one check's failure.
#include "child.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::conformance {

namespace {

// Appends whatever the pipe holds right now. It returns on end of file and on a read error other
// than EINTR; with the non-blocking descriptor that run_in_child passes, an empty pipe counts as
// such an error, so the call does not wait for more data.
void drain(int fd, std::string& into) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            into.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return;
    }
}

}  // namespace

const char* describe(child_outcome::kind k) {
    switch (k) {
    case child_outcome::kind::passed:
        return "passed";
    case child_outcome::kind::failed:
        return "failed";
    case child_outcome::kind::crashed:
        return "crashed";
    case child_outcome::kind::hung:
        return "hung";
    }
    return "?";
}

// The child's exit status gives the verdict and the pipe carries its text. An early return on a
// pipe or fork failure leaves result at its default and puts the reason in output.
child_outcome run_in_child(const std::function<bool()>& body, double timeout_s) {
    child_outcome outcome;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        outcome.output = "pipe() failed";
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and printed a second time,
    // into the pipe.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.output = "fork() failed";
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return outcome;
    }
    if (pid == 0) {
        // Own process group, so the watchdog's kill also reaches anything the check starts.
        setpgid(0, 0);
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        // The body works on the child's copy of memory, so changes it makes to captured variables
        // do not reach the parent.
        const bool passed = body();
        std::fflush(stdout);
        std::fflush(stderr);
        // exit(), not _exit(): LeakSanitizer and the sanitizers' exit reports run at exit.
        std::exit(passed ? 0 : check_failed_code);
    }
    // Set on both sides of the fork because either process may run first, and kill(-pid) needs the
    // group to exist.
    setpgid(pid, pid);
    // While the parent held its own write end, the pipe could not report a hang-up and the loop
    // would run to the deadline.
    close(pipe_fds[1]);
    // Without O_NONBLOCK, drain would block in read once the pipe was empty, and the deadline
    // would go unchecked.
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    bool open = true;
    bool hung = false;
    while (open) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            hung = true;
            break;
        }
        pollfd p{pipe_fds[0], POLLIN, 0};
        // Waits at most 200 ms per turn: with 1500 ms left it waits 200, with 50 left it waits 50.
        const int ready = poll(&p, 1, static_cast<int>(left < 200 ? left : 200));
        if (ready > 0) {
            const size_t before = outcome.output.size();
            drain(pipe_fds[0], outcome.output);
            // A hang-up can arrive with text still unread, so the loop ends only when a drain
            // added nothing.
            if ((p.revents & (POLLHUP | POLLERR)) && outcome.output.size() == before) open = false;
        }
    }
    int status = 0;
    if (hung) {
        // A negative pid signals the whole process group; the second call targets the child
        // directly.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Picks up text written between the last poll and the child's end.
    drain(pipe_fds[0], outcome.output);
    close(pipe_fds[0]);

    if (hung) {
        outcome.result = child_outcome::kind::hung;
        outcome.status = SIGKILL;
    } else if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
        // Any exit code other than 0 and check_failed_code counts as a crash, even though the
        // process exited by itself.
        outcome.result = outcome.status == 0                   ? child_outcome::kind::passed
                         : outcome.status == check_failed_code ? child_outcome::kind::failed
                                                               : child_outcome::kind::crashed;
    } else {
        outcome.result = child_outcome::kind::crashed;
        // For a crash, status holds a signal number here but an exit code in the branch above.
        outcome.status = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    // A sanitizer that recovered still found a fault.
    if (outcome.result == child_outcome::kind::passed &&
        (outcome.output.find("runtime error:") != std::string::npos ||
         outcome.output.find("ERROR: AddressSanitizer") != std::string::npos ||
         outcome.output.find("ERROR: LeakSanitizer") != std::string::npos))
        outcome.result = child_outcome::kind::crashed;
    return outcome;
}

}  // namespace korvel::conformance
