// zel-play run as a user runs it, on inputs the tests make: the screen it
// writes after a Y4M file's last frame is, pixel for pixel, the test's own
// conversion of that frame through the reference and the virtual display's
// scan-out; a file FFmpeg encodes shows frame N as libavcodec decodes it;
// every bad input and command line gets its message and exit status; in
// the window, Space pauses and resumes and each way of closing it ends the
// run cleanly.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fixture.h"
#include "host-shared/text.h"
#include "pictures.h"
#include "records.h"
#include "virtual_display/control.h"
#include "xvfb.h"
#include "y4m_writer.h"
#include "zel-play/convert.h"
#include "zel-play/source.h"
#include "zel_version.h"

#ifdef ZEL_PLAY_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

namespace {

using play::Layout;
using play::SurfaceFormat;

struct PlayRun {
    int status = -1;
    std::string out, err;
};

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// zel-play with these arguments from a shell, its standard output and
// error apart; a run that hangs is ended by timeout (status 124).
PlayRun RunPlay(const std::string &arguments, const std::string &prelude = "") {
    static int runs = 0;
    const std::string errors =
        testing::TempDir() + "zel_play_" + std::to_string(getpid()) + "_" + std::to_string(++runs) + ".stderr";
    const ShellRun run = RunShell(prelude + "timeout 120 " + ZEL_PLAY_PATH + " " + arguments + " 2>" + errors);
    PlayRun played{run.status, run.output, ReadText(errors)};
    remove(errors.c_str());
    return played;
}

bool HasCommand(const std::string &name) { return RunShell("command -v " + name + " >/dev/null").status == 0; }

class PlayRunTest : public DisplayTest {
  protected:
    // Last made first gone: a folder after the files in it.
    void TearDown() override {
        for (auto path = files_.rbegin(); path != files_.rend(); ++path) {
            remove(path->c_str());
        }
    }
    // A path in the suite's folder, removed after the test.
    std::string Path(const std::string &name) {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        files_.push_back(testing::TempDir() + "zel_" + test + "_" + name);
        return files_.back();
    }

    std::vector<std::string> files_;
};

// A test that makes its files with the ffmpeg command, where it is
// installed (setup installs it); skipped, saying why, where it is not.
class PlayRunWithFfmpeg : public PlayRunTest {
  protected:
    void SetUp() override {
        if (!HasCommand("ffmpeg")) {
            GTEST_SKIP() << "the ffmpeg command is not installed (scripts/setup.sh installs it): the test has no way "
                            "to make its files";
        }
        PlayRunTest::SetUp();
    }
};

// The screen a host shows with these surface bytes in the overlay at
// window, as the virtual display's scan-out composes it: the wallpaper, the
// window in the colour key, the overlay keyed over it.
vd::Picture ExpectedScreen(uint32_t desktopW, uint32_t desktopH, uint32_t bits, SurfaceFormat format,
                           const std::vector<uint8_t> &pixels, int32_t pitch, uint32_t w, uint32_t h,
                           const ZelRect &window) {
    vd::Config config;
    config.desktopWidth = desktopW;
    config.desktopHeight = desktopH;
    config.info.displayBits = bits;
    vd::Reset(config);
    IDirectDraw *dd = nullptr;
    IDirectDrawSurface *primary = nullptr, *overlay = nullptr;
    DDSURFACEDESC desc = records::PrimaryRequest();
    vd::Picture screen;
    if (DirectDrawCreate(nullptr, &dd, nullptr) == DD_OK && dd->CreateSurface(&desc, &primary, nullptr) == DD_OK) {
        desc = format == SurfaceFormat::Yuy2 ? records::OverlayRequest(w, h, vd::FOURCC_YUY2)
                                             : records::Rgb565Request(w, h);
        if (dd->CreateSurface(&desc, &overlay, nullptr) == DD_OK && overlay->GetSurfaceDesc(&desc) == DD_OK) {
            for (uint32_t y = 0; y < h; ++y) {
                memcpy(static_cast<uint8_t *>(desc.lpSurface) + y * desc.lPitch, &pixels[y * pitch],
                       play::SurfaceRowBytes(format, w));
            }
            const vd::Rgb key{255, 0, 255};
            vd::FillDesktop(window, key);
            RECT src{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)}, dst = window;
            DDOVERLAYFX fx = records::OverlayFx(vd::DesktopPixel(key));
            if (overlay->UpdateOverlay(&src, primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx) == DD_OK) {
                screen = vd::ComposeScreen();
            }
        }
    }
    for (IUnknown *object :
         {static_cast<IUnknown *>(overlay), static_cast<IUnknown *>(primary), static_cast<IUnknown *>(dd)}) {
        if (object != nullptr) {
            object->Release();
        }
    }
    return screen;
}

