// Writes the fuzz target's committed inputs: the seed corpus (typical
// sessions, each with platform faults at different steps, a buggy host's
// calls and odd displays) and, as findings, the smallest sessions that
// showed each fault found so far. Run it again after the input's layout
// changes:  zel_fuzz_seeds fuzz/corpus fuzz/findings
#include <stdio.h>

#include <string>
#include <vector>

#include "session_input.h"

namespace {

using namespace fuzz;
using Bytes = std::vector<uint8_t>;

template <typename T, size_t N> uint8_t IndexOf(const T (&table)[N], T value) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == value) {
            return static_cast<uint8_t>(i);
        }
    }
    fprintf(stderr, "write_seeds: a value no table holds\n");
    return 0xFF;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A coordinate: from the table of edges when it holds the value, else as
// four raw bytes.
Bytes Coordinate(int32_t value) {
    for (size_t i = 0; i < Count(EDGES); ++i) {
        if (EDGES[i] == value) {
            return {0, static_cast<uint8_t>(i)};
        }
    }
    const uint32_t v = static_cast<uint32_t>(value);
    return {1, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
Bytes Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return Coordinate(l) + Coordinate(t) + Coordinate(r) + Coordinate(b);
}

// A sound placement: a surface of w x h shown 1:1 at (4x, 4y), and the
// format that carries it.
Bytes Placement(int w, int h, int x, int y) {
    return {PLACEMENT_SOUND, static_cast<uint8_t>(w - 1), static_cast<uint8_t>(h - 1), static_cast<uint8_t>(x),
            static_cast<uint8_t>(y)};
}
Bytes Format(int w, int h, uint32_t pixelFormat = 2) {
    return Bytes{IndexOf(PIXEL_FORMATS, pixelFormat), 0, 0, 0, 0} + Placement(w, h, 2, 2);
}

struct Call {
    Op op;
    Bytes args;
};

struct Session {
    Bytes config; // the display's record; empty: the default one
    std::vector<Call> calls;

    Session &Add(Op op, Bytes args = {}) { return Add(Call{op, std::move(args)}); }
    Session &Add(const Call &call) {
        calls.push_back(call);
        return *this;
    }
    Session &Add(const std::vector<Call> &more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return *this;
    }
    Bytes Encode() const {
        Bytes out;
        auto record = [&out](Bytes r) {
            if (r.size() > RECORD) {
                fprintf(stderr, "write_seeds: a record of %zu bytes\n", r.size());
            }
            r.resize(RECORD, 0);
            out.insert(out.end(), r.begin(), r.end());
        };
        record(config);
        for (const Call &c : calls) {
            record(Bytes{c.op} + c.args);
        }
        return out;
    }
};

Call Fault(vd::CallId call, int nth = 1, bool persistent = false, HRESULT answer = vd::VDERR_INJECTED) {
    return Call{OP_FAULT,
                {IndexOf(FAULT_CALLS, call), static_cast<uint8_t>(nth - 1), persistent ? uint8_t{1} : uint8_t{0},
                 static_cast<uint8_t>((nth - 1) >> 8), IndexOf(FAULT_ANSWERS, answer)}};
}
Call Answered(vd::CallId call, HRESULT answer) { return Fault(call, 1, false, answer); }

// An event's last byte: handed to the second thread, to come in the next
// record's call after `after` of its platform calls.
uint8_t During(int after) { return static_cast<uint8_t>(1 + after); }

// The display's record, byte by byte in its reading order.
enum ConfigByte : size_t {
    CONFIG_BITS = 3,
    CONFIG_MEMORY = 5,
    CONFIG_DIRECTDRAW = 13,
    CONFIG_CLOCK = 14,
    CONFIG_REAL_DISPLAY = 15,
    CONFIG_SECOND_THREAD = 16,
    CONFIG_BYTES
};
Bytes Config(std::initializer_list<std::pair<ConfigByte, uint8_t>> set) {
    Bytes config(CONFIG_BYTES, 0);
    for (const auto &byte : set) {
        config[byte.first] = byte.second;
    }
    return config;
}

// A placement of a real frame, frame x scale shown at (4x, 4y).
Bytes FramePlacement(Size frame, Size scale, int x = 0, int y = 0) {
    uint8_t size = 0;
    for (size_t i = 0; i < Count(FRAME_SIZES); ++i) {
        size = FRAME_SIZES[i].width == frame.width && FRAME_SIZES[i].height == frame.height ? static_cast<uint8_t>(i)
                                                                                            : size;
    }
    uint8_t by = 0;
    for (size_t i = 0; i < Count(SCALES); ++i) {
        by = SCALES[i].width == scale.width && SCALES[i].height == scale.height ? static_cast<uint8_t>(i) : by;
    }
    return {PLACEMENT_FRAME, size, 0, static_cast<uint8_t>(x), static_cast<uint8_t>(y), by};
}
Bytes FrameFormat(Size frame, uint32_t pixelFormat, Size scale = {1, 1}) {
    return Bytes{IndexOf(PIXEL_FORMATS, pixelFormat), 0, 0, 0, 0} + FramePlacement(frame, scale);
}

// The host's first two calls, the driver opened and a 32 x 16 stream, and
// its last two, the stream closed, then the driver.
const std::vector<Call> OPENING = {{OP_OPEN_DRIVER, {}}, {OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16)}};
const std::vector<Call> CLOSING = {{OP_CLOSE_STREAM, {}}, {OP_CLOSE_DRIVER, {}}};

// The typical use: open, ask, negotiate, stream, show, start, frames, a
// move that resizes, frames again, stop, close.
std::vector<Call> Typical() {
    const Bytes frame = {0, 0, 0, 0}; // the live stream, no nulls, the whole surface
    return {
        {OP_OPEN_DRIVER, {}},
        {OP_QUERY_STATUS, {}},
        {OP_NEGOTIATE, Bytes{DRIVER_LIVE, 0, 0} + Format(32, 16)},
        {OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16)},
        {OP_SHOW_OVERLAY, {}},
        {OP_START_VIDEO, {}},
        {OP_LOCK, {}},
        {OP_COPY_TO_SURFACE, frame},
        {OP_COPY_FROM_SURFACE, frame + Bytes{STRIDE_NEGATIVE}},
        {OP_UNLOCK, {}},
        {OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 3)},
        {OP_START_VIDEO, {}},
        {OP_LOCK, {}},
        {OP_COPY_TO_SURFACE, frame},
        {OP_UNLOCK, {}},
        {OP_GET_FORMAT, {}},
        {OP_HIDE_OVERLAY, {}},
        {OP_STOP_VIDEO, {}},
        {OP_CLOSE_STREAM, {}},
        {OP_CLOSE_DRIVER, {}},
    };
}

