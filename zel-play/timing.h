// The player's timing decisions, each a named policy with its thresholds:
// a frame's place on the playing time line, whether a frame is waited for,
// dropped or shown late, the rate shown, and the time a stage takes. The
// loop (playback.cpp) asks them; the suite runs them on a virtual clock.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <vector>

#include "clock.h"

namespace play {

// A player this far behind its frames' times shows the frame it has and
// plays on from there, rather than drop every frame of a decoder too slow
// to keep up.
constexpr int64_t RESYNC_AFTER = 500000;
// While paused the window is heard this often.
constexpr int64_t PAUSE_POLL = 20000;
// A wait sleeps until this long before its time and spins the rest: a
// sleep wakes late by the system's timer slack and its scheduling, which
// on a busy machine is milliseconds; a spin ends within a microsecond.
constexpr int64_t SPIN_BEFORE = 2000;
// The rate is the frames presented over this last stretch of playing.
constexpr int64_t RATE_WINDOW = 1000000;

// The time between two frames that the file gives no times for: the rate
// asked for, else the file's, else 25 fps.
int64_t FrameInterval(double fps, double fileFps);

// A long wait sleeps in slices this long, doing the waiter's work between.
constexpr int64_t IDLE_SLICE = 20000;

// Waits until the clock reads when: asleep until SPIN_BEFORE before it
// (in slices of IDLE_SLICE, idle called between), then spinning.
void WaitUntil(Clock &clock, int64_t when, const std::function<void()> &idle = nullptr);

// A frame's time on the playing time line, microseconds from the first
// frame: its own (pts) where the file gives it and no rate is asked for,
// else one interval after the frame before; never before the frame before.
// A new pass (a loop) follows the last frame of the one before by an
// interval.
class FrameTimeline {
  public:
    FrameTimeline(int64_t interval, bool ownTimes) : interval_(interval), ownTimes_(ownTimes) {}
    int64_t Place(int64_t pts);
    void NewPass();
    int64_t Interval() const { return interval_; }

  private:
    int64_t interval_;
    bool ownTimes_;
    bool placed_ = false;       // a frame has been given its time
    int64_t last_ = 0;          // the time of the frame before
    int64_t passFirstPts_ = -1; // the file's time of this pass's first frame
    int64_t passOffset_ = 0;    // where this pass begins on the time line
};

// What is done with a frame read at now, due at due.
enum class Pace {
    Wait, // early, or late by less than an interval: wait for its time (none when late) and show it
    Drop, // late by a whole interval: not converted, not shown, counted
    Late, // as late, but nothing shown for RESYNC_AFTER: shown at once, and the time line starts again from it
};
Pace PaceOf(int64_t now, int64_t due, int64_t interval, int64_t lastShown);

// The frames presented over the last RATE_WINDOW of playing time, a pause
// left out.
class RateMeter {
  public:
    void Shown(int64_t at);
    void Paused(int64_t length); // the frames before it move on by its length
    double Fps() const;

  private:
    std::deque<int64_t> recent_;
};

// Time a frame spends in a stage, kept in bins 2% apart from 1 us to about
// 100 s, so that a run of any length keeps the same few kilobytes.
class StageTimes {
  public:
    void Add(int64_t microseconds);
    uint64_t Count() const { return count_; }
    // The q-th quantile (0.5: the median), in microseconds; 0 without times.
    double Quantile(double q) const;

  private:
    std::vector<uint64_t> bins_;
    uint64_t count_ = 0;
};

} // namespace play
