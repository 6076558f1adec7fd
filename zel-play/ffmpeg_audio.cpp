// The sound's decoding and resampling.
#include "ffmpeg_audio.h"

#include <algorithm>

#include "host-shared/text.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace play {

FfmpegSound::~FfmpegSound() {
    av_frame_free(&frame_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
}

bool FfmpegSound::Open(const AVStream *stream, int64_t start, AudioOutput &out, std::string &why) {
    stream_ = stream;
    start_ = start;
    out_ = &out;
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        why = std::string("FFmpeg has no decoder for its sound (") + avcodec_get_name(stream->codecpar->codec_id) + ")";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || frame_ == nullptr || avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
        why = "FFmpeg cannot make its sound's decoder";
        return false;
    }
    codec_->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
        why = std::string("FFmpeg cannot open its sound's decoder (") + decoder->name + ")";
        return false;
    }
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&codec_->ch_layout, codec_->ch_layout.nb_channels);
    }
    const AudioFormat f = out.Format();
    AVChannelLayout layout;
    av_channel_layout_default(&layout, f.channels);
    const int rc = swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, f.rate, &codec_->ch_layout,
                                       codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(swr_) < 0) {
        why = host::Format("libswresample cannot make %d Hz of %s", f.rate, av_get_sample_fmt_name(codec_->sample_fmt));
        return false;
    }
    return true;
}

void FfmpegSound::Decode(const AVPacket *packet) {
    // A packet the decoder refuses is a moment of silence, not a fault of
    // the video: FFmpeg's own message tells it.
    if (avcodec_send_packet(codec_, packet) < 0) {
        return;
    }
    while (avcodec_receive_frame(codec_, frame_) == 0) {
        WriteFrame();
        av_frame_unref(frame_);
    }
}

void FfmpegSound::WriteFrame() {
    const AudioFormat f = out_->Format();
    const int64_t ts = frame_->best_effort_timestamp;
    int64_t pts = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, stream_->time_base, AV_TIME_BASE_Q) - start_ : nextPts_;
    pts = pts < 0 && nextPts_ >= 0 ? nextPts_ : std::max<int64_t>(0, pts);
    const int most = swr_get_out_samples(swr_, frame_->nb_samples);
    samples_.resize(static_cast<size_t>(std::max(0, most)) * static_cast<size_t>(f.channels));
    uint8_t *to = reinterpret_cast<uint8_t *>(samples_.data());
    const int made =
        swr_convert(swr_, &to, most, const_cast<const uint8_t **>(frame_->extended_data), frame_->nb_samples);
    if (made <= 0) {
        return;
    }
    nextPts_ = pts + static_cast<int64_t>(made) * 1000000 / f.rate;
    size_t skip = 0;
    if (skipBefore_ >= 0) {
        // The moments before a seek's target are not heard.
        const int64_t before = skipBefore_ - pts;
        skip = before > 0 ? std::min<size_t>(static_cast<size_t>(made), static_cast<size_t>(before * f.rate / 1000000))
                          : 0;
        if (skip < static_cast<size_t>(made)) {
            skipBefore_ = -1;
        }
    }
    out_->Write(samples_.data() + skip * static_cast<size_t>(f.channels), static_cast<size_t>(made) - skip,
                pts + static_cast<int64_t>(skip) * 1000000 / f.rate);
}

void FfmpegSound::SkipBefore(int64_t position, bool flush) {
    if (flush) {
        avcodec_flush_buffers(codec_);
        swr_init(swr_);
        nextPts_ = -1;
    }
    skipBefore_ = position;
}

std::string DescribeSound(const AVStream *stream) {
    const AVCodecParameters *p = stream->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(p->codec_id);
    const char *profile = avcodec_profile_name(p->codec_id, p->profile);
    // A layout the file leaves open is described as its count's usual one.
    AVChannelLayout usual;
    av_channel_layout_default(&usual, p->ch_layout.nb_channels);
    char layout[64] = {};
    av_channel_layout_describe(p->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ? &usual : &p->ch_layout, layout,
                               sizeof layout);
    av_channel_layout_uninit(&usual);
    return std::string(decoder != nullptr ? decoder->name : avcodec_get_name(p->codec_id)) +
           (profile != nullptr ? std::string(" (") + profile + ")" : "") + host::Format(", %d Hz, ", p->sample_rate) +
           layout;
}

} // namespace play
