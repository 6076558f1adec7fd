// zel-play's conversion beside libswscale's doing the same conversion, and
// its whole path without decoding beside a memcpy of the frame, in one
// process, from 352x288 to 7680x4320:
// - I420 and NV12 into YUY2, from one frame ("hot") and from frames that
//   rotate over far more memory than the caches hold ("cold"), into one
//   surface-sized buffer, as a player writes one surface; I420 also beside
//   a copy of the surface's bytes with streaming stores (the anchor from
//   3840x2160 on), and through each vector path with ordinary and with
//   streaming stores (the evidence of the choices);
// - the whole path: Lock, convert into the overlay surface, Unlock, and the
//   present that composes the screen and hands it to the window (SDL's dummy
//   window without DISPLAY), on a display that holds the video at 1:1.
//
// Options: --rounds=N (9), --details (Google Benchmark's own lines), --path=
// portable|SSE2|AVX2 (the conversions' path; the one this CPU is given).
// Each round runs every case once in random order, and each case's methods
// one after the other in random order; ratios are taken within a round, and
// the table gives their median over the rounds and their range.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rounds.h"
#include "virtual_display.h"
#include "zel-play/convert.h"
#include "zel-play/overlay.h"
#include "zel-play/virtual_screen.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

namespace {

constexpr size_t COLD_BYTES = 64 << 20; // the source frames of a cold case, far past the last-level cache
constexpr double MIN_TIME = 0.05;       // seconds a benchmark runs in each round
constexpr double FRAME_60FPS_MS = 1000.0 / 60;
constexpr double CONVERSION_GOAL = 1.5; // times swscale's speed
constexpr double WHOLE_PATH_GOAL_MS = FRAME_60FPS_MS / 4;
// libswscale at its fastest here: its own unscaled I420 to YUYV converter
// runs with these flags, and its NV12 conversion is fastest with them too
// (SWS_BICUBIC, FFmpeg's default, takes 4 to 10 times as long).
constexpr int SWS_FLAGS = SWS_FAST_BILINEAR;

struct Size {
    uint32_t w, h;
};
constexpr Size SIZES[] = {{352, 288}, {720, 576}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {7680, 4320}};
constexpr double STREAM_GOAL = 1.1; // times a streaming copy's time, from 3840x2160 on
constexpr double SWSCALE_GOAL = 2;  // times swscale's speed, up to 2560x1440

enum class Kind { I420, Nv12, Whole };
enum class Method { Zel, Swscale, Memcpy, Stream, Sse2, Avx2, Sse2Streamed, Avx2Streamed };
constexpr Method EVIDENCE[] = {Method::Sse2, Method::Avx2, Method::Sse2Streamed, Method::Avx2Streamed};

// The conversion's path: the one this CPU is given, unless --path names another.
play::ConvertPath convertPath = play::SupportedConvertPath();

const char *Name(Kind k) { return k == Kind::I420 ? "I420" : k == Kind::Nv12 ? "NV12" : "whole path"; }
const char *Name(Method m) {
    switch (m) {
    case Method::Zel: return "zel";
    case Method::Swscale: return "swscale";
    case Method::Memcpy: return "memcpy";
    case Method::Stream: return "stream";
    case Method::Sse2: return "sse2";
    case Method::Avx2: return "avx2";
    case Method::Sse2Streamed: return "sse2-streamed";
    default: return "avx2-streamed";
    }
}

struct Case {
    Kind kind;
    Size size;
    bool cold;
    std::string name;
    Method other; // what zel is measured against
};

// A plane's bytes, rounded up to whole cache lines.
size_t PlaneBytes(play::Layout layout, Size size, uint32_t plane) {
    return (size_t{play::PlaneRowBytes(layout, size.w, plane)} * play::PlaneRows(layout, size.h, plane) + 63) / 64 * 64;
}

size_t FrameBytes(play::Layout layout, Size size) {
    size_t bytes = 0;
    for (uint32_t p = 0; p < play::PlaneCount(layout); ++p) {
        bytes += PlaneBytes(layout, size, p);
    }
    return bytes;
}

// Source frames of a layout, each on its own cache lines, a pattern in them.
struct Frames {
    Frames(play::Layout layout, Size size, size_t count) : frameBytes(FrameBytes(layout, size)) {
        for (uint32_t p = 0; p < play::PlaneCount(layout); ++p) {
            rowBytes[p] = play::PlaneRowBytes(layout, size.w, p);
            planeBytes[p] = PlaneBytes(layout, size, p);
        }
        bytes.resize(frameBytes * count + 64);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        }
        first = bytes.data() + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64;
        for (size_t k = 0; k < count; ++k) {
            play::Picture p;
            p.layout = layout;
            p.width = size.w;
            p.height = size.h;
            uint8_t *at = first + k * frameBytes;
            for (uint32_t i = 0; i < play::PlaneCount(layout); ++i) {
                p.plane[i] = at;
                p.stride[i] = static_cast<int32_t>(rowBytes[i]);
                at += planeBytes[i];
            }
            pictures.push_back(p);
        }
    }
    size_t frameBytes;
    uint32_t rowBytes[3] = {0, 0, 0};
    size_t planeBytes[3] = {0, 0, 0};
    std::vector<uint8_t> bytes;
    uint8_t *first = nullptr;
    std::vector<play::Picture> pictures;
};

