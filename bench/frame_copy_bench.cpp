// Frame copy through the host's tables, beside memcpy and pixman_blt in the
// same run: whole frames in both directions with the buffer's stride equal
// to the row length, larger than it and negative, and a 16 x 16 rectangle.
// A table of rates and ratios follows the usual output.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "driver_api.h"
#include "virtual_display/control.h"

namespace {

constexpr int32_t PIXEL_BYTES = 2;
constexpr int32_t EXTRA_STRIDE = 64; // bytes past the row length in the "larger" case
constexpr int SMALL = 16;            // the small rectangle's side, and its offset in the surface
constexpr int DESKTOP_WIDTH = 1920;
constexpr int DESKTOP_HEIGHT = 1080;

enum class Direction { ToSurface, FromSurface };
enum class Stride { Equal, Larger, Negative };
enum class Method { Zel, Memcpy, Rows, Pixman };

const char *Name(Direction d) { return d == Direction::ToSurface ? "to" : "from"; }
const char *Name(Stride s) { return s == Stride::Equal ? "equal" : s == Stride::Larger ? "larger" : "negative"; }
const char *Name(Method m) {
    return m == Method::Zel ? "zel" : m == Method::Memcpy ? "memcpy" : m == Method::Rows ? "rows" : "pixman";
}

// A format whose overlay surface is width x height, shown 1:1 at the
// desktop's top left corner.
StreamFormat FrameFormat(int width, int height) {
    StreamFormat f;
    memset(&f, 0, sizeof f);
    f.size = sizeof f;
    f.formatTag = 8;
    f.optionSet = 1;
    f.pixelFormat = 2;
    f.flags = 0x4;
    f.colorKey = 0xFF00FF;
    f.capabilities.size = sizeof f.capabilities;
    PlacementBlock &p = f.placement;
    p.frameRect = ZelRect{0, 0, DESKTOP_WIDTH, DESKTOP_HEIGHT};
    p.windowRect = ZelRect{0, 0, width, height};
    p.surfaceRect = p.windowRect;
    p.targetRect = p.windowRect;
    p.overlaySrcRect = p.windowRect;
    p.overlayDstRect = p.windowRect;
    return f;
}

// As a host holds it: the driver open, a stream on an overlay surface of the
// frame's size, and the lock taken.
struct Session {
    int width = 0, height = 0;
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

bool OpenSession(Session &s, int width, int height) {
    vd::Config config;
    config.info.extentA = DESKTOP_WIDTH;
    config.info.extentB = DESKTOP_HEIGHT;
    config.info.maxSurfaceWidth = DESKTOP_WIDTH;
    config.info.overlayMemory = 64u << 20;
    config.desktopWidth = DESKTOP_WIDTH;
    config.desktopHeight = DESKTOP_HEIGHT;
    vd::Reset(config);
    const StreamFormat format = FrameFormat(width, height);
    if (zelDriverProc(MSG_OPEN_DRIVER, 0, &s.driver) != RC_OK ||
        s.driver->OpenStream(s.driver, &format, &s.stream) != RC_OK || s.stream->Lock(s.stream, &s.info) != RC_OK) {
        CloseSession(s);
        return false;
    }
    s.width = width;
    s.height = height;
    for (int32_t i = 0; i < s.info.pitch * height; ++i) {
        s.Surface()[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return true;
}

// One session at a time, kept while the benchmarks use the same size.
const Session *SessionFor(int width, int height) {
    static Session session;
    if (session.width != width || session.height != height) {
        CloseSession(session);
        if (!OpenSession(session, width, height)) {
            return nullptr;
        }
    }
    return &session;
}

// A host buffer of width x height pixels; a negative stride puts the bottom
// row first in memory.
struct HostBuffer {
    HostBuffer(int width, int height, Stride kind) {
        const int32_t rowLength = width * PIXEL_BYTES;
        const int32_t step = kind == Stride::Larger ? rowLength + EXTRA_STRIDE : rowLength;
        size = static_cast<size_t>(step) * height;
        bytes = static_cast<uint8_t *>(aligned_alloc(64, (size + 63) / 64 * 64));
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        stride = kind == Stride::Negative ? -step : step;
        first = kind == Stride::Negative ? bytes + static_cast<size_t>(step) * (height - 1) : bytes;
    }
    ~HostBuffer() { free(bytes); }
    HostBuffer(const HostBuffer &) = delete;
    HostBuffer &operator=(const HostBuffer &) = delete;

    uint8_t *bytes;
    size_t size;
    int32_t stride;
    uint8_t *first; // the memory row that pairs with the surface rectangle's top row
};

// One copy under measurement: the surface rectangle at (x, y) paired with a
// host buffer.
struct Copy {
    Direction direction;
    const Session *session;
    HostBuffer *buffer;
    int x, y, width, height;

    uint8_t *SurfaceAt(int row) const { return session->Surface() + (y + row) * session->info.pitch + x * PIXEL_BYTES; }
    uint8_t *BufferAt(int row) const { return buffer->first + row * buffer->stride; }
    size_t RowLength() const { return static_cast<size_t>(width) * PIXEL_BYTES; }
    size_t Bytes() const { return RowLength() * height; }

    // Clears the destination, so that a check afterwards sees one copy's work.
    void ClearDestination() const {
        for (int r = 0; r < height; ++r) {
            memset(direction == Direction::ToSurface ? SurfaceAt(r) : BufferAt(r), 0, RowLength());
        }
    }
    bool RowsMatch() const {
        for (int r = 0; r < height; ++r) {
            if (memcmp(SurfaceAt(r), BufferAt(r), RowLength()) != 0) {
                return false;
            }
        }
        return true;
    }
};

int32_t ZelCopy(const Copy &c) {
    const ZelRect surfaceRect{c.x, c.y, c.x + c.width, c.y + c.height};
    const ZelRect bufferRect{0, 0, c.width, c.height};
    StreamTable *stream = c.session->stream;
    return c.direction == Direction::ToSurface
               ? stream->CopyToSurface(stream, c.buffer->bytes, c.buffer->stride, &surfaceRect, &c.session->info,
                                       &bufferRect)
               : stream->CopyFromSurface(stream, &c.session->info, &surfaceRect, c.buffer->bytes, c.buffer->stride,
                                         &bufferRect);
}

// pixman counts strides in 32-bit words and addresses rows from src_bits.
bool PixmanCopy(const Copy &c) {
    uint32_t *surface = reinterpret_cast<uint32_t *>(c.session->Surface());
    const int surfaceWords = c.session->info.pitch / 4;
    uint32_t *buffer = reinterpret_cast<uint32_t *>(c.buffer->first);
    const int bufferWords = c.buffer->stride / 4;
    return c.direction == Direction::ToSurface
               ? pixman_blt(buffer, surface, bufferWords, surfaceWords, 16, 16, 0, 0, c.x, c.y, c.width, c.height)
               : pixman_blt(surface, buffer, surfaceWords, bufferWords, 16, 16, c.x, c.y, 0, 0, c.width, c.height);
}

// What pixman_blt cannot express, or nullptr.
const char *PixmanLimit(const Copy &c) {
    if (c.session->info.pitch % 4 != 0 || c.buffer->stride % 4 != 0) {
        return "cannot express: pitch or stride not a multiple of 4 bytes";
    }
    if ((reinterpret_cast<uintptr_t>(c.buffer->first) | reinterpret_cast<uintptr_t>(c.session->Surface())) % 4 != 0) {
        return "cannot express: rows not on 32-bit words";
    }
    return nullptr;
}

// Checks the work of one copy, then measures copy after copy.
template <typename CopyOnce>
void Measure(benchmark::State &state, const Copy &copy, CopyOnce once, const char *failure) {
    copy.ClearDestination();
    if (!once() || !copy.RowsMatch()) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) {
        bool done = once();
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
}

void Run(benchmark::State &state, Method method, Direction direction, Stride kind, int frameWidth, int frameHeight,
         int width, int height) {
    const Session *session = SessionFor(frameWidth, frameHeight);
    if (session == nullptr) {
        state.SkipWithError("the driver did not open a stream of this size");
        return;
    }
    HostBuffer buffer(width, height, kind);
    const bool whole = width == frameWidth && height == frameHeight;
    const Copy copy{direction, session, &buffer, whole ? 0 : SMALL, whole ? 0 : SMALL, width, height};

    switch (method) {
    case Method::Zel:
        Measure(
            state, copy, [&] { return ZelCopy(copy) == RC_OK; }, "the copy failed");
        break;
    case Method::Pixman:
        if (const char *limit = PixmanLimit(copy)) {
            state.SkipWithError(limit);
            return;
        }
        Measure(
            state, copy, [&] { return PixmanCopy(copy); }, "pixman_blt did not copy this case");
        break;
    case Method::Rows: {
        // A bare loop of memcpy over the same rows; the length is read at run
        // time, so each row is a call, as in the library.
        const volatile size_t opaqueLength = copy.RowLength();
        const size_t rowLength = opaqueLength;
        const bool toSurface = direction == Direction::ToSurface;
        const int32_t pitch = session->info.pitch;
        Measure(
            state, copy,
            [&] {
                uint8_t *surface = copy.SurfaceAt(0);
                uint8_t *host = copy.BufferAt(0);
                for (int r = 0; r < height; ++r) {
                    memcpy(toSurface ? surface : host, toSurface ? host : surface, rowLength);
                    surface += pitch;
                    host += buffer.stride;
                }
                return true;
            },
            "the memcpy loop did not copy this case");
        break;
    }
    case Method::Memcpy: {
        // One memcpy of as many bytes, between the same two blocks.
        uint8_t *to = direction == Direction::ToSurface ? session->Surface() : buffer.bytes;
        const uint8_t *from = direction == Direction::ToSurface ? buffer.bytes : session->Surface();
        const size_t bytes = copy.Bytes();
        for (auto _ : state) {
            memcpy(to, from, bytes);
            benchmark::ClobberMemory();
        }
        break;
    }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(copy.Bytes()));
}

// ---- The table of rates and ratios ----

// On a shared machine the fastest repetition is the one least disturbed:
// applied to a rate it is the best, to a time the worst.
constexpr const char *BEST = "max";
double Largest(const std::vector<double> &values) { return *std::max_element(values.begin(), values.end()); }

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, as the library's own reporter chooses.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // A case's name is its benchmarks' names without the method.
    void Expect(const std::string &caseName, size_t bytesPerCall) {
        if (bytesPerCall_.emplace(caseName, bytesPerCall).second) {
            cases_.push_back(caseName);
        }
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            Result &r = results_[run.run_name.str()];
            if (run.error_occurred) {
                r.error = run.error_message;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == BEST) {
                r.best = run.counters.at("bytes_per_second");
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                r.rates.push_back(run.counters.at("bytes_per_second"));
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\nGB/s, the best of the repetitions, and ratios of zel's rate to each other's\n");
        printf("%-22s %7s %7s %7s %7s %8s %8s %8s\n", "case", "zel", "memcpy", "rows", "pixman", "/memcpy", "/rows",
               "/pixman");
        for (const std::string &name : cases_) {
            const double zel = Rate(name, Method::Zel), mem = Rate(name, Method::Memcpy),
                         rows = Rate(name, Method::Rows), pix = Rate(name, Method::Pixman);
            if (zel == 0 && mem == 0 && rows == 0 && pix == 0) {
                continue; // filtered out
            }
            printf("%-22s %7s %7s %7s %7s %8s %8s %8s", name.c_str(), Number(zel / 1e9, "%.2f").c_str(),
                   Number(mem / 1e9, "%.2f").c_str(), Number(rows / 1e9, "%.2f").c_str(),
                   Number(pix / 1e9, "%.2f").c_str(), Ratio(zel, mem).c_str(), Ratio(zel, rows).c_str(),
                   Ratio(zel, pix).c_str());
            if (name.find("16x16") != std::string::npos && zel > 0 && rows > 0) {
                const double bytes = static_cast<double>(bytesPerCall_[name]);
                printf("  %.0f ns a call, the memcpy loop %.0f ns: %.2f x its time", bytes / zel * 1e9,
                       bytes / rows * 1e9, rows / zel);
            }
            const std::string &pixError = results_[name + "/" + Name(Method::Pixman)].error;
            if (!pixError.empty()) {
                printf("  pixman: %s", pixError.c_str());
            }
            printf("\n");
        }
    }

  private:
    struct Result {
        std::vector<double> rates; // one a repetition
        double best = 0;           // the aggregate, when it was reported
        std::string error;
    };

    // Bytes per second, 0 when the benchmark did not run.
    double Rate(const std::string &caseName, Method method) {
        Result &r = results_[caseName + "/" + Name(method)];
        if (!r.error.empty()) {
            return 0;
        }
        return r.best > 0 || r.rates.empty() ? r.best : Largest(r.rates);
    }
    static std::string Number(double value, const char *format) {
        char text[32];
        if (value > 0) {
            snprintf(text, sizeof text, format, value);
        } else {
            snprintf(text, sizeof text, "n/a");
        }
        return text;
    }
    static std::string Ratio(double a, double b) { return Number(a > 0 && b > 0 ? a / b : 0, "%.3f"); }

    std::vector<std::string> cases_;
    std::map<std::string, size_t> bytesPerCall_;
    std::map<std::string, Result> results_;
};

void Register(RatioReporter &reporter) {
    struct Size {
        int width, height;
    };
    const Method methods[] = {Method::Zel, Method::Memcpy, Method::Rows, Method::Pixman};
    auto add = [&](const std::string &caseName, Direction direction, Stride kind, Size frame, Size copy) {
        reporter.Expect(caseName, static_cast<size_t>(copy.width) * copy.height * PIXEL_BYTES);
        for (Method method : methods) {
            benchmark::RegisterBenchmark((caseName + "/" + Name(method)).c_str(),
                                         [=](benchmark::State &state) {
                                             Run(state, method, direction, kind, frame.width, frame.height, copy.width,
                                                 copy.height);
                                         })
                ->Unit(copy.width == frame.width ? benchmark::kMicrosecond : benchmark::kNanosecond)
                ->ComputeStatistics(BEST, Largest);
        }
    };
    for (Size frame : {Size{352, 288}, Size{720, 576}, Size{1920, 1080}}) {
        for (Direction direction : {Direction::ToSurface, Direction::FromSurface}) {
            for (Stride kind : {Stride::Equal, Stride::Larger, Stride::Negative}) {
                add(std::string(Name(direction)) + "/" + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + "/" + Name(kind),
                    direction, kind, frame, frame);
            }
        }
    }
    // The small rectangle inside a 720 x 576 surface.
    for (Direction direction : {Direction::ToSurface, Direction::FromSurface}) {
        add(std::string(Name(direction)) + "/16x16", direction, Stride::Equal, Size{720, 576}, Size{SMALL, SMALL});
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext("zel build type", ZEL_BUILD_TYPE);
    benchmark::AddCustomContext("pixman", pixman_version_string());
    RatioReporter reporter;
    Register(reporter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
