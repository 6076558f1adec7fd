// A host's session as a fuzz target: the input configures the virtual display
// at reset, then makes calls into both tables with arguments drawn from its
// bytes, among them null pointers, tables of the wrong kind, closed and copied
// tables, altered lock records and platform faults. After every call the
// result must be one the operation may give, a refusal must have changed
// nothing, the lock count and the surface handed out must agree with the
// display, no released object may have been reached and every copy must match
// a model that moves one row at a time. At the end everything is closed, the
// leak report must be empty, and a clean session must still work.
//
// Built with libFuzzer (scripts/fuzz), and as a replay of saved inputs in the
// test suite; a violation prints what failed and aborts.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "library_state.h"
#include "operation_rules.h"
#include "records.h"
#include "session_input.h"
#include "stream/stream.h"
#include "virtual_display/control.h"
#include "virtual_display/screen.h"

namespace {

using namespace fuzz;
using library::State;

constexpr const char *OP_NAMES[] = {
    "OpenDriver",        "CloseDriver",  "QueryStatus", "NegotiateFormat", "OpenStream",    "DriverUnsupported",
    "CloseStream",       "StartVideo",   "StopVideo",   "ShowOverlay",     "HideOverlay",   "GetFormat",
    "SetFormat",         "SetPlacement", "Lock",        "Unlock",          "CopyToSurface", "CopyFromSurface",
    "StreamUnsupported", "Fault",        "ClearFaults", "AlterLockRecord", "ScriptStatus",  "SetClock",
    "PaintDesktop",      "ScanOut"};
static_assert(Count(OP_NAMES) == OP_COUNT, "a name for every operation");

// The host's memory for pixels: guard zones around the part a buffer may use.
constexpr size_t GUARD = 256;
constexpr size_t ARENA = 64u << 10;
constexpr uint8_t GUARD_BYTE = 0xA7;
constexpr int MAX_CLOSED = 8; // closed tables remembered for reuse as targets

struct Totals {
    unsigned long inputs = 0, calls = 0, faults = 0;
    ~Totals() {
        if (inputs > 0) {
            fprintf(stderr, "zel-fuzz: %lu inputs, %lu calls, %lu platform faults injected\n", inputs, calls, faults);
        }
    }
} totals;

const char *currentOp = "setup";
int currentCall = 0;
bool logCalls = false;

[[noreturn]] void Fail(const char *format, ...) {
    fprintf(stderr, "zel-fuzz: call %d (%s): ", currentCall, currentOp);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    abort();
}

#define EXPECT(cond, ...)                                                                                              \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            Fail(__VA_ARGS__);                                                                                         \
        }                                                                                                              \
    } while (0)

// What the first checks of a call give when they all pass.
constexpr int32_t PROCEEDS = INT32_MIN;

bool OneOf(int32_t rc, std::initializer_list<int32_t> codes) {
    return std::find(codes.begin(), codes.end(), rc) != codes.end();
}

// The tables as the library hands them out, taken once from a clean session:
// every call goes through their entries, as a host's does.
DriverTable driverEntries;
StreamTable streamEntries;

struct LiveStream {
    StreamTable *table;
    StreamFormat format; // the one last passed to OpenStream or SetFormat
};

struct Session {
    DriverTable *driver = nullptr;
    std::vector<LiveStream> streams;
    std::vector<DriverTable *> closedDrivers;
    std::vector<StreamTable *> closedStreams;
    bool locked = false;

    // What the host owns.
    struct Records {
        DriverTable driverCopy;
        DriverTable foreignDriver;
        StreamTable streamCopy;
        StreamTable foreignStream;
        LockInfo info;       // the record the copies are given
        LockInfo lockRecord; // the one Lock is given
        LockInfo lastLock;   // as the last Lock filled it
        StreamFormat format;
        StreamFormat output;
        PlacementBlock placement;
        DriverTable *driverSlot;
        StreamTable *streamSlot;
    } host;
    std::vector<uint8_t> memory;

    uint8_t *Arena() { return memory.data() + GUARD; }
    // As the copies' 32-bit address arithmetic sees it.
    uint32_t ArenaAddress() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory.data() + GUARD)); }
    LiveStream *Find(const StreamTable *table) {
        for (LiveStream &s : streams) {
            if (s.table == table) {
                return &s;
            }
        }
        return nullptr;
    }
    // An address handed out again is live, not closed.
    void HandedOut(const void *table) {
        closedDrivers.erase(std::remove(closedDrivers.begin(), closedDrivers.end(), table), closedDrivers.end());
        closedStreams.erase(std::remove(closedStreams.begin(), closedStreams.end(), table), closedStreams.end());
    }
    template <typename T> static void Remember(std::vector<T *> &closed, T *table) {
        closed.push_back(table);
        if (closed.size() > MAX_CLOSED) {
            closed.erase(closed.begin());
        }
    }
};

// ---- Arguments ----

int32_t Coordinate(Reader &in) {
    const uint8_t selector = in.Byte();
    if (selector % 4 == 0) {
        return in.Pick(EDGES);
    }
    if (selector % 4 == 1) {
        return static_cast<int32_t>(in.Word());
    }
    const uint16_t low = in.Byte();
    return static_cast<int16_t>(static_cast<uint16_t>(low | in.Byte() << 8));
}

ZelRect Rectangle(Reader &in) {
    ZelRect r;
    r.left = Coordinate(in);
    r.top = Coordinate(in);
    r.right = Coordinate(in);
    r.bottom = Coordinate(in);
    return r;
}

PlacementBlock Placement(Reader &in) {
    const uint8_t kind = in.Byte() % PLACEMENT_KINDS;
    const int32_t width = 1 + in.Byte(), height = 1 + in.Byte();
    const int32_t x = static_cast<int8_t>(in.Byte()) * 4, y = static_cast<int8_t>(in.Byte()) * 4;
    PlacementBlock p = records::Placement(width, height, x, y);
    ZelRect *rects[] = {&p.frameRect,  &p.windowRect,     &p.surfaceRect,
                        &p.targetRect, &p.overlaySrcRect, &p.overlayDstRect};
    if (kind == PLACEMENT_ONE_ODD) {
        ZelRect *odd = rects[in.Byte() % 6];
        *odd = Rectangle(in);
    } else if (kind == PLACEMENT_ALL_ODD) {
        for (ZelRect *r : rects) {
            *r = Rectangle(in);
        }
    } else if (kind == PLACEMENT_HUGE) {
        const int32_t hugeWidth = in.Pick(HUGE_SIDES);
        p.surfaceRect = ZelRect{0, 0, hugeWidth, in.Pick(HUGE_SIDES)};
        p.targetRect = p.overlaySrcRect = p.surfaceRect;
    }
    return p;
}

