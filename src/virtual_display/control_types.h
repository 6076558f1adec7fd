// What the control interface speaks of, and the parts of the display fill
// in: the configuration and the display modes, a platform call's record and
// the listeners that hear it, faults as the environment asks for them, the
// leak report and the views of the display's state. The functions over them
// are the control interface's (control.h).
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "escape_protocol.h"
#include "virtual_display/calls.h"
#include "virtual_display/platform_api.h"

namespace vd {

// Failures of the virtual DirectDraw, one value per kind.
constexpr HRESULT VDERR_INJECTED = static_cast<HRESULT>(0x8876A001u);
constexpr HRESULT VDERR_INVALIDPARAMS = static_cast<HRESULT>(0x8876A002u);
constexpr HRESULT VDERR_INVALIDOBJECT = static_cast<HRESULT>(0x8876A003u);
constexpr HRESULT VDERR_INVALIDRECT = static_cast<HRESULT>(0x8876A004u);
constexpr HRESULT VDERR_INVALIDCAPS = static_cast<HRESULT>(0x8876A005u);
constexpr HRESULT VDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876A007u);
constexpr HRESULT VDERR_PRIMARYEXISTS = static_cast<HRESULT>(0x8876A008u);
constexpr HRESULT VDERR_NOTOVERLAY = static_cast<HRESULT>(0x8876A009u);
constexpr HRESULT VDERR_UNSUPPORTED = static_cast<HRESULT>(0x8876A00Au);
constexpr HRESULT VDERR_TOOWIDE = static_cast<HRESULT>(0x8876A00Bu);
constexpr HRESULT VDERR_SURFACEBUSY = static_cast<HRESULT>(0x8876A00Cu); // already locked
// What the library tests for is answered with the platform's own values:
// DDERR_INVALIDPIXELFORMAT, DDERR_NOTLOCKED, DDERR_SURFACELOST,
// DDERR_WRONGMODE and DDERR_WASSTILLDRAWING.
// The platform's own value for no video memory, which the display answers
// only where a fault names it (CreateSurface:2=DDERR_OUTOFVIDEOMEMORY), as
// a real display does; its own refusals say VDERR_OUTOFVIDEOMEMORY, why.
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// What DirectDraw's calls answer, by name, for the trace; a value without
// one is written in hexadecimal.
struct ResultName {
    HRESULT value;
    const char *name;
};
constexpr ResultName RESULT_NAMES[] = {
    {DD_OK, "DD_OK"},
    {VDERR_INJECTED, "VDERR_INJECTED"},
    {VDERR_INVALIDPARAMS, "VDERR_INVALIDPARAMS"},
    {VDERR_INVALIDOBJECT, "VDERR_INVALIDOBJECT"},
    {VDERR_INVALIDRECT, "VDERR_INVALIDRECT"},
    {VDERR_INVALIDCAPS, "VDERR_INVALIDCAPS"},
    {VDERR_OUTOFVIDEOMEMORY, "VDERR_OUTOFVIDEOMEMORY"},
    {VDERR_PRIMARYEXISTS, "VDERR_PRIMARYEXISTS"},
    {VDERR_NOTOVERLAY, "VDERR_NOTOVERLAY"},
    {VDERR_UNSUPPORTED, "VDERR_UNSUPPORTED"},
    {VDERR_TOOWIDE, "VDERR_TOOWIDE"},
    {VDERR_SURFACEBUSY, "VDERR_SURFACEBUSY"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
};

// The one four-character code of overlay surfaces besides RGB.
constexpr DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

} // namespace vd

// Platform names the virtual display answers with and the library never
// reads: the flags of a description that gives the pitch and, where it
// does, the address.
#define DDSD_PITCH 0x00000008ul
#define DDSD_LPSURFACE 0x00000800ul

namespace vd {

// Where DirectDraws differ in what they take and give.
enum class Personality {
    // Takes an RGB overlay request without a bit count (the display's own
    // layout) and describes a surface with its address.
    Default,
    // As DirectDraw is documented: an RGB request names its layout (16 bits,
    // 5-6-5 for an overlay), and a surface's address is given only by Lock,
    // valid until Unlock.
    Documented,
};

struct Config {
    // present, extentA, extentB, -, displayBits, maxSurfaceWidth, overlayMemory, -
    DisplayInfo info{1, 1024, 768, 0, 16, 1024, 4u << 20, 0};
    uint32_t desktopWidth = 1024;
    uint32_t desktopHeight = 768;
    uint32_t modeWord = 1;
    bool answerEscapes = true; // false: a display driver that knows none of them
    uint32_t pitchAlign = 64;  // overlay rows start on this many bytes
    Personality personality = Personality::Default;
    bool yuy2 = true; // false: its DirectDraw makes no YUY2 overlay, RGB alone
};

// ---- Call trace ----
struct Call {
    CallId id{};        // the platform function or method called
    std::string detail; // the arguments and the effect, as the driver side reads them
    long result = 0;
    bool injected = false;
    uint32_t escape = 0;                // ExtEscape: the code
    std::vector<uint8_t> input, output; // ExtEscape: the blocks passed and answered
    const void *object = nullptr;       // the interface a method was called on
    // Its place among the calls that can fail since the process began, as
    // faults count them (ZEL_VD_FAIL), whatever resets came between; 0 for
    // a call that cannot fail.
    uint32_t number = 0;
    std::string why; // a refusal's reason, in numbers, as the stand-in gave it
};
// The trace holds the latest calls: once it reaches TRACE_LIMIT, the older
// half goes, so that a host playing for hours does not grow without end.
constexpr size_t TRACE_LIMIT = size_t{1} << 16;

// Hears the display: every call as it is recorded, before it joins the
// trace, every reset once it is done, and the process's exit. The window is
// one, a host's call listener another, the trace file a third. A listener
// hears under the display's lock, on the thread that made the call.
class Listener {
  public:
    virtual void Heard(const Call &call) = 0;
    virtual void AfterReset() {}
    // The display went to another mode (ChangeMode): a desktop of another
    // size or depth.
    virtual void AfterModeChange() {}
    virtual void BeforeExit() {}

