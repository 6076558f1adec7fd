// Sound: what the player hands a sound device (the seam another platform's
// device slots in behind), and the buffer between a decoder and a device
// that tells which moment of the file is heard now, the clock the video
// follows when there is sound.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

namespace play {

// Signed 16-bit samples, the channels of each moment one after the other.
struct AudioFormat {
    int rate = 0, channels = 0;
    size_t FrameBytes() const { return static_cast<size_t>(channels) * 2; }
};

// A sound device as the player uses it.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    virtual AudioFormat Format() const = 0;
    // frames moments of samples, the first at pts (microseconds into the
    // file).
    virtual void Write(const int16_t *samples, size_t frames, int64_t pts) = 0;
    // Microseconds written and not yet taken by the device.
    virtual int64_t Queued() = 0;
    // The moment of the file heard now; false when none is (nothing
    // written, or all of it heard).
    virtual bool Heard(int64_t &position) = 0;
    virtual void Pause(bool paused) = 0;
    // Everything written goes (a seek).
    virtual void Flush() = 0;
    // 0 to 100; muted, nothing is heard and the clock runs on.
    virtual void SetVolume(int percent, bool muted) = 0;
};

// How far ahead of the device the sound is read and decoded: the device
// never runs dry while the video waits for a frame.
constexpr int64_t AUDIO_LEAD = 400000;
// The video's time line follows the sound where the two are further apart
// than this: the wobble of reading a device's clock (a callback's
// scheduling) is left alone.
constexpr int64_t AUDIO_SYNC_THRESHOLD = 10000;
// Further apart than this, the sound's times are not the video's (a file
// whose streams do not meet): the video keeps its own time line.
constexpr int64_t AUDIO_NO_SYNC = 10000000;
// The volume keys' step, percent.
constexpr int VOLUME_STEP = 10;

// How far the video's time line is moved so that a frame shown at now,
// due at due, is seen with the sound (drift: where the sound says it is
// due, less where the time line has it); 0 within the threshold.
int64_t AudioCorrection(int64_t drift);

// Samples scaled to a volume (0 to 100), in place.
void ScaleSamples(int16_t *samples, size_t count, int percent);

// The samples between a decoder and a device: written with their times,
// taken by the device's callback a buffer at a time. From the last take,
// its time and the device's latency (from a take to its first sample being
// heard) it tells the moment heard.
class AudioBuffer {
  public:
    AudioBuffer(AudioFormat format, int64_t latency) : format_(format), latency_(latency) {}
    void Write(const int16_t *samples, size_t frames, int64_t pts);
    // The device takes bytes at now: the samples written, then silence.
    void Take(uint8_t *out, size_t bytes, int64_t now);
    bool Heard(int64_t now, int64_t &position) const;
    int64_t Queued() const;
    void Clear();
    // Paused, the moment heard stands still.
    void Pause(bool paused, int64_t now);

  private:
    struct Chunk {
        int64_t pts;
        std::vector<int16_t> samples;
        size_t taken = 0; // samples
    };
    int64_t DurationOf(size_t samples) const;

    AudioFormat format_;
    int64_t latency_;
    std::deque<Chunk> chunks_;
    size_t queuedSamples_ = 0;
    // The last take with samples in it: when, the time of its first sample,
    // and how long they last.
    bool taken_ = false;
    int64_t takenAt_ = 0, takenPts_ = 0, takenLength_ = 0;
    bool paused_ = false;
    int64_t pausedAt_ = 0;
};

} // namespace play