StreamFormat Format(Reader &in) {
    StreamFormat f = records::Format();
    f.pixelFormat = in.Pick(PIXEL_FORMATS);
    f.flags = in.Pick(FLAGS);
    const uint8_t select = in.Byte() % 3;
    f.keySelect = select == 2 ? in.Word() : select;
    f.colorKey = in.Pick(COLOR_KEYS);
    f.size = in.Pick(FORMAT_SIZES);
    f.reserved3 = 0xC0DE0003; // carried words the library never interprets
    f.placement = Placement(in);
    f.formatTag = in.Pick(FORMAT_TAGS);
    f.optionSet = in.Pick(OPTION_SETS);
    return f;
}

// ---- Snapshots and the checks after every call ----

struct Snapshot {
    zel::DriverState state;
    Session::Records host;
    size_t trace;
    vd::LiveObjects live;
};

Snapshot Take(const Session &s) { return Snapshot{State(), s.host, vd::Trace().size(), vd::Live()}; }

bool SameBytes(const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; }

void ExpectUnchanged(const Session &s, const Snapshot &before) {
    EXPECT(vd::Trace().size() == before.trace, "a refused call made a platform call: %s",
           vd::Describe(vd::Trace().back()).c_str());
    EXPECT(SameBytes(&State(), &before.state, sizeof State()), "a refused call changed the library's state");
    EXPECT(SameBytes(&s.host, &before.host, sizeof s.host), "a refused call changed the host's records");
    const vd::LiveObjects live = vd::Live();
    EXPECT(live.blocks == before.live.blocks && live.surfaces == before.live.surfaces, "a refused call allocated");
}

bool SameEntries(const DriverTable &t) {
    return t.size == DRIVER_TABLE_SIZE && t.CloseDriver == driverEntries.CloseDriver &&
           t.QueryStatus == driverEntries.QueryStatus && t.NegotiateFormat == driverEntries.NegotiateFormat &&
           t.OpenStream == driverEntries.OpenStream && t.Unsupported5 == driverEntries.Unsupported5 &&
           t.Unsupported6 == driverEntries.Unsupported6 && t.zero == 0;
}

bool SameEntries(const StreamTable &t) {
    StreamTable expected = streamEntries;
    return SameBytes(&t, &expected, sizeof t);
}

// The host's pixel memory as each session starts: a pattern between guards.
const std::vector<uint8_t> &FreshMemory() {
    static const std::vector<uint8_t> memory = [] {
        std::vector<uint8_t> m(GUARD + ARENA + GUARD, GUARD_BYTE);
        for (size_t i = 0; i < ARENA; ++i) {
            m[GUARD + i] = static_cast<uint8_t>(i * 31 + 7);
        }
        return m;
    }();
    return memory;
}

void AfterEveryCall(Session &s) {
    EXPECT(State().lockCount == (s.locked ? 1 : 0), "lockCount is %d, the host holds %s", State().lockCount,
           s.locked ? "the lock" : "no lock");
    EXPECT(State().openStreamCount == static_cast<int32_t>(s.streams.size()), "openStreamCount %d with %zu live",
           State().openStreamCount, s.streams.size());
    EXPECT(vd::UseAfterRelease() == 0, "a call reached a released object");
    EXPECT(vd::UnlockedWrites() == 0, "overlay memory was written while its surface was not locked");
    EXPECT(!s.locked || !State().overlay.underLock || vd::SurfaceOf(State().overlay.overlaySurface).locked,
           "the host holds the lock, the surface's own lock is not held");
    if (s.driver != nullptr) {
        EXPECT(SameEntries(*s.driver), "the driver table changed");
    }
    for (const LiveStream &l : s.streams) {
        EXPECT(SameEntries(*l.table), "a stream table changed");
    }
    const std::vector<uint8_t> &fresh = FreshMemory();
    EXPECT(SameBytes(s.memory.data(), fresh.data(), GUARD) &&
               SameBytes(s.memory.data() + GUARD + ARENA, fresh.data() + GUARD + ARENA, GUARD),
           "a guard zone was written");
}

// Runs a call. refusal is the code the first checks must give, PROCEEDS
// when they all pass; a refusal must leave everything as it was. Whatever
// fails, the host's records stay as they were but for partial, a record the
// operation fills step by step (NegotiateFormat's answer).
template <typename Call> int32_t Run(Session &s, int32_t refusal, Call call, const StreamFormat *partial = nullptr) {
    Snapshot before = Take(s);
    const int32_t rc = call();
    if (logCalls) {
        fprintf(stderr, "  %3d %-18s -> %d\n", currentCall, currentOp, rc);
    }
    if (refusal != PROCEEDS) {
        EXPECT(rc == refusal, "answered %d, not %d", rc, refusal);
        ExpectUnchanged(s, before);
    }
    if (rc < 0) {
        if (partial != nullptr) {
            const size_t at = reinterpret_cast<const uint8_t *>(partial) - reinterpret_cast<const uint8_t *>(&s.host);
            memcpy(reinterpret_cast<uint8_t *>(&before.host) + at, partial, sizeof *partial);
        }
        EXPECT(SameBytes(&s.host, &before.host, sizeof s.host), "a failed call (%d) changed the host's records", rc);
    }
    return rc;
}

// ---- Targets ----

// A table the host passes where a driver table belongs; altered is set when
// the open table's size word was altered for the call.
DriverTable *DriverArgument(Reader &in, Session &s, bool &altered) {
    altered = false;
    switch (in.Byte() % DRIVER_TARGETS) {
    case DRIVER_LIVE: return s.driver;
    case DRIVER_NULL: return nullptr;
    case DRIVER_STREAM: {
        const uint8_t which = in.Byte();
        return s.streams.empty() ? &s.host.foreignDriver
                                 : reinterpret_cast<DriverTable *>(s.streams[which % s.streams.size()].table);
    }
    case DRIVER_CLOSED: return s.closedDrivers.empty() ? nullptr : s.closedDrivers.back();
    case DRIVER_COPY:
        if (s.driver != nullptr) {
            s.host.driverCopy = *s.driver;
        }
        return &s.host.driverCopy;
    case DRIVER_FOREIGN: return &s.host.foreignDriver;
    default:
        if (s.driver != nullptr) {
            s.driver->size = in.Pick(ALTERED_SIZES);
            altered = true;
        }
        return s.driver;
    }
}

