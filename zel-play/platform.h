// What the player needs of its platform, each behind a small seam so that
// another platform's pieces slot in beside these (platform_posix.cpp):
// the clock and its sleep, the signals that end a run, whether the
// standard output is a terminal, and a file's position in 64 bits. The
// window and its keys are the viewer's (playback.h).
#pragma once

#include <stdint.h>
#include <stdio.h>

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

// A file's position, in 64 bits whatever the build's long (a video of 8K
// frames is larger than 2 GiB): TellFile -1 where it cannot tell, SeekFile
// false where it cannot go there (whence: SEEK_SET, SEEK_END).
int64_t TellFile(FILE *file);
bool SeekFile(FILE *file, int64_t offset, int whence);

} // namespace play