// The typical session with a call inserted before step `before`.
Session TypicalWith(size_t before, const Call &call) {
    Session s;
    std::vector<Call> calls = Typical();
    calls.insert(calls.begin() + static_cast<long>(before), call);
    return s.Add(calls);
}

// The display's record of the default display on a documented DirectDraw:
// its kind is the record's last byte read.
Bytes DocumentedDisplay() {
    Bytes config(13, 0);
    config.push_back(DIRECTDRAW_DOCUMENTED);
    return config;
}

struct Named {
    std::string name;
    Session session;
};

// The desktop's events from the second thread while the library works: a
// loss as a Lock begins, a change of mode in a resize, paints over the key
// in a placement and a show, the blitter busy in placements, losses in
// one, the primary lost in a show, a mode and a loss the C controls refuse,
// a change of mode in a second stream's open, a loss in a copy, which
// makes no platform call; the screen after each.
Session DesktopEvents(Session s) {
    if (s.config.empty()) {
        s.config = Config({{CONFIG_SECOND_THREAD, IndexOf(SECOND_THREADS, true)}});
    }
    const Bytes frame = {0, 0, 0, 0};
    const Bytes placed = Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1);
    const Bytes moved = Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 2, 1);
    return s.Add(OPENING)
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_LOSE_SURFACES, {2, During(0)})
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_UNLOCK)
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u), 0, 0, During(2)})
        .Add(OP_SET_PLACEMENT, moved)
        .Add(OP_SCAN_OUT)
        .Add(OP_PAINT_DESKTOP, Bytes{0} + Rect(0, 0, 64, 48) + Bytes{255, 0, 255, During(3)})
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_PAINT_DESKTOP, Bytes{3} + Rect(0, 0, 20, 20) + Bytes{0, 0, 0, During(1)}) // the wallpaper, through C
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_BLITTER_BUSY, {3, During(1)}) // through C
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_LOSE_SURFACES, {7, During(2)}) // the overlay surfaces, through C
        .Add(OP_SET_PLACEMENT, moved)
        .Add(OP_LOSE_SURFACES, {10, During(0)}) // a kind the C control refuses
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(OP_BLITTER_BUSY, {1, During(1)})
        .Add(OP_SET_PLACEMENT, moved)
        .Add(OP_BLITTER_BUSY, {0, During(0)})
        .Add(OP_LOSE_SURFACES, {0, During(4)})
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_SCAN_OUT)
        .Add(OP_CHANGE_MODE, {1, 0, 0, IndexOf(MODE_BITS, 15u), 0, 0, During(0)})
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(OP_CHANGE_MODE, {1, IndexOf(DESKTOP_WIDTHS, 160u), IndexOf(DESKTOP_HEIGHTS, 120u), IndexOf(MODE_BITS, 16u),
                              0, 0, During(5)})
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_LOCK)
        .Add(OP_LOSE_SURFACES, {2, During(0)})
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(OP_CLOSE_STREAM)
        .Add(CLOSING);
}

// Faults that answer as a real display does, each where the library meets
// it: a Lock that finds the surface lost (where the memory lies under the
// surface's own lock, the only display whose Lock the library calls), an
// overlay update and a fill that do, a resize with no video memory, a
// restore that finds the mode left, the blitter still drawing, a
// description of a surface lost; the screen after them.
Session AnsweredFaults(Session s, bool underLock) {
    const Bytes placed = Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1);
    s.Add(OPENING).Add(OP_SET_PLACEMENT, placed);
    if (underLock) {
        s.Add(Answered(vd::CallId::Lock, DDERR_SURFACELOST)).Add(OP_LOCK).Add(OP_UNLOCK).Add(OP_SCAN_OUT);
    }
    return s.Add(Answered(vd::CallId::UpdateOverlay, DDERR_SURFACELOST))
        .Add(OP_SHOW_OVERLAY)
        .Add(Answered(vd::CallId::Blt, DDERR_SURFACELOST))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 2, 2))
        .Add(Answered(vd::CallId::CreateSurface, vd::DDERR_OUTOFVIDEOMEMORY))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 1))
        .Add(OP_SCAN_OUT)
        .Add(OP_LOSE_SURFACES, {2})
        .Add(Answered(vd::CallId::Restore, DDERR_WRONGMODE))
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(Answered(vd::CallId::Blt, DDERR_WASSTILLDRAWING))
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_LOSE_SURFACES, {2})
        .Add(Answered(vd::CallId::GetSurfaceDesc, DDERR_SURFACELOST))
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
}

