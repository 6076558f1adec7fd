// Files FFmpeg reads: demuxed by libavformat, decoded by libavcodec with its
// own threads. Pictures in a layout the player converts from are taken as
// they come; any other layout is converted by libswscale into the nearest of
// those (4:2:0, 4:2:2 or 4:4:4 planar, or BGRA), keeping its range.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ffmpeg_audio.h"
#include "host-shared/text.h"
#include "source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace play {
namespace {

std::string ErrorText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

// The video's packets read ahead for the sound, at most: a file whose sound
// is far from its video in the file plays on without it rather than keep
// the whole file in memory.
constexpr size_t MOST_PACKETS_AHEAD = 600;

// FFmpeg's own errors, a line each on the standard error as "zel-play:
// ffmpeg: h264: ...", the first few of them; the rest of its chatter is
// left out. Its decoder threads log too.
constexpr int SHOWN_LOG_LINES = 20;
std::mutex logMutex;
std::string logLine;
int logLinesShown = 0;

void LogLine(void *object, int level, const char *format, va_list args) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    std::lock_guard<std::mutex> lock(logMutex);
    if (logLine.empty() && object != nullptr) {
        const AVClass *c = *static_cast<const AVClass *const *>(object);
        if (c != nullptr && c->item_name != nullptr) {
            logLine = std::string(c->item_name(object)) + ": ";
        }
    }
    logLine += text;
    if (logLine.empty() || logLine.back() != '\n') {
        return;
    }
    if (logLinesShown < SHOWN_LOG_LINES) {
        fprintf(stderr, "zel-play: ffmpeg: %s", logLine.c_str());
    } else if (logLinesShown == SHOWN_LOG_LINES) {
        fprintf(stderr, "zel-play: ffmpeg: (its further messages are not shown)\n");
    }
    ++logLinesShown;
    logLine.clear();
}

// The decoders' layouts that the player converts from itself.
bool LayoutOf(int format, Layout &layout, bool &full) {
    full = false;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV420P: layout = Layout::I420; return true;
    case AV_PIX_FMT_NV12: layout = Layout::Nv12; return true;
    case AV_PIX_FMT_YUVJ422P: full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV422P: layout = Layout::Yuv422p; return true;
    case AV_PIX_FMT_YUVJ444P: full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV444P: layout = Layout::Yuv444p; return true;
    case AV_PIX_FMT_YUYV422: layout = Layout::Yuyv; return true;
    case AV_PIX_FMT_RGB24: layout = Layout::Rgb24; return true;
    case AV_PIX_FMT_BGR24: layout = Layout::Bgr24; return true;
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_RGB0: layout = Layout::Rgba; return true;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0: layout = Layout::Bgra; return true;
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_0RGB: layout = Layout::Argb; return true;
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_0BGR: layout = Layout::Abgr; return true;
    case AV_PIX_FMT_RGB565LE: layout = Layout::Rgb565; return true;
    default: return false;
    }
}

// What libswscale converts any other layout into.
AVPixelFormat NearestTaken(int format) {
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0) {
        return AV_PIX_FMT_BGRA;
    }
    if (d->nb_components < 3 || (d->log2_chroma_w >= 1 && d->log2_chroma_h >= 1)) {
        return AV_PIX_FMT_YUV420P;
    }
    return d->log2_chroma_w >= 1 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV444P;
}

// The turn a stream's display matrix asks for, as FFmpeg's own tools take
// it: the rotation to the nearest quarter, and a mirror where the matrix
// flips. A rotation between the quarters is taken as the nearest.
Orientation OrientationOf(const AVStream *st) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    const AVPacketSideData *data = av_packet_side_data_get(st->codecpar->coded_side_data,
                                                           st->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const int32_t *m = data != nullptr && data->size >= 36 ? reinterpret_cast<const int32_t *>(data->data) : nullptr;
#else
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    const int32_t *m = data != nullptr && size >= 36 ? reinterpret_cast<const int32_t *>(data) : nullptr;
#endif
    Orientation o;
    const double rotation = m != nullptr ? av_display_rotation_get(m) : NAN;
    if (isnan(rotation)) {
        return o;
    }
    // Clockwise, in quarters; where the matrix also flips, its sign tells
    // on which side: FFmpeg reads a flip's rotation from its first row.
    const int quarter = static_cast<int>(lround(-rotation / 90)) & 3;
    switch (quarter) {
    case 1: o = m[3] > 0 ? Orientation{1, true} : Orientation{1, false}; break;
    case 3: o = m[3] < 0 ? Orientation{3, true} : Orientation{3, false}; break;
    case 2: o = m[4] < 0 ? Orientation{2, false} : Orientation{0, true}; break;  // both flipped, or left to right
    default: o = m[4] < 0 ? Orientation{2, true} : Orientation{0, false}; break; // upside down, or as it is
    }
    return o;
}

