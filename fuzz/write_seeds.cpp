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

Call Fault(vd::CallId call, int nth = 1, bool persistent = false) {
    return Call{OP_FAULT,
                {IndexOf(FAULT_CALLS, call), static_cast<uint8_t>(nth - 1), persistent ? uint8_t{1} : uint8_t{0}}};
}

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
        .Add(OP_CLOSE_DRIVER, {DRIVER_ALTERED_SIZE, 2})
        .Add(OP_QUERY_STATUS, {DRIVER_COPY})
        .Add(OP_NEGOTIATE, Bytes{DRIVER_FOREIGN, 0, 4} + Format(32, 16))
        .Add(OP_SET_PLACEMENT, Bytes{STREAM_DRIVER, 0, 0} + Placement(32, 16, 2, 2))
        .Add(OP_CLOSE_STREAM, {STREAM_COPY, 0})
        .Add(OP_CLOSE_STREAM, {STREAM_FOREIGN, 0})
        .Add(OP_START_VIDEO, {STREAM_ALTERED_SIZE, 0, 1})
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
