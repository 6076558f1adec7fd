// Programs run as a user runs them, from a shell or on a terminal, their
// output gathered: the demo host, the tools for a host's developer, and the
// tools the window's tests look through.
#pragma once

#include <pty.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

struct ShellRun {
    int status = -1; // the exit status; -1 when the command did not exit
    std::string output;
};

// A command started, its standard output to be read by FinishShell; null
// when it could not be.
inline FILE *StartShell(const std::string &command) { return popen(command.c_str(), "r"); }

// The started command's standard output, all of it, and how it exited.
inline ShellRun FinishShell(FILE *pipe) {
    ShellRun run;
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The command's standard output, and how it exited.
inline ShellRun RunShell(const std::string &command) { return FinishShell(StartShell(command)); }

// The demo with these arguments started; the shell runs prelude first, the
// demo runs under launcher (such as "timeout 60 ") when one is given, and
// its standard error is gathered too.
inline FILE *StartDemo(const std::string &arguments, const std::string &prelude = "",
                       const std::string &launcher = "") {
    return StartShell(prelude + "exec " + launcher + ZEL_DEMO_PATH + " " + arguments + " 2>&1");
}

// The demo run to its end, as StartDemo starts it.
inline ShellRun RunDemo(const std::string &arguments, const std::string &prelude = "") {
    return FinishShell(StartDemo(arguments, prelude));
}

// A program run on a terminal of its own, as a user runs it, once prepare
// has set up its environment: all the terminal showed, and how it exited.
inline ShellRun RunOnTerminal(const std::vector<std::string> &argv, const std::function<void()> &prepare = {}) {
    ShellRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (prepare) {
            prepare();
        }
        std::vector<char *> words;
        for (const std::string &word : argv) {
            words.push_back(const_cast<char *>(word.c_str()));
        }
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    if (child < 0) {
        return run;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) { // ends with EIO once the child is gone
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