  protected:
    ~Listener() = default;
};

template <typename T> T InputAs(const Call &call) {
    T value{};
    if (call.input.size() >= sizeof value) {
        memcpy(&value, call.input.data(), sizeof value);
    }
    return value;
}

// ---- Fault injection ----
// ANY_CALL counts every call that can fail, whatever its function.
constexpr CallId ANY_CALL = CallId::Any;

// A fault as the environment asks for it (ZEL_VD_FAIL), armed at boot and
// held for the whole process: across resets and ClearFaults.
struct FaultRequest {
    CallId id = ANY_CALL;
    int nth = 1;
    bool persistent = false;
    HRESULT answer = VDERR_INJECTED; // as FailCall's
};

// Over the whole process, across resets: the calls that could fail, the
// faults that struck and the first of them (number 0: none yet).
struct ProcessCounts {
    uint32_t calls = 0;
    uint32_t faults = 0;
    uint32_t firstFault = 0;
    CallId firstFaultId = ANY_CALL;
};

// ---- What a desktop does to a host that runs on it ----
// The desktop's size and depth, and the overlay's limits in that mode.
struct Mode {
    uint32_t desktopWidth = 1024, desktopHeight = 768;
    uint32_t displayBits = 16;
    uint32_t maxSurfaceWidth = 1024;
    uint32_t overlayMemory = 4u << 20;
};
// The kinds of surface LoseSurfaces takes the memory of.
enum SurfaceKinds : uint32_t {
    PRIMARY_SURFACE = 1,
    OVERLAY_SURFACES = 2,
    ALL_SURFACES = PRIMARY_SURFACE | OVERLAY_SURFACES,
};

// ---- Leak report ----
// What is held of the display's objects: DirectDraw objects and surfaces
// made and not released, those torn down with their DirectDraw object left
// out (they can no longer be called). A reset is refused while there are any.
struct HeldObjects {
    int directDraws = 0;
    int surfaces = 0;
    bool any() const { return directDraws > 0 || surfaces > 0; }
};

// What a memory block nobody freed holds, as a host's developer knows it: a
// table the library handed out (zelDriverProc's, OpenStream's), read by its
// size word, or other memory.
enum class BlockHolds { DriverTable, Stream, Other };
BlockHolds HeldIn(const uint8_t *bytes, size_t size);

struct HeldBlock {
    const void *address; // the memory GlobalLock gives: the table's own address
    size_t bytes;
    BlockHolds holds;
};

// A surface nobody released, as the leak report tells it.
struct HeldSurface {
    bool primary = false;
    uint32_t width = 0, height = 0, fourCC = 0;
    bool orphan = false; // torn down with its DirectDraw object, without its memory
};

struct LiveObjects {
    int blocks = 0;
    unsigned long blockBytes = 0;
    int refusedFrees = 0; // of the blocks, those a GlobalFree that a fault refused left behind
    int directDraws = 0;
    // Surface interfaces their holders never released, those torn down with
    // their DirectDraw object included.
    int surfaces = 0;
    std::vector<HeldBlock> held;          // the blocks but those a fault kept, each told
    std::vector<HeldSurface> surfaceList; // the surfaces, each told
    int Holding(BlockHolds holds) const;
    bool empty() const { return blocks == 0 && directDraws == 0 && surfaces == 0; }
    // In a host's developer's words: "the driver table (its block of 36
    // bytes), 1 stream (its block of 508 bytes, at 0x...), 1 DirectDraw
    // object and 2 surfaces (the primary surface and an overlay surface of
    // 64x48 RGB)".
    std::string Describe() const;
};

// ---- The display driver's side ----
struct DriverSide {
    int32_t runState = 1; // the last run-state word; the engine starts stopped
    bool running = false;
    int runStateCount = 0;
    int surfaceReadyCount = 0;
    int dcCount = 0; // device contexts created
};

// ---- DirectDraw's side ----
struct SurfaceView {
    bool exists = false;
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t fourCC = 0; // 0 for RGB
    uint8_t *pixels = nullptr;
    bool locked = false; // by IDirectDrawSurface::Lock, through any interface over it
    bool lost = false;   // its memory taken away, until Restore
};
struct OverlayView {
    SurfaceView surface; // the surface the hardware overlay scans out
    bool visible = false;
    RECT src{}, dst{};
    uint32_t key = 0; // destination colour key
};
// Released interfaces stay in memory, so that a call on one is caught and
// counted, while they are among the latest RELEASED_KEPT released; older
// ones are freed, so that a host playing for hours does not grow, and a
// call on one of them is a use of freed memory, for a sanitizer to catch.
// A reset frees them all.
constexpr size_t RELEASED_KEPT = 1024;

} // namespace vd