size_t FrameCount(const Case &c, size_t frameBytes) { return c.cold ? (COLD_BYTES + frameBytes - 1) / frameBytes : 1; }

// A YUY2 destination as an overlay surface lays it out: rows on 64 bytes.
struct Destination {
    explicit Destination(Size size)
        : pitch((play::SurfaceRowBytes(play::SurfaceFormat::Yuy2, size.w) + 63) / 64 * 64),
          bytes(static_cast<size_t>(pitch) * size.h + 64) {
        pixels = bytes.data() + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64;
    }
    int32_t pitch;
    std::vector<uint8_t> bytes;
    uint8_t *pixels;
};

void Conversion(benchmark::State &state, const Case &c, Method method) {
    const play::Layout layout = c.kind == Kind::I420 ? play::Layout::I420 : play::Layout::Nv12;
    Frames frames(layout, c.size, FrameCount(c, FrameBytes(layout, c.size)));
    Destination to(c.size);
    const play::Surface surface{play::SurfaceFormat::Yuy2, to.pixels, to.pitch};
    SwsContext *sws = nullptr;
    if (method == Method::Swscale) {
        sws = sws_getContext(static_cast<int>(c.size.w), static_cast<int>(c.size.h),
                             layout == play::Layout::I420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12,
                             static_cast<int>(c.size.w), static_cast<int>(c.size.h), AV_PIX_FMT_YUYV422, SWS_FLAGS,
                             nullptr, nullptr, nullptr);
        if (sws == nullptr) {
            state.SkipWithError("libswscale made no context");
            return;
        }
    }
    play::ConvertPath path = convertPath;
    play::ConvertStores stores = play::ConvertStores::Chosen;
    if (method != Method::Zel && method != Method::Swscale) {
        path = method == Method::Sse2 || method == Method::Sse2Streamed ? play::CONVERT_SSE2 : play::CONVERT_AVX2;
        stores = method == Method::Sse2 || method == Method::Avx2 ? play::ConvertStores::Ordinary
                                                                  : play::ConvertStores::Streaming;
        if (!play::ConvertPathRuns(path)) {
            state.SkipWithError("this CPU does not run the path");
            return;
        }
    }
    size_t next = 0;
    for (auto _ : state) {
        const play::Picture &p = frames.pictures[next];
        if (sws != nullptr) {
            const uint8_t *const planes[4] = {p.plane[0], p.plane[1], p.plane[2], nullptr};
            const int strides[4] = {p.stride[0], p.stride[1], p.stride[2], 0};
            uint8_t *const out[4] = {to.pixels, nullptr, nullptr, nullptr};
            const int pitches[4] = {to.pitch, 0, 0, 0};
            sws_scale(sws, planes, strides, 0, static_cast<int>(c.size.h), out, pitches);
        } else {
            play::ConvertThrough(path, p, surface, {}, stores);
        }
        benchmark::ClobberMemory();
        next = next + 1 == frames.pictures.size() ? 0 : next + 1;
    }
    sws_freeContext(sws);
}

