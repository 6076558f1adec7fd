// A file's sound through FFmpeg: its packets decoded by libavcodec,
// resampled by libswresample into what the device takes, and written to it
// with their times.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace play {

class FfmpegSound {
  public:
    FfmpegSound() = default;
    FfmpegSound(const FfmpegSound &) = delete;
    FfmpegSound &operator=(const FfmpegSound &) = delete;
    ~FfmpegSound();

    // The stream's decoder and a resampler into out's format; false and why.
    // start: the file's start, microseconds of FFmpeg's time base.
    bool Open(const AVStream *stream, int64_t start, AudioOutput &out, std::string &why);
    // A packet of the stream: decoded, resampled, written.
    void Decode(const AVPacket *packet);
    // After a seek: the sound before position is not written, and with
    // flush what the decoder holds goes (the file read from elsewhere).
    void SkipBefore(int64_t position, bool flush);

  private:
    void WriteFrame();

    const AVStream *stream_ = nullptr;
    int64_t start_ = 0;
    AudioOutput *out_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVFrame *frame_ = nullptr;
    std::vector<int16_t> samples_;
    int64_t skipBefore_ = -1; // a seek's target
    int64_t nextPts_ = -1;    // where the next frame's sound follows on, for frames without a time
};

// "aac (LC), 48000 Hz, stereo"
std::string DescribeSound(const AVStream *stream);

} // namespace play
