// The playback loop and its clock.
#include "playback.h"

#include <math.h>

#include <chrono>
#include <deque>
#include <thread>

namespace play {
namespace {

constexpr double BIN_RATIO = 1.02;
constexpr size_t BINS = 931; // 1.02^930 us is about 100 s
constexpr int64_t PAUSE_POLL = 20000;
// A player this far behind its frames' times shows the frame it has and
// plays on from there, rather than drop every frame of a decoder too slow
// to keep up.
constexpr int64_t RESYNC_AFTER = 500000;

size_t BinOf(int64_t microseconds) {
    if (microseconds < 1) {
        return 0;
    }
    const double bin = floor(log(static_cast<double>(microseconds)) / log(BIN_RATIO)) + 1;
    return bin >= BINS - 1 ? BINS - 1 : static_cast<size_t>(bin);
}

} // namespace

int64_t RealClock::Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RealClock::SleepUntil(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
}

void StageTimes::Add(int64_t microseconds) {
    if (bins_.empty()) {
        bins_.assign(BINS, 0);
    }
    ++bins_[BinOf(microseconds)];
    ++count_;
}

double StageTimes::Quantile(double q) const {
    if (count_ == 0) {
        return 0;
    }
    // The smallest time that at least q of the times do not pass.
    const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(ceil(q * static_cast<double>(count_))));
    uint64_t seen = 0;
    for (size_t bin = 0; bin < BINS; ++bin) {
        seen += bins_[bin];
        if (seen >= rank) {
            // The bin's middle: bin b holds [1.02^(b-1), 1.02^b).
            return bin == 0 ? 0.5 : pow(BIN_RATIO, static_cast<double>(bin) - 0.5);
        }
    }
    return 0;
}

