// The sound's buffer and clock, and the sync policy.
#include "audio.h"

#include <string.h>

#include <algorithm>

namespace play {

int64_t AudioCorrection(int64_t drift) {
    const int64_t size = drift < 0 ? -drift : drift;
    return size <= AUDIO_SYNC_THRESHOLD || size > AUDIO_NO_SYNC ? 0 : drift;
}

void ScaleSamples(int16_t *samples, size_t count, int percent) {
    if (percent >= 100) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(samples[i] * std::max(0, percent) / 100);
    }
}

int64_t AudioBuffer::DurationOf(size_t samples) const {
    return format_.rate > 0 && format_.channels > 0
               ? static_cast<int64_t>(samples / static_cast<size_t>(format_.channels)) * 1000000 / format_.rate
               : 0;
}

void AudioBuffer::Write(const int16_t *samples, size_t frames, int64_t pts) {
    const size_t count = frames * static_cast<size_t>(format_.channels);
    if (count == 0) {
        return;
    }
    chunks_.push_back(Chunk{pts, std::vector<int16_t>(samples, samples + count)});
    queuedSamples_ += count;
}

void AudioBuffer::Take(uint8_t *out, size_t bytes, int64_t now) {
    const size_t wanted = bytes / sizeof(int16_t);
    size_t given = 0;
    int64_t firstPts = -1;
    while (given < wanted && !chunks_.empty()) {
        Chunk &c = chunks_.front();
        if (firstPts < 0) {
            firstPts = c.pts + DurationOf(c.taken);
        }
        const size_t n = std::min(wanted - given, c.samples.size() - c.taken);
        memcpy(out + given * sizeof(int16_t), c.samples.data() + c.taken, n * sizeof(int16_t));
        given += n;
        c.taken += n;
        queuedSamples_ -= n;
        if (c.taken == c.samples.size()) {
            chunks_.pop_front();
        }
    }
    memset(out + given * sizeof(int16_t), 0, bytes - given * sizeof(int16_t));
    if (given > 0) {
        taken_ = true;
        takenAt_ = now;
        takenPts_ = firstPts;
        takenLength_ = DurationOf(given);
    }
}

bool AudioBuffer::Heard(int64_t now, int64_t &position) const {
    if (!taken_) {
        return false;
    }
    const int64_t since = (paused_ ? pausedAt_ : now) - takenAt_ - latency_;
    // All of the last take heard, and nothing after it: the sound has run
    // dry (or ended), and tells no time.
    if (since >= takenLength_ && queuedSamples_ == 0) {
        return false;
    }
    position = takenPts_ + std::min(since, takenLength_);
    return true;
}

int64_t AudioBuffer::Queued() const { return DurationOf(queuedSamples_); }

void AudioBuffer::Clear() {
    chunks_.clear();
    queuedSamples_ = 0;
    taken_ = false;
}

void AudioBuffer::Pause(bool paused, int64_t now) {
    if (paused == paused_) {
        return;
    }
    if (paused) {
        pausedAt_ = now;
    } else {
        // The take's moment moves on by the pause, as the device's does.
        takenAt_ += now - pausedAt_;
    }
    paused_ = paused;
}

} // namespace play
