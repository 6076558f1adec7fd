// An X server of a test's or a benchmark's own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Xvfb on a display number it finds free (other tests and people run their
// own), 1280 x 1024 (or the size asked for) at a depth; ended by its
// process id.
class Xvfb {
  public:
    explicit Xvfb(int depth, const std::string &size = "1280x1024") {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test process even when that aborts
            // (a sanitizer's report, a crash) and no destructor runs; a
            // parent gone before the request took effect is seen here.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(127);
            }
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]), screen = size + "x" + std::to_string(depth);
            // -noreset: a server whose last client has gone resets, and a
            // client that connects meanwhile (a window opened again) is
            // refused.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    const std::string &name() const { return name_; } // ":N"; empty when it did not start

  private:
    pid_t pid_ = -1;
    std::string name_;
};
