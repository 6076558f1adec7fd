// What the player needs of its platform, each behind a small seam so that
// another platform's pieces slot in beside these (platform_posix.cpp):
// the clock and its sleep, the signals that end a run, and whether the
// standard output is a terminal. The window and its keys are the viewer's
// (playback.h).
#pragma once

#include "clock.h"

namespace play {

// The system's monotonic clock, asleep in the system's sleep.
class RealClock : public Clock {
  public:
    int64_t Now() override;
    void SleepUntil(int64_t when) override;
    void Relax() override;
};

// From here on, an interrupt (Ctrl-C) or a request to terminate is noted
// rather than ending the process, so that the run closes what is open.
void CatchEndSignals();
// The signal caught (SIGINT, SIGTERM), or 0.
int CaughtSignal();

bool StandardOutputIsTerminal();

} // namespace play