std::string Place(const ZelRect &r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

TEST_F(PlayRunTest, TheScreenAfterAY4mFilesLastFrameIsTheTestsOwnConversionOfIt) {
    const struct {
        const char *what;
        std::string header;
        Layout layout;
        play::Colour colour;
        uint32_t w, h, bits;
        ZelRect window;   // where it is shown; on a 640x480 desktop
        std::string more; // further arguments
        SurfaceFormat format;
        bool fromStandardInput;
    } cases[] = {
        {"4:2:0 of an odd size",
         "W177 H95 F25:1 C420jpeg",
         Layout::I420,
         {},
         177,
         95,
         32,
         {100, 80, 277, 175},
         "",
         SurfaceFormat::Yuy2,
         false},
        {"4:2:2 in full range on a 16-bit desktop",
         "W64 H48 C422 XCOLORRANGE=FULL",
         Layout::Yuv422p,
         {play::Matrix::Bt601, play::Range::Full},
         64,
         48,
         16,
         {10, 20, 74, 68},
         "",
         SurfaceFormat::Yuy2,
         false},
        {"4:4:4 into RGB 5-6-5",
         "W33 H17 F30000:1001 C444",
         Layout::Yuv444p,
         {},
         33,
         17,
         32,
         {300, 200, 333, 217},
         "--format rgb565",
         SurfaceFormat::Rgb565,
         false},
        {"4:2:0 on the documented DirectDraw",
         "W96 H64 C420mpeg2 It",
         Layout::I420,
         {},
         96,
         64,
         32,
         {0, 0, 96, 64},
         "--directdraw documented",
         SurfaceFormat::Yuy2,
         false},
        {"4:2:0 scaled into a window twice its size",
         "W63 H41 C420",
         Layout::I420,
         {},
         63,
         41,
         32,
         {200, 100, 326, 182},
         "",
         SurfaceFormat::Yuy2,
         false},
        {"4:2:0 on standard input",
         "W50 H30 F50:1 C420paldv",
         Layout::I420,
         {},
         50,
         30,
         32,
         {590, 450, 640, 480},
         "",
         SurfaceFormat::Yuy2,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t i = 0; i < 3; ++i) {
            frames.push_back(y4m::PatternFrame(c.layout, c.w, c.h, i));
        }
        const std::string clip = Path("clip.y4m"), png = Path("screen.png");
        ASSERT_TRUE(y4m::Write(clip, y4m::File(c.header, frames)));
        const std::string arguments = "--fps 0 --png " + png + " --display 640x480x" + std::to_string(c.bits) +
                                      " --place " + Place(c.window) + " " + c.more;
        const PlayRun run = c.fromStandardInput ? RunPlay(arguments + " - < " + clip) : RunPlay(arguments + " " + clip);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("played           3 frames"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");

        // The last frame, converted by the reference into the surface.
        play::Picture last;
        last.layout = c.layout;
        last.width = c.w;
        last.height = c.h;
        last.colour = c.colour;
        size_t offset = 0;
        for (uint32_t p = 0; p < play::PlaneCount(c.layout); ++p) {
            last.plane[p] = frames[2].data() + offset;
            last.stride[p] = static_cast<int32_t>(play::PlaneRowBytes(c.layout, c.w, p));
            offset += size_t{play::PlaneRowBytes(c.layout, c.w, p)} * play::PlaneRows(c.layout, c.h, p);
        }
        const int32_t pitch = static_cast<int32_t>(play::SurfaceRowBytes(c.format, c.w));
        std::vector<uint8_t> surface(static_cast<size_t>(pitch) * c.h);
        play::ConvertReference(last, play::Surface{c.format, surface.data(), pitch});
        const vd::Picture expected = ExpectedScreen(640, 480, c.bits, c.format, surface, pitch, c.w, c.h, c.window);
        ASSERT_EQ(expected.width, 640u) << "the test's own display refused the overlay";
        vd::Picture screen;
        std::string error;
        ASSERT_TRUE(vd::ReadPng(png, screen, &error)) << error;
        EXPECT_TRUE(SamePicture(screen, expected));
    }
}

TEST_F(PlayRunTest, TheDisplayIsTheVideosOwnAreaOrWithDesktopOneThatHoldsIt) {
    const struct {
        const char *what;
        std::string header, more;
        uint32_t w, h;
        std::string display; // as the overlay line gives it
    } cases[] = {
        {"square pixels", "W352 H288 F25:1", "", 352, 288, "352x288 32-bit; window 352x288 at (0,0)"},
        {"pixels twice as wide", "W60 H40 A2:1", "", 60, 40, "120x40 32-bit; window 120x40 at (0,0)"},
        {"one pixel", "W1 H1", "", 1, 1, "1x1 32-bit; window 1x1 at (0,0)"},
        {"--desktop: square pixels", "W352 H288 F25:1", "--desktop ", 352, 288,
         "1024x768 32-bit; window 352x288 at (336,240)"},
        {"--desktop: pixels twice as wide", "W60 H40 A2:1", "--desktop ", 60, 40,
         "1024x768 32-bit; window 120x40 at (452,364)"},
        {"--desktop: 1280x720 on a desktop that holds it", "W1280 H720", "--desktop ", 1280, 720,
         "1280x1024 32-bit; window 1280x720 at (0,152)"},
        {"--desktop: 1920x1080 at 1:1", "W1920 H1080 F30:1", "--desktop ", 1920, 1080,
         "1920x1080 32-bit; window 1920x1080 at (0,0)"},
        {"--place: on a desktop that holds the video", "W64 H48", "--place 10,10,64x48 ", 64, 48,
         "1024x768 32-bit; window 64x48 at (10,10)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string clip = Path("clip.y4m");
        ASSERT_TRUE(y4m::Write(clip, y4m::File(c.header, {y4m::PatternFrame(Layout::I420, c.w, c.h, 0)})));
        const PlayRun run = RunPlay("--fps 0 " + c.more + clip);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string desktop = c.display.substr(0, c.display.find(';')),
                          window = c.display.substr(c.display.find("window"));
        EXPECT_NE(run.out.find("display          " + desktop + " virtual display"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(", in a " + window), std::string::npos) << run.out;
    }
}

// The screen a --png run writes of a Y4M I420 frame at window, as the
// test's own conversion and the virtual display's scan-out give it.
vd::Picture ExpectedI420Screen(const std::vector<uint8_t> &frame, uint32_t w, uint32_t h, const ZelRect &window) {
    play::Picture p;
    p.width = w;
    p.height = h;
    size_t offset = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        p.plane[i] = frame.data() + offset;
        p.stride[i] = static_cast<int32_t>(play::PlaneRowBytes(Layout::I420, w, i));
        offset += size_t{play::PlaneRowBytes(Layout::I420, w, i)} * play::PlaneRows(Layout::I420, h, i);
    }
    const int32_t pitch = static_cast<int32_t>(play::SurfaceRowBytes(SurfaceFormat::Yuy2, w));
    std::vector<uint8_t> surface(static_cast<size_t>(pitch) * h);
    play::ConvertReference(p, play::Surface{SurfaceFormat::Yuy2, surface.data(), pitch});
    return ExpectedScreen(640, 480, 32, SurfaceFormat::Yuy2, surface, pitch, w, h, window);
}

TEST_F(PlayRunTest, SeekShowsTheFrameOfItsTimeWithoutReadingThoseBefore) {
    // 50 frames at 25 fps whose first FRAME line is broken: read from the
    // start, the file fails at once.
    constexpr uint32_t W = 40, H = 30;
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 50; ++i) {
        frames.push_back(y4m::PatternFrame(Layout::I420, W, H, i));
    }
    std::string bytes = y4m::File("W40 H30 F25:1", frames);
    bytes.replace(bytes.find("FRAME"), 5, "FRAMX");
    const std::string clip = Path("clip.y4m"), png = Path("screen.png");
    ASSERT_TRUE(y4m::Write(clip, bytes));
    const ZelRect window{100, 100, 100 + W, 100 + H};
    const struct {
        const char *time;
        uint32_t frame; // shown at it, from 0
    } cases[] = {{"1.5", 37}, {"0:01.52", 38}, {"0:00:00.04", 1}, {"1.9999", 49}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        const PlayRun run = RunPlay(std::string("--fps 0 --frames 1 --display 640x480x32 --place ") + Place(window) +
                                    " --png " + png + " --seek " + c.time + " " + clip);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        vd::Picture screen;
        ASSERT_TRUE(vd::ReadPng(png, screen));
        EXPECT_TRUE(SamePicture(screen, ExpectedI420Screen(frames[c.frame], W, H, window)));
    }
    const PlayRun past = RunPlay("--fps 0 --seek 2 " + clip);
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(past.err, "zel-play: " + clip + ": it has no frames\n") << "nothing at 2 s or after";
    const PlayRun piped = RunPlay("--fps 0 --seek 1 -", "cat " + clip + " | ");
    EXPECT_EQ(piped.status, 2) << "a stream is read through from its start";
    EXPECT_EQ(piped.err, "zel-play: standard input: --seek: frame 1 does not begin with FRAME\n");
    for (const char *bad : {"1:", "1:60", "-1", "1.5.2", "1:2:3:4", "x", "1:1.5:2"}) {
        const PlayRun refused = RunPlay(std::string("--seek ") + bad + " " + clip);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_EQ(refused.err.rfind("zel-play: --seek wants a time: seconds (90, 1.5) or h:mm:ss", 0), 0u)
            << refused.err;
    }
}

#ifdef ZEL_PLAY_FFMPEG

// The nth frame (from 0) of the file's video as libavcodec decodes it, in
// its own layout; null when it could not.
AVFrame *DecodeFrame(const std::string &path, int n) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    AVFrame *frame = av_frame_alloc(), *found = nullptr;
    AVPacket *packet = av_packet_alloc();
    const AVCodec *decoder = nullptr;
    AVCodecContext *codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)
                           : -1;
    if (stream >= 0 && (codec = avcodec_alloc_context3(decoder)) != nullptr &&
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        int decoded = 0;
        bool ended = false;
        while (found == nullptr) {
            const int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0 && decoded++ == n) {
                found = frame;
            } else if (rc == AVERROR_EOF || (rc < 0 && rc != AVERROR(EAGAIN))) {
                break;
            } else if (rc == AVERROR(EAGAIN)) {
                if (ended) {
                    break;
                }
                if (av_read_frame(format, packet) < 0) {
                    ended = true;
                    avcodec_send_packet(codec, nullptr);
                } else {
                    if (packet->stream_index == stream) {
                        avcodec_send_packet(codec, packet);
                    }
                    av_packet_unref(packet);
                }
            }
        }
    }
    if (found == nullptr) {
        av_frame_free(&frame);
    }
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return found;
}

