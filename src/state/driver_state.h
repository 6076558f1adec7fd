// The state every operation shares: the driver's process-wide record, the
// block behind each stream table, recognising the tables handed out, the
// checks that come first in every table entry, and the host's blocks.
#pragma once

#include <stddef.h>

#include "driver_api.h"
#include "escape_protocol.h"
#include "platform/platform.h"

namespace zel {

// Where the overlay surface every stream shares is in its life. Only
// display/surface.h moves it from one stage to another.
enum class SurfaceStage : uint32_t {
    None,     // no surface, and none owed
    Owed,     // no surface: a remake gave it up and owes it, made again from its record
    Made,     // a surface, described unless its description is owed
    Locked,   // and its own lock held for the host: its memory is reached only under it
    LockKept, // and its own lock, which the display would not take back, held until given back
};

// What the put-back still owes: what a loss, a remake or a call the display
// refused left undone, each part done by the next call that reaches the
// surfaces, until none is owed.
constexpr uint32_t DEBT_REMAKE = 1u << 0;      // both surfaces made anew in the display's mode, the overlay's if owed
constexpr uint32_t DEBT_DESCRIPTION = 1u << 1; // the overlay surface's description, its memory perhaps elsewhere
constexpr uint32_t DEBT_READY = 1u << 2;       // ESC_SURFACE_READY for the surface made or restored
constexpr uint32_t DEBT_ANNOUNCE = 1u << 3;    // ESC_SET_OVERLAY with the presentation's overlayParams
constexpr uint32_t DEBT_KEY = 1u << 4;         // the presentation's primaryKey on the primary surface
constexpr uint32_t DEBT_OVERLAY = 1u << 5;     // the overlay shown or hidden at the active rectangles
constexpr uint32_t DEBT_FILL = 1u << 6;        // activeDstRect painted with the presentation's fillKey

// What a new stream's surface is while its format is put into effect.
enum class NewStreamSurface : uint32_t {
    None,      // no stream being opened
    MadeAnew,  // made for it: the streams had none
    Duplicate, // a duplicate in the place of the surface the streams have
};

// The surface a new stream's duplicate took the place of: the same memory,
// given up once the stream's format is in effect, or with the rest by a
// remake of the surfaces, and put back if the stream cannot open.
struct SupersededSurface {
    IDirectDrawSurface *surface;
    DDSURFACEDESC desc;
    bool undescribed;
};

// The overlay surface every stream shares: its stage, what the put-back
// owes, and its record. display/surface.h owns it.
struct OverlaySurface {
    SurfaceStage stage;
    uint32_t debts; // DEBT_ bits
    IDirectDrawSurface *overlaySurface;
    // The record of the surface: as it was asked for, then as the display
    // described it.
    DDSURFACEDESC overlayDesc;
    // The memory is reached only under the surface's own lock: its
    // description gives no address.
    bool underLock;
    NewStreamSurface newStream;
    SupersededSurface superseded;
};

// What the display is to show for the driver, each part as the last call
// that asked for it left it: what a restore puts back, and, where the
// display refused it, what the debts owe.
struct Presentation {
    uint32_t chosenKey;          // the last format's key, before the display's depth adjusted it
    uint32_t primaryKey;         // on the primary surface
    uint32_t overlayKey;         // the destination key of the overlay's update
    uint32_t fillKey;            // painted into activeDstRect
    bool keySet;                 // primaryKey is to be on the primary surface
    bool placed;                 // the overlay is at the active rectangles
    bool shown;                  // and shown there
    bool filled;                 // activeDstRect holds fillKey
    bool announced;              // the display driver was told overlayParams
    OverlayParams overlayParams; // the last ESC_SET_OVERLAY
};
static_assert(offsetof(Presentation, keySet) == 16 && offsetof(Presentation, overlayParams) == 24 &&
                  sizeof(Presentation) == 80,
              "Presentation");

struct StreamBlock;

// Zero when the library is loaded; never reset as a whole.
struct DriverState {
    HDC displayDc;
    DisplayInfo displayInfo;
    IDirectDraw *directDraw;
    IDirectDrawSurface *primarySurface;
    // The primary surface's size and depth, as its description gave them
    // (primaryBits 0 where it gave no depth).
    bool primaryDescribed;
    DWORD primaryWidth;
    DWORD primaryHeight;
    DWORD primaryBits;
    OverlaySurface overlay;
    Presentation presentation;
    RECT activeSrcRect;
    RECT activeDstRect;
    int32_t openStreamCount;
    int32_t lockCount;      // 0 or 1: one lock for the whole driver
    DriverTable *openTable; // the driver that is open, if any: one at a time
    // The allocation behind openTable, which CloseDriver frees: the table's
    // own handle word lies in memory the host can write.
    HGLOBAL openTableBlock;
    // The streams handed out and not yet closed, as many as the host opens:
    // liveStreamCount of liveStreamRoom slots, in the library's own memory
    // (the host's blocks keep the size they have always had). Null while
    // none is open.
    StreamBlock **liveStreams;
    uint32_t liveStreamCount;
    uint32_t liveStreamRoom;
};

// The process's one state. The export and the table entries obtain it, each
// once, through a DriverEntry, and pass it, or the part that a function
// needs, to what they call; nothing below them names it.
extern DriverState driverState;

// A critical section made ready at its first use: nothing runs at load, and
// nothing newer than NT 4.0 is called. Zero, as a static one is at load, it
// is not made yet; whichever thread comes first makes it while the others
// wait.
struct FirstUseLock {
    LONG volatile readiness; // 0 not made, 1 being made, 2 ready
    CRITICAL_SECTION section;
};
static_assert(offsetof(FirstUseLock, section) == 4, "FirstUseLock");

void EnterFirstUseLock(FirstUseLock &lock);
void LeaveFirstUseLock(FirstUseLock &lock);
// The critical section deleted, where it was made, and the lock as at load,
// made again at its next use; no thread may hold it or wait for it. At
// unload the entries' lock goes so (DeleteDriverLock).
void DeleteFirstUseLock(FirstUseLock &lock);
void DeleteDriverLock();

// One call at a time: the export and every table entry hold one of these
// from their first line to their return, so that calls from several threads
// wait for each other instead of meeting in the state. It holds the
// process-wide FirstUseLock and gives the state the lock guards. The library
// never calls its own entries; a host's call listener may, from inside a
// call, and the thread that holds the lock enters again, as a critical
// section lets it.
struct DriverEntry {
    DriverEntry();
    ~DriverEntry();
    DriverEntry(const DriverEntry &) = delete;
    DriverEntry &operator=(const DriverEntry &) = delete;

