// The timing policies.
#include "timing.h"

#include <math.h>

#include <algorithm>

namespace play {
namespace {

constexpr double BIN_RATIO = 1.02;
constexpr size_t BINS = 931; // 1.02^930 us is about 100 s

size_t BinOf(int64_t microseconds) {
    if (microseconds < 1) {
        return 0;
    }
    const double bin = floor(log(static_cast<double>(microseconds)) / log(BIN_RATIO)) + 1;
    return bin >= BINS - 1 ? BINS - 1 : static_cast<size_t>(bin);
}

} // namespace

int64_t FrameInterval(double fps, double fileFps) {
    const double rate = fps > 0 ? fps : fileFps > 0 ? fileFps : 25;
    return static_cast<int64_t>(llround(1e6 / rate));
}

void WaitUntil(Clock &clock, int64_t when, const std::function<void()> &idle) {
    for (int64_t now = clock.Now(); when - now > SPIN_BEFORE; now = clock.Now()) {
        const bool last = idle == nullptr || when - SPIN_BEFORE - now <= IDLE_SLICE;
        clock.SleepUntil(last ? when - SPIN_BEFORE : now + IDLE_SLICE);
        if (last) {
            break;
        }
        idle();
    }
    while (clock.Now() < when) {
        clock.Relax();
    }
}

int64_t FrameTimeline::Place(int64_t pts) {
    int64_t time = 0;
    if (!ownTimes_ || pts < 0) {
        time = placed_ ? last_ + interval_ : 0;
    } else {
        if (passFirstPts_ < 0) {
            passFirstPts_ = pts;
            passOffset_ = placed_ ? last_ + interval_ : 0;
        }
        time = passOffset_ + (pts - passFirstPts_);
        time = placed_ && time < last_ ? last_ : time;
    }
    placed_ = true;
    last_ = time;
    return time;
}

void FrameTimeline::NewPass() {
    passFirstPts_ = -1;
    passOffset_ = last_ + interval_;
}

Pace PaceOf(int64_t now, int64_t due, int64_t interval, int64_t lastShown) {
    if (now <= due + interval) {
        return Pace::Wait;
    }
    return now - lastShown < RESYNC_AFTER ? Pace::Drop : Pace::Late;
}

void RateMeter::Shown(int64_t at) {
    recent_.push_back(at);
    while (at - recent_.front() > RATE_WINDOW) {
        recent_.pop_front();
    }
}

void RateMeter::Paused(int64_t length) {
    for (int64_t &at : recent_) {
        at += length;
    }
}

double RateMeter::Fps() const {
    const int64_t span = recent_.empty() ? 0 : recent_.back() - recent_.front();
    return span > 0 ? static_cast<double>(recent_.size() - 1) * 1e6 / static_cast<double>(span) : 0;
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

} // namespace play