StreamTable *StreamArgument(Reader &in, Session &s, bool &altered) {
    altered = false;
    const uint8_t kind = in.Byte() % STREAM_TARGETS;
    const uint8_t which = in.Byte();
    LiveStream *live = s.streams.empty() ? nullptr : &s.streams[which % s.streams.size()];
    switch (kind) {
    case STREAM_LIVE: return live != nullptr ? live->table : nullptr;
    case STREAM_NULL: return nullptr;
    case STREAM_DRIVER:
        return reinterpret_cast<StreamTable *>(s.driver != nullptr       ? s.driver
                                               : s.closedDrivers.empty() ? nullptr
                                                                         : s.closedDrivers.back());
    case STREAM_CLOSED: return s.closedStreams.empty() ? nullptr : s.closedStreams[which % s.closedStreams.size()];
    case STREAM_COPY:
        if (live != nullptr) {
            s.host.streamCopy = *live->table;
        }
        return &s.host.streamCopy;
    case STREAM_FOREIGN: return &s.host.foreignStream;
    default:
        if (live != nullptr) {
            live->table->size = in.Pick(ALTERED_SIZES);
            altered = true;
            return live->table;
        }
        return nullptr;
    }
}

// Puts back a size word the host altered, if the table is still live.
void RestoreSize(Session &s, DriverTable *table, bool altered) {
    if (altered && table == s.driver) {
        table->size = DRIVER_TABLE_SIZE;
    }
}
void RestoreSize(Session &s, StreamTable *table, bool altered) {
    if (altered && s.Find(table) != nullptr) {
        table->size = STREAM_TABLE_SIZE;
    }
}

// ---- Expected refusals, as the host sees the rules ----

// What the first checks of a stream operation answer by its rule: record is
// the lock record of a copy, null when the rule tests none.
int32_t StreamRefusal(Session &s, const rules::Rule &rule, const StreamTable *stream, bool nullArgument,
                      const LockInfo *record = nullptr) {
    if (rule.needs == rules::Needs::Nothing) {
        return rule.answer;
    }
    if (stream == nullptr || nullArgument) {
        return RC_NULL_POINTER;
    }
    if (s.Find(stream) == nullptr || (rule.checksSize && stream->size != STREAM_TABLE_SIZE) ||
        (rule.checksLockRecord && record->size != LOCK_INFO_SIZE)) {
        return RC_BAD_SIZE;
    }
    if (rules::LockRefuses(rule.needs, s.locked, State().overlay.underLock)) {
        return RC_LOCK_STATE;
    }
    return PROCEEDS;
}

// ---- The operations ----

void HandOutDriver(Session &s, DriverTable *table) {
    EXPECT(table != nullptr && SameEntries(*table), "the new driver table is not filled");
    EXPECT(s.Find(reinterpret_cast<StreamTable *>(table)) == nullptr, "the driver table is a live stream's block");
    s.HandedOut(table);
    s.driver = table;
}

void OpenDriver(Reader &in, Session &s) {
    const uint32_t message = in.Pick(MESSAGES);
    DriverTable **slot = in.Bit() ? nullptr : &s.host.driverSlot;
    s.host.driverSlot = nullptr;
    const int32_t refusal = message != MSG_OPEN_DRIVER ? RC_UNKNOWN_MESSAGE
                            : slot == nullptr          ? RC_NULL_POINTER
                            : s.driver != nullptr      ? RC_OVERLAY_FAILED // one driver at a time
                                                       : PROCEEDS;
    const int32_t rc = Run(s, refusal, [&] { return zelDriverProc(message, 0xBAD, slot); });
    if (refusal != PROCEEDS) {
        return;
    }
    EXPECT(OneOf(rc, {RC_OK, RC_OVERLAY_FAILED, RC_DIRECTDRAW_FAILED, RC_NO_MEMORY}), "open answered %d", rc);
    if (rc == RC_OK) {
        HandOutDriver(s, s.host.driverSlot);
    } else {
        EXPECT(s.host.driverSlot == nullptr, "a failed open wrote the result slot");
    }
}

// After a close nothing of the display is held.
void ExpectNothingHeld() {
    EXPECT(State().directDraw == nullptr && State().primarySurface == nullptr &&
               State().overlay.overlaySurface == nullptr,
           "a closed driver holds DirectDraw objects");
    const vd::LiveObjects live = vd::Live();
    EXPECT(live.directDraws == 0 && live.surfaces == 0, "closed, yet %s", live.Describe().c_str());
}

void CloseDriver(Reader &in, Session &s) {
    bool altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const int32_t refusal = table == nullptr                                        ? RC_NULL_POINTER
                            : table != s.driver || table->size != DRIVER_TABLE_SIZE ? RC_BAD_SIZE
                            : !s.streams.empty()                                    ? RC_STREAMS_OPEN
                                                                                    : PROCEEDS;
    const int32_t rc = Run(s, refusal, [&] { return driverEntries.CloseDriver(table); });
    if (refusal != PROCEEDS) {
        RestoreSize(s, table, altered);
        return;
    }
    EXPECT(rc == RC_OK, "close answered %d", rc);
    Session::Remember(s.closedDrivers, s.driver);
    s.driver = nullptr;
    ExpectNothingHeld();
}

void QueryStatus(Reader &in, Session &s) {
    bool altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const Snapshot before = Take(s);
    const int32_t rc = Run(s, table == nullptr ? 0 : PROCEEDS, [&] { return driverEntries.QueryStatus(table); });
    RestoreSize(s, table, altered);
    if (table != nullptr) {
        EXPECT(rc == 1 || rc == 2, "QueryStatus answered %d", rc);
        EXPECT(vd::Trace().size() <= before.trace + 1, "QueryStatus made more than its escape");
        EXPECT(SameBytes(&State(), &before.state, sizeof State()), "QueryStatus changed the state");
    }
}