// The player's session on a display that holds the video, opened for the
// cases of one size and kept while they run.
struct Session {
    Size size{0, 0};
    play::OverlaySession overlay;
    std::unique_ptr<play::VirtualScreenViewer> viewer;
    bool window = false;
};

Session *session = nullptr;

void CloseSession() {
    delete session;
    session = nullptr;
    zelVdCloseWindow();
}

Session *SessionFor(benchmark::State &state, Size size) {
    if (session != nullptr && session->size.w == size.w && session->size.h == size.h) {
        return session;
    }
    CloseSession();
    session = new Session;
    play::DisplayPlan plan;
    play::FitDesktop(size.w, size.h, plan);
    std::string why;
    bool tooLarge = false;
    if (!play::BootDisplay(plan, why)) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    // Without a display, SDL's dummy window: it keeps its pixels in memory.
    if (getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    session->window = zelVdOpenWindow() == VD_OK;
    const ZelRect window = play::CentredWindow(size.w, size.h, plan.width, plan.height);
    if (!session->overlay.Open(size.w, size.h, window, play::FormatChoice::Yuy2, play::BootedLimits(), why, tooLarge)) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    session->viewer = std::make_unique<play::VirtualScreenViewer>();
    session->size = size;
    return session;
}

void WholePath(benchmark::State &state, const Case &c) {
    Session *s = SessionFor(state, c.size);
    if (s == nullptr) {
        return;
    }
    if (!s->window) {
        state.SkipWithError(zelVdError());
        return;
    }
    Frames frames(play::Layout::I420, c.size, 1);
    std::string why;
    for (auto _ : state) {
        if (s->overlay.Lock(why) != play::Sink::Locked::Yes ||
            s->overlay.Write(frames.pictures[0], why) == play::Sink::Written::Failed ||
            s->overlay.Unlock(why) != play::Sink::Unlocked::Yes || !s->viewer->Present()) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.SetLabel(getenv("DISPLAY") != nullptr ? "on DISPLAY" : "SDL's dummy window");
}

void Memcpy(benchmark::State &state, const Case &c) {
    const size_t bytes = size_t{play::SurfaceRowBytes(play::SurfaceFormat::Yuy2, c.size.w)} * c.size.h;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

// A copy of the surface's bytes with streaming stores, as a well-made one is
// written (whole 32-byte vectors stored past the cache, the source 4 KiB
// ahead), from sources that rotate as the case's pictures do.
__attribute__((target("avx2"))) void StreamBytes(uint8_t *to, const uint8_t *from, size_t bytes) {
    size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        _mm_prefetch(reinterpret_cast<const char *>(from + i + 4096), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(from + i + 4096 + 64), _MM_HINT_T0);
        for (size_t v = 0; v < 128; v += 32) {
            _mm256_stream_si256(reinterpret_cast<__m256i *>(to + i + v),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i + v)));
        }
    }
    memcpy(to + i, from + i, bytes - i);
    _mm_sfence();
}

void StreamCopy(benchmark::State &state, const Case &c) {
    const Destination to(c.size);
    const size_t bytes = static_cast<size_t>(to.pitch) * c.size.h;
    const size_t count = c.cold ? (COLD_BYTES + bytes - 1) / bytes : 1;
    std::vector<uint8_t> from(bytes * count + 64, 1);
    uint8_t *first = from.data() + (64 - reinterpret_cast<uintptr_t>(from.data()) % 64) % 64;
    size_t next = 0;
    for (auto _ : state) {
        StreamBytes(to.pixels, first + next * bytes, bytes);
        benchmark::ClobberMemory();
        next = next + 1 == count ? 0 : next + 1;
    }
}

void Run(benchmark::State &state, const Case &c, Method m) {
    if (c.kind == Kind::Whole) {
        m == Method::Zel ? WholePath(state, c) : Memcpy(state, c);
    } else if (m == Method::Stream) {
        StreamCopy(state, c);
    } else {
        Conversion(state, c, m);
    }
}

// ---- The table ----

class TableReporter : public rounds::Reporter {
  public:
    explicit TableReporter(bool details) : Reporter(details) {}

