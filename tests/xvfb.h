// An X server of a test's own, and running commands on it: the window's
// tests and zel-play's see the virtual display's window there.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "demo_run.h"

constexpr bool WINDOW_BUILT_IN = ZEL_TEST_WINDOW != 0;
const char *const WINDOW_VARIABLES[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ZEL_VD_WINDOW",
                                        "ZEL_VD_WINDOW_SAVE"};

// A shell's environment for a run on display, nothing else of the window's
// set; an empty display: none at all.
inline std::string On(const std::string &display) {
    std::string prelude = "unset";
    for (const char *variable : WINDOW_VARIABLES) {
        prelude += std::string(" ") + variable;
    }
    return prelude + "; " + (display.empty() ? "" : "export DISPLAY=" + display + "; ");
}

// A command's standard output, and whether it exited with 0.
inline bool Command(const std::string &command, std::string *output = nullptr) {
    const ShellRun run = RunShell(command);
    if (output != nullptr) {
        *output = run.output;
    }
    return run.status == 0;
}

// Xvfb on a display number it finds free (other tests and people run their
// own), 1280 x 1024 at a depth; ended by its process id.
class Xvfb {
  public:
    explicit Xvfb(int depth) {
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
            const std::string fd = std::to_string(fds[1]), screen = "1280x1024x" + std::to_string(depth);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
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

// The id of the first window whose name matches the pattern, waited for.
inline std::string FindWindow(const Xvfb &x, const std::string &pattern) {
    std::string ids;
    Command(On(x.name()) + "timeout 20 xdotool search --sync --name '" + pattern + "' 2>/dev/null", &ids);
    return ids.substr(0, ids.find('\n'));
}