void Negotiate(Reader &in, Session &s) {
    bool altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const uint32_t request = in.Pick(REQUESTS);
    const uint8_t nulls = in.Byte();
    s.host.format = Format(in);
    const StreamFormat *input = (nulls & 1) != 0 ? nullptr : &s.host.format;
    StreamFormat *output = (nulls & 2) != 0 ? nullptr : (nulls & 4) != 0 ? &s.host.format : &s.host.output;
    const bool refused = table == nullptr || input == nullptr || output == nullptr || input->size != STREAM_FORMAT_SIZE;
    const Snapshot before = Take(s);
    const int32_t rc = Run(
        s, refused ? RC_BAD_REQUEST : PROCEEDS,
        [&] { return driverEntries.NegotiateFormat(table, request, input, output); }, refused ? nullptr : output);
    RestoreSize(s, table, altered);
    if (!refused) {
        EXPECT(OneOf(rc, {RC_OK, RC_BAD_REQUEST, RC_BAD_FLAGS, RC_BAD_OPTION, RC_BAD_PIXEL_FORMAT, RC_BAD_PLACEMENT,
                          RC_NO_VIDEO_MEMORY, RC_TOO_WIDE}),
               "NegotiateFormat answered %d", rc);
        EXPECT(vd::Trace().size() == before.trace, "NegotiateFormat made a platform call");
        EXPECT(SameBytes(&State(), &before.state, sizeof State()), "NegotiateFormat changed the state");
        EXPECT(output == input || SameBytes(input, &before.host.format, sizeof *input), "the input was written");
    }
}

void OpenStream(Reader &in, Session &s) {
    bool altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const uint8_t nulls = in.Byte();
    s.host.format = Format(in);
    const StreamFormat *format = (nulls & 1) != 0 ? nullptr : &s.host.format;
    StreamTable **slot = (nulls & 2) != 0 ? nullptr : &s.host.streamSlot;
    s.host.streamSlot = nullptr;
    const uint32_t pf = s.host.format.pixelFormat;
    const int32_t refusal =
        table == nullptr || format == nullptr || slot == nullptr                             ? RC_NULL_POINTER
        : table != s.driver || format->size != STREAM_FORMAT_SIZE                            ? RC_BAD_SIZE
        : !(pf == PIXEL_FORMAT_RGB_1 || pf == PIXEL_FORMAT_RGB_2 || pf == PIXEL_FORMAT_YUY2) ? RC_BAD_PIXEL_FORMAT
        : rules::LockRefuses(rules::RuleOf(rules::OPEN_STREAM).needs, s.locked,
                             State().overlay.underLock) // a duplicate would take the lock's interface
            ? RC_LOCK_STATE
            : PROCEEDS;
    const vd::LiveObjects before = vd::Live();
    const int32_t rc = Run(s, refusal, [&] { return driverEntries.OpenStream(table, format, slot); });
    RestoreSize(s, table, altered);
    if (refusal != PROCEEDS) {
        return;
    }
    EXPECT(OneOf(rc, {RC_OK, RC_NO_MEMORY, RC_OVERLAY_FAILED}), "OpenStream answered %d", rc);
    if (rc != RC_OK) {
        EXPECT(s.host.streamSlot == nullptr, "a failed OpenStream wrote the result slot");
        return;
    }
    StreamTable *stream = s.host.streamSlot;
    EXPECT(stream != nullptr && SameEntries(*stream), "the new stream table is not filled");
    EXPECT(s.Find(stream) == nullptr && reinterpret_cast<void *>(stream) != s.driver, "a live table handed out again");
    EXPECT(vd::Live().blocks == before.blocks + 1, "OpenStream left %d blocks, not %d", vd::Live().blocks,
           before.blocks + 1);
    s.HandedOut(stream);
    s.streams.push_back(LiveStream{stream, s.host.format});
}

void DriverUnsupported(Reader &in, Session &s) {
    const bool sixth = in.Bit();
    bool altered;
    DriverTable *table = DriverArgument(in, s, altered);
    Run(s, RC_NOT_SUPPORTED,
        [&] { return sixth ? driverEntries.Unsupported6(table, 6) : driverEntries.Unsupported5(table, 5); });
    RestoreSize(s, table, altered);
}

// A stream operation's target as the input picks it; the call is run after
// the first checks' code is known, and the size word is put back after it.
struct StreamCall {
    Session &s;
    bool altered = false;
    StreamTable *stream;
    StreamCall(Reader &in, Session &session) : s(session), stream(StreamArgument(in, session, altered)) {}

    // True when the first checks pass; rc is what the call answered.
    template <typename F> bool Proceeds(rules::Operation operation, bool nullArgument, F call, int32_t &rc) {
        const int32_t refusal = StreamRefusal(s, rules::RuleOf(operation), stream, nullArgument);
        rc = Run(s, refusal, [&] { return call(stream); });
        RestoreSize(s, stream, altered); // a size word altered to another than 64 closes nothing
        return refusal == PROCEEDS;
    }
};

// The five operations with no further argument and RC_OK past their checks.
void SimpleStreamOp(Reader &in, Session &s, rules::Operation op) {
    StreamCall c(in, s);
    const size_t traced = vd::Trace().size();
    int32_t rc;
    const bool proceeded = c.Proceeds(
        op, false,
        [op](StreamTable *t) {
            switch (op) {
            case rules::CLOSE_STREAM: return streamEntries.CloseStream(t);
            case rules::START_VIDEO: return streamEntries.StartVideo(t);
            case rules::STOP_VIDEO: return streamEntries.StopVideo(t);
            case rules::SHOW_OVERLAY: return streamEntries.ShowOverlay(t);
            default: return streamEntries.HideOverlay(t);
            }
        },
        rc);
    if (!proceeded) {
        return;
    }
    EXPECT(rc == RC_OK, "answered %d past the checks", rc);
    if (op == rules::CLOSE_STREAM) {
        s.streams.erase(
            std::find_if(s.streams.begin(), s.streams.end(), [&](const LiveStream &l) { return l.table == c.stream; }));
        Session::Remember(s.closedStreams, c.stream);
    }
    if (op == rules::STOP_VIDEO || op == rules::CLOSE_STREAM) {
        // Once the display driver took the stop, the engine is stopped.
        const std::vector<vd::Call> &trace = vd::Trace();
        for (size_t i = traced; i < trace.size(); ++i) {
            if (trace[i].escape == ESC_SET_RUN_STATE && trace[i].result > 0) {
                EXPECT(!vd::Driver().running, "the engine still runs");
            }
        }
    }
}