PlayResult Play(Source &source, Sink &sink, Clock &clock, const PlayOptions &options, const PlayHooks &hooks) {
    PlayResult result;
    Progress &p = result.last;
    const double rate = options.fps > 0 ? options.fps : options.fileFps > 0 ? options.fileFps : 25;
    const int64_t interval = static_cast<int64_t>(llround(1e6 / rate));
    bool timed = false;        // a frame has been given its time
    int64_t lastTime = 0;      // the time of the frame before
    int64_t passFirstPts = -1; // the file's time of this pass's first frame
    int64_t passOffset = 0;    // where this pass begins on the playing time
    uint64_t inPass = 0;       // frames read in this pass
    uint64_t taken = 0;        // frames presented or dropped
    int64_t origin = 0;        // the clock's reading at time 0
    int64_t lastShown = 0, firstShown = 0;
    std::deque<int64_t> recent; // the clock at each present of the last second

    auto fail = [&](std::string why, bool fromSource) {
        result.error = std::move(why);
        result.errorFromSource = fromSource;
    };
    bool toldRecovery = false;
    auto recovered = [&](const std::string &what) {
        if (!toldRecovery && hooks.recovered) {
            hooks.recovered("frame " + std::to_string(p.frame) + ": " + what + "; playing on");
        }
        toldRecovery = true;
    };
    auto stopped = [&] {
        if (hooks.stop && hooks.stop()) {
            result.interrupted = true;
        }
        return result.interrupted;
    };

    while (!stopped() && (options.frames == 0 || taken < options.frames)) {
        Frame frame;
        std::string message;
        const int64_t readStart = clock.Now();
        const ReadStatus status = source.Read(frame, message);
        if (status == ReadStatus::Skipped) {
            ++p.skipped;
            if (hooks.skipped) {
                hooks.skipped(message);
            }
            continue;
        }
        if (status == ReadStatus::Failed) {
            fail(message, true);
            break;
        }
        if (status == ReadStatus::End) {
            if (!options.loop || taken == 0) {
                break;
            }
            if (!source.Rewind(message)) {
                fail(message, true);
                break;
            }
            inPass = 0;
            passFirstPts = -1;
            passOffset = lastTime + interval;
            continue;
        }
        if (inPass++ < options.start) {
            continue;
        }
        result.stats.readDecode.Add(clock.Now() - readStart);
        p.frame = inPass;

        // The frame's time: its own, else one interval after the one before.
        int64_t time = 0;
        if (options.fps > 0 || frame.pts < 0) {
            time = timed ? lastTime + interval : 0;
        } else {
            if (passFirstPts < 0) {
                passFirstPts = frame.pts;
                passOffset = timed ? lastTime + interval : 0;
            }
            time = passOffset + (frame.pts - passFirstPts);
            time = timed && time < lastTime ? lastTime : time;
        }
        lastTime = time;
        p.time = time;
        ++taken;

        if (!options.asFast) {
            const int64_t now = clock.Now();
            if (!timed) {
                origin = now - time;
                lastShown = now;
            }
            const int64_t due = origin + time;
            if (now > due + interval) {
                if (now - lastShown < RESYNC_AFTER) {
                    ++p.dropped;
                    if (hooks.progress) {
                        hooks.progress(p);
                    }
                    timed = true;
                    continue;
                }
                origin = now - time;
            } else {
                clock.SleepUntil(due);
            }
        }
        timed = true;

        std::string why;
        const int64_t lockStart = clock.Now();
        const Sink::Locked locked = sink.Lock(why);
        if (locked == Sink::Locked::Failed) {
            fail("Lock, frame " + std::to_string(p.frame) + " failed: " + why, false);
            break;
        }
        if (locked == Sink::Locked::Regained) {
            recovered(why);
        }
        const int64_t writeStart = clock.Now();
        std::string unlockWhy;
        const Sink::Written written = sink.Write(frame.picture, why);
        const int64_t writeEnd = clock.Now();
        const Sink::Unlocked unlocked = sink.Unlock(unlockWhy);
        const int64_t unlockEnd = clock.Now();
        if (written == Sink::Written::Failed || unlocked == Sink::Unlocked::Failed) {
            const bool copy = written == Sink::Written::Failed;
            fail((copy ? "CopyToSurface, frame " : "Unlock, frame ") + std::to_string(p.frame) +
                     " failed: " + (copy ? why : unlockWhy),
                 false);
            break;
        }
        if (unlocked == Sink::Unlocked::Lost) {
            // The next Lock gives the display its lock back first.
            ++p.lost;
            recovered(unlockWhy);
            if (hooks.progress) {
                hooks.progress(p);
            }
            continue;
        }
        if (written == Sink::Written::Converted) {
            result.stats.convert.Add(writeEnd - writeStart);
            result.stats.lockCopyUnlock.Add((writeStart - lockStart) + (unlockEnd - writeEnd));
        } else {
            result.stats.lockCopyUnlock.Add(unlockEnd - lockStart);
        }
        const bool open = sink.Present();
        const int64_t shown = clock.Now();
        result.stats.present.Add(shown - unlockEnd);
        ++p.presented;
        firstShown = p.presented == 1 ? lockStart : firstShown;
        lastShown = shown;
        recent.push_back(shown);
        while (shown - recent.front() > 1000000) {
            recent.pop_front();
        }
        const int64_t span = shown - recent.front();
        p.fps = span > 0 ? static_cast<double>(recent.size() - 1) * 1e6 / static_cast<double>(span) : 0;
        if (hooks.progress) {
            hooks.progress(p);
        }
        if (!open) {
            result.windowClosed = true;
            break;
        }

        // Space pauses; while paused the window is heard, and the frames'
        // times move on by the pause's length.
        bool paused = false, wasPaused = false;
        uint32_t key = 0;
        const int64_t pausedAt = clock.Now();
        for (;;) {
            if (!sink.NextKey(key)) {
                result.windowClosed = true;
                break;
            }
            if (key == ' ') {
                paused = !paused;
                wasPaused = true;
                p.paused = paused;
                if (hooks.progress) {
                    hooks.progress(p);
                }
                continue;
            }
            if (!paused || stopped()) {
                break;
            }
            if (key == 0) {
                clock.SleepUntil(clock.Now() + PAUSE_POLL);
            }
        }
        if (result.windowClosed || result.interrupted) {
            break;
        }
        if (wasPaused) {
            origin += clock.Now() - pausedAt;
        }
    }
    result.elapsed = p.presented > 0 ? lastShown - firstShown : 0;
    return result;
}

} // namespace play
