// Frame copy through the host's tables, beside memcpy of the same bytes,
// `rep movsb` of the same rows, a copy of them with streaming stores (each
// one move where the rows follow each other on both sides, else one a
// row), a bare memcpy loop over the same rows and pixman_blt, all in one
// process:
// whole frames in both directions, cache-resident ("hot") and streamed from
// memory ("cold", rotating over far more frames than the caches hold), with
// the buffer's stride equal to the row length, larger, negative, or its rows
// one pixel off alignment, or larger and the buffer 8, 16 or 48 bytes past a
// cache line (so off a 32-byte boundary); and a 16 x 16 rectangle that
// moves on every call.
//
// Each round runs every case once, its methods one after the other in
// random order, and the cases in random order; a case's ratios are taken
// within each round and the table gives their median over the rounds, with
// the ratio of the best rounds beside it.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <pixman.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver_api.h"
#include "records.h"
#include "rounds.h"
#include "virtual_display/control.h"

namespace {

constexpr int32_t PIXEL_BYTES = 2;
constexpr int32_t EXTRA_STRIDE = 64;    // bytes past the row length in the "larger" layout
constexpr int SMALL = 16;               // the moving rectangle's side
constexpr size_t COLD_BYTES = 64 << 20; // per side, far past the last-level cache
constexpr int POSITIONS = 1024;         // places the small rectangle visits in turn
constexpr int DESKTOP_WIDTH = 3840;
constexpr int DESKTOP_HEIGHT = 2160;
constexpr double MIN_TIME = 0.05; // seconds per benchmark and round

enum class Temperature { Hot, Cold };
enum class Direction { ToSurface, FromSurface };
enum class Layout { Equal, Larger, Negative, Misaligned, Off8, Off16, Off48, Moving };
enum class Method { Zel, Memcpy, Movsb, Stream, Rows, Pixman };
constexpr Method METHODS[] = {Method::Zel, Method::Memcpy, Method::Movsb, Method::Stream, Method::Rows, Method::Pixman};
// The anchors zel is held to: the best of them, case by case.
constexpr Method ANCHORS[] = {Method::Memcpy, Method::Movsb, Method::Stream, Method::Pixman};
constexpr Layout FRAME_LAYOUTS[] = {Layout::Equal, Layout::Larger, Layout::Negative, Layout::Misaligned,
                                    Layout::Off8,  Layout::Off16,  Layout::Off48};

const char *Name(Temperature t) { return t == Temperature::Hot ? "hot" : "cold"; }
const char *Name(Direction d) { return d == Direction::ToSurface ? "to" : "from"; }
const char *Name(Layout l) {
    switch (l) {
    case Layout::Equal: return "equal";
    case Layout::Larger: return "larger";
    case Layout::Negative: return "negative";
    case Layout::Misaligned: return "misaligned";
    case Layout::Off8: return "off8";
    case Layout::Off16: return "off16";
    case Layout::Off48: return "off48";
    default: return "moving";
    }
}
const char *Name(Method m) {
    switch (m) {
    case Method::Zel: return "zel";
    case Method::Memcpy: return "memcpy";
    case Method::Movsb: return "movsb";
    case Method::Stream: return "stream";
    case Method::Rows: return "rows";
    default: return "pixman";
    }
}

struct Size {
    int width, height;
};

// As a host holds it: the driver open, a stream whose overlay surface holds
// `frames` frames one below the other, and the lock taken.
struct Session {
    Size frame{0, 0};
    int frames = 0;
    DriverTable *driver = nullptr;
    StreamTable *stream = nullptr;
    LockInfo info{};
    uint8_t *Surface() const { return static_cast<uint8_t *>(info.surfaceAddress); }
};

void CloseSession(Session &s) {
    if (s.stream != nullptr) {
        s.stream->Unlock(s.stream);
        s.stream->CloseStream(s.stream);
    }
    if (s.driver != nullptr) {
        s.driver->CloseDriver(s.driver);
    }
    s = Session{};
}

int ColdFrames(Size frame) {
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * PIXEL_BYTES;
    return static_cast<int>((COLD_BYTES + bytes - 1) / bytes);
}

bool OpenSession(Session &s, Size frame) {
    const int frames = ColdFrames(frame);
    vd::Config config;
    config.info.extentA = DESKTOP_WIDTH;
    config.info.extentB = DESKTOP_HEIGHT;
    config.info.maxSurfaceWidth = DESKTOP_WIDTH;
    config.info.overlayMemory = static_cast<uint32_t>(3 * COLD_BYTES);
    config.desktopWidth = DESKTOP_WIDTH;
    config.desktopHeight = DESKTOP_HEIGHT;
    vd::Reset(config);
    // The frame shown at the desktop's top left corner; the surface below it
    // holds the frames that the cold cases rotate over.
    PlacementBlock placement = records::Placement(frame.width, frame.height, 0, 0);
    placement.frameRect = records::Rect(0, 0, DESKTOP_WIDTH, DESKTOP_HEIGHT);
    placement.surfaceRect.bottom = frame.height * frames;
    const StreamFormat format = records::Format(2, placement);
    if (zelDriverProc(MSG_OPEN_DRIVER, 0, &s.driver) != RC_OK ||
        s.driver->OpenStream(s.driver, &format, &s.stream) != RC_OK || s.stream->Lock(s.stream, &s.info) != RC_OK) {
        CloseSession(s);
        return false;
    }
    s.frame = frame;
    s.frames = frames;
    const size_t bytes = static_cast<size_t>(s.info.pitch) * frame.height * frames;
    for (size_t i = 0; i < bytes; ++i) {
        s.Surface()[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return true;
}

// Bytes a host buffer of the layout starts past a cache line: the offN
// layouts' N, the others' none.
size_t OffLine(Layout layout) {
    return layout == Layout::Off8 ? 8 : layout == Layout::Off16 ? 16 : layout == Layout::Off48 ? 48 : 0;
}

// Rows with a stride of their own: the larger layout's, and the offN
// layouts', whose buffers are padded alike.
bool Padded(Layout layout) { return layout == Layout::Larger || OffLine(layout) != 0; }

// Host buffers of a session's frames, one below the other in memory, each
// starting on a cache line, or the layout's bytes past one.
struct HostFrames {
    HostFrames(Size frame, int frames, Layout layout) : count(frames) {
        const int32_t rowLength = frame.width * PIXEL_BYTES;
        step = Padded(layout) ? rowLength + EXTRA_STRIDE : rowLength;
        span = (static_cast<size_t>(step) * frame.height + 2 * 64 - 1) / 64 * 64;
        bytes.resize(span * frames + 2 * 64);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes.data());
        first = bytes.data() + (64 - base % 64) % 64 + OffLine(layout);
    }
    uint8_t *Frame(int k) { return first + span * k; }

    int count;
    int32_t step;
    size_t span;
    std::vector<uint8_t> bytes;
    uint8_t *first;
};

// One side of a copy: the 32-bit aligned start of the memory row that pairs
// with the copy's first row, the step to the next such row, and the copy's
// first pixel in it.
struct Side {
    uint8_t *origin;
    int32_t step;
    int x;
    uint8_t *Row(int r) const { return origin + r * step + x * PIXEL_BYTES; }
};

// One copy, as every method sees it.
struct Copy {
    Side surface, buffer;
    int width, height;
    // The same for zel: rectangles and the buffer's base address.
    ZelRect surfaceRect, bufferRect;
    uint8_t *bufferBase;

    size_t RowLength() const { return static_cast<size_t>(width) * PIXEL_BYTES; }
    size_t Bytes() const { return RowLength() * height; }
};

Copy MakeCopy(const Session &s, int surfaceX, int surfaceY, uint8_t *bufferRow, int32_t stride, int bufferX,
              int bufferY, Size size) {
    Copy c{};
    c.surface = Side{s.Surface() + surfaceY * s.info.pitch, s.info.pitch, surfaceX};
    c.buffer = Side{bufferRow, stride, bufferX};
    c.width = size.width;
    c.height = size.height;
    c.surfaceRect = ZelRect{surfaceX, surfaceY, surfaceX + size.width, surfaceY + size.height};
    // A negative stride counts rows from the lowest one in memory.
    c.bufferBase = stride >= 0 ? bufferRow : bufferRow + (size.height - 1) * stride;
    c.bufferRect = ZelRect{bufferX, bufferY, bufferX + size.width, bufferY + size.height};
    return c;
}

// The lowest address of a side's rows.
uint8_t *Lowest(const Side &side, int height) { return side.step >= 0 ? side.Row(0) : side.Row(height - 1); }

// The copies a case makes in turn: one for a hot frame, one a frame for a
// cold one, one a position for the moving rectangle.
std::vector<Copy> CopiesFor(const Session &s, HostFrames &host, Temperature t, Layout layout) {
    std::vector<Copy> copies;
    const int32_t stride = layout == Layout::Negative ? -host.step : host.step;
    const int bufferX = layout == Layout::Misaligned ? 1 : 0;
    if (layout == Layout::Moving) {
        std::mt19937 random(7);
        auto within = [&](int extent) { return std::uniform_int_distribution<int>(0, extent - SMALL)(random); };
        for (int i = 0; i < POSITIONS; ++i) {
            const int sx = within(s.frame.width), sy = within(s.frame.height);
            const int bx = within(s.frame.width), by = within(s.frame.height);
            copies.push_back(MakeCopy(s, sx, sy, host.Frame(0) + by * host.step, host.step, bx, 0, Size{SMALL, SMALL}));
        }
        return copies;
    }
    const int frames = t == Temperature::Hot ? 1 : host.count;
    for (int k = 0; k < frames; ++k) {
        uint8_t *top = stride >= 0 ? host.Frame(k) : host.Frame(k) + (s.frame.height - 1) * host.step;
        copies.push_back(MakeCopy(s, 0, k * s.frame.height, top, stride, bufferX, 0, s.frame));
    }
    return copies;
}

// One session at a time, with its host buffers, kept while the benchmarks
// use the same frame size.
struct Fixture {
    Session session;
    std::map<Layout, std::unique_ptr<HostFrames>> host;
};

Fixture *FixtureFor(Size frame) {
    static Fixture fixture;
    if (fixture.session.frame.width != frame.width || fixture.session.frame.height != frame.height) {
        CloseSession(fixture.session);
        fixture.host.clear();
        if (!OpenSession(fixture.session, frame)) {
            return nullptr;
        }
    }
    return &fixture;
}

HostFrames &HostFor(Fixture &f, Layout layout) {
    const Layout key = layout == Layout::Moving ? Layout::Equal : layout;
    std::unique_ptr<HostFrames> &host = f.host[key];
    if (!host) {
        host = std::make_unique<HostFrames>(f.session.frame, f.session.frames, key);
    }
    return *host;
}

int32_t ZelCopy(const Session &s, Direction d, const Copy &c) {
    StreamTable *stream = s.stream;
    return d == Direction::ToSurface
               ? stream->CopyToSurface(stream, c.bufferBase, c.buffer.step, &c.surfaceRect, &s.info, &c.bufferRect)
               : stream->CopyFromSurface(stream, &s.info, &c.surfaceRect, c.bufferBase, c.buffer.step, &c.bufferRect);
}

// pixman counts strides in 32-bit words and addresses pixels from a row.
bool PixmanCopy(Direction d, const Copy &c) {
    uint32_t *surface = reinterpret_cast<uint32_t *>(c.surface.origin);
    uint32_t *buffer = reinterpret_cast<uint32_t *>(c.buffer.origin);
    const int surfaceWords = c.surface.step / 4, bufferWords = c.buffer.step / 4;
    return d == Direction::ToSurface ? pixman_blt(buffer, surface, bufferWords, surfaceWords, 16, 16, c.buffer.x, 0,
                                                  c.surface.x, 0, c.width, c.height)
                                     : pixman_blt(surface, buffer, surfaceWords, bufferWords, 16, 16, c.surface.x, 0,
                                                  c.buffer.x, 0, c.width, c.height);
}

// A bare loop of memcpy over the same rows; the length is read at run time,
// so each row is a call.
void RowsCopy(Direction d, const Copy &c, size_t rowLength) {
    uint8_t *surface = c.surface.Row(0);
    uint8_t *buffer = c.buffer.Row(0);
    const bool toSurface = d == Direction::ToSurface;
    for (int r = 0; r < c.height; ++r) {
        memcpy(toSurface ? surface : buffer, toSurface ? buffer : surface, rowLength);
        surface += c.surface.step;
        buffer += c.buffer.step;
    }
}

// One memcpy of as many bytes between the lowest addresses of both blocks.
void MemcpyCopy(Direction d, const Copy &c) {
    uint8_t *surface = Lowest(c.surface, c.height);
    uint8_t *buffer = Lowest(c.buffer, c.height);
    memcpy(d == Direction::ToSurface ? surface : buffer, d == Direction::ToSurface ? buffer : surface, c.Bytes());
}

// The rows as the processor's and the streaming anchors move them: one
// move of the whole block where the rows follow each other on both sides,
// else one a row.
template <typename Move> void SameRows(Direction d, const Copy &c, Move move) {
    const bool toSurface = d == Direction::ToSurface;
    const Side &to = toSurface ? c.surface : c.buffer, &from = toSurface ? c.buffer : c.surface;
    const int64_t length = static_cast<int64_t>(c.RowLength());
    if (to.step == length && from.step == length) {
        move(to.Row(0), from.Row(0), c.Bytes());
        return;
    }
    for (int r = 0; r < c.height; ++r) {
        move(to.Row(r), from.Row(r), c.RowLength());
    }
}

// The string move, as the processor runs it: fast where it reports ERMS.
void StringMove(uint8_t *to, const uint8_t *from, size_t bytes) {
    __asm__ __volatile__("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
}

// A copy with streaming stores, as a well-made one is written: the
// destination's whole 64-byte lines stored past the cache, the source
// prefetched 4 KiB ahead (the best of 0, 1 and 4 KiB measured), 32-byte
// loads, ordinary stores at the ends.
__attribute__((target("avx2"))) void StreamBytes(uint8_t *to, const uint8_t *from, size_t bytes) {
    constexpr size_t AHEAD = 4096;
    const size_t head = std::min(bytes, (0 - reinterpret_cast<uintptr_t>(to)) & 63);
    memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= 128; bytes -= 128, to += 128, from += 128) {
        _mm_prefetch(reinterpret_cast<const char *>(from + AHEAD), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(from + AHEAD + 64), _MM_HINT_T0);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 32));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 64));
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 96));
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to), a);
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to + 32), b);
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to + 64), e);
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to + 96), f);
    }
    memcpy(to, from, bytes);
}