TEST_F(PlayRunWithFfmpeg, AFileFfmpegEncodesShowsFrameNAsLibavcodecDecodesIt) {
    // VP9 takes an odd width at 4:2:0, which H.264 does not.
    const uint32_t w = 161, h = 91;
    const std::string clip = Path("clip.webm"), png = Path("screen.png");
    ASSERT_EQ(
        RunShell("ffmpeg -v error -y -f lavfi -i testsrc2=size=162x92:rate=25 -vf crop=161:91:0:0:exact=1 -frames:v 10 "
                 "-c:v libvpx-vp9 "
                 "-deadline realtime -pix_fmt yuv420p " +
                 clip)
            .status,
        0);
    // Frames 3 to 7 of the file: frame 7 (6 from 0) is on the screen.
    const ZelRect window{100, 80, 100 + w, 80 + h};
    const PlayRun run = RunPlay("--fps 0 --start 2 --frames 5 --display 640x480x32 --place " + Place(window) +
                                " --png " + png + " " + clip);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("161x91 I420, BT.601, limited range, 25 fps, vp9"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("played           5 frames"), std::string::npos) << run.out;

    AVFrame *frame = DecodeFrame(clip, 6);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(frame->width, static_cast<int>(w));
    vd::Picture screen;
    ASSERT_TRUE(vd::ReadPng(png, screen));
    // Each pixel's colour from its Y and its 4:2:0 chroma, BT.601 limited,
    // in floating point: within the rounding of the two integer steps.
    int worst = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const double Y = frame->data[0][y * frame->linesize[0] + x] - 16.0;
            const double U = frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128.0;
            const double V = frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128.0;
            const double rgb[3] = {1.164383 * Y + 1.596027 * V, 1.164383 * Y - 0.391762 * U - 0.812968 * V,
                                   1.164383 * Y + 2.017232 * U};
            const vd::Rgb got = screen.At(window.left + x, window.top + y);
            const int channels[3] = {got.r, got.g, got.b};
            for (int i = 0; i < 3; ++i) {
                worst = std::max(worst,
                                 abs(channels[i] - static_cast<int>(lround(std::min(255.0, std::max(0.0, rgb[i]))))));
            }
        }
    }
    EXPECT_LE(worst, 2) << "the largest difference of a channel";
    av_frame_free(&frame);
}

#endif // ZEL_PLAY_FFMPEG

