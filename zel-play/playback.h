// Playing frames at their times, the player's loop in named steps: read
// (and decode) a frame, place it on the time line, pace it (drop it when
// its time has passed, else wait for its time), show it (into the surface,
// then presented), and listen to the viewer: Space pauses and resumes, s
// steps a frame, the arrows seek (Left and Right 10 s, Down and Up 60 s),
// f puts the window over the whole screen and back; with sound, 9 and 0 (or
// / and *) turn it down and up, m mutes it. With sound the video follows
// the sound's clock.
// The surface, the viewer and the clock are the caller's seams, so that
// the loop runs on a virtual clock in the suite, and over another
// platform's window.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "audio.h"
#include "clock.h"
#include "picture.h"
#include "source.h"
#include "timing.h"

namespace play {

// Where frames go: the locked overlay surface.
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
};

// The viewer's keys that type no character; the rest come as the ASCII
// character they type, letters in lower case.
constexpr uint32_t KEY_LEFT = 0x100, KEY_RIGHT = 0x101, KEY_UP = 0x102, KEY_DOWN = 0x103;

// Whoever watches: the window the frames are seen in, and its keys.
class Viewer {
  public:
    virtual ~Viewer() = default;
    // Shows the frame; false once the viewer has closed the window.
    virtual bool Present() = 0;
    // The viewer's next key (0: none); false once the window is closed.
    virtual bool NextKey(uint32_t &key) = 0;
    // The window's title, where there is one.
    virtual void SetTitle(const std::string &) {}
    // The window over the whole screen, or back.
    virtual void SetFullScreen(bool) {}
};

struct Stats {
    StageTimes readDecode, convert, lockCopyUnlock, present;
    // How far each frame went in from its time after the frame before:
    // |interval - nominal| of two frames shown one after the other.
    StageTimes pacing;
};

struct PlayOptions {
    double fps = 0;      // frames a second instead of the file's; 0: the file's
    bool asFast = false; // no pacing at all
    uint64_t frames = 0; // frames to take, presented or dropped; 0: all
    uint64_t start = 0;  // frames of the file skipped first
    bool loop = false;   // again from the start (or from seek) at the end
    int64_t seek = 0;    // where to begin, microseconds into the file
    int volume = 100;    // of the sound, percent
    double fileFps = 25; // the file's rate, for frames that carry no time
};

struct Progress {
    uint64_t frame = 0;    // the frame's number in the file, from 1
    uint64_t pass = 1;     // with --loop, the time through the file
    int64_t time = 0;      // its time on the playing time line, microseconds from the first
    int64_t position = 0;  // its time in the file, microseconds from the file's start
    int64_t duration = -1; // the file's; -1: not known
    uint64_t presented = 0, dropped = 0, skipped = 0;
    uint64_t lost = 0; // written, but not shown: the display kept the surface's lock
    double fps = 0;    // presented over the last second
    bool paused = false;
};

struct PlayResult {
    Progress last;
    int64_t elapsed = 0;          // microseconds from the first frame to the end, pauses left out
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
    // What the viewer asked for and could not have (a seek back on a
    // stream read as it comes), once each time it changes.
    std::function<void(const std::string &)> refused;
};

// With audio (the source's sound is written to it), the frames are shown
// as the sound is heard.
PlayResult Play(Source &source, Sink &sink, Viewer &viewer, Clock &clock, const PlayOptions &options,
                const PlayHooks &hooks, AudioOutput *audio = nullptr);

} // namespace play