    void Collect(const Run &run) override {
        Result &r = results_[run.run_name.function_name];
        if (run.error_occurred) {
            r.error = run.error_message;
        } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
            r.ms.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
            label_ = run.report_label.empty() ? label_ : run.report_label;
        }
    }

    void PrintTable(const std::vector<Case> &cases) {
        printf("\nms a frame, the median of the rounds. Conversions: zel's speed as a multiple of swscale's;\n"
               "the whole path: its time as a multiple of memcpy's. Medians of the rounds' ratios, and their range\n");
        printf("%-24s %9s %9s %9s  %s\n", "case", "zel", "other", "ratio", "range");
        double lowest = 0, wholeMs = 0;
        std::string lowestAt;
        for (const Case &c : cases) {
            const Result &zel = Of(c, Method::Zel), &other = Of(c, c.other);
            if (zel.ms.empty() || other.ms.empty()) {
                if (!zel.error.empty() || !other.error.empty()) {
                    printf("%-24s %s\n", c.name.c_str(), (zel.error.empty() ? other.error : zel.error).c_str());
                }
                continue;
            }
            const bool whole = c.kind == Kind::Whole;
            std::vector<double> ratios;
            for (size_t i = 0; i < zel.ms.size() && i < other.ms.size(); ++i) {
                ratios.push_back(whole ? zel.ms[i] / other.ms[i] : other.ms[i] / zel.ms[i]);
            }
            const double ratio = rounds::Median(ratios);
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            printf("%-24s %9.3f %9.3f %8.2fx  %.2f-%.2f %s\n", c.name.c_str(), rounds::Median(zel.ms),
                   rounds::Median(other.ms), ratio, *low, *high, whole ? "memcpy's time" : "swscale's speed");
            // The last round's goal, for the sizes it was set for.
            if (!whole && c.size.w <= 1920 && (lowestAt.empty() || ratio < lowest)) {
                lowest = ratio;
                lowestAt = c.name;
            }
            if (whole && c.size.w == 1920) {
                wholeMs = rounds::Median(zel.ms);
            }
        }
        if (!lowestAt.empty()) {
            printf("\nconversion at least %.1fx swscale's speed up to 1920x1080: %s (the lowest, %.2fx, at %s)\n",
                   CONVERSION_GOAL, lowest >= CONVERSION_GOAL ? "met" : "not met", lowest, lowestAt.c_str());
        }
        PrintI420(cases);
        if (wholeMs > 0) {
            printf("whole path at 1920x1080 within a quarter of a 60 fps frame (%.2f ms): %s (%.2f ms, %s)\n",
                   WHOLE_PATH_GOAL_MS, wholeMs <= WHOLE_PATH_GOAL_MS ? "met" : "not met", wholeMs, label_.c_str());
        }
    }

  private:
    struct Result {
        std::vector<double> ms; // one a round
        std::string error;
    };
    const Result &Of(const Case &c, Method m) { return results_[c.name + "/" + Name(m)]; }

    // The median over the rounds of a's time against b's.
    double TimeRatio(const Case &c, Method a, Method b) {
        const Result &ra = Of(c, a), &rb = Of(c, b);
        std::vector<double> ratios;
        for (size_t i = 0; i < ra.ms.size() && i < rb.ms.size(); ++i) {
            ratios.push_back(ra.ms[i] / rb.ms[i]);
        }
        return rounds::Median(ratios);
    }

    // I420 against both anchors, the goals, and the choices' evidence.
    void PrintI420(const std::vector<Case> &cases) {
        printf("\nI420 into YUY2, ms a frame (medians): zel as chosen, swscale, a streaming copy of the surface's\n"
               "bytes; zel's speed against swscale's and its time against the copy's; each vector path with\n"
               "ordinary stores and streamed\n");
        printf("%-20s %8s %8s %8s %9s %9s %8s %8s %8s %8s\n", "case", "zel", "swscale", "stream", "x swscale",
               "x stream", "sse2", "avx2", "sse2-str", "avx2-str");
        bool swscaleMet = true, streamMet = true;
        for (const Case &c : cases) {
            if (c.kind != Kind::I420 || Of(c, Method::Zel).ms.empty()) {
                continue;
            }
            const double toSwscale = 1 / TimeRatio(c, Method::Zel, Method::Swscale);
            const double toStream = TimeRatio(c, Method::Zel, Method::Stream);
            printf("%-20s %8.3f %8.3f %8.3f %8.2fx %8.2fx %8.3f %8.3f %8.3f %8.3f\n", c.name.c_str(),
                   rounds::Median(Of(c, Method::Zel).ms), rounds::Median(Of(c, Method::Swscale).ms),
                   rounds::Median(Of(c, Method::Stream).ms), toSwscale, toStream,
                   rounds::Median(Of(c, Method::Sse2).ms), rounds::Median(Of(c, Method::Avx2).ms),
                   rounds::Median(Of(c, Method::Sse2Streamed).ms), rounds::Median(Of(c, Method::Avx2Streamed).ms));
            if (c.size.w <= 2560) {
                swscaleMet = swscaleMet && toSwscale >= SWSCALE_GOAL;
            } else {
                streamMet = streamMet && toStream <= STREAM_GOAL;
            }
        }
        printf("\nI420 at least %.0fx swscale's speed up to 2560x1440: %s; within %.1fx a streaming copy's time "
               "from 3840x2160: %s\n",
               SWSCALE_GOAL, swscaleMet ? "met" : "not met", STREAM_GOAL, streamMet ? "met" : "not met");
    }

    std::string label_;
    std::map<std::string, Result> results_;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (Size size : SIZES) {
        const std::string s = std::to_string(size.w) + "x" + std::to_string(size.h);
        for (Kind kind : {Kind::I420, Kind::Nv12}) {
            for (bool cold : {false, true}) {
                cases.push_back(Case{kind, size, cold,
                                     std::string(Name(kind)) + "/" + (cold ? "cold" : "hot") + "/" + s,
                                     Method::Swscale});
            }
        }
        cases.push_back(Case{Kind::Whole, size, false, "whole path/" + s, Method::Memcpy});
    }
    return cases;
}