TEST_F(PlayRunTest, EveryBadInputGetsItsMessageAndExitStatus) {
    const std::string folder = Path("folder"), clip = Path("clip.y4m"), text = Path("notes.txt");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::vector<uint8_t> frame = y4m::PatternFrame(Layout::I420, 8, 6, 0);
    const std::string good = y4m::File("W8 H6 F25:1", {frame, frame, frame, frame});
    ASSERT_TRUE(y4m::Write(text, "these are notes, not a video\n"));
    const struct {
        const char *what;
        std::string file;      // its bytes; "" leaves it unwritten
        std::string arguments; // %F: the file
        int status;
        std::string message;  // begins the standard error
        std::string out = ""; // "": not looked at
    } cases[] = {
        {"a missing file", "", "--fps 0 /nonexistent/clip.y4m", 2,
         "zel-play: /nonexistent/clip.y4m: No such file or directory\n"},
        {"a folder", "", "--fps 0 " + folder, 2, "zel-play: " + folder + ": Is a directory\n"},
        {"a header it refuses", "YUV4MPEG2 W0 H6\n", "%F", 2,
         "zel-play: " + clip + ": the Y4M header's W0 is not a width from 1 to 16384\n"},
        {"a colour space nothing here plays", "YUV4MPEG2 W8 H6 C999\nFRAME\n", "%F", 2,
         play::ReadsThroughFfmpeg() ? "zel-play: " + clip + ": FFmpeg cannot read it: Invalid data found"
                                    : "zel-play: " + clip + ": its colour space C999 is not one zel-play plays"},
        {"a header ending in CR LF", "YUV4MPEG2 W8 H6 F25:1\r\nFRAME\r\n", "%F", 2,
         "zel-play: " + clip +
             ": its Y4M header ends in CR LF, as a Windows text file's lines do: a Y4M header ends in LF alone\n"},
        {"no frames", "YUV4MPEG2 W8 H6\n", "--fps 0 %F", 2, "zel-play: " + clip + ": it has no frames\n"},
        {"--start past every frame", good, "--fps 0 --start 4 %F", 2,
         "zel-play: " + clip + ": --start 4 skips every frame it has\n"},
        {"the last frame cut short", good.substr(0, good.size() - 20), "--fps 0 %F", 1,
         "zel-play: " + clip + ": frame 4 is cut short: the file ends after 52 of its 72 bytes\n",
         "played           3 frames"},
        {"a frame that is not one", good.substr(0, good.size() - 2 * 78) + "FRAMX\n" + std::string(72, 'x'),
         "--fps 0 %F", 1, "zel-play: " + clip + ": frame 3 does not begin with FRAME\n", "played           2 frames"},
        {"a frame larger than the display holds", y4m::File("W1280 H720", {}) + "FRAME\n", "--display 1024x768x16 %F",
         2,
         "zel-play: a 1280x720 video does not fit the display: NegotiateFormat answered RC_TOO_WIDE (-21): its "
         "overlay surfaces are at most 1024 pixels wide (a 1024x768 desktop; a larger --display holds more)\n"},
        {"a file that is not a video", "", "--fps 0 " + text, 2,
         play::ReadsThroughFfmpeg()
             ? "zel-play: " + text + ": FFmpeg cannot read it: Invalid data found when processing input\n"
             : "zel-play: " + text + ": it is not a Y4M file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) {
            ASSERT_TRUE(y4m::Write(clip, c.file));
        }
        std::string arguments = c.arguments;
        if (arguments.find("%F") != std::string::npos) {
            arguments.replace(arguments.find("%F"), 2, clip);
        }
        const PlayRun run = RunPlay(arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // FFmpeg's own line comes first where it has one.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (!c.out.empty()) {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
    }
}

#ifdef ZEL_PLAY_FFMPEG

TEST_F(PlayRunWithFfmpeg, WhatFfmpegOpensPlays) {
    const std::string folder = Path("pictures"), twoVideos = Path("two.mkv"), p10 = Path("p10.y4m"),
                      ts = Path("clip.ts");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 ";
    ASSERT_EQ(RunShell(make + "-frames:v 4 " + folder + "/img%03d.png").status, 0);
    for (int i = 1; i <= 4; ++i) {
        files_.push_back(folder + host::Format("/img%03d.png", i));
    }
    ASSERT_EQ(
        RunShell(make + "-f lavfi -i testsrc=size=32x24:rate=25 -t 0.12 -map 0 -map 1 -c:v ffv1 " + twoVideos).status,
        0);
    ASSERT_EQ(RunShell(make + "-frames:v 3 -pix_fmt yuv420p10le -strict -1 " + p10).status, 0);
    ASSERT_EQ(RunShell(make + "-frames:v 5 -c:v mpeg2video " + ts).status, 0);
    const struct {
        const char *what;
        std::string input, more, first; // first: the first line ends in it
        const char *played;
    } cases[] = {
        {"an image sequence", folder + "/img%03d.png", "", "64x48 RGB24, BT.601, full range, 25 fps, png in image2",
         "4 frames"},
        {"a file: URL", "file:" + p10, "", "25 fps, rawvideo in yuv4mpegpipe", "3 frames"},
        {"a 10-bit Y4M, handed to FFmpeg", p10, "",
         "64x48 I420, BT.601, limited range, 25 fps, rawvideo in yuv4mpegpipe", "3 frames"},
        {"the same on standard input", "- < " + p10, "", "rawvideo in yuv4mpegpipe", "3 frames"},
        {"a transport stream on standard input", "- < " + ts, "", "mpeg2video (Main) in mpegts", "5 frames"},
        {"a pipe: URL", "pipe:0 < " + ts, "", "mpeg2video (Main) in mpegts", "5 frames"},
        {"the file's second video stream", twoVideos, "--video-stream 1 ", "32x24 BGRA", "3 frames"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PlayRun run = RunPlay("--fps 0 " + c.more + c.input);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string first = run.out.substr(0, run.out.find('\n'));
        EXPECT_NE(first.find(c.first), std::string::npos) << first;
        EXPECT_NE(run.out.find(std::string("played           ") + c.played), std::string::npos) << run.out;
    }
    // What it cannot open, in FFmpeg's own words, and a stream that is none.
    const struct {
        std::string arguments, message;
    } refused[] = {
        {folder + "/none%03d.png", "zel-play: " + folder + "/none%03d.png: No such file or directory\n"},
        {"--video-stream 2 " + twoVideos, "zel-play: " + twoVideos + ": --video-stream 2: it has 2 streams (0 to 1)\n"},
        {"--video-stream 1 " + p10, "zel-play: " + p10 + ": --video-stream 1: it has 1 stream (0 to 0)\n"},
        {"- < /dev/null", "zel-play: standard input: FFmpeg cannot read it: "},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.arguments);
        const PlayRun run = RunPlay(c.arguments);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

#endif // ZEL_PLAY_FFMPEG

TEST_F(PlayRunTest, AFileNobodyMayReadIsRefused) {
    if (!HasCommand("setpriv") || getuid() != 0) {
        GTEST_SKIP() << "needs root and setpriv to run zel-play as a user the file is closed to";
    }
    const std::string clip = Path("clip.y4m");
    ASSERT_TRUE(y4m::Write(clip, y4m::File("W8 H6", {y4m::PatternFrame(Layout::I420, 8, 6, 0)})));
    ASSERT_EQ(chmod(clip.c_str(), 0), 0);
    const PlayRun run = RunPlay("--fps 0 " + clip, "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.err, "zel-play: " + clip + ": Permission denied\n");
}

#ifdef ZEL_PLAY_FFMPEG

TEST_F(PlayRunWithFfmpeg, FfmpegsFaultsAreToldAndACorruptFrameIsSkippedAndCounted) {
    const std::string tone = Path("tone.wav"), motion = Path("motion.avi"), corrupt = Path("corrupt.avi");
    ASSERT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i sine=d=0.2 " + tone).status, 0);
    ASSERT_EQ(
        RunShell("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 8 -c:v mjpeg " + motion).status,
        0);
    // The fifth frame's JPEG made zeros, all of it but its last bytes.
    std::string bytes = ReadText(motion);
    std::vector<size_t> starts;
    for (size_t at = bytes.find("\xFF\xD8\xFF"); at != std::string::npos; at = bytes.find("\xFF\xD8\xFF", at + 1)) {
        starts.push_back(at);
    }
    ASSERT_EQ(starts.size(), 8u);
    std::fill(bytes.begin() + static_cast<ptrdiff_t>(starts[4]), bytes.begin() + static_cast<ptrdiff_t>(starts[5] - 8),
              '\0');
    ASSERT_TRUE(y4m::Write(corrupt, bytes));

    PlayRun run = RunPlay("--fps 0 " + tone);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zel-play: " + tone + ": it has no video stream\n");

    run = RunPlay("--fps 0 " + corrupt);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("zel-play: ffmpeg: mjpeg: No JPEG data found in image\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zel-play: " + corrupt +
                           ": packet 5 (at 0.160 s): Invalid data found when processing input; "
                           "skipped\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("played           7 frames in"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; 0 dropped, 1 skipped"), std::string::npos) << run.out;
}

// The screen's pixels in window, as RGB24 rows.
std::string ScreenBytes(const std::string &png, const ZelRect &window) {
    vd::Picture screen;
    if (!vd::ReadPng(png, screen)) {
        return "";
    }
    std::string bytes;
    for (long y = window.top; y < window.bottom; ++y) {
        for (long x = window.left; x < window.right; ++x) {
            const vd::Rgb p = screen.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
        }
    }
    return bytes;
}

// The largest difference of a channel between two runs of RGB24 bytes; 256
// when they differ in length.
int LargestDifference(const std::string &a, const std::string &b) {
    if (a.size() != b.size() || a.empty()) {
        return 256;
    }
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i])));
    }
    return worst;
}