__attribute__((target("sse2"))) void StreamCopy(Direction d, const Copy &c) {
    SameRows(d, c, StreamBytes);
    _mm_sfence();
}

bool RowsMatch(const Copy &c) {
    for (int r = 0; r < c.height; ++r) {
        if (memcmp(c.surface.Row(r), c.buffer.Row(r), c.RowLength()) != 0) {
            return false;
        }
    }
    return true;
}

struct Case {
    std::string name;
    Temperature temperature;
    Direction direction;
    Size frame;
    Layout layout;
};

void Run(benchmark::State &state, const Case &k, Method method) {
    Fixture *fixture = FixtureFor(k.frame);
    if (fixture == nullptr) {
        state.SkipWithError("the driver did not open a stream of this size");
        return;
    }
    const Session &s = fixture->session;
    const std::vector<Copy> copies = CopiesFor(s, HostFor(*fixture, k.layout), k.temperature, k.layout);
    const Direction d = k.direction;
    const volatile size_t opaqueLength = copies[0].RowLength();
    const size_t rowLength = opaqueLength;
    auto once = [&](const Copy &c) {
        switch (method) {
        case Method::Zel: return ZelCopy(s, d, c) == RC_OK;
        case Method::Pixman: return PixmanCopy(d, c) != 0;
        case Method::Rows: RowsCopy(d, c, rowLength); return true;
        case Method::Movsb: SameRows(d, c, StringMove); return true;
        case Method::Stream: StreamCopy(d, c); return true;
        default: MemcpyCopy(d, c); return true;
        }
    };
    // The first copy, checked row by row (memcpy's rows are not the frame's).
    const Copy &first = copies[0];
    for (int r = 0; r < first.height; ++r) {
        memset(d == Direction::ToSurface ? first.surface.Row(r) : first.buffer.Row(r), 0, first.RowLength());
    }
    if (!once(first) || (method != Method::Memcpy && !RowsMatch(first))) {
        state.SkipWithError("the copy failed or moved other bytes");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        bool done = once(copies[next]);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
        next = next + 1 == copies.size() ? 0 : next + 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(first.Bytes()));
}