void GetFormat(Reader &in, Session &s) {
    StreamCall c(in, s);
    StreamFormat *out = in.Bit() ? nullptr : &s.host.output;
    int32_t rc;
    if (c.Proceeds(
            rules::GET_FORMAT, out == nullptr, [&](StreamTable *t) { return streamEntries.GetFormat(t, out); }, rc)) {
        StreamFormat expected = s.Find(c.stream)->format;
        expected.capabilityBits = CAPABILITY_BITS;
        EXPECT(rc == RC_OK && SameBytes(out, &expected, sizeof expected), "GetFormat gave another format");
    }
}

void SetFormat(Reader &in, Session &s) {
    StreamCall c(in, s);
    const bool nullFormat = in.Bit();
    s.host.format = Format(in);
    const StreamFormat *format = nullFormat ? nullptr : &s.host.format;
    int32_t rc;
    if (c.Proceeds(
            rules::SET_FORMAT, format == nullptr, [&](StreamTable *t) { return streamEntries.SetFormat(t, format); },
            rc)) {
        EXPECT(OneOf(rc, {RC_OK, RC_OVERLAY_FAILED}), "SetFormat answered %d", rc);
        s.Find(c.stream)->format = *format; // stored whatever the update answered
    }
}

void SetPlacement(Reader &in, Session &s) {
    StreamCall c(in, s);
    const bool nullPlacement = in.Bit();
    s.host.placement = Placement(in);
    const PlacementBlock *placement = nullPlacement ? nullptr : &s.host.placement;
    int32_t rc;
    if (!c.Proceeds(
            rules::SET_PLACEMENT, placement == nullptr,
            [&](StreamTable *t) { return streamEntries.SetPlacement(t, placement); }, rc)) {
        return;
    }
    EXPECT(OneOf(rc, {RC_OK, RC_OVERLAY_FAILED, RC_NO_VIDEO_MEMORY, RC_SURFACE_LOST}), "SetPlacement answered %d", rc);
    if (rc == RC_OK) {
        const vd::OverlayView shown = vd::Overlay();
        EXPECT(shown.visible && shown.surface.pixels == vd::SurfaceOf(State().overlay.overlaySurface).pixels,
               "SetPlacement answered RC_OK with the overlay surface not shown");
    }
}

void Lock(Reader &in, Session &s) {
    StreamCall c(in, s);
    LockInfo *info = in.Bit() ? nullptr : &s.host.lockRecord;
    const uint8_t kept = in.Byte();
    memset(&s.host.lockRecord, 0xEE, sizeof s.host.lockRecord);
    s.host.lockRecord.hostReserved = static_cast<uint16_t>(kept * 0x101);
    int32_t rc;
    if (!c.Proceeds(
            rules::LOCK, info == nullptr, [&](StreamTable *t) { return streamEntries.Lock(t, info); }, rc)) {
        return;
    }
    EXPECT(OneOf(rc, {RC_OK, RC_SURFACE_LOST}), "Lock answered %d", rc);
    if (rc != RC_OK) {
        return;
    }
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT(surface.exists && info->surfaceAddress == surface.pixels && info->pitch == surface.pitch,
           "Lock handed out %p pitch %d, the live surface is at %p pitch %d", info->surfaceAddress, info->pitch,
           static_cast<void *>(surface.pixels), surface.pitch);
    EXPECT(info->size == LOCK_INFO_SIZE && info->reserved0 == 0 && info->reserved1 == 0 &&
               info->hostReserved == static_cast<uint16_t>(kept * 0x101),
           "the lock record is not filled as it should be");
    s.locked = true;
    s.host.info = s.host.lastLock = *info;
}

void Unlock(Reader &in, Session &s) {
    StreamCall c(in, s);
    int32_t rc;
    if (c.Proceeds(
            rules::UNLOCK, false, [](StreamTable *t) { return streamEntries.Unlock(t); }, rc)) {
        // The display may refuse the surface's own lock back; the host's is
        // given back all the same.
        EXPECT(rc == RC_OK || (rc == RC_SURFACE_LOST && State().overlay.underLock), "Unlock answered %d", rc);
        EXPECT(State().lockCount == 0, "Unlock left the lock held");
        s.locked = false;
    }
}

void StreamUnsupported(Reader &in, Session &s) {
    const bool last = in.Bit();
    StreamCall c(in, s);
    int32_t rc;
    c.Proceeds(
        last ? rules::UNSUPPORTED_14 : rules::UNSUPPORTED_8, false,
        [&](StreamTable *t) { return last ? streamEntries.Unsupported14(t, 14) : streamEntries.Unsupported8(t, 8, 8); },
        rc);
}

// ---- Copies ----

// The buffer rows a copy reaches, by the rule the host relies on: 32-bit
// offsets that wrap, the first row at the buffer rectangle's top (or, with a
// negative stride, its bottom row), each further one a stride on.
struct BufferRows {
    uint32_t first;
    int32_t stride;
    uint32_t rowLength;
    int32_t rows;
    uint32_t Row(int32_t r) const { return first + static_cast<uint32_t>(r) * static_cast<uint32_t>(stride); }
};

// A copy's arguments, read in the input's order, and what is passed for
// them: each pointer null when the input says so.
struct CopyCall {
    StreamTable *stream;
    bool altered;
    ZelRect rect; // on the surface
    int32_t stride;
    ZelRect bufferRect;
    const LockInfo *info;
    uint8_t *buffer;
    bool nullRect, nullBufferRect;

    const ZelRect *SurfaceRectArgument() const { return nullRect ? nullptr : &rect; }
    const ZelRect *BufferRectArgument() const { return nullBufferRect ? nullptr : &bufferRect; }
    bool NullArgument() const { return info == nullptr || nullRect || buffer == nullptr || nullBufferRect; }
    int64_t RowBytes() const { return (static_cast<int64_t>(rect.right) - rect.left) * 2; }
};