// The range a picture is taken in, as FFmpeg's libswscale takes it: the
// file's where it says, else full for grey (as a JPEG's grey is) and
// limited for the rest.
int TakenRange(int format, int range) {
    if (range != AVCOL_RANGE_UNSPECIFIED) {
        return range;
    }
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    const bool grey = d != nullptr && d->nb_components <= 2 &&
                      (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) == 0;
    return grey ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

Colour ColourOf(int space, int range, bool fullByLayout) {
    Colour c;
    c.matrix = space == AVCOL_SPC_BT709 || space == AVCOL_SPC_BT2020_NCL || space == AVCOL_SPC_BT2020_CL
                   ? Matrix::Bt709
                   : Matrix::Bt601;
    c.range = fullByLayout || range == AVCOL_RANGE_JPEG ? Range::Full : Range::Limited;
    return c;
}

class FfmpegSource : public Source {
  public:
    FfmpegSource() = default;
    FfmpegSource(const FfmpegSource &) = delete;
    FfmpegSource &operator=(const FfmpegSource &) = delete;
    ~FfmpegSource() override {
        ForgetReadAhead();
        sound_.reset();
        sws_freeContext(sws_);
        av_frame_free(&converted_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        if (io_ != nullptr) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    bool Open(const std::string &path, const std::string &consumed, const SourceOptions &options, std::string &why) {
        name_ = path == "-" ? "standard input" : path;
        if (!OpenInput(path, consumed, why) || !ChooseStream(options, why) || !OpenDecoder(why)) {
            return false;
        }
        Describe();
        if (options.autorotate) {
            info_.orientation = OrientationOf(format_->streams[stream_]);
        }
        soundStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, stream_, nullptr, 0);
        if (soundStream_ >= 0) {
            const AVStream *st = format_->streams[soundStream_];
            info_.sound = DescribeSound(st);
            info_.soundRate = st->codecpar->sample_rate;
            info_.soundChannels = st->codecpar->ch_layout.nb_channels;
        }
        return true;
    }

    const SourceInfo &Info() const override { return info_; }

    ReadStatus Read(Frame &frame, std::string &message) override {
        for (;;) {
            int rc = avcodec_receive_frame(codec_, frame_);
            if (rc == 0 && BeforeTarget()) {
                av_frame_unref(frame_);
                continue;
            }
            if (rc == 0) {
                ReadSoundAhead();
                return Take(frame, message);
            }
            if (rc == AVERROR_EOF && discardBefore_ >= 0 && !fromStart_ && info_.seekable) {
                // The seek found no key frame before its time (a stream
                // without an index, whose key frames are few): from the start.
                fromStart_ = true;
                if (av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0) {
                    avcodec_flush_buffers(codec_);
                    ForgetReadAhead();
                    if (sound_ != nullptr) {
                        sound_->SkipBefore(discardBefore_, true);
                        soundOut_->Flush();
                    }
                    continue;
                }
            }
            if (rc == AVERROR_EOF) {
                return ReadStatus::End;
            }
            if (rc != AVERROR(EAGAIN)) {
                message = "a frame after packet " + std::to_string(packets_) + ": " + ErrorText(rc);
                return ReadStatus::Skipped;
            }
            rc = NextVideoPacket();
            if (rc == AVERROR_EOF) {
                avcodec_send_packet(codec_, nullptr); // the frames the decoder still holds
                continue;
            }
            if (rc < 0) {
                message = "reading packet " + std::to_string(packets_ + 1) + ": " + ErrorText(rc);
                return ReadStatus::Failed;
            }
            ++packets_;
            const double at = packet_->pts != AV_NOPTS_VALUE
                                  ? static_cast<double>(packet_->pts) * av_q2d(format_->streams[stream_]->time_base)
                                  : -1;
            rc = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                message = "packet " + std::to_string(packets_) + (at >= 0 ? host::Format(" (at %.3f s)", at) : "") +
                          ": " + ErrorText(rc);
                return ReadStatus::Skipped;
            }
        }
    }

    bool Seek(int64_t position, std::string &why) override {
        const int64_t target = std::max<int64_t>(0, position);
        // A stream read as it comes is read on to it: what was read ahead
        // of the video is the stream's own, and the decoders go on.
        const bool readOn = !info_.seekable;
        if (readOn && target < lastPts_) {
            why = "it cannot go back: it is read as it comes";
            return false;
        }
        if (!readOn && !SeekBefore(target, why)) {
            return false;
        }
        // Decoded on from the key frame before, up to the frame shown at it.
        discardBefore_ = target;
        fromStart_ = false;
        if (!readOn) {
            ForgetReadAhead();
        }
        if (sound_ != nullptr) {
            sound_->SkipBefore(target, !readOn);
            soundOut_->Flush();
        }
        return true;
    }

    bool StartSound(AudioOutput &out, std::string &why) override {
        if (soundStream_ < 0) {
            why = "it has no sound";
            return false;
        }
        auto sound = std::make_unique<FfmpegSound>();
        if (!sound->Open(format_->streams[soundStream_], start_, out, why)) {
            return false;
        }
        sound_ = std::move(sound);
        soundOut_ = &out;
        return true;
    }

    bool Pump() override {
        if (!WantsSound()) {
            return false;
        }
        ReadAheadOnce();
        return true;
    }

  private:
    // ---- The packets: the video's to its decoder, in the file's order;
    // the sound's decoded as they come, and read ahead of the video so
    // that the device never runs dry ----

    // The next packet of the file into into: 0 for one of the video, 1 for
    // any other (the sound's decoded already), AVERROR_EOF at the end, or
    // another error.
    int ReadPacket(AVPacket *into) {
        const int rc = av_read_frame(format_, into);
        if (rc == AVERROR_EOF || (rc < 0 && format_->pb != nullptr && avio_feof(format_->pb))) {
            return AVERROR_EOF;
        }
        if (rc < 0 || into->stream_index == stream_) {
            return rc;
        }
        if (sound_ != nullptr && into->stream_index == soundStream_) {
            sound_->Decode(into);
        }
        av_packet_unref(into);
        return 1;
    }

    // The video's next packet into packet_: one read ahead first.
    int NextVideoPacket() {
        if (!ahead_.empty()) {
            av_packet_move_ref(packet_, ahead_.front());
            av_packet_free(&ahead_.front());
            ahead_.pop_front();
            return 0;
        }
        if (aheadEnd_ != 0) {
            return aheadEnd_;
        }
        for (;;) {
            const int rc = ReadPacket(packet_);
            if (rc != 1) {
                return rc;
            }
        }
    }

    bool WantsSound() {
        return sound_ != nullptr && aheadEnd_ == 0 && ahead_.size() < MOST_PACKETS_AHEAD &&
               soundOut_->Queued() < AUDIO_LEAD;
    }

    // One packet read ahead: the video's kept for its turn.
    void ReadAheadOnce() {
        AVPacket *p = av_packet_alloc();
        const int rc = p != nullptr ? ReadPacket(p) : AVERROR(ENOMEM);
        if (rc == 0) {
            ahead_.push_back(p);
            return;
        }
        av_packet_free(&p);
        aheadEnd_ = rc < 0 ? rc : 0;
    }

    void ReadSoundAhead() {
        while (WantsSound()) {
            ReadAheadOnce();
        }
    }

    void ForgetReadAhead() {
        for (AVPacket *&p : ahead_) {
            av_packet_free(&p);
        }
        ahead_.clear();
        aheadEnd_ = 0;
    }

    // The input opened and its streams found: path by FFmpeg's own
    // protocols, or the standard input through a reader of its own that
    // gives the bytes looked at already first.
    bool OpenInput(const std::string &path, const std::string &consumed, std::string &why) {
        format_ = avformat_alloc_context();
        if (format_ == nullptr) {
            why = name_ + ": " + ErrorText(AVERROR(ENOMEM));
            return false;
        }
        if (path == "-" && !StandardInput(consumed, why)) {
            return false;
        }
        int rc = avformat_open_input(&format_, path == "-" ? "pipe:" : path.c_str(), nullptr, nullptr);
        if (rc < 0) {
            // A system's error is the file's (missing, closed to us, a
            // folder); FFmpeg's own are about what it found.
            why = name_ + ": " + (rc > -4096 ? "" : "FFmpeg cannot read it: ") + ErrorText(rc);
            return false;
        }
        if ((rc = avformat_find_stream_info(format_, nullptr)) < 0) {
            why = name_ + ": FFmpeg cannot find its streams: " + ErrorText(rc);
            return false;
        }
        return true;
    }

    bool StandardInput(const std::string &consumed, std::string &why) {
        input_.consumed = consumed;
        constexpr int BUFFER = 1 << 16;
        uint8_t *buffer = static_cast<uint8_t *>(av_malloc(BUFFER));
        io_ = buffer != nullptr ? avio_alloc_context(buffer, BUFFER, 0, &input_, ReadStandardInput, nullptr, nullptr)
                                : nullptr;
        if (io_ == nullptr) {
            av_free(buffer);
            why = name_ + ": " + ErrorText(AVERROR(ENOMEM));
            return false;
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

    static int ReadStandardInput(void *opaque, uint8_t *to, int size) {
        PrefixedInput &in = *static_cast<PrefixedInput *>(opaque);
        if (in.at < in.consumed.size()) {
            const size_t n = std::min(in.consumed.size() - in.at, static_cast<size_t>(size));
            memcpy(to, in.consumed.data() + in.at, n);
            in.at += n;
            return static_cast<int>(n);
        }
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, to, static_cast<size_t>(size));
            if (n > 0) {
                return static_cast<int>(n);
            }
            if (n == 0) {
                return AVERROR_EOF;
            }
            if (errno != EINTR) {
                return AVERROR(errno);
            }
        }
    }

    // The video stream asked for, or the file's best.
    bool ChooseStream(const SourceOptions &options, std::string &why) {
        const int count = static_cast<int>(format_->nb_streams);
        if (options.videoStream >= count) {
            why = host::Format("%s: --video-stream %d: it has %d stream%s (0 to %d)", name_.c_str(),
                               options.videoStream, count, count == 1 ? "" : "s", count - 1);
            return false;
        }
        if (options.videoStream >= 0) {
            const AVMediaType type = format_->streams[options.videoStream]->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO) {
                const char *kind = av_get_media_type_string(type);
                why = host::Format("%s: --video-stream %d: stream %d is %s, not video", name_.c_str(),
                                   options.videoStream, options.videoStream, kind != nullptr ? kind : "of no kind");
                return false;
            }
        }
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, options.videoStream, -1, &decoder_, 0);
        if (stream_ == AVERROR_STREAM_NOT_FOUND) {
            why = name_ + ": it has no video stream";
            return false;
        }
        const AVStream *st = format_->streams[stream_ < 0 ? std::max(0, options.videoStream) : stream_];
        if (stream_ < 0 || decoder_ == nullptr) {
            why = name_ + ": FFmpeg has no decoder for its video (" + avcodec_get_name(st->codecpar->codec_id) + ")";
            return false;
        }
        return true;
    }

    bool OpenDecoder(std::string &why) {
        const AVStream *st = format_->streams[stream_];
        codec_ = avcodec_alloc_context3(decoder_);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        int rc = 0;
        if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
            (rc = avcodec_parameters_to_context(codec_, st->codecpar)) < 0) {
            why = name_ + ": " + ErrorText(rc < 0 ? rc : AVERROR(ENOMEM));
            return false;
        }
        codec_->thread_count = 0; // as many as FFmpeg finds cores
        codec_->pkt_timebase = st->time_base;
        if ((rc = avcodec_open2(codec_, decoder_, nullptr)) < 0) {
            why = name_ + ": FFmpeg cannot open its decoder (" + decoder_->name + "): " + ErrorText(rc);
            return false;
        }
        if (st->codecpar->width <= 0 || st->codecpar->height <= 0) {
            why = name_ + ": its video has no size";
            return false;
        }
        return true;
    }

    // What the first line tells of the video.
    void Describe() {
        const AVStream *st = format_->streams[stream_];
        const AVCodecParameters *p = st->codecpar;
        info_.width = static_cast<uint32_t>(p->width);
        info_.height = static_cast<uint32_t>(p->height);
        bool full = false;
        if (!LayoutOf(p->format, info_.layout, full)) {
            LayoutOf(NearestTaken(p->format), info_.layout, full);
        }
        const int range = TakenRange(p->format, p->color_range);
        info_.colour = ColourOf(p->color_space, range, full);
        info_.colourTold = full || p->color_space != AVCOL_SPC_UNSPECIFIED || p->color_range != AVCOL_RANGE_UNSPECIFIED;
        const AVRational rate = av_guess_frame_rate(format_, const_cast<AVStream *>(st), nullptr);
        info_.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        const AVRational aspect = av_guess_sample_aspect_ratio(format_, const_cast<AVStream *>(st), nullptr);
        if (aspect.num > 0 && aspect.den > 0) {
            info_.aspectNum = static_cast<uint32_t>(aspect.num);
            info_.aspectDen = static_cast<uint32_t>(aspect.den);
        }
        const char *profile = avcodec_profile_name(p->codec_id, p->profile);
        info_.description = std::string(decoder_->name) +
                            (profile != nullptr ? std::string(" (") + profile + ")" : "") + " in " +
                            format_->iformat->name;
        info_.seekable = format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
        start_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
        info_.duration = format_->duration != AV_NOPTS_VALUE && format_->duration > 0 ? format_->duration : -1;
    }

    // To the key frame at target or before it.
    bool SeekBefore(int64_t target, std::string &why) {
        const int64_t ts = target + start_;
        int rc = avformat_seek_file(format_, -1, INT64_MIN, ts, ts, 0);
        if (rc < 0) {
            // Some demuxers seek in their own stream's time alone.
            const AVStream *st = format_->streams[stream_];
            rc = av_seek_frame(format_, stream_, av_rescale_q(ts, AV_TIME_BASE_Q, st->time_base), AVSEEK_FLAG_BACKWARD);
        }
        if (rc < 0) {
            why = "FFmpeg cannot seek in it: " + ErrorText(rc);
            return false;
        }
        avcodec_flush_buffers(codec_);
        return true;
    }

    // After a seek, a frame that ends before its target is decoded, not
    // shown.
    bool BeforeTarget() {
        if (discardBefore_ < 0) {
            return false;
        }
        const int64_t pts = PtsOf(frame_->best_effort_timestamp);
        const double interval = 1e6 / (info_.fps > 0 ? info_.fps : 25);
        if (pts >= 0 && static_cast<double>(pts) + interval <= static_cast<double>(discardBefore_) + 0.5) {
            return true;
        }
        discardBefore_ = -1;
        return false;
    }

    // A timestamp of the stream in microseconds from the file's start; -1
    // for none.
    int64_t PtsOf(int64_t ts) const {
        return ts != AV_NOPTS_VALUE
                   ? std::max<int64_t>(0,
                                       av_rescale_q(ts, format_->streams[stream_]->time_base, AV_TIME_BASE_Q) - start_)
                   : -1;
    }

    ReadStatus Take(Frame &out, std::string &message) {
        if (frame_->width != static_cast<int>(info_.width) || frame_->height != static_cast<int>(info_.height)) {
            message = host::Format("the video changes its size from %ux%u to %dx%d; zel-play plays one size",
                                   info_.width, info_.height, frame_->width, frame_->height);
            return ReadStatus::Failed;
        }
        // A frame whose damage the decoder concealed is shown, as FFmpeg's own
        // tools show it (its errors told in FFmpeg's words): with frame
        // threads, whether the concealment is on the frame when it comes out
        // depends on how soon it is asked for, and so would a count of them.
        if ((frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
            message = "a frame after packet " + std::to_string(packets_) + " is corrupt";
            return ReadStatus::Skipped;
        }
        const AVFrame *taken = frame_;
        Picture &p = out.picture;
        bool full = false;
        if (!LayoutOf(frame_->format, p.layout, full)) {
            if (!Convert(message)) {
                return ReadStatus::Failed;
            }
            taken = converted_;
            LayoutOf(converted_->format, p.layout, full);
        }
        p.width = info_.width;
        p.height = info_.height;
        p.colour = ColourOf(frame_->colorspace, TakenRange(frame_->format, frame_->color_range), full);
        for (uint32_t i = 0; i < 3; ++i) {
            p.plane[i] = taken->data[i];
            p.stride[i] = taken->linesize[i];
        }
        const int64_t ts = frame_->best_effort_timestamp;
        out.pts =
            ts != AV_NOPTS_VALUE
                ? std::max<int64_t>(0, av_rescale_q(ts, format_->streams[stream_]->time_base, AV_TIME_BASE_Q) - start_)
                : -1;
        return ReadStatus::Frame;
    }

    // frame_ through libswscale into converted_, its range kept.
    bool Convert(std::string &message) {
        const AVPixelFormat from = static_cast<AVPixelFormat>(frame_->format), to = NearestTaken(frame_->format);
        const int w = frame_->width, h = frame_->height;
        SwsContext *context = sws_getCachedContext(sws_, w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const int range = TakenRange(frame_->format, frame_->color_range) == AVCOL_RANGE_JPEG ? 1 : 0;
        if (context != sws_ || from != swsFrom_ || range != swsRange_) {
            const int *table = sws_getCoefficients(SWS_CS_DEFAULT);
            if (context != nullptr) {
                sws_setColorspaceDetails(context, table, range, table, range, 0, 1 << 16, 1 << 16);
            }
            swsFrom_ = from;
            swsRange_ = range;
        }
        sws_ = context;
        if (sws_ == nullptr) {
            message = std::string("libswscale cannot convert ") + av_get_pix_fmt_name(from);
            return false;
        }
        if (converted_ == nullptr || converted_->format != to) {
            av_frame_free(&converted_);
            converted_ = av_frame_alloc();
            if (converted_ == nullptr) {
                message = ErrorText(AVERROR(ENOMEM));
                return false;
            }
            converted_->format = to;
            converted_->width = w;
            converted_->height = h;
            const int rc = av_frame_get_buffer(converted_, 0);
            if (rc < 0) {
                message = ErrorText(rc);
                return false;
            }
        }
        sws_scale(sws_, frame_->data, frame_->linesize, 0, h, converted_->data, converted_->linesize);
        return true;
    }

    // The standard input as FFmpeg reads it: the bytes looked at first.
    struct PrefixedInput {
        std::string consumed;
        size_t at = 0;
    };

    std::string name_; // for messages
    PrefixedInput input_;
    AVIOContext *io_ = nullptr; // the standard input's reader
    AVFormatContext *format_ = nullptr;
    const AVCodec *decoder_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr, *converted_ = nullptr;
    SwsContext *sws_ = nullptr;
    AVPixelFormat swsFrom_ = AV_PIX_FMT_NONE;
    int swsRange_ = -1;
    int stream_ = -1;
    int64_t start_ = 0;          // the file's start, microseconds
    int64_t discardBefore_ = -1; // a seek's target, until a frame reaches it
    bool fromStart_ = false;     // the seek's frames decoded from the file's start
    int64_t lastPts_ = -1;       // of the last frame taken
    int soundStream_ = -1;
    std::unique_ptr<FfmpegSound> sound_;
    AudioOutput *soundOut_ = nullptr;
    std::deque<AVPacket *> ahead_; // the video's packets read ahead for the sound
    int aheadEnd_ = 0;             // how reading ahead ended: AVERROR_EOF, an error, or 0
    uint64_t packets_ = 0;
    SourceInfo info_;
};

} // namespace

std::string FfmpegVersions() {
    const struct {
        const char *name;
        unsigned version;
    } libraries[] = {{"libavformat", avformat_version()},
                     {"libavcodec", avcodec_version()},
                     {"libavutil", avutil_version()},
                     {"libswscale", swscale_version()}};
    std::string text;
    for (const auto &l : libraries) {
        text += host::Format("%s%s %u.%u.%u", text.empty() ? "" : ", ", l.name, l.version >> 16,
                             (l.version >> 8) & 0xFF, l.version & 0xFF);
    }
    return text;
}

std::unique_ptr<Source> OpenFfmpegSource(const std::string &path, const std::string &consumed,
                                         const SourceOptions &options, std::string &why) {
    static std::once_flag logging;
    std::call_once(logging, [] { av_log_set_callback(LogLine); });
    auto source = std::make_unique<FfmpegSource>();
    if (!source->Open(path, consumed, options, why)) {
        return nullptr;
    }
    return source;
}

} // namespace play