TEST_F(PlayRunWithFfmpeg, GreyOfEveryKindShowsAsFfmpegTakesIt) {
    // Three bands of grey, 16, 128 and 235 in 8 bits, in each layout and
    // tag; FFmpeg's own way into YUV and RGB is what the screen must show
    // (it takes untagged grey as full range, as a JPEG's, and a tag as
    // said).
    constexpr uint32_t W = 48, H = 16;
    const auto level = [](uint32_t x) { return x < 16 ? 16u : x < 32 ? 128u : 235u; };
    const struct {
        const char *what, *pixFmt, *encode; // encode: ffmpeg's output options; "": a Y4M of our own
        std::string header;                 // the Y4M's
        uint32_t bytesPerPixel;             // 0: a bit a pixel
        uint32_t scale;                     // a sample's value for 8-bit v: v * scale (16-bit: v * 257)
        const char *range;                  // as zel-play's first line says
    } cases[] = {
        {"8-bit, untagged", "gray", "-c:v ffv1 %s.mkv", "", 1, 1, "full range (the file says nothing)"},
        {"8-bit, tagged limited", "gray", "-color_range tv -c:v ffv1 %s.mkv", "", 1, 1, "limited range,"},
        {"8-bit, tagged full", "gray", "-color_range pc -c:v ffv1 %s.mkv", "", 1, 1, "full range,"},
        {"10-bit, untagged", "gray10le", "-c:v ffv1 %s.mkv", "", 2, 4, "full range (the file says nothing)"},
        {"16-bit, untagged", "gray16le", "-c:v ffv1 %s.mkv", "", 2, 257, "full range (the file says nothing)"},
        {"with alpha", "ya8", "-c:v rawvideo %s.nut", "", 2, 1, "full range (the file says nothing)"},
        {"a bit a pixel", "monow", "-c:v rawvideo %s.nut", "", 0, 1, "limited range (the file says nothing)"},
        {"Y4M mono, untagged", "", "", "W48 H16 F25:1 Cmono", 1, 1, "full range (the file says nothing)"},
        {"Y4M mono, tagged limited", "", "", "W48 H16 F25:1 Cmono XCOLORRANGE=LIMITED", 1, 1, "limited range,"},
    };
    const ZelRect window{0, 0, W, H};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string raw;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                const uint32_t v = level(x) * c.scale;
                if (c.bytesPerPixel == 0) {
                    raw += x % 8 == 0 ? std::string(1, static_cast<char>((y + x) % 3 == 0 ? 0xF0 : 0x3C)) : "";
                } else if (std::string(c.pixFmt) == "ya8") {
                    raw += {static_cast<char>(v), static_cast<char>(255)};
                } else {
                    raw += c.bytesPerPixel == 1 ? std::string(1, static_cast<char>(v))
                                                : std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
                }
            }
        }
        std::string file;
        if (*c.encode == '\0') {
            file = Path("grey.y4m");
            ASSERT_TRUE(y4m::Write(file, y4m::File(c.header, {std::vector<uint8_t>(raw.begin(), raw.end())})));
        } else {
            const std::string rawPath = Path("grey.raw"), stem = Path("grey");
            ASSERT_TRUE(y4m::Write(rawPath, raw));
            std::string encode = c.encode;
            encode.replace(encode.find("%s"), 2, stem);
            file = stem + encode.substr(encode.rfind('.'));
            ASSERT_EQ(RunShell(std::string("ffmpeg -v error -y -f rawvideo -pix_fmt ") + c.pixFmt + " -s 48x16 -i " +
                               rawPath + " " + encode)
                          .status,
                      0);
            files_.push_back(file);
        }
        const std::string png = Path("screen.png"), reference = Path("reference.rgb");
        const PlayRun run =
            RunPlay("--fps 0 --display 640x480x32 --place " + Place(window) + " --png " + png + " " + file);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("BT.601, ") + c.range), std::string::npos) << run.out;
        ASSERT_EQ(RunShell("ffmpeg -v error -y -i " + file +
                           " -vf format=yuv444p -frames:v 1 -f rawvideo -pix_fmt "
                           "rgb24 " +
                           reference)
                      .status,
                  0);
        // Within the rounding of FFmpeg's step into 8 bits and ours into the
        // surface and out of it; a range mistaken is 16 and more.
        EXPECT_LE(LargestDifference(ScreenBytes(png, window), ReadText(reference)), 3);
    }
}

TEST_F(PlayRunWithFfmpeg, SeekInAnEncodedFileDecodesFromTheKeyFrameToTheFrameOfItsTime) {
    // Key frames every 25 of 75 frames in an MP4 (1.3 s is frame 32's
    // time, seven after the key frame at 1.0 s); a transport stream with
    // its one key frame first, which FFmpeg's seek (no index) passes, from
    // a file and from a pipe (read on to it).
    const uint32_t w = 96, h = 64;
    const std::string mp4 = Path("clip.mp4"), ts = Path("clip.ts"), png = Path("screen.png");
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 75 -c:v libx264 "
                             "-bf 2 -pix_fmt yuv420p ";
    ASSERT_EQ(RunShell(make + "-g 25 " + mp4).status, 0);
    ASSERT_EQ(RunShell(make + "-g 250 " + ts).status, 0);
    const ZelRect window{100, 80, 100 + w, 80 + h};
    const struct {
        std::string file, time;
        int frame; // from 0
        std::string prelude = "";
    } cases[] = {
        {mp4, "1.3", 32}, {mp4, "0:02.999", 74}, {mp4, "0", 0}, {ts, "1.3", 32}, {"-", "1.3", 32, "cat " + ts + " | "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prelude + c.file + " at " + c.time);
        const PlayRun run = RunPlay("--fps 0 --frames 1 --display 640x480x32 --place " + Place(window) + " --png " +
                                        png + " --seek " + c.time + " " + c.file,
                                    c.prelude);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        AVFrame *frame = DecodeFrame(c.file == "-" ? ts : c.file, c.frame);
        ASSERT_NE(frame, nullptr);
        vd::Picture screen;
        ASSERT_TRUE(vd::ReadPng(png, screen));
        int worst = 0;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const int luma = frame->data[0][y * frame->linesize[0] + x];
                const vd::Rgb got = screen.At(window.left + x, window.top + y);
                // Grey's share of the colour: near enough to tell frames apart.
                const int shown = (got.r * 77 + got.g * 150 + got.b * 29) >> 8;
                worst = std::max(worst, abs(shown - (luma - 16) * 255 / 219));
            }
        }
        EXPECT_LE(worst, 24) << "frame " << c.frame << " on the screen";
        av_frame_free(&frame);
    }
}

