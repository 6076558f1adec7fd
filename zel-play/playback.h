// Playing frames at their times: read (and decode) a frame, drop it when
// its time has passed, else wait for its time and put it into the surface,
// then present. The clock is the caller's, so that the pacing can be run on
// a virtual one; Space pauses and resumes.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "picture.h"
#include "source.h"

namespace play {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t Now() = 0; // microseconds
    virtual void SleepUntil(int64_t when) = 0;
};

// steady_clock, and the thread asleep.
class RealClock : public Clock {
  public:
    int64_t Now() override;
    void SleepUntil(int64_t when) override;
};

// Where frames go: the locked overlay surface, and the window.
class Sink {
  public:
    // Regained: locked, but the display had taken the surface away in the
    // meantime and it is back, new memory without the pixels.
    enum class Locked { Yes, Regained, Failed };
    enum class Written { Converted, Copied, Failed };
    // Lost: the lock is given back, but the frame did not reach the display.
    enum class Unlocked { Yes, Lost, Failed };
    virtual ~Sink() = default;
    // Regained, Failed and Lost with why.
    virtual Locked Lock(std::string &why) = 0;
    virtual Written Write(const Picture &picture, std::string &why) = 0;
    virtual Unlocked Unlock(std::string &why) = 0;
    // Shows the frame; false once the window's viewer has closed it.
    virtual bool Present() = 0;
    // The viewer's next key (0: none); false once the window is closed.
    virtual bool NextKey(uint32_t &key) = 0;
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

struct Stats {
    StageTimes readDecode, convert, lockCopyUnlock, present;
};

struct PlayOptions {
    double fps = 0;      // frames a second instead of the file's; 0: the file's
    bool asFast = false; // no pacing at all
    uint64_t frames = 0; // frames to take, presented or dropped; 0: all
    uint64_t start = 0;  // frames of the file skipped first
    bool loop = false;   // again from the start at the end
    double fileFps = 25; // the file's rate, for frames that carry no time
};

struct Progress {
    uint64_t frame = 0; // the frame's number in the file, from 1
    int64_t time = 0;   // its time, microseconds from the first
    uint64_t presented = 0, dropped = 0, skipped = 0;
    uint64_t lost = 0; // written, but not shown: the display kept the surface's lock
    double fps = 0;    // presented over the last second
    bool paused = false;
};

struct PlayResult {
    Progress last;
    int64_t elapsed = 0;          // microseconds from the first frame to the end
    bool windowClosed = false;    // by its viewer
    bool interrupted = false;     // by the caller's stop
    std::string error;            // the fault that stopped it, or ""
    bool errorFromSource = false; // in the file (else in the library)
    Stats stats;
};

struct PlayHooks {
    std::function<void(const Progress &)> progress;   // after each frame presented, dropped or lost, and at a pause
    std::function<void(const std::string &)> skipped; // a frame the source could not decode
    // The display took the surface away and playing went on: the first
    // time only, with the frame and what happened.
    std::function<void(const std::string &)> recovered;
    std::function<bool()> stop; // true: end now
};

PlayResult Play(Source &source, Sink &sink, Clock &clock, const PlayOptions &options, const PlayHooks &hooks);

} // namespace play
