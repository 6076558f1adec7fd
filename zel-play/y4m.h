// YUV4MPEG2 (Y4M): a header line, then frames each led by a FRAME line.
// Read: 8-bit 4:2:0 (C420, C420jpeg, C420mpeg2, C420paldv, and no C at
// all), C422 and C444; the frame rate (F), the pixel aspect (A) and, as
// FFmpeg writes it, XCOLORRANGE. Interlaced frames are taken whole. A fault
// in the stream is told in words, never by a crash: every length is checked
// before it is used.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "picture.h"

namespace play {

// The largest frame the reader takes: larger ones are refused before any
// memory is asked for.
constexpr uint32_t Y4M_MAX_SIDE = 16384;
constexpr uint64_t Y4M_MAX_FRAME_BYTES = 256u << 20;

struct Y4mHeader {
    uint32_t width = 0, height = 0;
    uint32_t rateNum = 0, rateDen = 0;     // 0:0 when the header gives none
    uint32_t aspectNum = 1, aspectDen = 1; // of a pixel; 1:1 when it gives none
    Layout layout = Layout::I420;
    Colour colour;
    bool rangeTold = false;              // XCOLORRANGE was there
    std::string colourSpace = "420jpeg"; // as the header names it
};

class Y4mReader {
  public:
    enum class Read { Frame, End, Failed };

    // Reads the header; false, and why, when it is none the reader takes.
    // consumed: what of the file was read before it (a stream's first
    // bytes, looked at to tell what it is). The file stays the caller's.
    bool Open(FILE *file, std::string &why, const std::string &consumed = "");
    // After a refusal: it was the colour space alone (C420p10, Cmono, ...),
    // which another reader may take.
    bool RefusedColourSpace() const { return refusedColourSpace_; }
    // The header's bytes as read, its line end too.
    const std::string &HeaderBytes() const { return headerBytes_; }
    // The next frame, into picture(), which holds it until the next call;
    // End where the stream ends before one. The frame is read into memory
    // asked for at the first frame and used again.
    Read Next(std::string &why);
    // Back to the first frame, on a file that can seek.
    bool Rewind(std::string &why);
    // To frame index (from 0), the next that Next reads: at once where
    // each frame is led by a plain FRAME line, else frame by frame; on a
    // stream that cannot seek, forward only. At or past the last frame,
    // Next then gives End.
    bool Seek(uint64_t index, std::string &why);

    const Y4mHeader &header() const { return header_; }
    const Picture &picture() const { return picture_; }
    size_t FrameBytes() const { return frameBytes_; }
    // The frames a file holds when each is led by a plain FRAME line, as
    // the file's size tells; 0 when it cannot tell (a pipe).
    uint64_t FramesInFile();

  private:
    bool ParseHeader(const std::string &line, std::string &why);
    void PointPlanesAt(const uint8_t *frame);

    FILE *file_ = nullptr;
    Y4mHeader header_;
    std::string headerBytes_;
    bool refusedColourSpace_ = false;
    int64_t dataStart_ = -1; // where the first frame begins, when the file can tell
    uint64_t framesRead_ = 0;
    size_t frameBytes_ = 0, offsets_[3] = {0, 0, 0};
    std::vector<uint8_t> frame_;
    Picture picture_;
};

} // namespace play