    DriverState &state;
};

// What the host receives from OpenStream is the table at its head.
struct StreamBlock {
    StreamTable table;
    HGLOBAL blockHandle;
    uint32_t colorKey;       // the destination key in effect for this stream
    StreamFormat formatCopy; // the format last applied
};
static_assert(sizeof(StreamBlock) == 508, "StreamBlock");
static_assert(offsetof(StreamBlock, blockHandle) == 64, "StreamBlock.blockHandle");
static_assert(offsetof(StreamBlock, colorKey) == 68, "StreamBlock.colorKey");
static_assert(offsetof(StreamBlock, formatCopy) == 72, "StreamBlock.formatCopy");

inline StreamBlock *BlockOf(StreamTable *stream) { return reinterpret_cast<StreamBlock *>(stream); }

// ---- The tables handed out ----

// A table is recognised by its address alone: one the library never handed
// out, or has taken back, is refused before anything is read through it.
inline bool IsOpenDriver(const DriverState &state, const DriverTable *table) {
    return table != nullptr && table == state.openTable;
}

// Only the library's own record is read, never through the host's pointer.
inline bool IsLiveStream(const DriverState &state, const StreamTable *stream) {
    for (uint32_t i = 0; i < state.liveStreamCount; ++i) {
        if (stream != nullptr && &state.liveStreams[i]->table == stream) {
            return true;
        }
    }
    return false;
}

// Room for one more live stream, made before anything else of an open, so
// that nothing has to be undone: false when memory runs out, and then
// nothing has changed.
bool MakeRoomForLiveStream(DriverState &state);
// A stream joins the live ones when it is handed out, in the room made for
// it, and leaves them as it is closed.
void AddLiveStream(DriverState &state, StreamBlock *block);
void RemoveLiveStream(DriverState &state, const StreamBlock *block);
// Their memory, given back when none is live (an open that made room and
// failed, the last close), and at CloseDriver, after which no stream of the
// driver is live, and at unload.
void FreeLiveStreamsIfNone(DriverState &state);
void FreeLiveStreams(DriverState &state);

// ---- The checks that come first ----

// What an operation requires of the driver's one lock before it goes on.
enum class LockRule {
    NoLockOutstanding, // refused while lockCount > 0
    LockOutstanding,   // refused while lockCount <= 0
};

inline bool LockRuleHolds(const DriverState &state, LockRule rule) {
    const bool locked = state.lockCount > 0;
    return rule == LockRule::LockOutstanding ? locked : !locked;
}

// The checks that come before anything else, in their order: a null pointer,
// then a wrong size word, then the lock rule. The first that fails decides.
// The caller computes badSize before the call, so it guards its own reads
// through pointers that may be null.
inline int32_t CheckCall(const DriverState &state, bool nullPointer, bool badSize, LockRule rule) {
    if (nullPointer) {
        return RC_NULL_POINTER;
    }
    if (badSize) {
        return RC_BAD_SIZE;
    }
    return LockRuleHolds(state, rule) ? RC_OK : RC_LOCK_STATE;
}

// A stream that is not live answers as a wrong size word does, and its size
// word is read only once it is known to be live.
inline bool BadStream(const DriverState &state, const StreamTable *stream) {
    return !IsLiveStream(state, stream) || stream->size != STREAM_TABLE_SIZE;
}

// The checks of a stream operation: the stream and its one further pointer
// argument, if it has one, then that the stream is live and, unless the
// operation skips it, its size word, then the lock rule.
inline int32_t CheckStream(const DriverState &state, const StreamTable *stream, LockRule rule,
                           bool nullArgument = false, bool sizeWord = true) {
    const bool bad = stream != nullptr && (sizeWord ? BadStream(state, stream) : !IsLiveStream(state, stream));
    return CheckCall(state, stream == nullptr || nullArgument, bad, rule);
}

// ---- The host's blocks ----

// Flags of every block handed to the host.
constexpr UINT BLOCK_ALLOC_FLAGS = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
static_assert(BLOCK_ALLOC_FLAGS == 0x2042, "block allocation flags");

// A block for the host: allocated with BLOCK_ALLOC_FLAGS and locked for its
// whole life. Null when it cannot be allocated or locked; nothing is kept.
void *AllocateHostBlock(SIZE_T bytes, HGLOBAL &handle);

// Unlocks and frees a block of AllocateHostBlock through its handle.
void FreeHostBlock(HGLOBAL handle);

} // namespace zel