TEST_F(PlayRunWithFfmpeg, APictureIsShownTurnedAsItsDisplayMatrixSays) {
    // 64x48 in twelve blocks of their own flat colour, losslessly in an
    // MP4 whose track matrix the test then writes for each turn.
    constexpr uint32_t W = 64, H = 48;
    std::vector<uint8_t> frame(W * H + 2 * (W / 2) * (H / 2));
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t block = y / 16 * 4 + x / 16;
            frame[y * W + x] = static_cast<uint8_t>(40 + block * 15);
            if (x % 2 == 0 && y % 2 == 0) {
                frame[W * H + y / 2 * (W / 2) + x / 2] = static_cast<uint8_t>(64 + (block % 4) * 40);
                frame[W * H + (W / 2) * (H / 2) + y / 2 * (W / 2) + x / 2] = static_cast<uint8_t>(200 - block * 10);
            }
        }
    }
    const std::string y4mFile = Path("blocks.y4m"), plain = Path("blocks.mp4");
    ASSERT_TRUE(y4m::Write(y4mFile, y4m::File("W64 H48 F25:1", {frame})));
    ASSERT_EQ(RunShell("ffmpeg -v error -y -i " + y4mFile + " -c:v libx264 -qp 0 -pix_fmt yuv420p " + plain).status, 0);
    std::string bytes = ReadText(plain);
    const size_t tkhd = bytes.find("tkhd");
    ASSERT_NE(tkhd, std::string::npos);
    const size_t matrix = tkhd + 4 + 40; // after a version 0 header's fields
    ASSERT_EQ(bytes.substr(matrix, 4), std::string("\x00\x01\x00\x00", 4)) << "the identity's first entry";
    // ffmpeg's own RGB of the picture as stored.
    const std::string stored = Path("stored.rgb");
    ASSERT_EQ(RunShell("ffmpeg -v error -y -noautorotate -i " + plain + " -f rawvideo -pix_fmt rgb24 " + stored).status,
              0);
    const std::string storedRgb = ReadText(stored);
    ASSERT_EQ(storedRgb.size(), W * H * 3);
    const struct {
        const char *what;
        int a, b, c, d;     // the matrix's turning part
        bool ffmpegTurnsIt; // this FFmpeg's own tool turns it too (its flips came later)
        const char *said;
        // The stored pixel a shown one at (x, y) is, on a shown picture w x h.
        std::pair<uint32_t, uint32_t> (*from)(uint32_t x, uint32_t y);
    } cases[] = {
        {"90 degrees", 0, 1, -1, 0, true, "turned 90 degrees clockwise",
         [](uint32_t x, uint32_t y) { return std::make_pair(y, H - 1 - x); }},
        {"180 degrees", -1, 0, 0, -1, true, "turned 180 degrees",
         [](uint32_t x, uint32_t y) { return std::make_pair(W - 1 - x, H - 1 - y); }},
        {"270 degrees", 0, -1, 1, 0, true, "turned 90 degrees anticlockwise",
         [](uint32_t x, uint32_t y) { return std::make_pair(W - 1 - y, x); }},
        {"mirrored", -1, 0, 0, 1, false, "mirrored",
         [](uint32_t x, uint32_t y) { return std::make_pair(W - 1 - x, y); }},
        {"upside down", 1, 0, 0, -1, false, "flipped upside down",
         [](uint32_t x, uint32_t y) { return std::make_pair(x, H - 1 - y); }},
        {"rows and columns swapped", 0, 1, 1, 0, false, "turned 90 degrees clockwise and mirrored",
         [](uint32_t x, uint32_t y) { return std::make_pair(y, x); }},
        {"swapped the other way", 0, -1, -1, 0, false, "turned 90 degrees anticlockwise and mirrored",
         [](uint32_t x, uint32_t y) { return std::make_pair(W - 1 - y, H - 1 - x); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string turned = bytes;
        const int entries[4][2] = {{0, c.a}, {1, c.b}, {3, c.c}, {4, c.d}};
        for (const auto &e : entries) {
            const uint32_t v = static_cast<uint32_t>(e[1] * 65536);
            for (int i = 0; i < 4; ++i) {
                turned[matrix + 4 * e[0] + i] = static_cast<char>(v >> (24 - 8 * i));
            }
        }
        const std::string file = Path("turned.mp4"), png = Path("screen.png"), reference = Path("reference.rgb");
        ASSERT_TRUE(y4m::Write(file, turned));
        const bool swapped = c.a == 0;
        const uint32_t w = swapped ? H : W, h = swapped ? W : H;
        const ZelRect window{0, 0, static_cast<long>(w), static_cast<long>(h)};
        const PlayRun run =
            RunPlay("--fps 0 --display 640x480x32 --place " + Place(window) + " --png " + png + " " + file);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("shown            ") + c.said + ", as its display matrix says"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(host::Format("YUY2 %ux%u, in a window %ux%u", w, h, w, h)), std::string::npos)
            << run.out;
        // The block centres against the stored picture's, turned as the case says.
        std::string expected;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const std::pair<uint32_t, uint32_t> at = c.from(x, y);
                expected += storedRgb.substr((at.second * W + at.first) * 3, 3);
            }
        }
        const std::string shown = ScreenBytes(png, window);
        ASSERT_EQ(shown.size(), expected.size());
        int worst = 0;
        for (uint32_t y = 8; y < h; y += 16) {
            for (uint32_t x = 8; x < w; x += 16) {
                for (int i = 0; i < 3; ++i) {
                    const size_t at = (y * w + x) * 3 + i;
                    worst = std::max(worst, abs(static_cast<uint8_t>(shown[at]) - static_cast<uint8_t>(expected[at])));
                }
            }
        }
        EXPECT_LE(worst, 3) << "at the blocks' centres";
        if (c.ffmpegTurnsIt) {
            ASSERT_EQ(RunShell("ffmpeg -v error -y -i " + file + " -f rawvideo -pix_fmt rgb24 " + reference).status, 0);
            EXPECT_EQ(ReadText(reference), expected) << "the case's turn is FFmpeg's own";
        }
        // --no-autorotate: as stored.
        const PlayRun plainRun = RunPlay("--fps 0 --no-autorotate " + file);
        EXPECT_NE(plainRun.out.find("YUY2 64x48"), std::string::npos) << plainRun.out;
        EXPECT_EQ(plainRun.out.find("shown   "), std::string::npos) << plainRun.out;
    }
}

#ifdef ZEL_PLAY_SOUND

