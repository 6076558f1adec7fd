// A host's session as a fuzz target: the input configures the virtual display
// at reset, then makes calls into both tables with arguments drawn from its
// bytes, among them null pointers, tables of the wrong kind, closed and copied
// tables, altered table words and lock records, buffers inside the surface,
// platform faults anywhere in the session, answering as the display's own or
// as a real display does, lost surfaces, mode changes, a busy blitter, reboots
// of the display, real frames on a real display, the real clock and a second
// thread calling in and firing the desktop's events while the library works.
// After every call the result must be one the operation may give, a refusal
// must have changed nothing, the lock count and the surface handed out must
// agree with the display, no released object may have been reached and every
// copy must match a model that moves one row at a time. A fault never ends the
// checking: after a failure, a fault, a loss or a change of mode, once no
// fault is left to strike, every stream must lock, copy and read back as far
// as the host knows its surface, a Lock answering RC_OK with memory that holds
// the surface's rows, and the screen must then show what the host's calls
// asked, the frame in the overlay where it is shown, unless a call answered a
// failure the display makes without a fault. At the end everything is closed,
// the leak report must be empty, and a clean session must still work. The
// library is never put back as loaded between inputs: each starts on the state
// the previous one's clean session left, and the display is booted again as a
// host finds it, refused while the library holds its objects.
//
// Built with libFuzzer (scripts/fuzz), and as a replay of saved inputs in the
// test suite; a violation prints what failed and aborts.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "library_state.h"
#include "operation_rules.h"
#include "records.h"
#include "session_input.h"
#include "stream/stream.h"
#include "virtual_display.h"
#include "virtual_display/control.h"
#include "virtual_display/screen.h"

