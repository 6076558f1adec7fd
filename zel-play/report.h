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
// The file's name alone; "standard input" for "-".
std::string BaseName(const std::string &path);

// The terminal's progress line and the viewer's title.
class Reporter {
  public:
    Reporter(std::string name, uint32_t frames, Viewer &viewer)
        : name_(std::move(name)), frames_(frames), viewer_(viewer) {}
    void Update(const Progress &p);
    // Clears the line before anything else is printed.
    void Done();

  private:
    std::string name_;
    uint32_t frames_;
    Viewer &viewer_;
    bool tty_ = StandardOutputIsTerminal();
    bool shown_ = false, paused_ = false;
    RealClock clock_;
    int64_t last_ = 0;
};

// The median and 99th percentile of each stage (--stats).
void PrintStats(const Stats &s);

} // namespace play