// A round: the cases in random order but those of a size together (the
// whole path's session is opened once a size), the methods of a case one
// after the other in random order.
void RegisterRound(const std::vector<Case> &cases, std::mt19937 &random) {
    std::vector<Size> sizes(std::begin(SIZES), std::end(SIZES));
    std::shuffle(sizes.begin(), sizes.end(), random);
    for (Size size : sizes) {
        std::vector<const Case *> group;
        for (const Case &c : cases) {
            if (c.size.w == size.w) {
                group.push_back(&c);
            }
        }
        std::shuffle(group.begin(), group.end(), random);
        for (const Case *c : group) {
            std::vector<Method> methods{Method::Zel, c->other};
            if (c->kind == Kind::I420) {
                methods.push_back(Method::Stream);
                methods.insert(methods.end(), std::begin(EVIDENCE), std::end(EVIDENCE));
            }
            std::shuffle(methods.begin(), methods.end(), random);
            for (Method m : methods) {
                benchmark::RegisterBenchmark((c->name + "/" + Name(m)).c_str(),
                                             [c, m](benchmark::State &state) { Run(state, *c, m); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(MIN_TIME);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    std::string value;
    if (rounds::TakeOption(argc, argv, "path", value)) {
        bool known = false;
        for (int i = 0; i < play::CONVERT_PATH_COUNT; ++i) {
            const play::ConvertPath path = static_cast<play::ConvertPath>(i);
            if (value == play::ConvertPathName(path) && play::ConvertPathRuns(path)) {
                convertPath = path;
                known = true;
            }
        }
        if (!known) {
            fprintf(stderr, "zel_play_bench: --path is portable, SSE2 or AVX2, one that this CPU runs\n");
            return 1;
        }
    }
    rounds::Options options;
    if (!rounds::Initialize(argc, argv, ZEL_BUILD_TYPE, options)) {
        return 1;
    }
    benchmark::AddCustomContext("conversion path", play::ConvertPathName(convertPath));
    benchmark::AddCustomContext("libswscale", LIBSWSCALE_IDENT ", SWS_FAST_BILINEAR");
    const std::vector<Case> cases = AllCases();
    TableReporter reporter(options.details);
    rounds::Run(options.rounds, reporter, [&](std::mt19937 &random) { RegisterRound(cases, random); });
    reporter.PrintTable(cases);
    CloseSession();
    benchmark::Shutdown();
    return 0;
}