namespace {

using namespace fuzz;
using library::State;

constexpr const char *OP_NAMES[] = {"OpenDriver",
                                    "CloseDriver",
                                    "QueryStatus",
                                    "NegotiateFormat",
                                    "OpenStream",
                                    "DriverUnsupported",
                                    "CloseStream",
                                    "StartVideo",
                                    "StopVideo",
                                    "ShowOverlay",
                                    "HideOverlay",
                                    "GetFormat",
                                    "SetFormat",
                                    "SetPlacement",
                                    "Lock",
                                    "Unlock",
                                    "CopyToSurface",
                                    "CopyFromSurface",
                                    "StreamUnsupported",
                                    "Fault",
                                    "ClearFaults",
                                    "AlterLockRecord",
                                    "ScriptStatus",
                                    "SetClock",
                                    "PaintDesktop",
                                    "ScanOut",
                                    "LoseSurfaces",
                                    "ChangeMode",
                                    "BlitterBusy",
                                    "Reboot",
                                    "Cycles"};
static_assert(Count(OP_NAMES) == OP_COUNT, "a name for every operation");

// The host's memory for pixels: guard zones around the part a buffer may use.
constexpr size_t GUARD = 256;
constexpr uint8_t GUARD_BYTE = 0xA7;
constexpr int MAX_CLOSED = 8; // closed tables remembered for reuse as targets

struct Totals {
    unsigned long inputs = 0, calls = 0, faults = 0, answered = 0, probes = 0, screens = 0, events = 0, inCalls = 0;
    ~Totals() {
        if (inputs > 0) {
            fprintf(stderr,
                    "zel-fuzz: %lu inputs, %lu calls, %lu platform faults injected (%lu of them answering as a "
                    "real display does), %lu desktop events from the second thread (%lu of them in a call of the "
                    "library's), %lu streams probed after a failure, %lu screens checked\n",
                    inputs, calls, faults, answered, events, inCalls, probes, screens);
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
    if (logCalls) {
        const std::vector<vd::Call> &trace = vd::Trace();
        fprintf(stderr, "zel-fuzz: the last platform calls:\n");
        for (size_t i = trace.size() > 24 ? trace.size() - 24 : 0; i < trace.size(); ++i) {
            fprintf(stderr, "  %s\n", vd::Describe(trace[i]).c_str());
        }
    }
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

// A fault that struck: the function, and what it answered.
struct Strike {
    vd::CallId id;
    long answer;
};

// Hears every platform call, counting what the trace, which keeps only the
// latest calls and is cleared at a reset, cannot: calls and injected
// faults, the GlobalFree calls refused since the display booted, and the
// faults that struck since struck was last cleared. heard, the calls, is
// for the second thread to read; the library makes platform calls only on
// the thread that runs the session.
struct CallCounter final : vd::Listener {
    unsigned long calls = 0, injected = 0;
    int freesRefused = 0;
    std::atomic<unsigned long> heard{0};
    std::vector<Strike> struck;
    void Heard(const vd::Call &call) override {
        ++calls;
        heard.store(calls);
        injected += call.injected ? 1 : 0;
        freesRefused += call.injected && call.id == vd::CallId::GlobalFree ? 1 : 0;
        if (call.injected) {
            struck.push_back(Strike{call.id, call.result});
            totals.answered += std::find(std::begin(FAULT_ANSWERS) + 1, std::end(FAULT_ANSWERS),
                                         static_cast<HRESULT>(call.result)) != std::end(FAULT_ANSWERS)
                                   ? 1
                                   : 0;
        }
    }
    void AfterReset() override { freesRefused = 0; }
} counter;

// The calls the last n platform calls of the trace were.
std::vector<const vd::Call *> LastCalls(unsigned long n) {
    const std::vector<vd::Call> &trace = vd::Trace();
    std::vector<const vd::Call *> last;
    for (size_t i = trace.size() - std::min<size_t>(n, trace.size()); i < trace.size(); ++i) {
        last.push_back(&trace[i]);
    }
    return last;
}

// The tables as the library hands them out, taken once from a clean session:
// every call goes through their entries, as a host's does.
DriverTable driverEntries;
StreamTable streamEntries;

// ---- A second thread ----

struct Session;

// What a desktop does: a paint, a loss, a change of mode, the blitter busy
// or idle. fire does it, on either thread; learn is what the host's model
// makes of it, on the session's thread once it came.
enum EventKind : uint8_t { EVENT_NONE = 0, EVENT_PAINT = 1, EVENT_LOSS = 2, EVENT_MODE = 4, EVENT_BLITTER = 8 };
struct DesktopEvent {
    uint8_t kind = EVENT_NONE;
    std::function<void()> fire;
    std::function<void(Session &)> learn;
    uint32_t after = 0; // the platform calls of the call it comes in before it
};

// Waits while wait holds, at most a few seconds: a thread that does not
// answer holds a lock the other needs.
template <typename Wait> void WaitWhile(Wait wait, const char *what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (wait()) {
        EXPECT(std::chrono::steady_clock::now() < until, "%s", what);
        std::this_thread::yield();
    }
}

// Calls that need no display, made while the session runs, each taking the
// library's lock and answering at once: one that waits for ever finds a
// lock a call of the session did not give back. Between them it fires the
// desktop's events the session hands it, while the session's thread is
// inside a call of the library's: never while that thread reads the
// display's views, whose pixels a change of mode takes away.
class SecondThread {
  public:
    void Start() {
        thread_ = std::thread([this] { Loop(); });
    }
    // The event comes once the session's thread has made after platform
    // calls more, or once Close is called, whichever is first.
    void Open(const DesktopEvent &event) {
        fire_ = event.fire;
        target_ = counter.heard.load() + event.after;
        closing_.store(false);
        fired_.store(false);
        armed_.store(true);
    }
    // Returns once the event came.
    void Close() {
        ++totals.events;
        closing_.store(true);
        WaitWhile([this] { return !fired_.load(); }, "the second thread's event does not come");
        armed_.store(false);
    }
    void Finish() {
        if (!thread_.joinable()) {
            return;
        }
        const unsigned long seen = calls_.load();
        WaitWhile([&] { return calls_.load() < seen + 2; },
                  "the second thread's calls wait: the library's lock was not given back");
        stop_ = true;
        thread_.join();
    }

  private:
    void Loop() {
        while (!stop_) {
            if (armed_.load() && !fired_.load() && (closing_.load() || counter.heard.load() >= target_)) {
                fire_();
                fired_.store(true);
                continue;
            }
            EXPECT(driverEntries.QueryStatus(nullptr) == QUERY_NULL_TABLE &&
                       driverEntries.NegotiateFormat(nullptr, 0, nullptr, nullptr) == RC_BAD_REQUEST &&
                       zelDriverProc(0, 0, nullptr) == RC_UNKNOWN_MESSAGE,
                   "a call of the second thread answered otherwise");
            ++calls_;
            std::this_thread::yield();
        }
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> calls_{0};
    std::function<void()> fire_;
    unsigned long target_ = 0;
    std::atomic<bool> armed_{false}, closing_{false}, fired_{false};
};

struct LiveStream {
    StreamTable *table;
    StreamFormat format; // the one last passed to OpenStream or SetFormat
};

// What the host knows of the overlay surface all streams share. Faults do
// not change it: what a fault left undone the next call that reaches the
// surfaces does.
enum class SurfaceKnown {
    Present,    // there, or owed: the next Lock with no fault hands it out
    Gone,       // none: none made since the driver opened, or since a resize made one at neither size
    Unmakeable, // the display's mode cannot hold it: Lock answers RC_SURFACE_LOST until a placement it holds
    Unknown,    // after a failed OpenStream where the streams had none, which may leave them the one it made
};

// The size of that surface as the host made it, for the pitch of a Lock:
// a rectangle's width and height as 32-bit words, as the request carries
// them.
struct SurfaceSize {
    bool known = false;
    uint32_t width = 0, height = 0;
    static SurfaceSize Of(const ZelRect &r) {
        return SurfaceSize{true, static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left),
                           static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top)};
    }
};

// What the host's calls asked the screen to show. The library shows it once
// a call that reaches the surfaces answers RC_OK with no fault left: a call
// the display refused, or a loss, leaves what the call asked, or what was
// shown, owed, and the next call makes it.
struct ShownModel {
    bool known = true; // visible, and where it is visible its rectangles and key
    bool visible = false;
    bool rectsKnown = true; // the active rectangles, which a show shows at
    ZelRect src{}, dst{};
    uint32_t key = 0;
    // The rectangles are those of a SetPlacement that answered RC_OK: the
    // display takes them shown.
    bool placedRects = false;
    // The library keeps the fill of the last placement and paints it again
    // after a loss once there is a surface; keyLost: the desktop may have
    // lost it since, painted over or drawn again with no surface to put it
    // back for.
    bool fillKnown = true;
    bool filled = false, keyLost = false;
    ZelRect fillRect{};
    uint32_t fillKey = 0;
    // What the host asked may be what the display refuses without a fault
    // (a show at a format's rectangles, a placement it refused): until it
    // is shown, Lock may say so.
    bool mayRefuse = false;
    // A remake a change of mode still owes keys the overlay and its fill
    // as the format put into effect last chose, over what the calls asked
    // since: where that may be another key, which one shows is not known.
    bool keyUnsure = false;
    bool KeyOnDesktop() const { return fillKnown && filled && !keyLost && !keyUnsure; }
};

struct Session {
    DriverTable *driver = nullptr;
    std::vector<LiveStream> streams;
    std::vector<DriverTable *> closedDrivers;
    std::vector<StreamTable *> closedStreams;
    bool locked = false;

    // The display the input boots, and its clock.
    vd::Config display;
    bool realClock = false;
    uint32_t clockStart = 0, clockStep = 1;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // A 1920 x 1080 desktop, whose screen is composed only at the end,
    // with one frame.
    bool realDisplay = false;

    // The handle the open driver's table held as handed out, and that of
    // the table closed before it.
    void *driverHandle = nullptr, *oldDriverHandle = nullptr;
    // A block the host allocated itself, for its table's handle word.
    HGLOBAL hostBlock = nullptr;
    int staleCalls = 0; // calls made on purpose on a released surface
    int cyclesLeft = CYCLES_BUDGET;
    // A fault struck in the last call; the last call failed past its checks.
    bool struck = false, failed = false;
    // Of the faults that struck in it, one answered as a surface lost that
    // the library restores (recoverable), or a restore answered that the
    // mode was left, which makes the surfaces anew (remade: since the
    // record began).
    bool recoverable = false, remade = false;

    // The second thread, where the input has one; the event an event's
    // record handed it for the next record's call, the one that call
    // takes, and the kinds of those that came in the last call (disturbed).
    SecondThread *second = nullptr;
    DesktopEvent pending, ticket;
    uint8_t disturbed = 0;
    // A loss or a change of mode came while the library worked on the last
    // call: what the call left may be gone already, and it may say so.
    bool Disturbed() const { return (disturbed & (EVENT_LOSS | EVENT_MODE)) != 0; }

    SurfaceKnown surface = SurfaceKnown::Gone;
    SurfaceSize size;
    ShownModel shown;
    // A change of mode since which no call has told that nothing is owed.
    bool remakeOwed = false;
    // The format last put into effect, whose key a remake after a change of
    // mode puts back the overlay and its fill with.
    StreamFormat lastFormat{};
    bool lastFormatKnown = false;
    // A fault struck or a call failed since the screen was last checked.
    bool unsettled = false;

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
    // The host's memory as the calls so far must have left it.
    std::vector<uint8_t> expectedMemory;
    size_t arena = SMALL_MEMORY; // the part between the guards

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
    } else if (kind == PLACEMENT_FRAME) {
        // The frame's size picked by the first size byte, shown scaled.
        const Size frame = FRAME_SIZES[(width - 1) % Count(FRAME_SIZES)];
        const Size scale = in.Pick(SCALES);
        const int32_t shownWidth = frame.width * scale.width / scale.height;
        const int32_t shownHeight = frame.height * scale.width / scale.height;
        p = HostPlacement(frame.width, frame.height, ZelRect{0, 0, 1920, 1080},
                          ZelRect{x, y, x + shownWidth, y + shownHeight});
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
    unsigned long calls;
    vd::LiveObjects live;
};

Snapshot Take(const Session &s) { return Snapshot{State(), s.host, counter.calls, vd::Live()}; }

bool SameBytes(const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; }

void ExpectUnchanged(const Session &s, const Snapshot &before) {
    EXPECT(counter.calls == before.calls, "a refused call made a platform call: %s",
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
const std::vector<uint8_t> &FreshMemory(size_t arena) {
    static std::vector<uint8_t> small, frames;
    std::vector<uint8_t> &memory = arena == SMALL_MEMORY ? small : frames;
    if (memory.empty()) {
        memory.assign(GUARD + arena + GUARD, GUARD_BYTE);
        for (size_t i = 0; i < arena; ++i) {
            memory[GUARD + i] = static_cast<uint8_t>(i * 31 + 7);
        }
    }
    return memory;
}

// The surface the library keeps as the display sees it, and the one the
// display scans out (exists only while an overlay update placed one).
vd::SurfaceView LibrarySurface() { return vd::SurfaceOf(State().overlay.overlaySurface); }
bool SurfacesLost() {
    return vd::SurfaceOf(State().primarySurface).lost || vd::SurfaceOf(State().overlay.overlaySurface).lost;
}

void AfterEveryCall(Session &s) {
    EXPECT(State().lockCount == (s.locked ? 1 : 0), "lockCount is %d, the host holds %s", State().lockCount,
           s.locked ? "the lock" : "no lock");
    EXPECT(State().openStreamCount == static_cast<int32_t>(s.streams.size()), "openStreamCount %d with %zu live",
           State().openStreamCount, s.streams.size());
    EXPECT(vd::UseAfterRelease() == s.staleCalls, "a call reached a released object");
    EXPECT(vd::ReleasedKept() <= static_cast<int>(vd::RELEASED_KEPT), "the display keeps %d released objects",
           vd::ReleasedKept());
    EXPECT(vd::UnlockedWrites() == 0, "overlay memory was written while its surface was not locked");
    // A loss takes the surface's own lock with it.
    const vd::SurfaceView surface = LibrarySurface();
    EXPECT(!s.locked || !State().overlay.underLock || surface.locked || surface.lost,
           "the host holds the lock, the surface's own lock is not held");
    if (s.driver != nullptr) {
        EXPECT(SameEntries(*s.driver), "the driver table changed");
    }
    for (const LiveStream &l : s.streams) {
        EXPECT(SameEntries(*l.table), "a stream table changed");
    }
    const std::vector<uint8_t> &fresh = FreshMemory(s.arena);
    EXPECT(SameBytes(s.memory.data(), fresh.data(), GUARD) &&
               SameBytes(s.memory.data() + GUARD + s.arena, fresh.data() + GUARD + s.arena, GUARD),
           "a guard zone was written");
}

// What the answers of the faults that struck in a call tell: a surface lost
// is restored where the call that answered so was one the library makes
// again after a restore, and a restore that finds the display in another
// mode makes the surfaces anew, every key in the depth of the format put
// into effect last.
void LearnAnswers(Session &s) {
    using vd::CallId;
    const std::vector<Strike> &struck = counter.struck;
    const CallId again[] = {CallId::IsLost, CallId::Lock,        CallId::UpdateOverlay,
                            CallId::Blt,    CallId::SetColorKey, CallId::GetSurfaceDesc};
    s.recoverable = struck.size() == 1 && struck[0].answer == DDERR_SURFACELOST &&
                    std::find(std::begin(again), std::end(again), struck[0].id) != std::end(again);
    for (const Strike &strike : struck) {
        s.remade = s.remade || (strike.id == CallId::Restore && strike.answer == DDERR_WRONGMODE);
    }
}

// Runs a call. refusal is the code the first checks must give, PROCEEDS
// when they all pass; a refusal must leave everything as it was. Whatever
// fails, the host's records stay as they were but for partial, a record the
// operation fills step by step (NegotiateFormat's answer). Notes whether a
// fault struck and whether the call failed past its checks.
template <typename Call> int32_t Run(Session &s, int32_t refusal, Call call, const StreamFormat *partial = nullptr) {
    Snapshot before = Take(s);
    const unsigned long injected = counter.injected;
    counter.struck.clear();
    const bool event = static_cast<bool>(s.ticket.fire);
    if (event) {
        s.second->Open(s.ticket);
    }
    const int32_t rc = call();
    if (event) {
        ++totals.inCalls;
        s.second->Close();
        s.disturbed = s.ticket.kind;
        s.ticket.fire = nullptr; // came: left to learn
    }
    s.struck = counter.injected != injected;
    s.failed = refusal == PROCEEDS && rc < 0;
    LearnAnswers(s);
    if (logCalls) {
        fprintf(stderr, "  %3d %-18s -> %d%s%s\n", currentCall, currentOp, rc, s.struck ? " (a fault struck)" : "",
                event ? " (a desktop event came)" : "");
        for (const Strike &strike : counter.struck) {
            fprintf(stderr, "      %s answered 0x%lX\n", vd::CallName(strike.id),
                    static_cast<unsigned long>(strike.answer));
        }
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

// A word of a table altered for one call, put back after it while the
// table is live.
struct AlteredWord {
    uint32_t *word = nullptr;
    uint32_t was = 0;
    void Alter(void *table, size_t index, uint32_t value) {
        word = static_cast<uint32_t *>(table) + index;
        was = *word;
        *word = value;
    }
    void PutBack() {
        if (word != nullptr) {
            *word = was;
            word = nullptr;
        }
    }
};

// The block handle a stream's table holds beyond its 64 bytes, as the host
// can read it.
uint32_t StreamHandleWord(const StreamTable *stream) {
    uint32_t handle;
    memcpy(&handle, reinterpret_cast<const uint8_t *>(stream) + STREAM_TABLE_SIZE, sizeof handle);
    return handle;
}

uint32_t HandleWord(const void *handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// A handle the host leaves in its driver table's handle word.
uint32_t HandleValue(Reader &in, Session &s) {
    switch (in.Byte() % HANDLE_KINDS) {
    case HANDLE_GARBAGE: return in.Word();
    case HANDLE_NULL: return 0;
    case HANDLE_STREAM: {
        const uint8_t which = in.Byte();
        return s.streams.empty() ? 0 : StreamHandleWord(s.streams[which % s.streams.size()].table);
    }
    case HANDLE_HOST_BLOCK:
        if (s.hostBlock == nullptr) {
            s.hostBlock = GlobalAlloc(GMEM_MOVEABLE, 16); // null when a fault strikes it
        }
        return HandleWord(s.hostBlock);
    default: return HandleWord(s.oldDriverHandle);
    }
}

// A table the host passes where a driver table belongs; altered holds the
// word of the open table altered for the call.
DriverTable *DriverArgument(Reader &in, Session &s, AlteredWord &altered) {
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
    default: {
        // Nine words: the size, six entries, the zero word and the handle.
        const size_t index = in.Byte() % 9;
        const uint32_t value = index == 0 ? in.Pick(ALTERED_SIZES) : index == 8 ? HandleValue(in, s) : in.Word();
        if (s.driver != nullptr) {
            altered.Alter(s.driver, index, value);
        }
        return s.driver;
    }
    }
}

StreamTable *StreamArgument(Reader &in, Session &s, AlteredWord &altered) {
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
    default: {
        // Sixteen words: the size, fourteen entries and the zero word.
        const size_t index = in.Byte() % 16;
        const uint32_t value = index == 0 ? in.Pick(ALTERED_SIZES) : in.Word();
        if (live != nullptr) {
            altered.Alter(live->table, index, value);
            return live->table;
        }
        return nullptr;
    }
    }
}

// Puts back a word the host altered, if the table is still live.
void PutBack(Session &s, DriverTable *table, AlteredWord &altered) {
    if (table == s.driver) {
        altered.PutBack();
    }
}
void PutBack(Session &s, StreamTable *table, AlteredWord &altered) {
    if (s.Find(table) != nullptr) {
        altered.PutBack();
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

// ---- What the host expects to see ----

// The key a format puts into effect on a display of the given depth, as the
// header states it: the format's own with FLAG_OWN_COLOR_KEY and
// KEY_SELECT_OWN, else DEFAULT_COLOR_KEY; an 8-bit display has none above
// 255 and takes 253 for it, a 16-bit one takes the default as 5-6-5 magenta.
uint32_t KeyOf(const StreamFormat &format, uint32_t displayBits) {
    const bool own = (format.flags & FLAG_OWN_COLOR_KEY) != 0 && format.keySelect == KEY_SELECT_OWN;
    const uint32_t key = own ? format.colorKey : DEFAULT_COLOR_KEY;
    if (displayBits == 8) {
        return key <= 255 ? key : 253;
    }
    return displayBits == 16 && key == DEFAULT_COLOR_KEY ? 0xF81Fu : key;
}
uint32_t KeyOf(const LiveStream &stream) { return KeyOf(stream.format, vd::CurrentConfig().info.displayBits); }

// Nothing of the driver's on the screen, and no surface, as at an open or
// after a close.
void NothingShown(Session &s) {
    s.shown = ShownModel{};
    s.remakeOwed = false;
    s.surface = SurfaceKnown::Gone;
    s.size = SurfaceSize{};
    s.lastFormatKnown = false;
}

// A format put into effect: the overlay hidden at its rectangles, the fill
// of the last placement no longer kept.
void FormatApplied(Session &s, const StreamFormat &format) {
    ShownModel &m = s.shown;
    m.known = m.fillKnown = m.rectsKnown = true;
    m.visible = m.placedRects = m.filled = m.mayRefuse = false;
    m.src = format.placement.overlaySrcRect;
    m.dst = format.placement.overlayDstRect;
    m.keyUnsure = false;
    s.lastFormat = format;
    s.lastFormatKnown = true;
}

// The overlay shown with key as a call asked: where a remake is still
// owed, it may take the key of the format put into effect last.
void KeyAsked(Session &s, uint32_t key) {
    s.shown.key = key;
    s.shown.keyUnsure =
        s.remakeOwed && (!s.lastFormatKnown || KeyOf(s.lastFormat, vd::CurrentConfig().info.displayBits) != key);
}

// Whether the display in its mode now makes the surface the library's
// record asks for, as a remake after a change of mode makes it, with no
// other surface holding overlay memory: by the display's own measure.
bool TheModeHoldsTheSurface() {
    const DDSURFACEDESC &record = State().overlay.overlayDesc;
    const vd::Mode mode = vd::CurrentMode();
    if (static_cast<LONG>(record.dwWidth) <= 0 || static_cast<LONG>(record.dwHeight) <= 0 ||
        record.dwWidth > mode.maxSurfaceWidth) {
        return false;
    }
    const DDPIXELFORMAT &pf = record.ddpfPixelFormat;
    const vd::OverlayNeed need =
        vd::OverlayNeedOf(record.dwWidth, record.dwHeight, (pf.dwFlags & DDPF_FOURCC) != 0 ? pf.dwFourCC : 0);
    return need.pitch <= static_cast<uint64_t>(INT32_MAX) && need.bytes <= mode.overlayMemory;
}

// Whether the desktop holds key over the part of area on it, as the fill
// leaves it: the key's low bytes in each pixel.
bool KeyOnDesktop(const ZelRect &area, uint32_t key) {
    const vd::SurfaceView desktop = vd::Desktop();
    const uint32_t bytes = vd::DesktopBytesPerPixel();
    const int64_t x0 = std::max<int64_t>(area.left, 0), y0 = std::max<int64_t>(area.top, 0);
    const int64_t x1 = std::min<int64_t>(area.right, desktop.width),
                  y1 = std::min<int64_t>(area.bottom, desktop.height);
    if (x1 <= x0) {
        return true;
    }
    std::vector<uint8_t> row(static_cast<size_t>(x1 - x0) * bytes);
    for (size_t at = 0; at < row.size(); at += bytes) {
        memcpy(&row[at], &key, bytes); // little-endian: the low bytes
    }
    for (int64_t y = y0; y < y1; ++y) {
        if (!SameBytes(desktop.pixels + y * desktop.pitch + x0 * bytes, row.data(), row.size())) {
            return false;
        }
    }
    return true;
}

bool SameRect(const RECT &a, const ZelRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// After a call answered RC_OK that had to reach both surfaces: neither is
// lost, and no call told success on a surface it did not restore.
// A loss or a change of mode that came while the library worked may have
// come after its last call on the surfaces.
void ExpectRestored(const Session &s, const char *what) {
    EXPECT(s.Disturbed() || !SurfacesLost(), "%s answered RC_OK with a surface lost", what);
}

// ---- The operations ----

void HandOutDriver(Session &s, DriverTable *table) {
    EXPECT(table != nullptr && SameEntries(*table), "the new driver table is not filled");
    EXPECT(s.Find(reinterpret_cast<StreamTable *>(table)) == nullptr, "the driver table is a live stream's block");
    s.HandedOut(table);
    s.driver = table;
    s.driverHandle = table->blockHandle;
    NothingShown(s);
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

// A close frees the table the open handed out, one block, whatever its
// handle word holds.
void ExpectOwnBlockFreed(const Session &s, const Snapshot &before) {
    char own[32];
    snprintf(own, sizeof own, "%p", s.driverHandle);
    int frees = 0, refused = 0;
    for (const vd::Call *call : LastCalls(counter.calls - before.calls)) {
        if (call->id == vd::CallId::GlobalFree) {
            ++frees;
            refused += call->injected ? 1 : 0;
            EXPECT(call->detail == own, "CloseDriver freed %s, its table's block is %s", call->detail.c_str(), own);
        }
    }
    EXPECT(frees == 1, "CloseDriver made %d frees", frees);
    const int freed = before.live.blocks - vd::Live().blocks;
    EXPECT(freed == 1 - refused, "CloseDriver freed %d blocks", freed);
}

void CloseDriver(Reader &in, Session &s) {
    AlteredWord altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const int32_t refusal = table == nullptr                                        ? RC_NULL_POINTER
                            : table != s.driver || table->size != DRIVER_TABLE_SIZE ? RC_BAD_SIZE
                            : !s.streams.empty()                                    ? RC_STREAMS_OPEN
                                                                                    : PROCEEDS;
    const Snapshot before = Take(s);
    const int32_t rc = Run(s, refusal, [&] { return driverEntries.CloseDriver(table); });
    if (refusal != PROCEEDS) {
        PutBack(s, table, altered);
        return;
    }
    EXPECT(rc == RC_OK, "close answered %d", rc);
    ExpectOwnBlockFreed(s, before);
    Session::Remember(s.closedDrivers, s.driver);
    s.driver = nullptr;
    s.oldDriverHandle = s.driverHandle;
    s.driverHandle = nullptr;
    ExpectNothingHeld();
    NothingShown(s);
}

void QueryStatus(Reader &in, Session &s) {
    AlteredWord altered;
    DriverTable *table = DriverArgument(in, s, altered);
    const Snapshot before = Take(s);
    const int32_t rc = Run(s, table == nullptr ? 0 : PROCEEDS, [&] { return driverEntries.QueryStatus(table); });
    PutBack(s, table, altered);
    if (table != nullptr) {
        EXPECT(rc == 1 || rc == 2, "QueryStatus answered %d", rc);
        EXPECT(counter.calls <= before.calls + 1, "QueryStatus made more than its escape");
        EXPECT(SameBytes(&State(), &before.state, sizeof State()), "QueryStatus changed the state");
    }
}

void Negotiate(Reader &in, Session &s) {
    AlteredWord altered;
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
    PutBack(s, table, altered);
    if (!refused) {
        EXPECT(OneOf(rc, {RC_OK, RC_BAD_REQUEST, RC_BAD_FLAGS, RC_BAD_OPTION, RC_BAD_PIXEL_FORMAT, RC_BAD_PLACEMENT,
                          RC_NO_VIDEO_MEMORY, RC_TOO_WIDE}),
               "NegotiateFormat answered %d", rc);
        EXPECT(counter.calls == before.calls, "NegotiateFormat made a platform call");
        EXPECT(SameBytes(&State(), &before.state, sizeof State()), "NegotiateFormat changed the state");
        EXPECT(output == input || SameBytes(input, &before.host.format, sizeof *input), "the input was written");
    }
}

void OpenStream(Reader &in, Session &s) {
    AlteredWord altered;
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
    PutBack(s, table, altered);
    if (refusal != PROCEEDS) {
        return;
    }
    EXPECT(OneOf(rc, {RC_OK, RC_NO_MEMORY, RC_OVERLAY_FAILED}), "OpenStream answered %d", rc);
    // A surface made for the stream where the streams had none, at its size.
    const bool madeOne = s.surface == SurfaceKnown::Gone;
    if (rc != RC_OK) {
        EXPECT(s.host.streamSlot == nullptr, "a failed OpenStream wrote the result slot");
        // The block was refused before anything reached the display;
        // otherwise its format may have been put into effect, or not.
        if (rc != RC_NO_MEMORY) {
            ShownModel &m = s.shown;
            m.known = m.known && !m.visible;
            m.fillKnown = m.fillKnown && !m.filled;
            m.placedRects = m.rectsKnown = false; // perhaps the format's now
            s.lastFormatKnown = false;
            // A surface it made where the streams had none may stay, theirs now.
            if (madeOne || s.surface == SurfaceKnown::Unknown) {
                s.surface = SurfaceKnown::Unknown;
                s.size = SurfaceSize{};
            }
        }
        return;
    }
    StreamTable *stream = s.host.streamSlot;
    EXPECT(stream != nullptr && SameEntries(*stream), "the new stream table is not filled");
    EXPECT(s.Find(stream) == nullptr && reinterpret_cast<void *>(stream) != s.driver, "a live table handed out again");
    EXPECT(vd::Live().blocks == before.blocks + 1, "OpenStream left %d blocks, not %d", vd::Live().blocks,
           before.blocks + 1);
    ExpectRestored(s, "OpenStream");
    s.HandedOut(stream);
    s.streams.push_back(LiveStream{stream, s.host.format});
    if (madeOne) {
        const ZelRect &r = s.host.format.placement.surfaceRect;
        s.size = SurfaceSize::Of(r);
    } else if (s.surface == SurfaceKnown::Unknown) {
        s.size = SurfaceSize{}; // made for it, or the one a failed open left
    }
    s.surface = SurfaceKnown::Present;
    FormatApplied(s, s.host.format); // placed at the format's rectangles, hidden
}

void DriverUnsupported(Reader &in, Session &s) {
    const bool sixth = in.Bit();
    AlteredWord altered;
    DriverTable *table = DriverArgument(in, s, altered);
    Run(s, RC_NOT_SUPPORTED,
        [&] { return sixth ? driverEntries.Unsupported6(table, 6) : driverEntries.Unsupported5(table, 5); });
    PutBack(s, table, altered);
}

// A stream operation's target as the input picks it; the call is run after
// the first checks' code is known, and the altered word is put back after it.
struct StreamCall {
    Session &s;
    AlteredWord altered;
    StreamTable *stream;
    StreamCall(Reader &in, Session &session) : s(session), stream(StreamArgument(in, session, altered)) {}

    // True when the first checks pass; rc is what the call answered.
    template <typename F> bool Proceeds(rules::Operation operation, bool nullArgument, F call, int32_t &rc) {
        const int32_t refusal = StreamRefusal(s, rules::RuleOf(operation), stream, nullArgument);
        rc = Run(s, refusal, [&] { return call(stream); });
        // A size word altered to another than 64 closes nothing; a close
        // with another word altered frees the table.
        if (operation != rules::CLOSE_STREAM || refusal != PROCEEDS) {
            PutBack(s, stream, altered);
        }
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
    ShownModel &m = s.shown;
    if (op == rules::HIDE_OVERLAY || op == rules::CLOSE_STREAM) {
        // Hidden, or without a surface never shown, whatever the display said.
        m.visible = m.mayRefuse = false;
        m.known = true;
    } else if (op == rules::SHOW_OVERLAY && s.surface == SurfaceKnown::Unknown) {
        m.known = false; // shown where there is a surface, and nothing called where there is none
    } else if (op == rules::SHOW_OVERLAY && s.surface != SurfaceKnown::Gone) {
        // Shown at the rectangles placed last, once the display takes it; at
        // a format's the display may refuse it.
        m.visible = true;
        m.known = m.known && m.rectsKnown;
        KeyAsked(s, KeyOf(*s.Find(c.stream)));
        m.mayRefuse = m.mayRefuse || !m.placedRects;
    }
    if (op == rules::CLOSE_STREAM) {
        s.streams.erase(
            std::find_if(s.streams.begin(), s.streams.end(), [&](const LiveStream &l) { return l.table == c.stream; }));
        Session::Remember(s.closedStreams, c.stream);
    }
    if (op == rules::STOP_VIDEO || op == rules::CLOSE_STREAM) {
        // Once the display driver took the stop, the engine is stopped.
        const std::vector<vd::Call> &trace = vd::Trace();
        for (size_t i = std::min(traced, trace.size()); i < trace.size(); ++i) {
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
        if (rc == RC_OK) {
            ExpectRestored(s, "SetFormat");
        }
        // Hidden at the format's rectangles, or owed so where the display
        // refused it; where the streams have no surface nothing is placed,
        // and the rectangles stay.
        if (s.surface == SurfaceKnown::Present || s.surface == SurfaceKnown::Unmakeable) {
            FormatApplied(s, *format);
        } else {
            ShownModel &m = s.shown;
            m.visible = m.mayRefuse = false;
            m.known = true;
            m.rectsKnown = m.rectsKnown && s.surface == SurfaceKnown::Gone;
            s.lastFormat = *format;
            s.lastFormatKnown = true;
        }
    }
}

// Whether the display shows the overlay at src and dst on a surface of the
// host's size, as it takes a show: a source inside the surface, neither
// rectangle empty. Unknown where the size is.
bool ShowTaken(const ZelRect &src, const ZelRect &dst, const SurfaceSize &size) {
    return size.known && src.left >= 0 && src.top >= 0 && src.right <= static_cast<int64_t>(size.width) &&
           src.bottom <= static_cast<int64_t>(size.height) && src.left < src.right && src.top < src.bottom &&
           dst.left < dst.right && dst.top < dst.bottom;
}

// A SetPlacement past its checks: what it answered, as the host sees it.
void Placed(Session &s, const LiveStream &stream, const PlacementBlock &p, int32_t rc) {
    EXPECT(OneOf(rc, {RC_OK, RC_OVERLAY_FAILED, RC_NO_VIDEO_MEMORY, RC_SURFACE_LOST}), "SetPlacement answered %d", rc);
    ShownModel &m = s.shown;
    const uint32_t key = KeyOf(stream);
    if (rc == RC_OK) {
        ExpectRestored(s, "SetPlacement");
        // Shown at the placement with the stream's key, painted where the
        // destination lies on the desktop, unless the desktop took it away
        // since.
        const vd::OverlayView shown = vd::Overlay();
        EXPECT(s.Disturbed() || (shown.visible && shown.surface.pixels == LibrarySurface().pixels),
               "SetPlacement answered RC_OK with the overlay surface not shown");
        EXPECT(s.Disturbed() || (SameRect(shown.src, p.overlaySrcRect) && SameRect(shown.dst, p.overlayDstRect)),
               "SetPlacement answered RC_OK with the overlay elsewhere");
        EXPECT(s.Disturbed() || shown.key == key, "SetPlacement answered RC_OK with the overlay keyed 0x%X, not 0x%X",
               shown.key, key);
        EXPECT(s.Disturbed() || (s.disturbed & EVENT_PAINT) != 0 || KeyOnDesktop(p.overlayDstRect, key),
               "SetPlacement answered RC_OK without the key 0x%X on the desktop", key);
        s.remakeOwed = false; // nothing is owed
    }
    if (rc == RC_OK || rc == RC_OVERLAY_FAILED) {
        // The surface at the placement's size, the overlay shown at its
        // rectangles and the destination painted, or owed so where the
        // display refused it; without a fault, it refuses only a show it
        // never takes, or a surface the mode cannot hold, which a remake on
        // the way gave up.
        s.surface = rc == RC_OK || TheModeHoldsTheSurface() ? SurfaceKnown::Present : SurfaceKnown::Unmakeable;
        s.size = SurfaceSize::Of(p.surfaceRect);
        m = ShownModel{};
        m.visible = m.filled = true;
        m.src = p.overlaySrcRect;
        m.dst = m.fillRect = p.overlayDstRect;
        m.fillKey = key;
        KeyAsked(s, key);
        m.placedRects = ShowTaken(m.src, m.dst, s.size);
        m.mayRefuse = !m.placedRects;
        return;
    }
    // After a resize that failed the overlay is not shown; a surface made
    // at either size is there, described by the next Lock if not before.
    m.visible = m.placedRects = false;
    m.known = true;
    s.surface = rc == RC_SURFACE_LOST ? SurfaceKnown::Gone : SurfaceKnown::Present;
    s.size = SurfaceSize{};
}

// SetPlacement on a stream the host holds, with the placement in its records.
int32_t PlaceStream(Session &s, StreamCall &c) {
    const PlacementBlock *placement = &s.host.placement;
    int32_t rc;
    if (c.Proceeds(
            rules::SET_PLACEMENT, false, [&](StreamTable *t) { return streamEntries.SetPlacement(t, placement); },
            rc)) {
        Placed(s, *s.Find(c.stream), *placement, rc);
    }
    return rc;
}

void SetPlacement(Reader &in, Session &s) {
    StreamCall c(in, s);
    const bool nullPlacement = in.Bit();
    s.host.placement = Placement(in);
    if (nullPlacement) {
        int32_t rc;
        c.Proceeds(
            rules::SET_PLACEMENT, true, [](StreamTable *t) { return streamEntries.SetPlacement(t, nullptr); }, rc);
        return;
    }
    PlaceStream(s, c);
}

// The surface a Lock that answered RC_OK handed out: the one the display
// scans out, if it scans one out, and no surface of the driver's lost.
void ExpectHandedOut(const Session &s, const LockInfo &info) {
    const vd::SurfaceView surface = LibrarySurface();
    EXPECT(surface.exists && info.surfaceAddress == surface.pixels && info.pitch == surface.pitch,
           "Lock handed out %p pitch %d, the live surface is at %p pitch %d", info.surfaceAddress, info.pitch,
           static_cast<void *>(surface.pixels), surface.pitch);
    const vd::SurfaceView scanned = vd::Overlay().surface;
    EXPECT(!scanned.exists || (scanned.pixels == surface.pixels && scanned.pitch == surface.pitch),
           "Lock handed out %p, the display scans out %p", info.surfaceAddress, static_cast<void *>(scanned.pixels));
    ExpectRestored(s, "Lock");
}

// A Lock past its checks, as the host knows its surface: one it knows is
// there is handed out unless a fault struck; one it knows is gone is not.
void Locked(Session &s, const LockInfo &info, int32_t rc) {
    EXPECT(OneOf(rc, {RC_OK, RC_SURFACE_LOST}), "Lock answered %d", rc);
    // A surface the display answered lost once, on a call made again after
    // a restore, is restored and handed out.
    EXPECT(rc == RC_OK || (s.struck && !s.recoverable) || s.Disturbed() || s.surface != SurfaceKnown::Present ||
               s.shown.mayRefuse,
           "Lock answered RC_SURFACE_LOST on a surface the host knows is there, with %s",
           s.struck ? "one surface lost that a restore brings back" : "no fault");
    EXPECT(rc != RC_OK || s.surface != SurfaceKnown::Gone,
           "Lock answered RC_OK with no surface made since one was lost");
    // A change of mode on the way may hold it.
    EXPECT(rc != RC_OK || (s.disturbed & EVENT_MODE) != 0 || s.surface != SurfaceKnown::Unmakeable,
           "Lock answered RC_OK in a mode that cannot hold the surface");
    if (rc != RC_OK) {
        return; // what a loss, a remake or a fault left owed is still to be done
    }
    ExpectHandedOut(s, info);
    // The memory holds the rows of the surface the host made.
    const vd::SurfaceView surface = LibrarySurface();
    EXPECT(!s.size.known || (surface.width == s.size.width && surface.height == s.size.height &&
                             static_cast<int64_t>(info.pitch) >= 2 * static_cast<int64_t>(s.size.width)),
           "Lock handed out a %ux%u surface, pitch %d, for the host's %ux%u", surface.width, surface.height, info.pitch,
           s.size.width, s.size.height);
    s.locked = true;
    s.surface = SurfaceKnown::Present;
    s.shown.mayRefuse = false; // nothing is owed: what the host asked is shown
    s.remakeOwed = false;
}

void Lock(Reader &in, Session &s) {
    StreamCall c(in, s);
    LockInfo *info = in.Bit() ? nullptr : &s.host.lockRecord;
    const uint8_t kept = in.Byte();
    const bool keepOld = in.Bit(); // the host copies on with the record it had
    memset(&s.host.lockRecord, 0xEE, sizeof s.host.lockRecord);
    s.host.lockRecord.hostReserved = static_cast<uint16_t>(kept * 0x101);
    int32_t rc;
    if (!c.Proceeds(
            rules::LOCK, info == nullptr, [&](StreamTable *t) { return streamEntries.Lock(t, info); }, rc)) {
        return;
    }
    Locked(s, *info, rc);
    if (rc != RC_OK) {
        return;
    }
    EXPECT(info->size == LOCK_INFO_SIZE && info->reserved0 == 0 && info->reserved1 == 0 &&
               info->hostReserved == static_cast<uint16_t>(kept * 0x101),
           "the lock record is not filled as it should be");
    s.host.lastLock = *info;
    if (!keepOld) {
        s.host.info = *info;
    }
}

// An Unlock past its checks: the host's lock is given back whatever the
// display answers, and only a display that gives the memory under the
// surface's own lock may refuse that one back.
void Unlocked(Session &s, int32_t rc) {
    EXPECT(rc == RC_OK || (rc == RC_SURFACE_LOST && s.display.personality == vd::Personality::Documented),
           "Unlock answered %d", rc);
    EXPECT(State().lockCount == 0, "Unlock left the lock held");
    s.locked = false;
}

void Unlock(Reader &in, Session &s) {
    StreamCall c(in, s);
    int32_t rc;
    if (c.Proceeds(
            rules::UNLOCK, false, [](StreamTable *t) { return streamEntries.Unlock(t); }, rc)) {
        Unlocked(s, rc);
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

// The columns of a surface a copy may reach: on a YUY2 surface of odd width
// whose rows hold it one past the width, the second half of the last pair.
int32_t CopyableColumns(const vd::SurfaceView &surface) {
    const int32_t width = static_cast<int32_t>(surface.width);
    const int32_t paired = surface.fourCC == vd::FOURCC_YUY2 ? (width + 1) / 2 * 2 : width;
    return static_cast<int64_t>(paired) * 2 <= surface.pitch ? paired : width;
}
size_t SurfaceBytes(const vd::SurfaceView &surface) {
    return surface.exists ? static_cast<size_t>(surface.pitch) * surface.height : 0;
}

// A copy's arguments, read in the input's order, and what is passed for
// them: each pointer null when the input says so.
struct CopyCall {
    StreamTable *stream;
    AlteredWord altered;
    ZelRect rect; // on the surface
    int32_t stride;
    ZelRect bufferRect;
    const LockInfo *info;
    uint8_t *buffer;
    bool nullRect, nullBufferRect;
    bool inSurface; // the buffer lies in the surface's own memory

    const ZelRect *SurfaceRectArgument() const { return nullRect ? nullptr : &rect; }
    const ZelRect *BufferRectArgument() const { return nullBufferRect ? nullptr : &bufferRect; }
    bool NullArgument() const { return info == nullptr || nullRect || buffer == nullptr || nullBufferRect; }
    int64_t RowBytes() const { return (static_cast<int64_t>(rect.right) - rect.left) * 2; }
};

// The whole surface of columns x height, a part of it, or any rectangle.
ZelRect CopySurfaceRect(Reader &in, int32_t columns, int32_t height) {
    switch (in.Byte() % 3) {
    case 0: return ZelRect{0, 0, columns, height};
    case 1: {
        const int32_t l = in.Byte() % (columns + 1), t = in.Byte() % (height + 1);
        return ZelRect{l, t, l + in.Byte() % (columns - l + 1), t + in.Byte() % (height - t + 1)};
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
    c.rect = CopySurfaceRect(in, CopyableColumns(surface), static_cast<int32_t>(surface.height));
    c.stride = CopyStride(in, c.RowBytes());
    c.bufferRect = CopyBufferRect(in, c.rect);
    const uint32_t offsetLow = in.Byte();
    const uint32_t offset = offsetLow | static_cast<uint32_t>(in.Byte()) << 8;
    c.info = (nulls & 1) != 0 ? nullptr : &s.host.info;
    c.nullRect = (nulls & 2) != 0;
    c.inSurface = (nulls & 16) != 0 && SurfaceBytes(surface) > 0;
    c.buffer = (nulls & 4) != 0 ? nullptr
               : c.inSurface    ? surface.pixels + offset % SurfaceBytes(surface)
                                : s.Arena() + offset % s.arena;
    c.nullBufferRect = (nulls & 8) != 0;
    return c;
}

// Where the buffer's rows may lie: the host's memory, or the surface's.
struct Region {
    uint32_t base;
    size_t size;
};
Region BufferRegion(const Session &s, const CopyCall &c, const vd::SurfaceView &surface) {
    return c.inSurface
               ? Region{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.pixels)), SurfaceBytes(surface)}
               : Region{s.ArenaAddress(), s.arena};
}

// The buffer rows the copy reaches; false when one lies outside its
// region, which a host never passes.
bool BufferRowsOf(const Region &region, const CopyCall &c, BufferRows &rows) {
    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.buffer));
    const uint32_t u = static_cast<uint32_t>(c.stride);
    const uint32_t startRow = c.stride >= 0 ? static_cast<uint32_t>(c.bufferRect.top) * u
                                            : (static_cast<uint32_t>(c.bufferRect.bottom) - 1) * (0u - u);
    rows = BufferRows{base + startRow + static_cast<uint32_t>(c.bufferRect.left) * 2, c.stride,
                      static_cast<uint32_t>(c.RowBytes()), static_cast<int32_t>(c.rect.bottom - c.rect.top)};
    for (int32_t r = 0; r < rows.rows; ++r) {
        const uint32_t at = rows.Row(r) - region.base;
        if (at > region.size || region.size - at < rows.rowLength) {
            return false;
        }
    }
    return true;
}

// Both sides as a copy must leave them: the rows moved one at a time, in
// order, each as memmove moves it, on a copy of the surface's memory and on
// the host's memory as expected; rows null when nothing is to be moved.
// Gives the surface's.
std::vector<uint8_t> RowByRow(Session &s, const CopyCall &c, const vd::SurfaceView &surface, const Region &region,
                              const BufferRows *rows, bool toSurface) {
    std::vector<uint8_t> model(surface.pixels, surface.pixels + SurfaceBytes(surface));
    for (int32_t r = 0; rows != nullptr && r < rows->rows; ++r) {
        const size_t surfaceAt =
            static_cast<size_t>(c.rect.top + r) * surface.pitch + static_cast<size_t>(c.rect.left) * 2;
        const size_t bufferAt = rows->Row(r) - region.base;
        uint8_t *buffer = c.inSurface ? model.data() + bufferAt : s.expectedMemory.data() + GUARD + bufferAt;
        uint8_t *onSurface = model.data() + surfaceAt;
        memmove(toSurface ? onSurface : buffer, toSurface ? buffer : onSurface, rows->rowLength);
    }
    return model;
}

void Copy(Reader &in, Session &s, bool toSurface) {
    const vd::SurfaceView surface = LibrarySurface();
    CopyCall c = ReadCopy(in, s, surface);
    const int32_t refusal =
        StreamRefusal(s, rules::RuleOf(toSurface ? rules::COPY_TO_SURFACE : rules::COPY_FROM_SURFACE), c.stream,
                      c.NullArgument(), c.info);
    // Past the checks, by the header: a record of another surface than the
    // present one is refused, an empty rectangle copies nothing, one that
    // reaches outside the surface (its last YUY2 pair included) is refused.
    const ZelRect &r = c.rect;
    const bool current = refusal == PROCEEDS && surface.exists && State().overlay.overlayDesc.lpSurface != nullptr &&
                         c.info->surfaceAddress == surface.pixels && c.info->pitch == surface.pitch;
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    const bool inside = r.left >= 0 && r.top >= 0 && r.right <= CopyableColumns(surface) &&
                        r.bottom <= static_cast<int32_t>(surface.height);
    const int32_t answer = !current ? RC_LOCK_STATE : empty || inside ? RC_OK : RC_BAD_PLACEMENT;
    const bool copies = current && !empty && inside;
    const Region region = BufferRegion(s, c, surface);
    BufferRows rows{};
    if (copies && !BufferRowsOf(region, c, rows)) {
        PutBack(s, c.stream, c.altered);
        return;
    }
    const std::vector<uint8_t> expected = RowByRow(s, c, surface, region, copies ? &rows : nullptr, toSurface);

    const int32_t rc = Run(s, refusal, [&] {
        const ZelRect *rect = c.SurfaceRectArgument(), *bufferRect = c.BufferRectArgument();
        return toSurface ? streamEntries.CopyToSurface(c.stream, c.buffer, c.stride, rect, c.info, bufferRect)
                         : streamEntries.CopyFromSurface(c.stream, c.info, rect, c.buffer, c.stride, bufferRect);
    });
    PutBack(s, c.stream, c.altered);
    EXPECT(refusal != PROCEEDS || rc == answer, "a copy answered %d, not %d", rc, answer);
    EXPECT(s.memory == s.expectedMemory, "the buffer differs from the row-by-row model");
    EXPECT(expected.empty() || SameBytes(surface.pixels, expected.data(), expected.size()),
           "the surface differs from the row-by-row model");
    // A copy's bytes land in the surface the display scans out.
    const vd::SurfaceView scanned = vd::Overlay().surface;
    EXPECT(!copies || !scanned.exists || scanned.pixels == surface.pixels, "a copy wrote %p, the display scans out %p",
           static_cast<void *>(surface.pixels), static_cast<void *>(scanned.pixels));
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

void ScriptStatus(Reader &in, const Session &s) {
    const int count = in.Byte() % 5;
    if (count == 0) {
        vd::ModelStatus();
        return;
    }
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(in.Pick(STATUS));
    }
    if (s.realClock) {
        words.push_back(STATUS_VBLANK); // a blank at last: on the real clock a wait to its bound is time lost
    }
    vd::ScriptStatus(words);
}

void SetClock(Reader &in, Session &s) {
    const uint32_t start = in.Pick(CLOCK_STARTS), step = in.Pick(CLOCK_STEPS);
    const uint32_t before = vd::ClockNow();
    const bool set = vd::UseVirtualClock(start, step);
    EXPECT(set == (step != 0), "a clock step of %u was %s", step, set ? "taken" : "refused");
    EXPECT(set || s.realClock || vd::ClockNow() == before, "a refused clock changed the clock");
    s.realClock = s.realClock && !set;
}

// A desktop's event as the input hands it out: fired on this thread at
// once, or, where a second thread runs and the event's last byte asks it,
// handed to that thread for the next record's call.
void Desktop(Reader &in, Session &s, uint8_t kind, std::function<void()> fire, std::function<void(Session &)> learn) {
    const uint8_t thread = in.Byte();
    DesktopEvent event{kind, std::move(fire), std::move(learn), (thread - 1u) % EVENT_REACH};
    if (thread == 0 || s.second == nullptr) {
        event.fire();
        event.learn(s);
        return;
    }
    s.pending = std::move(event);
}

void PaintDesktop(Reader &in, Session &s) {
    const uint8_t how = in.Byte();
    const bool restore = (how & 1) != 0, throughC = (how & 2) != 0;
    const ZelRect area = Rectangle(in);
    const vd::Rgb colour{in.Byte(), in.Byte(), in.Byte()};
    Desktop(
        in, s, EVENT_PAINT,
        [=] {
            const uint32_t rgb = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
            if (restore && throughC) {
                zelVdRestoreDesktop(&area);
            } else if (restore) {
                vd::RestoreDesktop(area);
            } else if (throughC) {
                zelVdFillDesktop(&area, rgb);
            } else {
                vd::FillDesktop(area, colour);
            }
        },
        [](Session &session) { session.shown.keyLost = true; }); // over the key, perhaps
}

// The desktop drawn again: the next call that reaches the surfaces paints
// the fill again where there is a surface to show behind it.
void SurfacesLostBy(Session &s, uint32_t kinds) {
    ShownModel &m = s.shown;
    if (s.surface == SurfaceKnown::Present) {
        m.keyLost = false;
    } else if ((kinds & vd::PRIMARY_SURFACE) != 0) {
        m.keyLost = true;
    }
    s.unsettled = true;
}

void LoseSurfaces(Reader &in, Session &s) {
    const uint8_t which = in.Byte();
    const uint32_t kinds = 1 + which % 3;
    const uint8_t route = which / 3 % 4;
    if (route < 2) {
        Desktop(
            in, s, EVENT_LOSS, [kinds] { vd::LoseSurfaces(kinds); },
            [kinds](Session &session) { SurfacesLostBy(session, kinds); });
        return;
    }
    // The C control refuses no kind, or a bit of none, and loses nothing.
    const bool refused = route == 3;
    const uint32_t asked = refused ? (which & 4) != 0 ? 0 : kinds << 2 : kinds;
    Desktop(
        in, s, refused ? EVENT_NONE : EVENT_LOSS,
        [asked, refused] {
            const int32_t rc = zelVdLoseSurfaces(asked);
            EXPECT(rc == (refused ? VD_BAD_CONFIG : VD_OK), "zelVdLoseSurfaces(0x%X) answered %d", asked, rc);
        },
        [kinds, refused](Session &session) {
            if (!refused) {
                SurfacesLostBy(session, kinds);
            }
        });
}

// Every surface lost in a new mode: the next call that reaches them makes
// them anew if the mode holds the overlay surface, and puts the overlay and
// its fill back keyed as the format put into effect last chose, in the new
// depth; where it does not, the calls that need it say so until a placement
// it holds.
void ModeChanged(Session &s) {
    if (s.surface == SurfaceKnown::Present || s.surface == SurfaceKnown::Unmakeable) {
        s.surface = TheModeHoldsTheSurface() ? SurfaceKnown::Present : SurfaceKnown::Unmakeable;
    }
    ShownModel &m = s.shown;
    m.keyLost = s.surface != SurfaceKnown::Present;
    s.remakeOwed = true;
    if (s.lastFormatKnown) {
        m.key = m.fillKey = KeyOf(s.lastFormat, vd::CurrentConfig().info.displayBits);
        m.keyUnsure = false;
    } else {
        m.known = m.known && !m.visible;
        m.fillKnown = m.fillKnown && !m.filled;
    }
    s.unsettled = true;
}

// A display the C controls take: a depth it has, a desktop with pixels and
// rows with an alignment.
bool MakesSense(uint32_t width, uint32_t height, uint32_t bits, uint32_t pitchAlign) {
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && width > 0 && height > 0 && pitchAlign != 0;
}

// The display in the mode it changed to, or, refused, the one it was in.
void ExpectMode(const vd::Mode &wanted, bool changed) {
    const vd::Mode now = vd::CurrentMode();
    EXPECT(now.desktopWidth == wanted.desktopWidth && now.desktopHeight == wanted.desktopHeight &&
               now.displayBits == wanted.displayBits && now.maxSurfaceWidth == wanted.maxSurfaceWidth &&
               now.overlayMemory == wanted.overlayMemory,
           "the display is not in the mode %s", changed ? "it changed to" : "it was in");
}

void ChangeMode(Reader &in, Session &s) {
    const bool throughC = in.Bit();
    vd::Mode mode;
    mode.desktopWidth = in.Pick(DESKTOP_WIDTHS);
    mode.desktopHeight = in.Pick(DESKTOP_HEIGHTS);
    const uint8_t bitsAt = in.Byte();
    mode.displayBits = MODE_BITS[bitsAt % Count(MODE_BITS)];
    mode.maxSurfaceWidth = in.Pick(MAX_WIDTHS);
    mode.overlayMemory = in.Pick(OVERLAY_MEMORY);
    const vd::Mode before = vd::CurrentMode();
    bool changed = true;
    std::function<void()> fire;
    if (throughC) {
        ZelVdMode m;
        memset(&m, 0, sizeof m);
        m.size = sizeof m;
        m.desktopWidth = mode.desktopWidth;
        m.desktopHeight = mode.desktopHeight;
        m.displayBits = mode.displayBits;
        m.maxSurfaceWidth = mode.maxSurfaceWidth;
        m.overlayMemory = mode.overlayMemory;
        const bool sense =
            MakesSense(mode.desktopWidth, mode.desktopHeight, mode.displayBits, vd::CurrentConfig().pitchAlign);
        fire = [m, sense] {
            const int32_t rc = zelVdChangeMode(&m);
            EXPECT(rc == (sense ? VD_OK : VD_BAD_CONFIG), "zelVdChangeMode answered %d", rc);
        };
        changed = sense;
    } else {
        // The C++ control takes what it is given: a depth the display has,
        // and a desktop of at least a pixel.
        mode.displayBits = MODE_BITS[bitsAt % 4];
        mode.desktopWidth = std::max<uint32_t>(mode.desktopWidth, 1);
        mode.desktopHeight = std::max<uint32_t>(mode.desktopHeight, 1);
        fire = [mode] { vd::ChangeMode(mode); };
    }
    Desktop(in, s, changed ? EVENT_MODE : EVENT_NONE, std::move(fire), [=](Session &session) {
        ExpectMode(changed ? mode : before, changed);
        if (changed) {
            ModeChanged(session);
        }
    });
}

void BlitterBusy(Reader &in, Session &s) {
    const uint8_t how = in.Byte();
    const bool busy = (how & 1) != 0, throughC = (how & 2) != 0;
    Desktop(
        in, s, EVENT_BLITTER,
        [=] {
            if (throughC) {
                zelVdSetBlitterBusy(busy ? how : 0); // any word but 0 is busy
            } else {
                vd::SetBlitterBusy(busy);
            }
        },
        [](Session &) {});
}

// The input's clock, as after its first record; a reset leaves the real one.
void UseInputClock(const Session &s) {
    if (!s.realClock) {
        vd::UseVirtualClock(s.clockStart, s.clockStep);
    }
}

// Boots the display again, as a host's tests do between sessions: refused,
// changing nothing, exactly while a DirectDraw object or surface made on it
// is held. Through the C control it boots as it is configured now, in the
// mode it is in.
bool Reboot(Session &s, const vd::Config &display, bool throughC) {
    const bool held = vd::Held().any();
    const unsigned long calls = counter.calls;
    const vd::LiveObjects live = vd::Live();
    bool booted;
    if (throughC) {
        ZelVdConfig config;
        zelVdGetConfig(&config);
        const bool sense = MakesSense(config.desktopWidth, config.desktopHeight, config.displayBits, config.pitchAlign);
        const int32_t rc = zelVdReset(&config);
        EXPECT(rc == (!sense ? VD_BAD_CONFIG
                      : held ? VD_BUSY
                             : VD_OK),
               "zelVdReset answered %d (%s)", rc, zelVdError());
        booted = rc == VD_OK;
        if (!sense) {
            return false;
        }
    } else {
        booted = vd::Reset(display);
    }
    EXPECT(booted == !held, "the display %s a reset while %s held", booted ? "took" : "refused",
           held ? "objects are" : "nothing is");
    if (!booted) {
        const vd::LiveObjects after = vd::Live();
        EXPECT(counter.calls == calls && after.blocks == live.blocks && after.directDraws == live.directDraws &&
                   after.surfaces == live.surfaces,
               "a refused reset changed the display");
        return false;
    }
    UseInputClock(s);
    // The display's blocks went with it, the host's own among them.
    s.hostBlock = nullptr;
    s.staleCalls = 0;
    NothingShown(s);
    return true;
}

// A driver open that failed keeps its DirectDraw object for the next open;
// an open and a close give it up, after which the display boots.
void BootDisplay(Session &s, const vd::Config &display) {
    if (Reboot(s, display, false)) {
        return;
    }
    DriverTable *driver = nullptr;
    EXPECT(zelDriverProc(MSG_OPEN_DRIVER, 0, &driver) == RC_OK, "the driver does not open to give up what it holds");
    EXPECT(driverEntries.CloseDriver(driver) == RC_OK, "the driver does not close");
    EXPECT(Reboot(s, display, false), "the display does not boot after an open and a close: %s",
           vd::Live().Describe().c_str());
}

// On the real clock a stop whose status never comes (a fault on its polls,
// say) waits its whole bound: past REAL_CLOCK_BUDGET of real time an input
// goes on on its virtual clock.
void KeepTime(Session &s) {
    if (s.realClock && std::chrono::steady_clock::now() - s.started > REAL_CLOCK_BUDGET) {
        s.realClock = false;
        vd::UseVirtualClock(s.clockStart, s.clockStep);
    }
}

// ---- Long sessions ----

// Resizes in a row through one stream, as a host whose window is dragged
// about for long: more than the display keeps of the objects released,
// after which a call on the surface released last is still caught.
void Cycles(Reader &in, Session &s) {
    const uint8_t which = in.Byte();
    const uint8_t many = in.Byte();
    const int count = std::min(many == LONG_CYCLES ? CYCLES_BUDGET : 1 + many % 16, s.cyclesLeft);
    const int32_t first = 1 + in.Byte(), second = 1 + in.Byte();
    const int32_t widths[2] = {first, second == first ? first + 1 : second};
    if (s.streams.empty() || s.locked || count <= 0) {
        return;
    }
    s.cyclesLeft -= count;
    StreamTable *stream = s.streams[which % s.streams.size()].table;
    for (int i = 0; i < count; ++i) {
        KeepTime(s);
        IDirectDrawSurface *before = State().overlay.overlaySurface;
        s.host.placement = records::Placement(widths[i % 2], 8, 2, 2);
        const int32_t rc = Run(s, PROCEEDS, [&] { return streamEntries.SetPlacement(stream, &s.host.placement); });
        Placed(s, *s.Find(stream), s.host.placement, rc);
        AfterEveryCall(s);
        if (i == count - 1 && before != nullptr && before != State().overlay.overlaySurface &&
            !vd::SurfaceOf(before).exists) {
            EXPECT(before->IsLost() == vd::VDERR_INVALIDOBJECT && vd::UseAfterRelease() == s.staleCalls + 1,
                   "a call on the surface released last was not caught");
            ++s.staleCalls;
        }
    }
}

// ---- What every stream and the screen must still do ----

// A frame of black and white pixels, of a pattern or its inverse, in the
// surface's pixel format: 0x0000 and 0xFFFF in RGB 5-6-5, Y 16 and 235
// with neutral colour in YUY2, whose colours scan-out gives exactly.
bool White(int64_t x, int64_t y, bool inverse) { return ((((x * 7 + y * 13) >> 2) ^ x ^ y) & 1) != (inverse ? 1 : 0); }

const std::vector<uint8_t> &PatternFrame(const vd::SurfaceView &surface, int32_t columns, bool inverse) {
    // Made once for each size and kind: a host plays the same frames again.
    static std::vector<uint8_t> frames[2][2];
    static uint32_t sizes[2][2][2];
    const bool yuy2 = surface.fourCC == vd::FOURCC_YUY2;
    std::vector<uint8_t> &frame = frames[yuy2][inverse];
    uint32_t *size = sizes[yuy2][inverse];
    if (!frame.empty() && size[0] == static_cast<uint32_t>(columns) && size[1] == surface.height) {
        return frame;
    }
    size[0] = static_cast<uint32_t>(columns);
    size[1] = surface.height;
    frame.assign(static_cast<size_t>(columns) * surface.height * 2, 0);
    for (uint32_t y = 0; y < surface.height; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            uint8_t *pixel = &frame[(static_cast<size_t>(y) * columns + x) * 2];
            const bool white = White(x, y, inverse);
            pixel[0] = yuy2 ? (white ? 235 : 16) : (white ? 0xFF : 0);
            pixel[1] = yuy2 ? 128 : pixel[0];
        }
    }
    return frame;
}

// Under a lock just taken: the pattern into every column a copy may reach,
// the last YUY2 pair whole, and back again.
void WriteFrame(StreamTable *stream, const LockInfo &info, bool inverse) {
    const vd::SurfaceView surface = LibrarySurface();
    const int32_t columns = CopyableColumns(surface);
    const std::vector<uint8_t> &frame = PatternFrame(surface, columns, inverse);
    std::vector<uint8_t> back(frame.size());
    const ZelRect whole{0, 0, columns, static_cast<int32_t>(surface.height)};
    const int32_t stride = columns * 2;
    EXPECT(streamEntries.CopyToSurface(stream, frame.data(), stride, &whole, &info, &whole) == RC_OK &&
               streamEntries.CopyFromSurface(stream, &info, &whole, back.data(), stride, &whole) == RC_OK,
           "a frame's copies through a lock just taken were refused");
    EXPECT(frame == back, "a frame did not come back");
}

// A lock through stream, as the host takes it to write a frame: false when
// the surface is not to be had, as the host knows it.
bool LockToWrite(Session &s, StreamTable *stream, LockInfo &info) {
    memset(&info, 0, sizeof info);
    const int32_t rc = Run(s, PROCEEDS, [&] { return streamEntries.Lock(stream, &info); });
    Locked(s, info, rc);
    return rc == RC_OK;
}

void UnlockWritten(Session &s, StreamTable *stream) {
    const int32_t rc = Run(s, PROCEEDS, [&] { return streamEntries.Unlock(stream); });
    Unlocked(s, rc);
    EXPECT(rc == RC_OK, "Unlock answered %d with no fault", rc);
    AfterEveryCall(s);
}

// The screen against what should show: where the overlay is shown, the
// frame's pixel under each screen pixel of its destination that holds the
// key on the desktop, and elsewhere the desktop alone. Two frames, each the
// other's inverse, composed in turn, tell the overlay's pixels from the
// desktop's without reading the desktop's colours. What the host expects
// of the overlay is compared with the display first.
// The source pixel under the centre of each screen pixel of [dstFrom,
// dstTo) within [0, screen), for a source [srcFrom, srcTo): -1 outside.
std::vector<int64_t> SourceUnder(int64_t srcFrom, int64_t srcTo, int64_t dstFrom, int64_t dstTo, uint32_t screen) {
    std::vector<int64_t> under(screen, -1);
    for (int64_t at = std::max<int64_t>(dstFrom, 0); at < std::min<int64_t>(dstTo, screen); ++at) {
        under[static_cast<size_t>(at)] =
            srcFrom + (2 * (at - dstFrom) + 1) * (srcTo - srcFrom) / (2 * (dstTo - dstFrom));
    }
    return under;
}

void ExpectComposed(const vd::Picture &a, const vd::Picture *b, const vd::OverlayView &o) {
    const vd::SurfaceView desktop = vd::Desktop();
    const uint32_t bytes = vd::DesktopBytesPerPixel();
    // A 32-bit pixel's top byte is no colour, and no key.
    const uint32_t colour = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFu;
    const std::vector<int64_t> columns = o.visible
                                             ? SourceUnder(o.src.left, o.src.right, o.dst.left, o.dst.right, a.width)
                                             : std::vector<int64_t>(a.width, -1);
    const std::vector<int64_t> rows = o.visible
                                          ? SourceUnder(o.src.top, o.src.bottom, o.dst.top, o.dst.bottom, a.height)
                                          : std::vector<int64_t>(a.height, -1);
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    const size_t rowBytes = size_t{a.width} * 3;
    for (uint32_t y = 0; y < a.height; ++y) {
        const uint8_t *first = a.rgb.data() + y * rowBytes;
        const uint8_t *second = b != nullptr ? b->rgb.data() + y * rowBytes : nullptr;
        if (rows[y] < 0) {
            EXPECT(second == nullptr || SameBytes(first, second, rowBytes),
                   "the screen's row %u shows the frame where it should not", y);
            continue;
        }
        for (uint32_t x = 0; x < a.width; ++x) {
            bool keyed = false;
            if (columns[x] >= 0) {
                uint32_t pixel = 0;
                memcpy(&pixel, desktop.pixels + static_cast<size_t>(y) * desktop.pitch + size_t{x} * bytes, bytes);
                keyed = (pixel & colour) == (o.key & colour);
            }
            const uint8_t *one = first + size_t{x} * 3, *other = second != nullptr ? second + size_t{x} * 3 : nullptr;
            if (!keyed) {
                EXPECT(other == nullptr || SameBytes(one, other, 3),
                       "the screen at (%u,%u) shows the frame where it should not", x, y);
                continue;
            }
            const bool whiteFirst = White(columns[x], rows[y], false);
            EXPECT(SameBytes(one, whiteFirst ? white : black, 3) &&
                       (other == nullptr || SameBytes(other, whiteFirst ? black : white, 3)),
                   "the screen at (%u,%u) does not show the frame's pixel (%lld,%lld)", x, y,
                   static_cast<long long>(columns[x]), static_cast<long long>(rows[y]));
        }
    }
}

void ExpectDesktopSize(const vd::Picture &screen) {
    EXPECT(screen.width == vd::CurrentConfig().desktopWidth && screen.height == vd::CurrentConfig().desktopHeight,
           "the screen is not the desktop's size");
}

// What the host expects of the overlay, against what the display shows.
void ExpectShown(const Session &s, const vd::OverlayView &o) {
    const ShownModel &m = s.shown;
    EXPECT(!o.visible || o.surface.pixels == LibrarySurface().pixels, "the overlay shows another surface");
    if (m.known) {
        EXPECT(o.visible == m.visible, "the overlay is %s, the host expects it %s", o.visible ? "shown" : "hidden",
               m.visible ? "shown" : "hidden");
        EXPECT(!m.visible || (SameRect(o.src, m.src) && SameRect(o.dst, m.dst) && (m.keyUnsure || o.key == m.key)),
               "the overlay is not where and as the host placed it");
    }
    EXPECT(!m.KeyOnDesktop() || KeyOnDesktop(m.fillRect, m.fillKey), "the desktop lost the key 0x%X the host expects",
           m.fillKey);
    // Whichever key a remake took, the fill is in the one the overlay shows with.
    const bool fillUnsure = m.fillKnown && m.filled && !m.keyLost && m.keyUnsure;
    EXPECT(!fillUnsure || !o.visible || KeyOnDesktop(m.fillRect, o.key),
           "the desktop's fill is not in the key 0x%X the overlay shows with", o.key);
}

// The host writes its frames and the screen shows them, composed while the
// overlay is shown: with two frames where the input asks, with one at its
// end, where every input's is composed; on a real display, whose every
// screen takes long to compose, only at the end.
void CheckScreen(Session &s, bool atEnd) {
    if (s.locked || s.streams.empty() || vd::ArmedFaults() > 0) {
        if (!s.realDisplay) {
            ExpectDesktopSize(vd::ComposeScreen());
        }
        return;
    }
    StreamTable *stream = s.streams.front().table;
    const int frames = atEnd ? 1 : s.realDisplay ? 0 : 2;
    vd::Picture screens[2];
    for (int i = 0; i == 0 || i < frames; ++i) {
        LockInfo info;
        if (!LockToWrite(s, stream, info)) {
            return;
        }
        // A restore on the way puts back what was shown.
        const bool shown = vd::Overlay().visible;
        if (shown && i < frames) {
            WriteFrame(stream, info, i == 1);
        }
        UnlockWritten(s, stream);
        if (!shown || i >= frames) {
            ExpectShown(s, vd::Overlay());
            return;
        }
        screens[i] = vd::ComposeScreen();
        ExpectDesktopSize(screens[i]);
    }
    ++totals.screens;
    const vd::OverlayView o = vd::Overlay();
    ExpectShown(s, o);
    ExpectComposed(screens[0], frames == 2 ? &screens[1] : nullptr, o);
}

// After a failure, a fault the host could not see, a loss or a change of
// mode, once no fault is left to strike, the next calls converge: every
// stream locks, takes a frame and gives it back, and unlocks, as far as the
// host knows the surface they share (where it is gone, or the mode cannot
// hold it, none locks), and the screen shows what the host asked, the
// frame in the overlay where it is shown. Only while no lock is held.
void ProbeStreams(Session &s) {
    if (!s.unsettled || s.locked || s.streams.empty() || vd::ArmedFaults() > 0) {
        return;
    }
    s.unsettled = false;
    const std::vector<LiveStream> streams = s.streams;
    for (const LiveStream &l : streams) {
        ++totals.probes;
        LockInfo info;
        if (LockToWrite(s, l.table, info)) {
            WriteFrame(l.table, info, false);
            UnlockWritten(s, l.table);
        }
    }
    if (!s.realDisplay) {
        CheckScreen(s, true);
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

// What a fault armed on call answers. A display whose Unlock answers its
// surface lost has lost the lock with the memory, which the fault does
// not: an Unlock it may strike fails as the display's own failure.
HRESULT Answer(vd::CallId call, HRESULT answer) {
    const bool unlock = call == vd::CallId::Unlock || call == vd::CallId::Any;
    return unlock && answer == DDERR_SURFACELOST ? vd::VDERR_INJECTED : answer;
}

// An event handed to the second thread, fired now, between two calls.
void FireNow(Session &s, DesktopEvent &event) {
    s.second->Open(event);
    s.second->Close();
    event.learn(s);
    event = DesktopEvent{};
}

// What the host learns after a call in which the desktop's event came:
// what the event does, after what the call did. Where a change of mode
// came while the call placed, showed or put a format into effect, which of
// the keys the overlay and its fill took (the stream's or that of the
// format put into effect last) depends on when the change came.
void LearnEvent(Session &s, uint8_t op) {
    const bool shapes = op == OP_OPEN_STREAM || op == OP_SET_FORMAT || op == OP_SET_PLACEMENT || op == OP_SHOW_OVERLAY;
    if (s.remade) {
        ModeChanged(s); // as a change of mode does, in the same mode
    }
    if ((s.remade || (s.disturbed & EVENT_MODE) != 0) && (shapes || op == OP_CYCLES)) {
        s.shown.known = s.shown.fillKnown = false;
    }
    if (s.ticket.fire) {
        // Made no call of the library's: it came after the call.
        FireNow(s, s.ticket);
    } else if (s.ticket.learn) {
        s.ticket.learn(s);
        s.ticket = DesktopEvent{};
    }
}

void Call(Reader &in, Session &s) {
    const uint8_t op = in.Byte() % OP_COUNT;
    currentOp = OP_NAMES[op];
    s.failed = s.struck = s.recoverable = s.remade = false;
    s.disturbed = 0;
    // An event handed out comes in this record's call of the library's,
    // or, where the record makes none, before it.
    if (s.pending.fire && op < OP_FAULT) {
        s.ticket = std::move(s.pending);
        s.pending = DesktopEvent{};
    } else if (s.pending.fire) {
        FireNow(s, s.pending);
    }
    KeepTime(s);
    if (logCalls) {
        fprintf(stderr, "%3d %s\n", currentCall, currentOp);
    }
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
        const uint32_t low = in.Byte();
        const bool persistent = in.Bit();
        const uint32_t nth = 1 + (low | static_cast<uint32_t>(in.Byte()) << 8) % FAULT_REACH;
        vd::FailCall(call, static_cast<int>(nth), persistent, Answer(call, in.Pick(FAULT_ANSWERS)));
        break;
    }
    case OP_CLEAR_FAULTS: vd::ClearFaults(); break;
    case OP_ALTER_LOCK_RECORD: AlterLockRecord(in, s); break;
    case OP_SCRIPT_STATUS: ScriptStatus(in, s); break;
    case OP_SET_CLOCK: SetClock(in, s); break;
    case OP_PAINT_DESKTOP: PaintDesktop(in, s); break;
    case OP_SCAN_OUT: CheckScreen(s, false); break;
    case OP_LOSE_SURFACES: LoseSurfaces(in, s); break;
    case OP_CHANGE_MODE: ChangeMode(in, s); break;
    case OP_BLITTER_BUSY: BlitterBusy(in, s); break;
    case OP_REBOOT: Reboot(s, s.display, in.Bit()); break;
    default: Cycles(in, s); break;
    }
    LearnEvent(s, op);
    AfterEveryCall(s);
    s.unsettled = s.unsettled || s.failed || s.struck || s.disturbed != 0;
    ProbeStreams(s);
}

// The host closes what it holds once the display works again, after a look
// at its screen; afterwards nothing is left but blocks whose release the
// platform refused, and what a driver open that failed keeps for the next.
void CloseEverything(Session &s) {
    currentOp = "closing the session";
    vd::ClearFaults();
    vd::ModelStatus();
    if (s.locked) {
        EXPECT(streamEntries.Unlock(s.streams.front().table) == RC_OK, "the lock cannot be given back");
        s.locked = false;
    }
    CheckScreen(s, true);
    for (const LiveStream &l : s.streams) {
        EXPECT(streamEntries.CloseStream(l.table) == RC_OK, "a live stream does not close");
    }
    s.streams.clear();
    if (s.driver != nullptr) {
        EXPECT(driverEntries.CloseDriver(s.driver) == RC_OK, "the driver does not close");
        s.driver = nullptr;
        ExpectNothingHeld();
    }
    if (s.hostBlock != nullptr) {
        EXPECT(GlobalFree(s.hostBlock) == nullptr, "the host's own block is gone");
        s.hostBlock = nullptr;
    }
    EXPECT(State().overlay.overlaySurface == nullptr && vd::Live().directDraws <= 1 && vd::Live().surfaces <= 1,
           "with no driver open %s are held", vd::Live().Describe().c_str());
    EXPECT(State().openTable == nullptr && State().openStreamCount == 0 && State().lockCount == 0,
           "the closed driver's state is not empty");
    EXPECT(State().liveStreams == nullptr, "a closed stream is still live");
    const vd::LiveObjects live = vd::Live();
    EXPECT(live.blocks == counter.freesRefused, "%s left, %d of them refused by %s", live.Describe().c_str(),
           counter.freesRefused, vd::CallName(vd::CallId::GlobalFree));
    EXPECT(vd::UseAfterRelease() == s.staleCalls, "a released object was reached");
}

// A session on a sound display: open, negotiate, stream, lock, copy both
// ways with the pixels compared, unlock, close. Returns the tables.
void CleanSession(DriverTable *driverOut = nullptr, StreamTable *streamOut = nullptr) {
    currentOp = "the clean session";
    Session s;
    s.display.desktopWidth = 64;
    s.display.desktopHeight = 48;
    BootDisplay(s, s.display);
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
    // The display as booted, holding what every input leaves alike: what an
    // input allocates it frees, so that libFuzzer finds no growth to look
    // into for leaks.
    EXPECT(Reboot(s, s.display, false), "the display does not boot after the clean session");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        logCalls = getenv("ZEL_FUZZ_LOG") != nullptr;
        vd::Listen(counter);
        library::Reload(); // the library as loaded, once: every input after it finds what the last left
        CleanSession(&driverEntries, &streamEntries);
        return true;
    }();
    (void)ready;
    ++totals.inputs;
    currentCall = 0;
    Reader config(data, size < RECORD ? size : RECORD);
    Session s;
    s.display = ReadConfig(config);
    s.clockStart = config.Pick(CLOCK_STARTS);
    s.clockStep = std::max<uint32_t>(config.Pick(CLOCK_STEPS), 1);
    s.display.personality = config.Byte() % DIRECTDRAW_KINDS == DIRECTDRAW_DOCUMENTED ? vd::Personality::Documented
                                                                                      : vd::Personality::Default;
    s.realClock = config.Pick(CLOCKS) == CLOCK_REAL;
    if (config.Byte() % REAL_DISPLAY_SHARE == REAL_DISPLAY_SHARE - 1) {
        s.display.desktopWidth = s.display.info.extentA = REAL_WIDTH;
        s.display.desktopHeight = s.display.info.extentB = REAL_HEIGHT;
        s.display.info.maxSurfaceWidth = std::max(s.display.info.maxSurfaceWidth, REAL_WIDTH);
        s.arena = FRAME_MEMORY;
        s.realDisplay = true;
    }
    const bool secondThread = config.Pick(SECOND_THREADS);
    const unsigned long injected = counter.injected;
    currentOp = "booting the display";
    BootDisplay(s, s.display);

    memset(&s.host, 0, sizeof s.host);
    s.host.foreignDriver.size = DRIVER_TABLE_SIZE;
    s.host.foreignDriver.blockHandle = reinterpret_cast<void *>(0x10010);
    s.host.foreignStream.size = STREAM_TABLE_SIZE;
    s.memory = s.expectedMemory = FreshMemory(s.arena);
    SecondThread second;
    if (secondThread) {
        second.Start();
        s.second = &second;
    }
    for (size_t at = RECORD; at < size; at += RECORD) {
        ++currentCall;
        ++totals.calls;
        Reader in(data + at, std::min(RECORD, size - at));
        Call(in, s);
    }
    if (s.pending.fire) {
        FireNow(s, s.pending); // handed out by the last record
    }
    CloseEverything(s);
    second.Finish();
    totals.faults += counter.injected - injected;
    CleanSession();
    return 0;
}