// ---- The table ----

// zel's rate and its ratios to each other method's, then where each goal
// stands: the lowest ratios of each kind of case.
class RatioReporter : public rounds::Rates {
  public:
    using Rates::Rates;

    void Expect(const Case &k) { cases_.push_back(k); }

    // How many times as fast zel is as the fastest anchor of each round,
    // and which anchor was fastest most often.
    Ratio FasterThanBest(const std::string &name, std::string &best) {
        Ratio r;
        const std::vector<double> &zel = Of(name, Name(Method::Zel)).rates;
        std::map<std::string, int> wins;
        for (size_t i = 0; i < zel.size(); ++i) {
            double fastest = 0;
            const char *which = "";
            for (Method m : ANCHORS) {
                const std::vector<double> &rates = Of(name, Name(m)).rates;
                if (i < rates.size() && rates[i] > fastest) {
                    fastest = rates[i];
                    which = Name(m);
                }
            }
            if (fastest > 0) {
                r.rounds.push_back(zel[i] / fastest);
                ++wins[which];
            }
        }
        r.median = rounds::Median(r.rounds);
        r.best = 0;
        best.clear();
        int most = 0;
        for (const auto &[which, count] : wins) {
            if (count > most) {
                most = count;
                best = which;
            }
        }
        return r;
    }