std::vector<Named> Corpus() {
    std::vector<Named> seeds;
    seeds.push_back({"typical", Session{}.Add(Typical())});

    // A platform fault at each of several steps, once or from then on.
    const struct {
        const char *name;
        vd::CallId function;
        int nth;
        bool persistent;
        size_t before;
    } faults[] = {
        {"fault-open-dc", vd::CallId::CreateDCA, 1, false, 0},
        {"fault-open-directdraw", vd::CallId::DirectDrawCreate, 1, false, 0},
        {"fault-open-cooperative", vd::CallId::SetCooperativeLevel, 1, true, 0},
        {"fault-open-primary", vd::CallId::CreateSurface, 1, false, 0},
        {"fault-open-table", vd::CallId::GlobalAlloc, 1, false, 0},
        {"fault-open-lock", vd::CallId::GlobalLock, 1, true, 0},
        {"fault-stream-block", vd::CallId::GlobalAlloc, 1, false, 3},
        {"fault-stream-surface", vd::CallId::CreateSurface, 1, false, 3},
        {"fault-stream-describe", vd::CallId::GetSurfaceDesc, 1, false, 3},
        {"fault-stream-key", vd::CallId::SetColorKey, 1, true, 3},
        {"fault-stream-update", vd::CallId::UpdateOverlay, 1, false, 3},
        {"fault-show", vd::CallId::UpdateOverlay, 1, true, 4},
        {"fault-escapes", vd::CallId::ExtEscape, 1, true, 5},
        {"fault-resize-create", vd::CallId::CreateSurface, 1, false, 10},
        {"fault-resize-lost", vd::CallId::CreateSurface, 1, true, 10},
        {"fault-resize-describe", vd::CallId::GetSurfaceDesc, 1, false, 10},
        {"fault-resize-fill", vd::CallId::Blt, 1, true, 10},
        {"fault-close-unlock", vd::CallId::GlobalUnlock, 1, true, 18},
        {"fault-close-free", vd::CallId::GlobalFree, 1, false, 18},
        {"fault-driver-free", vd::CallId::GlobalFree, 1, true, 19},
        {"fault-any-5", vd::CallId::Any, 5, false, 0},
        {"fault-any-9-on", vd::CallId::Any, 9, true, 0},
        {"fault-any-20", vd::CallId::Any, 20, false, 0},
        {"fault-any-3-on-at-resize", vd::CallId::Any, 3, true, 10},
    };
    for (const auto &f : faults) {
        seeds.push_back({f.name, TypicalWith(f.before, Fault(f.function, f.nth, f.persistent))});
    }

    // Two streams on one surface, a YUY2 format on the second, the lock
    // taken through one and the copies through the other; a duplicate fails.
    Session two;
    two.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(Fault(vd::CallId::DuplicateSurface))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(64, 8))
        .Add(OP_SET_FORMAT, Bytes{STREAM_LIVE, 1, 0} + Format(32, 16, 4))
        .Add(OP_LOCK, {STREAM_LIVE, 0})
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 1, 0, 1, 3, 2, 20, 9, STRIDE_ZERO})
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 1, 0, 1, 4, 4, 8, 8, STRIDE_ROW, 3})
        .Add(OP_UNLOCK, {STREAM_LIVE, 1})
        .Add(OP_CLOSE_STREAM, {STREAM_LIVE, 0})
        .Add(OP_GET_FORMAT, {STREAM_LIVE, 0})
        .Add(OP_CLOSE_DRIVER);
    seeds.push_back({"two-streams", two});

    // The driver opened again while the display will not delete the
    // earlier open's device context: the open goes on all the same.
    Session reopen;
    reopen.Add(OP_OPEN_DRIVER)
        .Add(OP_CLOSE_DRIVER)
        .Add(Fault(vd::CallId::DeleteDC))
        .Add(OP_OPEN_DRIVER)
        .Add(OP_CLOSE_DRIVER);
    seeds.push_back({"fault-reopen-delete-dc", reopen});

    // What a buggy host passes: null pointers, tables of the wrong kind,
    // closed and copied ones, altered size words and lock records.
    Session host;
    host.Add(OP_OPEN_DRIVER, {0, 1})
        .Add(OP_OPEN_DRIVER, {IndexOf(MESSAGES, 0x4002u)})
        .Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 3} + Format(32, 16))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_COPY, 0} + Format(32, 16))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_STREAM, 0, 0} + Format(32, 16))
        .Add(OP_CLOSE_DRIVER, {DRIVER_FOREIGN})
        .Add(OP_CLOSE_DRIVER, {DRIVER_COPY})
        .Add(OP_CLOSE_DRIVER, {DRIVER_STREAM, 0})
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 0, 2})
        .Add(OP_QUERY_STATUS, {DRIVER_COPY})
        .Add(OP_NEGOTIATE, Bytes{DRIVER_FOREIGN, 0, 4} + Format(32, 16))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_DRIVER, 0, 0} + Placement(32, 16, 2, 2))
        .Add(OP_CLOSE_STREAM, {STREAM_COPY, 0})
        .Add(OP_CLOSE_STREAM, {STREAM_FOREIGN, 0})
        .Add(OP_START_VIDEO, {STREAM_ALTERED, 0, 0, 1})
        .Add(OP_GET_FORMAT, {STREAM_LIVE, 0, 1})
        .Add(OP_SET_FORMAT, {STREAM_LIVE, 0, 1})
        .Add(OP_SET_PLACEMENT, {STREAM_LIVE, 0, 1})
        .Add(OP_LOCK, {STREAM_LIVE, 0, 1})
        .Add(OP_UNLOCK)
        .Add(OP_COPY_TO_SURFACE)
        .Add(OP_LOCK, {STREAM_LIVE, 0, 0, 0x5A})
        .Add(OP_LOCK)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(16, 16, 0, 0))
        .Add(OP_CLOSE_STREAM)
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 2})
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 0xF})
        .Add(OP_ALTER_LOCK_RECORD, {LOCK_ADDRESS, 1})
        .Add(OP_COPY_TO_SURFACE)
        .Add(OP_ALTER_LOCK_RECORD, {LOCK_PITCH, 0xFF})
        .Add(OP_COPY_FROM_SURFACE)
        .Add(OP_ALTER_LOCK_RECORD, {LOCK_SIZE, 0})
        .Add(OP_COPY_FROM_SURFACE)
        .Add(OP_ALTER_LOCK_RECORD, {LOCK_RESTORE})
        .Add(OP_COPY_FROM_SURFACE, Bytes{STREAM_LIVE, 0, 0, 2} + Rect(-1, 0, 8, 8))
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 0, 0, STRIDE_EDGE, 0, IndexOf(EDGES, 0x40000000)})
        .Add(OP_UNLOCK, {STREAM_COPY, 0})
        .Add(OP_UNLOCK)
        .Add(OP_DRIVER_UNSUPPORTED, {1, DRIVER_NULL})
        .Add(OP_STREAM_UNSUPPORTED, {0, STREAM_CLOSED, 0})
        .Add(OP_CLOSE_STREAM)
        .Add(OP_STOP_VIDEO, {STREAM_CLOSED, 0})
        .Add(OP_CLOSE_DRIVER)
        .Add(OP_CLOSE_DRIVER, {DRIVER_CLOSED})
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_CLOSED, 0} + Format(32, 16))
        .Add(OP_QUERY_STATUS, {DRIVER_CLOSED})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_CLOSED, 0, 0} + Placement(32, 16, 2, 2));
    seeds.push_back({"host-bugs", host});

    // The same on a DirectDraw as documented, whose surfaces give their
    // memory only under their own lock, with that lock's calls failing.
    Session documented;
    documented.config = DocumentedDisplay();
    seeds.push_back({"documented-typical", documented.Add(Typical())});
    host.config = DocumentedDisplay();
    seeds.push_back({"documented-host-bugs", host});
    const struct {
        const char *name;
        vd::CallId function;
        bool persistent;
        size_t before;
    } lockFaults[] = {
        {"documented-fault-open-lock", vd::CallId::Lock, false, 3},
        {"documented-fault-open-unlock", vd::CallId::Unlock, false, 3},
        {"documented-fault-lock", vd::CallId::Lock, true, 6},
        {"documented-fault-unlock", vd::CallId::Unlock, true, 9},
        {"documented-fault-resize-lock", vd::CallId::Lock, false, 10},
    };
    for (const auto &f : lockFaults) {
        Session faulted = TypicalWith(f.before, Fault(f.function, 1, f.persistent));
        faulted.config = DocumentedDisplay();
        seeds.push_back({f.name, faulted});
    }
    Session second;
    second.config = DocumentedDisplay();
    second.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_LOCK)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_COPY_TO_SURFACE)
        .Add(OP_UNLOCK)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_LOCK, {STREAM_LIVE, 1})
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 0})
        .Add(OP_UNLOCK, {STREAM_LIVE, 0});
    seeds.push_back({"documented-stream-under-lock", second});

    // Negotiation of every field: a bad tag, a bad option, a surface too
    // large to measure, and the library's own answer.
    const Bytes sound = Bytes{IndexOf(PIXEL_FORMATS, PIXEL_FORMAT_YUY2), 0, 0, 0, 0} + Placement(32, 16, 2, 2);
    const uint8_t everyField = IndexOf(REQUESTS, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT);
    Session negotiate;
    negotiate.Add(OP_OPEN_DRIVER)
        .Add(OP_NEGOTIATE, Bytes{DRIVER_LIVE, everyField, 0} + sound + Bytes{IndexOf(FORMAT_TAGS, FORMAT_TAG - 1)})
        .Add(OP_NEGOTIATE, Bytes{DRIVER_LIVE, everyField, 0} + sound + Bytes{0, IndexOf(OPTION_SETS, 3u)})
        .Add(OP_NEGOTIATE, Bytes{DRIVER_LIVE, everyField, 0, IndexOf(PIXEL_FORMATS, PIXEL_FORMAT_RGB_1), 0, 0, 0, 0,
                                 PLACEMENT_HUGE, 0, 0, 0, 0, IndexOf(HUGE_SIDES, 65536), IndexOf(HUGE_SIDES, 65537)})
        .Add(OP_NEGOTIATE, Bytes{DRIVER_LIVE, everyField, 0} + sound)
        .Add(OP_NEGOTIATE, Bytes{DRIVER_LIVE, IndexOf(REQUESTS, 0u), 0} + sound)
        .Add(OP_CLOSE_DRIVER);
    seeds.push_back({"negotiate-every-field", negotiate});

    // Odd displays, each through the typical session.
    const struct {
        const char *name;
        Bytes config; // present, extentA, extentB, bits, max width, memory, mode, escapes, align, desktop w, h
    } displays[] = {
        {"display-absent", {IndexOf(PRESENT, 0u)}},
        {"display-8-bit", {0, 0, 0, IndexOf(DISPLAY_BITS, 8u)}},
        {"display-32-bit-wide-desktop", {0, 0, 0, IndexOf(DISPLAY_BITS, 32u), 0, 0, 0, 0, 0, 6, 6}},
        {"display-24-bit-odd-align", {0, 0, 0, IndexOf(DISPLAY_BITS, 24u), 0, 0, 0, 0, IndexOf(PITCH_ALIGNS, 3u)}},
        {"display-no-escapes", {0, 0, 0, 0, 0, 0, 0, IndexOf(ANSWER_ESCAPES, 0u)}},
        {"display-little-memory", {0, 0, 0, 0, 0, IndexOf(OVERLAY_MEMORY, 8u)}},
        {"display-narrow", {0, 0, 0, 0, IndexOf(MAX_WIDTHS, 4u)}},
        {"display-no-desktop", {0, 0, 0, 0, 0, 0, IndexOf(MODE_WORDS, 2u), 0, IndexOf(PITCH_ALIGNS, 0u), 1, 1}},
        {"display-clock-wraps", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, IndexOf(CLOCK_STARTS, 0xFFFFFFFFu - 50)}},
    };
    for (const auto &d : displays) {
        Session s;
        s.config = d.config;
        seeds.push_back({d.name, s.Add(Typical())});
    }

    // The screen composed with the overlay reaching the ends of 32 bits.
    Session screen;
    screen.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_PAINT_DESKTOP, Bytes{0} + Rect(0, 0, 1024, 1024) + Bytes{255, 0, 255})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0, PLACEMENT_ONE_ODD, 31, 15, 2, 2, 5} +
                                   Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX))
        .Add(OP_SCAN_OUT)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0, PLACEMENT_ONE_ODD, 31, 15, 2, 2, 5} + Rect(-1, -1, 1, 1))
        .Add(OP_SCAN_OUT)
        .Add(OP_PAINT_DESKTOP, Bytes{1} + Rect(INT32_MIN, -1, INT32_MAX, 16))
        .Add(OP_SCAN_OUT)
        .Add(OP_CLOSE_STREAM)
        .Add(OP_CLOSE_DRIVER);
    seeds.push_back({"screen-at-the-limits", screen});

    // A stop whose status never comes, on clocks of several steps; a clock
    // that cannot advance is refused.
    Session stop;
    stop.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_START_VIDEO)
        .Add(OP_SCRIPT_STATUS, {1, IndexOf(STATUS, 0x01u)})
        .Add(OP_STOP_VIDEO)
        .Add(OP_SET_CLOCK, {0, IndexOf(CLOCK_STEPS, 0u)})
        .Add(OP_STOP_VIDEO)
        .Add(OP_SET_CLOCK, {IndexOf(CLOCK_STARTS, 0xFFFFFFFFu - 50), IndexOf(CLOCK_STEPS, 201u)})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 4, 4))
        .Add(OP_SCRIPT_STATUS, {3, IndexOf(STATUS, 0x09u), IndexOf(STATUS, 0x01u), IndexOf(STATUS, 0x08u)})
        .Add(OP_CLOSE_STREAM)
        .Add(OP_CLOSE_DRIVER);
    seeds.push_back({"stop-never-completes", stop});

    // Every stream the live table holds, and one more.
    Session many;
    many.Add(OP_OPEN_DRIVER);
    for (int i = 0; i < 34; ++i) {
        many.Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(8, 8));
    }
    many.Add(OP_CLOSE_STREAM, {STREAM_LIVE, 7}).Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(8, 8));
    seeds.push_back({"many-streams", many});

    // What a desktop does to a host that plays: a mode change mid-session,
    // through each control; surfaces lost under a lock, whose record from
    // before is then refused; a busy blitter at the fill; faults on IsLost
    // and Restore as a loss is met.
    const Bytes frame = {STREAM_LIVE, 0, 0, 0};
    const Bytes placed = Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1);
    Session mode;
    mode.Add(OPENING)
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_START_VIDEO)
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_UNLOCK)
        .Add(OP_CHANGE_MODE,
             {0, IndexOf(DESKTOP_WIDTHS, 256u), IndexOf(DESKTOP_HEIGHTS, 192u), IndexOf(MODE_BITS, 32u)})
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(OP_CHANGE_MODE, {1, IndexOf(DESKTOP_WIDTHS, 160u), IndexOf(DESKTOP_HEIGHTS, 120u), IndexOf(MODE_BITS, 8u)})
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_SCAN_OUT)
        .Add(OP_CHANGE_MODE, {1, 0, 0, IndexOf(MODE_BITS, 15u)})    // refused: no such depth
        .Add(OP_CHANGE_MODE, {0, 0, 0, 0, IndexOf(MAX_WIDTHS, 4u)}) // too narrow for the surface
        .Add(OP_LOCK)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(4, 4, 1, 1))
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(CLOSING);
    seeds.push_back({"desktop-mode-change-mid-session", mode});

    // Refusals a restore meets, each owed and done by a later call: the
    // put-back's overlay update, fill and key after a loss; the overlay
    // surface a remake after a change of mode could not make, with a
    // format and a show asked meanwhile; a second stream opened after a
    // remake cut short at the primary; a resize whose surface could not be
    // described; a mode that cannot hold the surface, then a loss.
    Session converge;
    converge.Add(OPENING)
        .Add(OP_SET_PLACEMENT, placed)
        .Add(Fault(vd::CallId::UpdateOverlay, 1, true))
        .Add(OP_LOSE_SURFACES, {2})
        .Add(OP_LOCK)
        .Add(OP_CLEAR_FAULTS)
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(Fault(vd::CallId::Blt))
        .Add(OP_LOSE_SURFACES, {0})
        .Add(OP_LOCK)
        .Add(Fault(vd::CallId::SetColorKey))
        .Add(OP_LOSE_SURFACES, {2})
        .Add(OP_SCAN_OUT)
        .Add(Fault(vd::CallId::CreateSurface, 2, true)) // the new mode's primary made, no overlay surface
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u)})
        .Add(OP_LOCK)
        .Add(OP_SET_FORMAT, Bytes{STREAM_LIVE, 0, 0} + Format(32, 16))
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_CLEAR_FAULTS)
        .Add(OP_SCAN_OUT)
        .Add(Fault(vd::CallId::CreateSurface)) // the new mode's primary
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 16u)})
        .Add(OP_SHOW_OVERLAY)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(8, 8))
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(Fault(vd::CallId::GetSurfaceDesc))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 1))
        .Add(OP_SCAN_OUT)
        .Add(OP_CHANGE_MODE, {0, 0, 0, 0, IndexOf(MAX_WIDTHS, 4u)})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 1))
        .Add(OP_LOSE_SURFACES, {0})
        .Add(OP_LOCK)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(4, 4, 1, 1))
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"desktop-refusals-converge", converge});

    // A surface whose rectangle's height wraps in 32 bits to one row: the
    // target's own measure of the surface the host made overflowed (UBSan,
    // found by its hour run).
    Session wrapped;
    wrapped.Add(OPENING).Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0, PLACEMENT_ONE_ODD, 31, 15, 2, 2, 2} +
                                                   Rect(0, INT32_MAX, 1, INT32_MIN));
    seeds.push_back({"surface-rect-that-wraps-in-32-bits", wrapped});

    // A format set while the streams have no surface places nothing: the
    // overlay a later surface shows is at the rectangles placed before it
    // (the target took them for the format's; found by the hour run).
    Session formatWithoutSurface;
    formatWithoutSurface.Add(OPENING)
        .Add(OP_CHANGE_MODE, {0, 0, 0, 0, IndexOf(MAX_WIDTHS, 4u)})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 1)) // made at neither size
        .Add(OP_SET_FORMAT, Bytes{STREAM_LIVE, 0, 0, IndexOf(PIXEL_FORMATS, 2u), 0, 0, 0, 0} + Placement(8, 8, 5, 5))
        .Add(OP_CHANGE_MODE, {0, 0, 0, 0, 0})
        .Add(Fault(vd::CallId::CreateSurface)) // the new size refused, the old one made
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(40, 20, 1, 1))
        .Add(OP_SHOW_OVERLAY);
    seeds.push_back({"format-set-where-the-streams-have-no-surface", formatWithoutSurface});

    for (const bool documentedDirectDraw : {false, true}) {
        Session loss;
        loss.config = Config({{CONFIG_DIRECTDRAW, documentedDirectDraw ? uint8_t{DIRECTDRAW_DOCUMENTED} : uint8_t{0}}});
        loss.Add(OPENING)
            .Add(OP_SET_PLACEMENT, placed)
            .Add(OP_LOCK)
            .Add(OP_LOSE_SURFACES, {2}) // both
            .Add(OP_COPY_TO_SURFACE, frame)
            .Add(OP_UNLOCK)
            .Add(OP_LOCK, {STREAM_LIVE, 0, 0, 0, 1}) // the copies keep the record from before the loss
            .Add(OP_COPY_TO_SURFACE, frame)
            .Add(OP_ALTER_LOCK_RECORD, {LOCK_RESTORE})
            .Add(OP_COPY_TO_SURFACE, frame)
            .Add(OP_UNLOCK)
            .Add(OP_LOSE_SURFACES, {0}) // the primary alone
            .Add(OP_SHOW_OVERLAY)
            .Add(OP_SCAN_OUT)
            .Add(OP_LOSE_SURFACES, {1}) // the overlay alone
            .Add(Fault(vd::CallId::Restore))
            .Add(OP_LOCK)
            .Add(Fault(vd::CallId::IsLost))
            .Add(OP_LOCK)
            .Add(OP_UNLOCK)
            .Add(OP_SCAN_OUT)
            .Add(CLOSING);
        seeds.push_back(
            {documentedDirectDraw ? "documented-desktop-loss-under-a-lock" : "desktop-loss-under-a-lock", loss});
    }

    Session busy;
    busy.Add(OPENING)
        .Add(OP_BLITTER_BUSY, {1})
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_SCAN_OUT)
        .Add(OP_LOSE_SURFACES, {0})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 12, 8))
        .Add(OP_BLITTER_BUSY, {0})
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"desktop-busy-blitter-at-set-placement", busy});

    // Real frames on a real desktop, in host memory that holds them: a
    // 1080p YUY2 stream, one of odd width, and 720p shown at 1080p.
    Session hd;
    hd.config = Config({{CONFIG_BITS, IndexOf(DISPLAY_BITS, 32u)},
                        {CONFIG_MEMORY, IndexOf(OVERLAY_MEMORY, 8u << 20)},
                        {CONFIG_REAL_DISPLAY, REAL_DISPLAY_SHARE - 1}});
    hd.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + FrameFormat({1920, 1080}, PIXEL_FORMAT_YUY2))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + FramePlacement({1920, 1080}, {1, 1}))
        .Add(OP_START_VIDEO)
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_COPY_FROM_SURFACE, frame + Bytes{STRIDE_NEGATIVE, 8})
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + FramePlacement({1919, 1080}, {1, 1}))
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_UNLOCK)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + FramePlacement({1280, 720}, {3, 2}))
        .Add(OP_SCAN_OUT)
        .Add(OP_STOP_VIDEO)
        .Add(CLOSING);
    seeds.push_back({"frames-1080p-session", hd});

    // The typical session on the real clock, a stop waiting for a script
    // among them; and with a second thread calling in all along.
    Session real;
    real.config = Config({{CONFIG_CLOCK, IndexOf(CLOCKS, CLOCK_REAL)}});
    real.Add(Typical()).Add(OP_OPEN_DRIVER).Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16));
    real.Add(OP_START_VIDEO)
        .Add(OP_SCRIPT_STATUS, {2, IndexOf(STATUS, 0x01u), IndexOf(STATUS, 0x09u)})
        .Add(OP_STOP_VIDEO)
        .Add(CLOSING);
    seeds.push_back({"clock-real", real});
    Session threads;
    threads.config = Config({{CONFIG_SECOND_THREAD, IndexOf(SECOND_THREADS, true)}});
    seeds.push_back({"second-thread", threads.Add(Typical())});
    seeds.push_back({"second-thread-desktop-events", DesktopEvents(Session{})});
    Session documentedEvents;
    documentedEvents.config = DocumentedDisplay();
    documentedEvents.config.resize(CONFIG_BYTES, 0);
    documentedEvents.config[CONFIG_SECOND_THREAD] = IndexOf(SECOND_THREADS, true);
    seeds.push_back({"second-thread-desktop-events-documented", DesktopEvents(documentedEvents)});
    seeds.push_back({"answered-faults", AnsweredFaults(Session{}, false)});
    Session documentedAnswers;
    documentedAnswers.config = DocumentedDisplay();
    seeds.push_back({"answered-faults-documented", AnsweredFaults(documentedAnswers, true)});

    // The driver table's handle word altered before each close: another
    // live stream's handle, a block of the host's, a table's closed before,
    // garbage. Each close frees its own table and only that.
    Session handles;
    handles.Add(OPENING)
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 8, HANDLE_STREAM, 0})
        .Add(OP_QUERY_STATUS, {DRIVER_ALTERED, 3, 0xEF, 0xBE, 0xAD, 0xDE})
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_ALTERED, 7, 1, 0, 0, 0, 0} + Format(32, 16))
        .Add(OP_START_VIDEO, {STREAM_ALTERED, 0, 9, 0x78, 0x56, 0x34, 0x12})
        .Add(OP_CLOSE_STREAM, {STREAM_LIVE, 1})
        .Add(OP_CLOSE_STREAM)
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 8, HANDLE_HOST_BLOCK})
        .Add(OP_OPEN_DRIVER)
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 8, HANDLE_OLD_DRIVER})
        .Add(OP_OPEN_DRIVER)
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 8, HANDLE_GARBAGE, 0x10, 0, 1, 0})
        .Add(OP_OPEN_DRIVER)
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED, 8, HANDLE_NULL});
    seeds.push_back({"handle-word-altered-at-close", handles});

    // An odd-width YUY2 surface written to its last pair's V byte, and
    // copies whose buffer lies in the surface itself, overlapping the rows
    // they move, both ways and with a negative stride.
    Session odd;
    odd.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(33, 9, PIXEL_FORMAT_YUY2))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(33, 9, 1, 1))
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, frame)
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 0, 1, 32, 0, 2, 9})
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 0, 0, 1, 33, 0, 1, 9})
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"odd-width-yuy2-last-pair", odd});
    Session overlap;
    overlap.Add(OPENING)
        .Add(OP_LOCK)
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 16, 1, 0, 0, 8, 4, STRIDE_ROW, 24, 0, 0, 0, 0, 128, 0})
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 0, 16, 1, 0, 2, 8, 4, STRIDE_ROW, 24, 0, 0, 0, 0, 0, 0})
        .Add(OP_COPY_TO_SURFACE, {STREAM_LIVE, 0, 16, 1, 0, 0, 16, 8, STRIDE_NEGATIVE, 0, 0, 0, 0, 0, 64, 0})
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 0, 16, 0, STRIDE_ZERO, 0, 0, 0, 0, 0, 0, 2})
        .Add(OP_UNLOCK)
        .Add(CLOSING);
    seeds.push_back({"buffer-inside-the-surface", overlap});

    // A long session: more resizes than the display keeps released objects,
    // a fault armed far ahead among them, and a call on the surface
    // released last.
    Session longer;
    longer.Add(OPENING)
        .Add(Fault(vd::CallId::CreateSurface, 700))
        .Add(OP_CYCLES, {0, LONG_CYCLES, 31, 47})
        .Add(OP_CYCLES, {0, 0, 15, 16})
        .Add(OP_CYCLES, {0, 15, 15, 16})
        .Add(OP_LOCK)
        .Add(OP_UNLOCK)
        .Add(CLOSING);
    seeds.push_back({"long-session-past-the-released-kept", longer});

    // Reboots of the display: refused while the driver holds its objects,
    // through each control, and after an open that failed and kept its
    // DirectDraw object, until an open and a close give it up.
    Session reboots;
    reboots.Add(OP_OPEN_DRIVER)
        .Add(OP_REBOOT, {0})
        .Add(OP_REBOOT, {1})
        .Add(OP_CLOSE_DRIVER)
        .Add(OP_REBOOT, {1})
        .Add(Fault(vd::CallId::SetCooperativeLevel))
        .Add(OP_OPEN_DRIVER)
        .Add(OP_REBOOT, {0})
        .Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_CLOSE_STREAM)
        .Add(OP_CLOSE_DRIVER)
        .Add(OP_REBOOT, {0})
        .Add(Fault(vd::CallId::GlobalAlloc))
        .Add(OP_OPEN_DRIVER);
    seeds.push_back({"reboot-refused-while-held", reboots});

    // A mode whose widest surface is 4 pixels: the stream's resize makes
    // none at either size; a second stream then makes one of 1 x 1 that
    // the display will not describe, and it stays, the first stream's now.
    Session surfaceForTheStreams;
    surfaceForTheStreams.Add(OPENING)
        .Add(OP_CHANGE_MODE, {0, 0, 0, 0, IndexOf(MAX_WIDTHS, 4u)})
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(8, 8, 1, 1))
        .Add(Fault(vd::CallId::GetSurfaceDesc))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(1, 1))
        .Add(OP_LOCK);
    seeds.push_back({"second-stream-fails-where-the-streams-have-no-surface", surfaceForTheStreams});

    // A second stream that cannot be described, and one whose duplicate
    // cannot be made: the first still locks, copies and reads back.
    Session failedSecond;
    failedSecond.Add(OPENING)
        .Add(OP_SET_PLACEMENT, placed)
        .Add(Fault(vd::CallId::GetSurfaceDesc))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(Fault(vd::CallId::DuplicateSurface))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(Fault(vd::CallId::UpdateOverlay))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"second-stream-fails-the-first-works", failedSecond});

    // A remake a change of mode owes, cut short by escapes that fail past a
    // placement that failed with them: when it is made at last, it keys the
    // overlay and its fill as the format put into effect last chose, here a
    // second stream's that failed to open (black), not as the placement
    // asked (the first stream's magenta). A fault of the target's own, which
    // took the placement's key for the one shown.
    const Bytes ownBlack = Bytes{IndexOf(PIXEL_FORMATS, 2u), IndexOf(FLAGS, FLAG_OWN_COLOR_KEY), KEY_SELECT_OWN,
                                 IndexOf(COLOR_KEYS, 0u), 0} +
                           Placement(32, 16, 2, 2);
    Session keyedAsApplied;
    keyedAsApplied.Add(OPENING)
        .Add(Fault(vd::CallId::DeleteDC, 1, true)) // left to strike: no stream is probed meanwhile
        .Add(Fault(vd::CallId::UpdateOverlay))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + ownBlack)
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u)})
        .Add(Fault(vd::CallId::ExtEscape, 1, true))
        .Add(OP_SET_PLACEMENT, placed)
        .Add(OP_CLEAR_FAULTS)
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"remake-owed-past-a-placement-keys-as-the-format-applied-last", keyedAsApplied});
    // An Unlock of the host's answering its surface lost, on a display that
    // gives the memory under the surface's own lock: the fault left the
    // surface locked, which the library took for a lock the loss took, and
    // no Lock after it could take one. A fault of the target's own, which
    // now arms the display's own failure there.
    Session unlockLost;
    unlockLost.config = DocumentedDisplay();
    unlockLost.Add(OPENING)
        .Add(OP_LOCK)
        .Add(Answered(vd::CallId::Unlock, DDERR_SURFACELOST))
        .Add(OP_UNLOCK)
        .Add(OP_SCAN_OUT)
        .Add(CLOSING);
    seeds.push_back({"unlock-answering-its-surface-lost", unlockLost});
    return seeds;
}

