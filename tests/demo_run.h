// Programs run as a user runs them, from a shell, their output gathered:
// the demo host, and the tools the window's tests look through.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

struct ShellRun {
    int status = -1; // the exit status; -1 when the command did not exit
    std::string output;
};

// The command's standard output, and how it exited.
inline ShellRun RunShell(const std::string &command) {
    ShellRun run;
    FILE *pipe = popen(command.c_str(), "r");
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

// The demo with these arguments; the shell runs prelude first, and the
// demo's standard error is gathered too.
inline ShellRun RunDemo(const std::string &arguments, const std::string &prelude = "") {
    return RunShell(prelude + "exec " + ZEL_DEMO_PATH + " " + arguments + " 2>&1");
}
