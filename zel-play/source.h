// Where frames come from: a Y4M file or stream, read here, or any file
// FFmpeg decodes (in a build with it), each frame with its time.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "audio.h"
#include "picture.h"

namespace play {

struct SourceInfo {
    uint32_t width = 0, height = 0;
    Layout layout = Layout::I420; // of the first frame
    Colour colour;
    bool colourTold = false;               // false: the file says nothing, and BT.601 limited is taken
    double fps = 0;                        // 0: the file gives no rate
    uint32_t aspectNum = 1, aspectDen = 1; // of a pixel
    std::string description;               // what the file is: "Y4M C420jpeg", "h264 (High) in mov,mp4,..."
    bool seekable = false;                 // it can be read again from its start (--loop)
    int64_t duration = -1;                 // microseconds; -1: not known
    Orientation orientation;               // as the file says the picture is to be shown
    std::string sound;                     // its sound ("aac (LC), 48000 Hz, stereo"); "": none
    int soundRate = 0, soundChannels = 0;
};

struct Frame {
    Picture picture;  // valid until the next Read or Seek
    int64_t pts = -1; // microseconds from the file's start; -1: the file gives none
};

enum class ReadStatus {
    Frame,   // a frame
    End,     // the file ends
    Skipped, // a frame that could not be decoded; the reading goes on
    Failed,  // the file cannot be read on
};

class Source {
  public:
    virtual ~Source() = default;
    virtual const SourceInfo &Info() const = 0;
    // Skipped and Failed say why in message.
    virtual ReadStatus Read(Frame &frame, std::string &message) = 0;
    // To position (microseconds from the file's start): the next frame read
    // is the one shown at that time, decoded from the key frame before it.
    // False, and why, where it cannot (back, on a stream read as it comes).
    virtual bool Seek(int64_t position, std::string &why) = 0;
    bool Rewind(std::string &why) { return Seek(0, why); }
    // From now on the file's sound is decoded and written to out, read a
    // little ahead of the video; false and why where it cannot be.
    virtual bool StartSound(AudioOutput &, std::string &why) {
        why = "it has no sound";
        return false;
    }
    // Reads on for the sound while the video waits; false when there is
    // nothing more to read for it.
    virtual bool Pump() { return false; }
};

struct SourceOptions {
    int videoStream = -1;   // the file's stream of this number (as FFmpeg numbers them); -1: its best video
    bool autorotate = true; // the display matrix's turn taken; false: the picture as it is stored
};

// The input at path ("-": standard input): Y4M read here when it begins
// so, else (and a Y4M whose colour space the reader refuses) FFmpeg's
// where the build has it: any file, container on standard input, image
// sequence (img%03d.png) or URL (file:, pipe:) FFmpeg opens. Null, and
// why, when it cannot be played: FFmpeg's own words for what it cannot
// open, no video in it, a header or colour space not taken.
std::unique_ptr<Source> OpenSource(const std::string &path, std::string &why,
                                   const SourceOptions &options = SourceOptions{});

// Whether this build reads files through FFmpeg.
bool ReadsThroughFfmpeg();
// The libraries this build reads with, a line each ("FFmpeg: libavformat
// 59.27.100, ..."); none without them.
std::vector<std::string> BuiltWith();

#ifdef ZEL_PLAY_FFMPEG
// path, or with path "-" the standard input, its first bytes (consumed)
// read already.
std::unique_ptr<Source> OpenFfmpegSource(const std::string &path, const std::string &consumed,
                                         const SourceOptions &options, std::string &why);
std::string FfmpegVersions();
#endif

} // namespace play