// The whole surface of width x height, a part of it, or any rectangle.
ZelRect CopySurfaceRect(Reader &in, int32_t width, int32_t height) {
    switch (in.Byte() % 3) {
    case 0: return ZelRect{0, 0, width, height};
    case 1: {
        const int32_t l = in.Byte() % (width + 1), t = in.Byte() % (height + 1);
        return ZelRect{l, t, l + in.Byte() % (width - l + 1), t + in.Byte() % (height - t + 1)};
    }
    default: return Rectangle(in);
    }
}

int32_t CopyStride(Reader &in, int64_t rowBytes) {
    const uint8_t strideKind = in.Byte() % STRIDE_KINDS;
    const int64_t near = rowBytes + 2 * static_cast<int64_t>(in.Byte());
    return strideKind == STRIDE_ROW        ? static_cast<int32_t>(near)
           : strideKind == STRIDE_NEGATIVE ? static_cast<int32_t>(-near)
           : strideKind == STRIDE_ZERO     ? 0
                                           : in.Pick(EDGES);
}

// The buffer's rectangle, of which only the left, top and bottom edges
// count: small offsets and rect's rows or a few more, or three coordinates.
ZelRect CopyBufferRect(Reader &in, const ZelRect &rect) {
    if (in.Byte() % 4 == 3) {
        return ZelRect{Coordinate(in), Coordinate(in), 0, Coordinate(in)};
    }
    const int32_t left = in.Byte(), top = in.Byte();
    const int64_t bottom = top + (static_cast<int64_t>(rect.bottom) - rect.top) + in.Byte() % 4;
    return ZelRect{left, top, 0, static_cast<int32_t>(bottom)};
}

CopyCall ReadCopy(Reader &in, Session &s, const vd::SurfaceView &surface) {
    CopyCall c;
    c.stream = StreamArgument(in, s, c.altered);
    const uint8_t nulls = in.Byte();
    c.rect = CopySurfaceRect(in, static_cast<int32_t>(surface.width), static_cast<int32_t>(surface.height));
    c.stride = CopyStride(in, c.RowBytes());
    c.bufferRect = CopyBufferRect(in, c.rect);
    const uint32_t offsetLow = in.Byte();
    const uint32_t offset = (offsetLow | static_cast<uint32_t>(in.Byte()) << 8) % ARENA;
    c.info = (nulls & 1) != 0 ? nullptr : &s.host.info;
    c.nullRect = (nulls & 2) != 0;
    c.buffer = (nulls & 4) != 0 ? nullptr : s.Arena() + offset;
    c.nullBufferRect = (nulls & 8) != 0;
    return c;
}

// Whether a copy past its checks must move pixels: the record matches the
// surface it describes, and the rectangle is a non-empty part of that
// surface, whose YUY2 rows hold whole pairs of pixels.
bool MustCopy(const CopyCall &c, const vd::SurfaceView &surface) {
    const ZelRect &r = c.rect;
    const int64_t columns =
        surface.fourCC == vd::FOURCC_YUY2 ? (int64_t{surface.width} + 1) / 2 * 2 : int64_t{surface.width};
    return surface.exists && State().overlay.overlayDesc.lpSurface != nullptr &&
           c.info->surfaceAddress == surface.pixels && c.info->pitch == surface.pitch && r.left < r.right &&
           r.top < r.bottom && r.left >= 0 && r.top >= 0 && r.right <= columns &&
           r.bottom <= static_cast<int32_t>(surface.height);
}

// The buffer rows the copy reaches; false when one lies outside the host's
// memory, which a host never passes.
bool BufferRowsOf(const Session &s, const CopyCall &c, BufferRows &rows) {
    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.buffer));
    const uint32_t u = static_cast<uint32_t>(c.stride);
    const uint32_t startRow = c.stride >= 0 ? static_cast<uint32_t>(c.bufferRect.top) * u
                                            : (static_cast<uint32_t>(c.bufferRect.bottom) - 1) * (0u - u);
    rows = BufferRows{base + startRow + static_cast<uint32_t>(c.bufferRect.left) * 2, c.stride,
                      static_cast<uint32_t>(c.RowBytes()), static_cast<int32_t>(c.rect.bottom - c.rect.top)};
    for (int32_t r = 0; r < rows.rows; ++r) {
        const uint32_t at = rows.Row(r) - s.ArenaAddress();
        if (at > ARENA || ARENA - at < rows.rowLength) {
            return false;
        }
    }
    return true;
}

// Both sides as a copy must leave them: the rows moved one at a time, in
// order, on copies of the surface's and the host's memory; rows null when
// nothing is to be moved.
struct CopyModel {
    std::vector<uint8_t> surface, memory;
};

CopyModel RowByRow(const Session &s, const CopyCall &c, const vd::SurfaceView &surface, const BufferRows *rows,
                   bool toSurface) {
    const size_t surfaceBytes = surface.exists ? static_cast<size_t>(surface.pitch) * surface.height : 0;
    CopyModel model{std::vector<uint8_t>(surface.pixels, surface.pixels + surfaceBytes), s.memory};
    for (int32_t r = 0; rows != nullptr && r < rows->rows; ++r) {
        const size_t surfaceAt =
            static_cast<size_t>(c.rect.top + r) * surface.pitch + static_cast<size_t>(c.rect.left) * 2;
        const size_t bufferAt = GUARD + (rows->Row(r) - s.ArenaAddress());
        if (toSurface) {
            memcpy(model.surface.data() + surfaceAt, s.memory.data() + bufferAt, rows->rowLength);
        } else {
            memmove(model.memory.data() + bufferAt, surface.pixels + surfaceAt, rows->rowLength);
        }
    }
    return model;
}