    void PrintTable() {
        size_t width = 4;
        for (const Case &k : cases_) {
            width = std::max(width, k.name.size());
        }
        printf("\nzel's rate and its ratios to each other method's: the median of the rounds' ratios; /best is to\n"
               "the fastest of memcpy, movsb, stream and pixman in each round (the one fastest most often named);\n"
               "16x16 also in time a call\n");
        printf("%-*s %9s %14s %8s %8s %8s %8s %8s\n", static_cast<int>(width), "case", "zel GB/s", "/best", "/memcpy",
               "/movsb", "/stream", "/pixman", "/rows");
        for (const Case &k : cases_) {
            if (!Measured(k.name, Name(Method::Zel))) {
                continue; // filtered out
            }
            std::string best;
            const Ratio toBest = FasterThanBest(k.name, best);
            printf("%-*s %9s %5s %8s", static_cast<int>(width), k.name.c_str(),
                   rounds::Number(MedianRate(k.name, Name(Method::Zel)) / 1e9).c_str(),
                   rounds::Number(toBest.median).c_str(), best.c_str());
            for (Method other : {Method::Memcpy, Method::Movsb, Method::Stream, Method::Pixman, Method::Rows}) {
                printf(" %8s", rounds::Number(Faster(k.name, Name(Method::Zel), Name(other)).median).c_str());
            }
            if (k.layout == Layout::Moving) {
                const double bytes = SMALL * SMALL * PIXEL_BYTES;
                printf("  %.0f ns, the memcpy loop %.0f ns", bytes / MedianRate(k.name, Name(Method::Zel)) * 1e9,
                       bytes / MedianRate(k.name, Name(Method::Rows)) * 1e9);
            }
            for (Method m : METHODS) {
                if (!Of(k.name, Name(m)).error.empty()) {
                    printf("  %s: %s", Name(m), Of(k.name, Name(m)).error.c_str());
                }
            }
            printf("\n");
            if (details_) {
                printf("    GB/s, median of %zu rounds:", Of(k.name, Name(Method::Zel)).rates.size());
                for (Method m : METHODS) {
                    printf(" %s %s", Name(m), rounds::Number(MedianRate(k.name, Name(m)) / 1e9).c_str());
                }
                const auto [low, high] = std::minmax_element(toBest.rounds.begin(), toBest.rounds.end());
                if (low != toBest.rounds.end()) {
                    printf("; /best %.2f-%.2f over the rounds", *low, *high);
                }
                printf("\n");
            }
        }
        PrintLowest();
    }

