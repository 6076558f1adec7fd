// The player's clock, a seam: the real one (platform.h) or a virtual one
// that a test moves, so that every pacing decision can be run without
// waiting.
#pragma once

#include <stdint.h>

namespace play {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t Now() = 0; // microseconds
    // Sleeps until when, or a little past it: a sleep wakes late, never early.
    virtual void SleepUntil(int64_t when) = 0;
    // A moment's spin while the last of a wait runs out (the real clock
    // eases the processor; a virtual one moves on by its own tick).
    virtual void Relax() = 0;
};

} // namespace play