void Copy(Reader &in, Session &s, bool toSurface) {
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    const CopyCall c = ReadCopy(in, s, surface);
    const int32_t refusal =
        StreamRefusal(s, rules::RuleOf(toSurface ? rules::COPY_TO_SURFACE : rules::COPY_FROM_SURFACE), c.stream,
                      c.NullArgument(), c.info);
    const bool copies = refusal == PROCEEDS && MustCopy(c, surface);
    BufferRows rows{};
    if (copies && !BufferRowsOf(s, c, rows)) {
        RestoreSize(s, c.stream, c.altered);
        return;
    }
    const CopyModel expected = RowByRow(s, c, surface, copies ? &rows : nullptr, toSurface);

    const int32_t rc = Run(s, refusal, [&] {
        const ZelRect *rect = c.SurfaceRectArgument(), *bufferRect = c.BufferRectArgument();
        return toSurface ? streamEntries.CopyToSurface(c.stream, c.buffer, c.stride, rect, c.info, bufferRect)
                         : streamEntries.CopyFromSurface(c.stream, c.info, rect, c.buffer, c.stride, bufferRect);
    });
    RestoreSize(s, c.stream, c.altered);
    if (refusal != PROCEEDS) {
        EXPECT(s.memory == expected.memory, "a refused copy wrote the buffer");
        return;
    }
    if (copies) {
        EXPECT(rc == RC_OK, "a copy inside the locked surface answered %d", rc);
    } else {
        EXPECT(OneOf(rc, {RC_OK, RC_LOCK_STATE, RC_BAD_PLACEMENT}), "a copy answered %d", rc);
    }
    EXPECT(s.memory == expected.memory, "the buffer differs from the row-by-row model");
    EXPECT(expected.surface.empty() || SameBytes(surface.pixels, expected.surface.data(), expected.surface.size()),
           "the surface differs from the row-by-row model");
}

// ---- The platform and the host's other doings ----

void AlterLockRecord(Reader &in, Session &s) {
    const uint8_t field = in.Byte() % LOCK_FIELDS;
    const int32_t amount = static_cast<int8_t>(in.Byte());
    LockInfo &info = s.host.info;
    switch (field) {
    case LOCK_RESTORE: info = s.host.lastLock; break;
    case LOCK_SIZE: info.size = static_cast<uint32_t>(amount); break;
    case LOCK_ADDRESS:
        info.surfaceAddress = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(info.surfaceAddress) +
                                                       static_cast<uintptr_t>(2 * amount));
        break;
    default: info.pitch += 2 * amount; break;
    }
}

void ScriptStatus(Reader &in) {
    const int count = in.Byte() % 5;
    if (count == 0) {
        vd::ModelStatus();
        return;
    }
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(in.Pick(STATUS));
    }
    vd::ScriptStatus(words);
}

void SetClock(Reader &in) {
    const uint32_t start = in.Pick(CLOCK_STARTS), step = in.Pick(CLOCK_STEPS);
    const uint32_t before = vd::ClockNow();
    const bool set = vd::UseVirtualClock(start, step);
    EXPECT(set == (step != 0), "a clock step of %u was %s", step, set ? "taken" : "refused");
    EXPECT(set || vd::ClockNow() == before, "a refused clock changed the clock");
}

void PaintDesktop(Reader &in) {
    const bool restore = in.Bit();
    const ZelRect area = Rectangle(in);
    const vd::Rgb colour{in.Byte(), in.Byte(), in.Byte()};
    if (restore) {
        vd::RestoreDesktop(area);
    } else {
        vd::FillDesktop(area, colour);
    }
}

void ScanOut() {
    const vd::Picture screen = vd::ComposeScreen();
    EXPECT(screen.width == vd::CurrentConfig().desktopWidth && screen.height == vd::CurrentConfig().desktopHeight,
           "the screen is not the desktop's size");
    const std::vector<vd::Call> &trace = vd::Trace();
    for (size_t i = trace.size() > 16 ? trace.size() - 16 : 0; i < trace.size(); ++i) {
        vd::Describe(trace[i]);
    }
}

// ---- A session ----

vd::Config ReadConfig(Reader &in) {
    vd::Config c;
    c.info.present = in.Pick(PRESENT);
    c.info.extentA = in.Pick(EXTENTS_A);
    c.info.extentB = in.Pick(EXTENTS_B);
    c.info.displayBits = in.Pick(DISPLAY_BITS);
    c.info.maxSurfaceWidth = in.Pick(MAX_WIDTHS);
    c.info.overlayMemory = in.Pick(OVERLAY_MEMORY);
    c.modeWord = in.Pick(MODE_WORDS);
    c.answerEscapes = in.Pick(ANSWER_ESCAPES) != 0;
    c.pitchAlign = in.Pick(PITCH_ALIGNS);
    c.desktopWidth = in.Pick(DESKTOP_WIDTHS);
    c.desktopHeight = in.Pick(DESKTOP_HEIGHTS);
    return c;
}

void Call(Reader &in, Session &s) {
    const uint8_t op = in.Byte() % OP_COUNT;
    currentOp = OP_NAMES[op];
    switch (op) {
    case OP_OPEN_DRIVER: OpenDriver(in, s); break;
    case OP_CLOSE_DRIVER: CloseDriver(in, s); break;
    case OP_QUERY_STATUS: QueryStatus(in, s); break;
    case OP_NEGOTIATE: Negotiate(in, s); break;
    case OP_OPEN_STREAM: OpenStream(in, s); break;
    case OP_DRIVER_UNSUPPORTED: DriverUnsupported(in, s); break;
    case OP_CLOSE_STREAM: SimpleStreamOp(in, s, rules::CLOSE_STREAM); break;
    case OP_START_VIDEO: SimpleStreamOp(in, s, rules::START_VIDEO); break;
    case OP_STOP_VIDEO: SimpleStreamOp(in, s, rules::STOP_VIDEO); break;
    case OP_SHOW_OVERLAY: SimpleStreamOp(in, s, rules::SHOW_OVERLAY); break;
    case OP_HIDE_OVERLAY: SimpleStreamOp(in, s, rules::HIDE_OVERLAY); break;
    case OP_GET_FORMAT: GetFormat(in, s); break;
    case OP_SET_FORMAT: SetFormat(in, s); break;
    case OP_SET_PLACEMENT: SetPlacement(in, s); break;
    case OP_LOCK: Lock(in, s); break;
    case OP_UNLOCK: Unlock(in, s); break;
    case OP_COPY_TO_SURFACE: Copy(in, s, true); break;
    case OP_COPY_FROM_SURFACE: Copy(in, s, false); break;
    case OP_STREAM_UNSUPPORTED: StreamUnsupported(in, s); break;
    case OP_FAULT: {
        const vd::CallId call = in.Pick(FAULT_CALLS);
        const int nth = 1 + in.Byte() % 16;
        vd::FailCall(call, nth, in.Bit());
        break;
    }
    case OP_CLEAR_FAULTS: vd::ClearFaults(); break;
    case OP_ALTER_LOCK_RECORD: AlterLockRecord(in, s); break;
    case OP_SCRIPT_STATUS: ScriptStatus(in); break;
    case OP_SET_CLOCK: SetClock(in); break;
    case OP_PAINT_DESKTOP: PaintDesktop(in); break;
    default: ScanOut(); break;
    }
    AfterEveryCall(s);
}

