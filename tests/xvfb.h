// An X server of a test's own, and running commands on it: the window's
// tests and zel-play's see the virtual display's window there.
#pragma once

#include <string>

#include "demo_run.h"
#include "xvfb_server.h"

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

// The id of the first window whose name matches the pattern, waited for.
inline std::string FindWindow(const Xvfb &x, const std::string &pattern) {
    std::string ids;
    Command(On(x.name()) + "timeout 20 xdotool search --sync --name '" + pattern + "' 2>/dev/null", &ids);
    return ids.substr(0, ids.find('\n'));
}
