// What zel-play prints: the progress line on a terminal and the window's
// title, a few times a second; the stages' times; names and times as text.
#pragma once

#include <stdint.h>

#include <string>

#include "platform.h"
#include "playback.h"

namespace play {

// "1:02.3"
std::string ClockText(int64_t microseconds);
// A rate as people say it: 25, 29.97, 23.976.
std::string RateText(double fps);
// The terminal's progress line: "frame 57, 0:02.2 / 0:10.0 (22%), 29.9 fps,
// 0 dropped", a pass's number first with --loop.
std::string ProgressText(const Progress &p, uint32_t frames, bool loop);
// The file's name alone; "standard input" for "-".
std::string BaseName(const std::string &path);

// The terminal's progress line and the viewer's title.
class Reporter {
  public:
    Reporter(std::string name, uint32_t frames, bool loop, Viewer &viewer)
        : name_(std::move(name)), frames_(frames), loop_(loop), viewer_(viewer) {}
    void Update(const Progress &p);
    // Clears the line before anything else is printed.
    void Done();

  private:
    std::string name_;
    uint32_t frames_;
    bool loop_;
    Viewer &viewer_;
    bool tty_ = StandardOutputIsTerminal();
    bool shown_ = false, paused_ = false;
    RealClock clock_;
    int64_t last_ = 0;
};

// The median and 99th percentile of each stage (--stats).
void PrintStats(const Stats &s);

} // namespace play
