// The demo host run as a user runs it, from a shell, its output gathered.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

struct DemoRun {
    int status = -1;
    std::string output;
};

// The shell runs prelude first; standard error is gathered too.
inline DemoRun RunDemo(const std::string &arguments, const std::string &prelude = "") {
    DemoRun run;
    FILE *pipe = popen((prelude + "exec " + ZEL_DEMO_PATH + " " + arguments + " 2>&1").c_str(), "r");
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