// The host closes what it holds once the display works again; afterwards
// nothing is left but blocks whose release the platform refused.
void CloseEverything(Session &s) {
    currentOp = "closing the session";
    totals.faults += static_cast<unsigned long>(vd::InjectedFaults());
    vd::ClearFaults();
    vd::ModelStatus();
    if (s.locked) {
        EXPECT(streamEntries.Unlock(s.streams.front().table) == RC_OK, "the lock cannot be given back");
        s.locked = false;
    }
    for (const LiveStream &l : s.streams) {
        EXPECT(streamEntries.CloseStream(l.table) == RC_OK, "a live stream does not close");
    }
    s.streams.clear();
    if (s.driver == nullptr && (State().directDraw != nullptr || State().primarySurface != nullptr)) {
        // What a failed open left is given up by an open and a close.
        EXPECT(zelDriverProc(MSG_OPEN_DRIVER, 0, &s.driver) == RC_OK, "the driver does not open again");
    }
    if (s.driver != nullptr) {
        EXPECT(driverEntries.CloseDriver(s.driver) == RC_OK, "the driver does not close");
        s.driver = nullptr;
    }
    ExpectNothingHeld();
    EXPECT(State().openTable == nullptr && State().openStreamCount == 0 && State().lockCount == 0,
           "the closed driver's state is not empty");
    EXPECT(State().liveStreams == nullptr, "a closed stream is still live");
    const vd::LiveObjects live = vd::Live();
    EXPECT(live.blocks == vd::InjectedFaults(vd::CallId::GlobalFree), "%s left, %d of them refused by %s",
           live.Describe().c_str(), vd::InjectedFaults(vd::CallId::GlobalFree), vd::CallName(vd::CallId::GlobalFree));
    EXPECT(vd::UseAfterRelease() == 0, "a released object was reached");
}

// A session on a sound display: open, negotiate, stream, lock, copy both
// ways with the pixels compared, unlock, close. Returns the tables.
void CleanSession(DriverTable *driverOut = nullptr, StreamTable *streamOut = nullptr) {
    currentOp = "the clean session";
    vd::Config config;
    config.desktopWidth = 64;
    config.desktopHeight = 48;
    EXPECT(vd::Reset(config), "the display does not reset: %s", vd::Live().Describe().c_str());
    vd::UseVirtualClock(0, 1);
    DriverTable *driver = nullptr;
    EXPECT(zelDriverProc(MSG_OPEN_DRIVER, 0, &driver) == RC_OK, "the driver does not open");
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, records::Placement(32, 16, 8, 8));
    StreamFormat answer;
    EXPECT(driver->QueryStatus(driver) == 1, "QueryStatus");
    EXPECT(driver->NegotiateFormat(driver, REQ_PIXEL_FORMAT | REQ_PLACEMENT, &format, &answer) == RC_OK, "negotiate");
    StreamTable *stream = nullptr;
    EXPECT(driver->OpenStream(driver, &format, &stream) == RC_OK, "the stream does not open");
    EXPECT(stream->ShowOverlay(stream) == RC_OK && stream->StartVideo(stream) == RC_OK, "show and start");
    LockInfo info{};
    EXPECT(stream->Lock(stream, &info) == RC_OK, "the lock is refused");
    uint16_t frame[32 * 16], back[32 * 16] = {};
    for (int i = 0; i < 32 * 16; ++i) {
        frame[i] = static_cast<uint16_t>(i * 977 + 13);
    }
    const ZelRect whole{0, 0, 32, 16};
    EXPECT(stream->CopyToSurface(stream, frame, 64, &whole, &info, &whole) == RC_OK &&
               stream->CopyFromSurface(stream, &info, &whole, back, 64, &whole) == RC_OK,
           "the copies are refused");
    EXPECT(memcmp(frame, back, sizeof frame) == 0, "the pixels did not come back");
    EXPECT(stream->Unlock(stream) == RC_OK && stream->StopVideo(stream) == RC_OK, "unlock and stop");
    if (driverOut != nullptr) {
        *driverOut = *driver;
        *streamOut = *stream;
    }
    EXPECT(stream->CloseStream(stream) == RC_OK && driver->CloseDriver(driver) == RC_OK, "close");
    EXPECT(vd::Live().empty() && vd::UseAfterRelease() == 0, "the clean session left %s",
           vd::Live().Describe().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        logCalls = getenv("ZEL_FUZZ_LOG") != nullptr;
        library::Reload();
        CleanSession(&driverEntries, &streamEntries);
        return true;
    }();
    (void)ready;
    ++totals.inputs;
    currentCall = 0;
    Reader config(data, size < RECORD ? size : RECORD);
    vd::Config display = ReadConfig(config);
    const uint32_t start = config.Pick(CLOCK_STARTS), step = config.Pick(CLOCK_STEPS);
    display.personality = config.Byte() % DIRECTDRAW_KINDS == DIRECTDRAW_DOCUMENTED ? vd::Personality::Documented
                                                                                    : vd::Personality::Default;
    library::Reload(); // the library as just loaded
    EXPECT(vd::Reset(display), "the display does not reset: %s", vd::Live().Describe().c_str());
    vd::UseVirtualClock(start, step == 0 ? 1 : step);

    Session s;
    memset(&s.host, 0, sizeof s.host);
    s.host.foreignDriver.size = DRIVER_TABLE_SIZE;
    s.host.foreignDriver.blockHandle = reinterpret_cast<void *>(0x10010);
    s.host.foreignStream.size = STREAM_TABLE_SIZE;
    s.memory = FreshMemory();
    for (size_t at = RECORD; at < size; at += RECORD) {
        ++currentCall;
        ++totals.calls;
        Reader in(data + at, std::min(RECORD, size - at));
        Call(in, s);
    }
    CloseEverything(s);
    CleanSession();
    return 0;
}