  private:
    void PrintLowest() {
        printf("\nlowest medians, the frames' (the goal: /best at least 0.95, within 1.05 of its time):");
        for (Temperature t : {Temperature::Hot, Temperature::Cold}) {
            double lowest = 0;
            std::string where;
            for (const Case &k : cases_) {
                std::string best;
                const double r = FasterThanBest(k.name, best).median;
                if (k.temperature == t && k.layout != Layout::Moving && r > 0 && (where.empty() || r < lowest)) {
                    lowest = r;
                    where = k.name;
                }
            }
            if (!where.empty()) {
                printf("  %s /best %.2f (%s);", Name(t), lowest, where.c_str());
            }
        }
        printf("\n");
    }

    std::vector<Case> cases_;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (Size frame : {Size{352, 288}, Size{720, 576}, Size{1920, 1080}, Size{3840, 2160}}) {
        const std::string size = std::to_string(frame.width) + "x" + std::to_string(frame.height);
        for (Temperature t : {Temperature::Hot, Temperature::Cold}) {
            for (Direction d : {Direction::ToSurface, Direction::FromSurface}) {
                for (Layout layout : FRAME_LAYOUTS) {
                    cases.push_back(Case{std::string(Name(t)) + "/" + Name(d) + "/" + size + "/" + Name(layout), t, d,
                                         frame, layout});
                }
            }
        }
        // The moving rectangle inside a 720 x 576 surface.
        if (frame.width == 720) {
            for (Direction d : {Direction::ToSurface, Direction::FromSurface}) {
                cases.push_back(
                    Case{std::string("hot/") + Name(d) + "/16x16/moving", Temperature::Hot, d, frame, Layout::Moving});
            }
        }
    }
    return cases;
}