// The samples SDL's disk driver wrote, 16-bit mono.
std::vector<int16_t> DumpSamples(const std::string &path) {
    const std::string bytes = ReadText(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_F(PlayRunWithFfmpeg, TheSoundIsPlayedAndWithoutADeviceItPlaysSilentSayingSoOnce) {
    // Two seconds of a 440 Hz tone at half the full scale, 48 kHz mono.
    const std::string clip = Path("tone.mkv"), dump = Path("dump.raw");
    ASSERT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i color=c=gray:s=32x24:r=25:d=2 -f lavfi -i "
                       "\"aevalsrc='0.5*sin(2*PI*440*t)':s=48000:d=2\" -c:v ffv1 -c:a pcm_s16le " +
                       clip)
                  .status,
              0);
    const std::string disk = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dump + " ";
    for (const int volume : {100, 50}) {
        SCOPED_TRACE(volume);
        remove(dump.c_str());
        const PlayRun run = RunPlay("--volume " + std::to_string(volume) + " " + clip, disk);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("sound            pcm_s16le, 48000 Hz, mono, through disk, 48000 Hz, 1 channel\n"),
                  std::string::npos)
            << run.out;
        // The tone as the device played it: its length, its pitch by its
        // rises through zero, its loudness by its peak.
        const std::vector<int16_t> played = DumpSamples(dump);
        size_t first = 0, last = 0, rises = 0;
        int peak = 0;
        for (size_t i = 1; i < played.size(); ++i) {
            if (abs(played[i]) > 200) {
                first = first == 0 ? i : first;
                last = i;
            }
            rises += played[i - 1] < 0 && played[i] >= 0 ? 1 : 0;
            peak = std::max(peak, abs(played[i]));
        }
        const double seconds = static_cast<double>(last - first) / 48000;
        EXPECT_NEAR(seconds, 2.0, 0.02);
        EXPECT_NEAR(rises / seconds, 440, 4);
        EXPECT_NEAR(peak, 16384 * volume / 100, 16384 * volume / 100 * 0.03);
    }
    remove(dump.c_str());
    PlayRun run = RunPlay("--no-audio " + clip, disk);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("sound            pcm_s16le, 48000 Hz, mono, not played (--no-audio)\n"), std::string::npos)
        << run.out;
    struct stat st;
    EXPECT_NE(stat(dump.c_str(), &st), 0) << "no device opened";
    // No device at all: it plays silent, and says so once.
    run = RunPlay(clip, "SDL_AUDIODRIVER=nothing ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "zel-play: no sound: SDL has no sound here: Audio target 'nothing' not available; playing "
                       "without it\n");
    EXPECT_NE(run.out.find("sound            pcm_s16le, 48000 Hz, mono, not played\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("played           50 frames"), std::string::npos) << run.out;
}

#endif // ZEL_PLAY_SOUND

TEST_F(PlayRunWithFfmpeg, ADamagedStreamSkipsTheSameFramesPacedOrNot) {
    // H.264 with B-frames in a transport stream, every 7919th byte run of
    // a packet's length overwritten: its decoder on frame threads conceals
    // most of the damage, and how soon a frame is asked for must not change
    // which frames are skipped.
    const std::string clean = Path("clean.ts"), damaged = Path("damaged.ts");
    ASSERT_EQ(
        RunShell("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=50 -t 2 -c:v libx264 -g 25 -bf 2 " + clean)
            .status,
        0);
    std::string bytes = ReadText(clean);
    for (size_t at = 20000; at + 188 < bytes.size(); at += 7919 * 3) {
        for (size_t i = 0; i < 188; ++i) {
            bytes[at + i] = static_cast<char>((at * 31 + i * 17) & 0xFF);
        }
    }
    ASSERT_TRUE(y4m::Write(damaged, bytes));
    std::string counts[2];
    for (int paced = 0; paced < 2; ++paced) {
        const PlayRun run = RunPlay((paced != 0 ? "" : "--fps 0 ") + damaged);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const size_t at = run.out.find(" dropped, ");
        ASSERT_NE(at, std::string::npos) << run.out;
        counts[paced] = run.out.substr(at, run.out.find('\n', at) - at);
    }
    EXPECT_EQ(counts[0], counts[1]);
}

#endif // ZEL_PLAY_FFMPEG

TEST(PlayCommandLine, AFaultIsToldInOneLineWithStatus2) {
    const std::string folder = testing::TempDir();
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"", "zel-play: which file? (- for Y4M on standard input) (see --help)\n"},
        {"a.y4m b.y4m", "zel-play: one file at a time, not 2 (see --help)\n"},
        {"--speed 2 a.y4m", "zel-play: unknown option --speed (see --help)\n"},
        {"-x a.y4m", "zel-play: unknown option -x (see --help)\n"},
        {"--loop=yes a.y4m", "zel-play: --loop takes no value (see --help)\n"},
        {"a.y4m --fps", "zel-play: --fps wants a value (see --help)\n"},
        {"--fps fast a.y4m",
         "zel-play: --fps wants a rate up to 1000 (25, 29.97; 0: as fast as they go) (see --help)\n"},
        {"--fps -5 a.y4m", "zel-play: --fps wants a rate up to 1000"},
        {"--frames 0 a.y4m", "zel-play: --frames wants a count of at least 1 (see --help)\n"},
        {"--start x a.y4m", "zel-play: --start wants a count (see --help)\n"},
        {"--place 10,10 a.y4m", "zel-play: --place wants X,Y,WxH"},
        {"--place 10,10,0x5 a.y4m", "zel-play: --place wants X,Y,WxH"},
        {"--display 640x480 a.y4m", "zel-play: --display wants WxHxD"},
        {"--format yv12 a.y4m", "zel-play: --format is auto, yuy2 or rgb565 (see --help)\n"},
        {"--directdraw wine a.y4m", "zel-play: --directdraw is default or documented (see --help)\n"},
        {"--loop -", "zel-play: --loop plays a file again from its start, which standard input cannot (see --help)\n"},
        {"--png " + folder + " a.y4m",
         "zel-play: cannot write the screen to " + folder + ": Is a directory (see --help)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const PlayRun run = RunPlay(c.arguments + " </dev/null");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.err.find(" (see --help)\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // What the virtual display refuses, and a place off its desktop: after the file is read.
    const std::string clip = testing::TempDir() + "zel_play_command_line.y4m";
    ASSERT_TRUE(y4m::Write(clip, y4m::File("W8 H6", {y4m::PatternFrame(Layout::I420, 8, 6, 0)})));
    PlayRun run = RunPlay("--display 640x480x12 " + clip);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("zel-play: --display 640x480x12: the virtual display refused a depth of 12 bits", 0), 0u)
        << run.err;
    run = RunPlay("--place 1000,700,100x100 " + clip);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(
        run.err.rfind("zel-play: --place 1000,700,100x100 reaches outside the 1024x768 desktop (see --help)\n", 0), 0u)
        << run.err;
    run = RunPlay("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: zel-play [options] FILE\n", 0), 0u);
    remove(clip.c_str());
}