// The sessions that showed the faults found so far, each as small as it goes.
std::vector<Named> Findings() {
    const Bytes extreme = Bytes{STREAM_LIVE, 0, 0, PLACEMENT_ONE_ODD, 31, 15, 2, 2, 5} + Rect(INT32_MIN, 0, 10, 48);
    std::vector<Named> found;
    found.push_back(
        {"scan-out-overflows", Session{}
                                   .Add(OP_OPEN_DRIVER)
                                   .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
                                   .Add(OP_SET_PLACEMENT, extreme)
                                   .Add(OP_PAINT_DESKTOP, Bytes{0} + Rect(0, 0, 64, 48) + Bytes{255, 0, 255})
                                   .Add(OP_SCAN_OUT)});
    found.push_back({"open-stream-on-a-closed-driver",
                     Session{}.Add(OP_OPEN_DRIVER).Add(OP_CLOSE_DRIVER).Add(OP_OPEN_STREAM, {DRIVER_CLOSED})});
    found.push_back({"set-placement-with-no-driver", Session{}
                                                         .Add(OP_OPEN_DRIVER)
                                                         .Add(OP_OPEN_STREAM)
                                                         .Add(OP_CLOSE_STREAM)
                                                         .Add(OP_CLOSE_DRIVER)
                                                         .Add(OP_SET_PLACEMENT, {STREAM_CLOSED, 0})});
    found.push_back(
        {"close-driver-with-a-foreign-table",
         Session{}.Add(OP_OPEN_DRIVER).Add(OP_CLOSE_DRIVER, {DRIVER_FOREIGN}).Add(OP_CLOSE_DRIVER, {DRIVER_COPY})});
    found.push_back({"close-stream-with-a-copy", Session{}
                                                     .Add(OP_OPEN_DRIVER)
                                                     .Add(OP_OPEN_STREAM)
                                                     .Add(OP_CLOSE_STREAM, {STREAM_COPY, 0})
                                                     .Add(OP_CLOSE_DRIVER)
                                                     .Add(OP_SET_FORMAT)});
    found.push_back({"set-placement-with-the-driver-table",
                     Session{}.Add(OP_OPEN_DRIVER).Add(OP_OPEN_STREAM).Add(OP_SET_PLACEMENT, {STREAM_DRIVER})});
    found.push_back(
        {"stream-operation-after-close",
         Session{}.Add(OP_OPEN_DRIVER).Add(OP_OPEN_STREAM).Add(OP_CLOSE_STREAM).Add(OP_START_VIDEO, {STREAM_CLOSED})});
    found.push_back({"close-driver-twice",
                     Session{}.Add(OP_OPEN_DRIVER).Add(OP_CLOSE_DRIVER).Add(OP_CLOSE_DRIVER, {DRIVER_CLOSED})});
    found.push_back({"stop-on-a-clock-that-cannot-advance", Session{}
                                                                .Add(OP_OPEN_DRIVER)
                                                                .Add(OP_OPEN_STREAM)
                                                                .Add(OP_SCRIPT_STATUS, {1, IndexOf(STATUS, 0x01u)})
                                                                .Add(OP_SET_CLOCK, {0, IndexOf(CLOCK_STEPS, 0u)})
                                                                .Add(OP_STOP_VIDEO)});
    Session oddYuy2;
    oddYuy2.config = {0, 0, 0, 0, 0, 0, 0, 0, IndexOf(PITCH_ALIGNS, 0u)}; // rows without padding
    oddYuy2.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(5, 1, PIXEL_FORMAT_YUY2))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(5, 1, 2, 2))
        .Add(OP_SCAN_OUT);
    found.push_back({"scan-out-reads-past-an-odd-yuy2-row", oddYuy2});
    Session oneRow; // a row of its own, into a buffer whose stride is INT32_MIN
    oneRow.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_LOCK)
        .Add(OP_COPY_FROM_SURFACE, {STREAM_LIVE, 0, 0, 1, 0, 0, 20, 1, STRIDE_EDGE, 0, IndexOf(EDGES, INT32_MIN)});
    found.push_back({"copy-of-one-row-with-the-lowest-stride", oneRow});
    Session noColumns;
    noColumns.config = {0, 0, 0, 0, 0, 0, 0, 0, 0, IndexOf(DESKTOP_WIDTHS, 0u)};
    noColumns.Add(OP_SCAN_OUT);
    found.push_back({"scan-out-of-a-desktop-without-columns", noColumns});
    // A fill of the same desktop handed its null row to memcpy on the
    // vector paths, a fill of no width.
    Session fillNoColumns;
    fillNoColumns.config = noColumns.config;
    fillNoColumns.Add(OP_PAINT_DESKTOP, Bytes{0} + Rect(0, 0, 64, 48) + Bytes{255, 0, 255});
    found.push_back({"fill-of-a-desktop-without-columns", fillNoColumns});
    // A restore whose surface the display would not describe, once: every
    // Lock after it answered RC_SURFACE_LOST, and the overlay, its key and
    // its fill stayed off the screen, until a SetPlacement; a stream opened
    // while the restore failed so answered RC_OK and could not lock.
    Session undescribed;
    undescribed.Add(OPENING)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1))
        .Add(OP_LOSE_SURFACES, {2})
        .Add(Fault(vd::CallId::GetSurfaceDesc))
        .Add(OP_LOCK);
    found.push_back({"lock-after-a-restore-that-could-not-describe", undescribed});
    Session openedUndescribed;
    openedUndescribed.Add(OP_OPEN_DRIVER)
        .Add(OP_CHANGE_MODE,
             {0, IndexOf(DESKTOP_WIDTHS, 256u), IndexOf(DESKTOP_HEIGHTS, 192u), IndexOf(MODE_BITS, 32u)})
        .Add(Fault(vd::CallId::GetSurfaceDesc, 3)) // the open's, the new primary's, then the restore's
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16));
    found.push_back({"stream-opened-while-a-restore-could-not-describe", openedUndescribed});
    // An IsLost that failed was taken for a surface not lost: Lock answered
    // RC_OK with the primary surface lost, its key and fill gone.
    Session isLost;
    isLost.Add(OPENING)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1))
        .Add(OP_LOSE_SURFACES, {0})
        .Add(Fault(vd::CallId::IsLost))
        .Add(OP_LOCK);
    found.push_back({"lock-when-is-lost-fails", isLost});
    // A restore cut short once the surfaces were back, by a lock the display
    // kept and would not take back again: nothing did the rest, and the
    // window's key and fill stayed off the screen while Lock answered RC_OK.
    Session cutShort;
    cutShort.config = DocumentedDisplay();
    cutShort.Add(OPENING)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1))
        .Add(OP_LOCK)
        .Add(Fault(vd::CallId::Unlock))
        .Add(OP_UNLOCK)
        .Add(OP_LOSE_SURFACES, {0})
        .Add(Fault(vd::CallId::Unlock))
        .Add(OP_LOCK);
    found.push_back({"restore-cut-short-by-a-kept-lock", cutShort});
    // A second stream whose format met a change of mode (the primary lost in
    // the mode left, the overlay surface made in the new one by a resize the
    // display refused) and then failed: it released the surface the mode
    // change had made, and gave the first stream back the one released with
    // the new one's description; its Lock handed out released memory.
    Session remadeUnderOpen;
    remadeUnderOpen.Add(OPENING)
        .Add(Fault(vd::CallId::UpdateOverlay, 1, true))
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 8u)})
        .Add(OP_CYCLES, {0, 0, 40, 50})
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16));
    found.push_back({"second-stream-fails-after-a-mode-change-under-its-format", remadeUnderOpen});
    // A first stream whose format met a change of mode where the overlay was
    // placed (the primary's key refused once): the surfaces were made anew
    // and every live stream keyed in the new depth, but not the stream being
    // opened, which kept the key of the old depth.
    Session keyedInTheOldDepth;
    keyedInTheOldDepth.Add(OP_OPEN_DRIVER)
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u)})
        .Add(Fault(vd::CallId::SetColorKey))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1));
    found.push_back({"stream-keyed-in-the-depth-before-a-mode-change", keyedInTheOldDepth});
    // A second stream whose format met a change of mode in a mode whose
    // overlay memory holds one surface: the remake gave up the duplicate but
    // not the surface the streams had, which kept the memory, so no surface
    // was made again and the first stream could not lock.
    Session remadeWithoutRoom;
    remadeWithoutRoom.Add(OP_OPEN_DRIVER)
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + FrameFormat({352, 288}, PIXEL_FORMAT_YUY2))
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u), 0, IndexOf(OVERLAY_MEMORY, 202752u)})
        .Add(Fault(vd::CallId::DeleteDC, 1, true)) // left to strike: no stream is probed meanwhile
        .Add(Fault(vd::CallId::CreateSurface))     // the new size refused: the old one made in the new mode
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + FramePlacement({176, 144}, {1, 1}))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + FrameFormat({352, 288}, PIXEL_FORMAT_YUY2));
    found.push_back({"second-stream-fails-after-a-mode-change-with-room-for-one", remadeWithoutRoom});
    // A remake after a mode change cut short by a primary surface the
    // display refused once: the overlay surface, released first, was never
    // made again, and every Lock answered RC_SURFACE_LOST until a placement.
    Session remakeCutShort;
    remakeCutShort.Add(OPENING)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1))
        .Add(OP_CHANGE_MODE, {0, 0, 0, IndexOf(MODE_BITS, 32u)})
        .Add(Fault(vd::CallId::DeleteDC, 1, true)) // left to strike: no stream is probed meanwhile
        .Add(Fault(vd::CallId::CreateSurface))     // the new size refused: the old one made in the new mode
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(8, 8, 1, 1))
        .Add(Fault(vd::CallId::CreateSurface)) // the new mode's primary
        .Add(OP_SHOW_OVERLAY);
    found.push_back({"remake-cut-short-at-the-primary", remakeCutShort});
    // The overlay surface such a remake owed outlived a resize that made
    // one at neither size: the next remake made it again, and Lock answered
    // RC_OK where the resize had told the host there was none.
    Session owedPastAResize = remakeCutShort;
    owedPastAResize.Add(Fault(vd::CallId::CreateSurface, 1, true))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(4, 4, 1, 1));
    found.push_back({"owed-overlay-past-a-resize-that-made-none", owedPastAResize});
    // A second stream whose duplicate the display would not describe, on a
    // display that gives the memory only under the surface's own lock: the
    // failed description took the surface for one whose description names
    // its memory, and the first stream's Lock handed that out without the
    // lock, the frame written into memory not locked.
    Session reachedUnlocked;
    reachedUnlocked.config = DocumentedDisplay();
    reachedUnlocked.Add(OPENING)
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_LIVE, 0, 0} + Placement(32, 16, 1, 1))
        .Add(Fault(vd::CallId::GetSurfaceDesc))
        .Add(OP_OPEN_STREAM, Bytes{DRIVER_LIVE, 0} + Format(32, 16));
    found.push_back({"second-stream-undescribed-where-memory-is-under-lock", reachedUnlocked});
    return found;
}

bool WriteAll(const std::string &directory, const std::vector<Named> &sessions) {
    for (const Named &n : sessions) {
        const std::string path = directory + "/" + n.name;
        const Bytes bytes = n.session.Encode();
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
            return false;
        }
        fclose(file);
    }
    printf("write_seeds: %zu inputs in %s\n", sessions.size(), directory.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s CORPUS_DIR FINDINGS_DIR\n", argv[0]);
        return 2;
    }
    return WriteAll(argv[1], Corpus()) && WriteAll(argv[2], Findings()) ? 0 : 1;
}
