// zel-play's command line: the options, read once, and the usage text.
#pragma once

#include <stdint.h>

#include <string>

#include "overlay.h"
#include "virtual_screen.h"

namespace play {

struct Options {
    std::string file;
    bool window = false, loop = false, stats = false;
    double fps = -1; // -1: the file's
    uint32_t frames = 0, start = 0;
    bool placed = false;
    uint32_t placeX = 0, placeY = 0, placeW = 0, placeH = 0;
    bool displayChosen = false;
    DisplayPlan display;
    FormatChoice format = FormatChoice::Auto;
    std::string png;
    int videoStream = -1; // -1: the file's best
    int64_t seek = 0;     // microseconds into the file
    bool desktop = false; // the window shows the whole desktop, the video's window on it
    bool noAutorotate = false;
    bool noAudio = false;
    uint32_t volume = 100; // percent
};

// A time as seconds (90, 1.5) or h:mm:ss (1:30, 0:01:30.5); false when it
// is none.
bool ParseTime(const std::string &text, int64_t &microseconds);

// The options of argv; a mistake ends the process with its one line and
// status 2, --help with the usage and status 0.
Options ParseOptions(int argc, char **argv);

// A mistake on the command line found later (what the display refuses):
// its one line, status 2.
[[noreturn]] void Usage(const std::string &problem);

} // namespace play