// A round: the frame sizes in random order (each opens the driver anew),
// their cases in random order, a case's methods one after the other in
// random order.
void RegisterRound(const std::vector<Case> &cases, std::mt19937 &random) {
    std::vector<int> widths{352, 720, 1920, 3840};
    std::shuffle(widths.begin(), widths.end(), random);
    for (int width : widths) {
        std::vector<const Case *> group;
        for (const Case &k : cases) {
            if (k.frame.width == width) {
                group.push_back(&k);
            }
        }
        std::shuffle(group.begin(), group.end(), random);
        for (const Case *k : group) {
            std::vector<Method> methods(std::begin(METHODS), std::end(METHODS));
            std::shuffle(methods.begin(), methods.end(), random);
            for (Method m : methods) {
                benchmark::RegisterBenchmark((k->name + "/" + Name(m)).c_str(),
                                             [k, m](benchmark::State &state) { Run(state, *k, m); })
                    ->Unit(k->layout == Layout::Moving ? benchmark::kNanosecond : benchmark::kMicrosecond)
                    ->MinTime(MIN_TIME);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    rounds::Options options;
    if (!rounds::Initialize(argc, argv, ZEL_BUILD_TYPE, options)) {
        return 1;
    }
    benchmark::AddCustomContext("pixman", pixman_version_string());
    const std::vector<Case> cases = AllCases();
    RatioReporter reporter(options.details);
    for (const Case &k : cases) {
        reporter.Expect(k);
    }
    rounds::Run(options.rounds, reporter, [&](std::mt19937 &random) { RegisterRound(cases, random); });
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