TEST_F(PlayRunTest, CtrlCEndsARunWithStatus130AfterEverythingIsClosed) {
    const std::string clip = Path("clip.y4m"), out = Path("out.txt"), trace = Path("trace.txt");
    std::vector<std::vector<uint8_t>> frames(250, y4m::PatternFrame(Layout::I420, 32, 24, 0));
    ASSERT_TRUE(y4m::Write(clip, y4m::File("W32 H24 F25:1", frames))); // 10 s
    for (const char *signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        // Once it plays (its overlay line is out), the signal.
        const ShellRun run = RunShell("ZEL_VD_TRACE=" + trace + " " + ZEL_PLAY_PATH + " " + clip + " >" + out +
                                      " 2>&1 & pid=$!; for i in $(seq 200); do grep -q '^overlay' " + out +
                                      " && break; sleep 0.05; done; kill -" + signal + " $pid; wait $pid; echo $?");
        const std::string printed = ReadText(out), traced = ReadText(trace);
        EXPECT_EQ(run.output, std::string(signal) == "INT" ? "130\n" : "143\n") << printed;
        EXPECT_NE(printed.find("interrupted      after frame "), std::string::npos) << printed;
        EXPECT_NE(printed.find("played           "), std::string::npos) << printed;
        // StopVideo's run state, the stream's block freed, DirectDraw let go.
        EXPECT_NE(traced.find("ExtEscape(ESC_SET_RUN_STATE: in=[0x1]"), std::string::npos);
        EXPECT_NE(traced.find("IDirectDraw::Release() -> 0"), std::string::npos);
        EXPECT_EQ(traced.substr(traced.rfind("--")), "-- exit: nothing left open\n");
    }
}

TEST_F(PlayRunTest, TheFirstLineGivesTheRateAsPeopleSayItAndVersionNamesTheBuild) {
    const struct {
        const char *rate, *said;
    } cases[] = {{"F30000:1001", ", 29.97 fps, "}, {"F24000:1001", ", 23.976 fps, "}, {"F25:1", ", 25 fps, "}};
    for (const auto &c : cases) {
        const std::string clip = Path("clip.y4m");
        ASSERT_TRUE(
            y4m::Write(clip, y4m::File(std::string("W8 H6 ") + c.rate, {y4m::PatternFrame(Layout::I420, 8, 6, 0)})));
        const PlayRun run = RunPlay("--fps 0 " + clip);
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
    const PlayRun run = RunPlay("--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("zel-play " ZEL_VERSION_STRING "\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("FFmpeg: libavformat ") != std::string::npos, play::ReadsThroughFfmpeg()) << run.out;
}

// ---- In the window, on an X server of the test's own ----

class PlayInTheWindow : public PlayRunTest {
  protected:
    void SetUp() override {
        if (!WINDOW_BUILT_IN) {
            GTEST_SKIP() << "the virtual display is built without SDL2 (ZEL_VD_WINDOW is OFF): it has no window";
        }
        PlayRunTest::SetUp();
        server = std::make_unique<Xvfb>(24);
        ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
    }
    std::unique_ptr<Xvfb> server;
};

// The window's title, waited for until it matches, as the X server has it;
// "" when it never does.
std::string TitleWhen(const Xvfb &x, const std::string &id, const std::function<bool(const std::string &)> &wanted) {
    for (int i = 0; i < 400; ++i) {
        std::string title;
        if (Command(On(x.name()) + "xdotool getwindowname " + id, &title) && wanted(title)) {
            return title;
        }
        usleep(50000);
    }
    return "";
}

TEST_F(PlayInTheWindow, SpacePausesAndResumesAndEachWayOfClosingEndsTheRunCleanly) {
    const Xvfb &x = *server;
    const std::string clip = Path("clip.y4m");
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 10; ++i) {
        frames.push_back(y4m::PatternFrame(Layout::I420, 64, 48, i));
    }
    ASSERT_TRUE(y4m::Write(clip, y4m::File("W64 H48 F25:1", frames)));
    const std::string name = clip.substr(clip.rfind('/') + 1);
    const struct {
        const char *what;
        std::string command; // %ID: the window's
    } cases[] = {
        {"Escape", "timeout 20 xdotool windowfocus --sync %ID key Escape"},
        {"Q", "timeout 20 xdotool windowfocus --sync %ID key q"},
        {"the close button", std::string(ZEL_X_WINDOW_PATH) + " close %ID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *player = StartShell(On(x.name()) + "exec timeout 60 " + ZEL_PLAY_PATH + " --window --loop " + clip);
        ASSERT_NE(player, nullptr);
        const std::string id = FindWindow(x, "^zel-play: " + name + ", frame ");
        ASSERT_FALSE(id.empty());
        // "zel-play: clip.y4m, frame 7, 25.0 fps, 0 dropped"
        auto playing = [&](const std::string &t) {
            unsigned frame = 0, dropped = 0;
            double fps = 0;
            int end = 0;
            return sscanf(t.c_str(), ("zel-play: " + name + ", frame %u, %lf fps, %u dropped\n%n").c_str(), &frame,
                          &fps, &dropped, &end) == 3 &&
                   static_cast<size_t>(end) == t.size();
        };
        EXPECT_FALSE(TitleWhen(x, id, playing).empty());
        std::string geometry;
        EXPECT_TRUE(Command(On(x.name()) + "xdotool getwindowgeometry " + id, &geometry));
        EXPECT_NE(geometry.find("Geometry: 64x48"), std::string::npos) << "a window of the video: " << geometry;
        const std::string focus = On(x.name()) + "timeout 20 xdotool windowfocus --sync " + id;
        EXPECT_TRUE(Command(focus + " key space"));
        const std::string paused =
            TitleWhen(x, id, [](const std::string &t) { return t.find(", paused\n") != t.npos; });
        EXPECT_FALSE(paused.empty()) << "the title says it is paused";
        for (int i = 0; i < 5; ++i) {
            std::string title;
            EXPECT_TRUE(Command(On(x.name()) + "xdotool getwindowname " + id, &title));
            EXPECT_EQ(title, paused) << "and stays paused at its frame";
            usleep(50000);
        }
        EXPECT_TRUE(Command(focus + " key space"));
        EXPECT_FALSE(TitleWhen(x, id, playing).empty()) << "playing again";

        std::string command = c.command;
        command.replace(command.find("%ID"), 3, id);
        EXPECT_TRUE(Command(On(x.name()) + command)) << command;
        const ShellRun run = FinishShell(player);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("window closed    by its viewer, after frame "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("played           "), std::string::npos) << run.output;
    }
}

} // namespace
