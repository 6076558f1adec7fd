// Opening a file: Y4M read here, anything else handed to FFmpeg.
#include "source.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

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

    bool Open(std::string &why) {
        if (!reader_.Open(file_, why)) {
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

    bool Rewind(std::string &why) override {
        index_ = 0;
        return reader_.Rewind(why);
    }

  private:
    FILE *file_;
    bool owned_;
    Y4mReader reader_;
    SourceInfo info_;
    double interval_ = 40000; // microseconds a frame
    uint64_t index_ = 0;      // the next frame's
};

constexpr char Y4M_MAGIC[] = "YUV4MPEG2";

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
    return lines;
}

std::unique_ptr<Source> OpenSource(const std::string &path, std::string &why) {
    if (path == "-") {
        auto source = std::make_unique<Y4mSource>(stdin, false);
        if (!source->Open(why)) {
            why = "standard input: " + why;
            return nullptr;
        }
        return source;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        why = path + ": " + strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        why = path + ": it is a folder, not a video file";
        return nullptr;
    }
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = path + ": " + strerror(errno);
        return nullptr;
    }
    char start[sizeof Y4M_MAGIC - 1] = {};
    const size_t got = fread(start, 1, sizeof start, file);
    const bool y4m = got == sizeof start && memcmp(start, Y4M_MAGIC, sizeof start) == 0;
    if (y4m || !ReadsThroughFfmpeg()) {
        auto source = std::make_unique<Y4mSource>(file, true);
        if (fseek(file, 0, SEEK_SET) != 0 || !source->Open(why)) {
            why = path + ": " + why + (y4m ? "" : "; this zel-play reads other files only when built with FFmpeg");
            return nullptr;
        }
        return source;
    }
    fclose(file);
#ifdef ZEL_PLAY_FFMPEG
    return OpenFfmpegSource(path, why);
#else
    return nullptr;
#endif
}

} // namespace play
