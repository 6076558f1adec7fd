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
