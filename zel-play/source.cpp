// Opening a file: Y4M read here, anything else handed to FFmpeg.
#include "source.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>

#include "y4m.h"

namespace play {
namespace {

class Y4mSource : public Source {
  public:
    Y4mSource(FILE *file, bool owned) : file_(file), owned_(owned) {}
    ~Y4mSource() override {
        if (owned_) {
            fclose(file_);
        }
    }
    Y4mSource(const Y4mSource &) = delete;
    Y4mSource &operator=(const Y4mSource &) = delete;

    bool Open(std::string &why, const std::string &consumed = "") {
        if (!reader_.Open(file_, why, consumed)) {
            return false;
        }
        const Y4mHeader &h = reader_.header();
        info_.width = h.width;
        info_.height = h.height;
        info_.layout = h.layout;
        info_.colour = h.colour;
        info_.colourTold = h.rangeTold;
        info_.fps = h.rateDen != 0 ? static_cast<double>(h.rateNum) / h.rateDen : 0;
        info_.aspectNum = h.aspectNum;
        info_.aspectDen = h.aspectDen;
        info_.description = "Y4M C" + h.colourSpace;
        info_.seekable = owned_ && ftell(file_) >= 0;
        interval_ = 1e6 / (info_.fps > 0 ? info_.fps : 25);
        if (const uint64_t frames = info_.seekable ? reader_.FramesInFile() : 0; frames > 0) {
            info_.duration = static_cast<int64_t>(llround(static_cast<double>(frames) * interval_));
        }
        return true;
    }

    const SourceInfo &Info() const override { return info_; }

    ReadStatus Read(Frame &frame, std::string &message) override {
        switch (reader_.Next(message)) {
        case Y4mReader::Read::End: return ReadStatus::End;
        case Y4mReader::Read::Failed: return ReadStatus::Failed;
        default: break;
        }
        frame.picture = reader_.picture();
        // A Y4M frame's time is its number at the header's rate.
        frame.pts = static_cast<int64_t>(llround(static_cast<double>(index_++) * interval_));
        return ReadStatus::Frame;
    }

    bool Seek(int64_t position, std::string &why) override {
        // The frame shown at position: the last that begins at it or before.
        const uint64_t index = static_cast<uint64_t>(std::max<int64_t>(0, position) / interval_ + 1e-6);
        if (!reader_.Seek(index, why)) {
            return false;
        }
        index_ = index;
        return true;
    }

    const Y4mReader &Reader() const { return reader_; }

  private:
    FILE *file_;
    bool owned_;
    Y4mReader reader_;
    SourceInfo info_;
    double interval_ = 40000; // microseconds a frame
    uint64_t index_ = 0;      // the next frame's
};

const char Y4M_MAGIC[] = "YUV4MPEG2";
constexpr size_t Y4M_MAGIC_SIZE = sizeof Y4M_MAGIC - 1;

} // namespace

bool ReadsThroughFfmpeg() {
#ifdef ZEL_PLAY_FFMPEG
    return true;
#else
    return false;
#endif
}

std::vector<std::string> BuiltWith() {
    std::vector<std::string> lines;
#ifdef ZEL_PLAY_FFMPEG
    lines.push_back("FFmpeg: " + FfmpegVersions());
#endif
#ifdef ZEL_PLAY_SOUND
    lines.push_back("sound: SDL2's audio");
#endif
    return lines;
}

namespace {

// What no reader here takes: handed to FFmpeg where the build has it.
std::unique_ptr<Source> ToFfmpeg(const std::string &path, const std::string &consumed, const SourceOptions &options,
                                 const std::string &ownWhy, std::string &why) {
#ifdef ZEL_PLAY_FFMPEG
    (void)ownWhy;
    return OpenFfmpegSource(path, consumed, options, why);
#else
    (void)path;
    (void)consumed;
    (void)options;
    why = ownWhy + "; this zel-play reads other files only when built with FFmpeg";
    return nullptr;
#endif
}

// A Y4M stream read here: one video stream, or a colour space only FFmpeg
// takes.
std::unique_ptr<Source> OpenY4m(FILE *file, bool owned, const std::string &path, const std::string &consumed,
                                const SourceOptions &options, std::string &why) {
    auto source = std::make_unique<Y4mSource>(file, owned);
    const std::string name = path == "-" ? "standard input" : path;
    if (!source->Open(why, consumed)) {
        if (source->Reader().RefusedColourSpace() && ReadsThroughFfmpeg()) {
            const std::string header = source->Reader().HeaderBytes();
            source.reset();
            return ToFfmpeg(path, path == "-" ? header : "", options, why, why);
        }
        why = name + ": " + why;
        return nullptr;
    }
    if (options.videoStream > 0) {
        why =
            name + ": --video-stream " + std::to_string(options.videoStream) + ": a Y4M stream has one video stream, 0";
        return nullptr;
    }
    return source;
}

// The first bytes of standard input, read past stdio so that FFmpeg can
// be handed the rest of the descriptor.
std::string FirstBytesOfStandardInput(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(STDIN_FILENO, &bytes[got], count - got);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            break;
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    bytes.resize(got);
    return bytes;
}

bool IsY4m(const std::string &start) { return start.size() == Y4M_MAGIC_SIZE && start == Y4M_MAGIC; }

} // namespace

std::unique_ptr<Source> OpenSource(const std::string &path, std::string &why, const SourceOptions &options) {
    if (path == "-") {
        // Unbuffered, so that what the Y4M reader has not read is still
        // the descriptor's for FFmpeg to read; a frame's read is one large
        // read all the same.
        setvbuf(stdin, nullptr, _IONBF, 0);
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY); // the frames' bytes as they are
#endif
        const std::string start = FirstBytesOfStandardInput(Y4M_MAGIC_SIZE);
        if (IsY4m(start)) {
            return OpenY4m(stdin, false, path, start, options, why);
        }
        return ToFfmpeg(path, start, options,
                        std::string("standard input: ") + (start.empty() ? "it is empty" : "it is not a Y4M file"),
                        why);
    }
    // What fopen cannot open may be FFmpeg's to open: an image sequence,
    // a URL.
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        const int error = errno;
        if (!ReadsThroughFfmpeg()) {
            why = path + ": " + strerror(error);
            return nullptr;
        }
        return ToFfmpeg(path, "", options, "", why);
    }
    char start[Y4M_MAGIC_SIZE] = {};
    const size_t got = fread(start, 1, sizeof start, file);
    const int error = ferror(file) ? errno : 0;
    if (IsY4m(std::string(start, got))) {
        if (fseek(file, 0, SEEK_SET) != 0) {
            why = path + ": " + strerror(errno);
            fclose(file);
            return nullptr;
        }
        return OpenY4m(file, true, path, "", options, why);
    }
    fclose(file);
    if (error != 0 && !ReadsThroughFfmpeg()) {
        why = path + ": " + strerror(error);
        return nullptr;
    }
    return ToFfmpeg(
        path, "", options,
        path + ": " + (error != 0 ? strerror(error) : "it is not a Y4M file: it does not begin with YUV4MPEG2"), why);
}

} // namespace play
