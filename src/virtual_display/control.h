// The virtual display's control interface, for tests and tools: reset and
// configuration, the clock, the display driver's status word, the call trace,
// fault injection, the leak report and a view of the display's state.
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
};

// Back to a display as after boot: every object and block freed, trace and
// faults cleared, the real clock, the engine model, the desktop pattern.
// The listeners stay, and hear it. Refused (false, and nothing changes)
// while a DirectDraw object or surface is still held, made and not released:
// its holder would go on calling an object that is gone. A driver open that
// failed keeps its DirectDraw object for the next open; the library releases
// it when a driver it opens is closed.
bool Reset(const Config &config = Config{});
// The display boots on first use, as Reset() with the default configuration,
// so that a host which never touches the control interface still finds a
// desktop behind the primary surface and its first call in the trace. Every
// part of the display asks for it before it is used; once booted, it does
// nothing.
void Boot();
const Config &CurrentConfig();

// ---- Clock ----
void UseRealClock();
// Each reading of timeGetTime returns the clock, then advances it by step.
// A step of 0 is refused: false, and the clock stays as it was.
bool UseVirtualClock(uint32_t start, uint32_t step);
uint32_t ClockNow(); // the clock's value, without a reading

// ---- Status word of the video engine ----
// By default a 60 Hz engine on the clock: active video while running, the
// blank (bit 3 set, bit 0 clear) around the frame end and whenever stopped.
void ModelStatus();
// Successive polls answer these values; the last one repeats.
void ScriptStatus(std::vector<uint32_t> values);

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
const std::vector<Call> &Trace();
void ClearTrace();
std::vector<Call> TraceOf(CallId id);
std::vector<Call> Escapes(); // every ExtEscape, in order
// "Name(detail) -> result", with a refusal's reason after a colon and
// "[injected fault]" for a fault.
std::string Describe(const Call &call);
// An HRESULT by its name, or in hexadecimal.
std::string ResultText(HRESULT result);
std::string EscapeName(uint32_t code);

// Hears the display: every call as it is recorded, before it joins the
// trace, every reset once it is done, and the process's exit. The window is
// one, a host's call listener another, the trace file a third.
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
// A listener joins once, for as long as the process lives, to hear each
// call after the listeners there already or before them.
void Listen(Listener &listener);
void ListenFirst(Listener &listener);

// The trace file: every call from now on written to path as it is made,
// one line each ("#N" its number where it can fail, then Describe), with a
// line for each reset and what is left open at exit; held across resets.
// false, and why, when path cannot be written; the trace file before it is
// closed either way. StopTraceFile closes it.
bool TraceFile(const std::string &path, std::string &why);
void StopTraceFile();
// The configuration in one line, for the trace file and the tools.
std::string DescribeConfig(const Config &config);

template <typename T> T InputAs(const Call &call) {
    T value{};
    if (call.input.size() >= sizeof value) {
        memcpy(&value, call.input.data(), sizeof value);
    }
    return value;
}

// ---- Fault injection ----
// The nth call of the platform function from now on fails (1: the next
// one); persistent: every call from the nth on. ANY_CALL counts every call
// that can fail, whatever its function. A call that answers an HRESULT
// (DirectDraw's) answers answer when the fault strikes (RESULT_NAMES names
// them); every other call fails as it does, with its own failure (a null
// handle, FALSE, -1). Where two faults strike one call, the one armed first
// answers.
constexpr CallId ANY_CALL = CallId::Any;
void FailCall(CallId id, int nth = 1, bool persistent = false, HRESULT answer = VDERR_INJECTED);
void ClearFaults();
// The faults injected into the calls of the trace, of one function or of any.
int InjectedFaults(CallId id = ANY_CALL);
// The faults armed that may still strike: a persistent one, or one whose
// call has not come yet.
int ArmedFaults();

// A fault as the environment asks for it (ZEL_VD_FAIL), armed at boot and
// held for the whole process: across resets and ClearFaults.
struct FaultRequest {
    CallId id = ANY_CALL;
    int nth = 1;
    bool persistent = false;
    HRESULT answer = VDERR_INJECTED; // as FailCall's
};
// Reads ZEL_VD_FAIL's grammar: faults apart by commas, each
// [NAME:]N[+][=RESULT], the Nth call (of the function named as the trace
// names it, or of any that can fail), with + every one after it too, and
// with =RESULT the failure a DirectDraw call answers, by its name in
// RESULT_NAMES. false, and why, for text that is none (a RESULT that is no
// failure's name, or one given to a call that answers no HRESULT); faults
// is then left empty.
bool ParseFaults(const std::string &text, std::vector<FaultRequest> &faults, std::string &why);

// Over the whole process, across resets: the calls that could fail, the
// faults that struck and the first of them (number 0: none yet).
struct ProcessCounts {
    uint32_t calls = 0;
    uint32_t faults = 0;
    uint32_t firstFault = 0;
    CallId firstFaultId = ANY_CALL;
};
const ProcessCounts &CountsOfProcess();

// ---- What a desktop does to a host that runs on it ----
// The desktop's size and depth, and the overlay's limits in that mode.
struct Mode {
    uint32_t desktopWidth = 1024, desktopHeight = 768;
    uint32_t displayBits = 16;
    uint32_t maxSurfaceWidth = 1024;
    uint32_t overlayMemory = 4u << 20;
};
Mode CurrentMode();
// The display goes to another mode, as a user or a program changes it: a
// new desktop, painted with the wallpaper; ESC_GET_INFO answers the new
// depth and limits, with the desktop's width and height as its extents; and
// every surface loses its memory, of which Restore gives none back: a
// surface made before answers it DDERR_WRONGMODE and must be made again.
// The objects stay. Throws std::bad_alloc, changing nothing, where there is
// no memory for the new desktop.
void ChangeMode(const Mode &mode);
// The kinds of surface LoseSurfaces takes the memory of.
enum SurfaceKinds : uint32_t {
    PRIMARY_SURFACE = 1,
    OVERLAY_SURFACES = 2,
    ALL_SURFACES = PRIMARY_SURFACE | OVERLAY_SURFACES,
};
// Surfaces lose their memory, as on a switch to a full-screen program, the
// lock screen or a remote session: every method but Release, IsLost and
// Restore answers DDERR_SURFACELOST (the loss takes a surface's lock with
// it) until Restore gives the surface memory again, without its pixels. An
// overlay shown from a lost surface goes dark; a lost primary surface's
// desktop is painted again with the wallpaper.
void LoseSurfaces(uint32_t kinds = ALL_SURFACES);
// The blitter busy with work of others: a Blt without DDBLT_WAIT answers
// DDERR_WASSTILLDRAWING; one with it waits for the blitter and is done.
void SetBlitterBusy(bool busy);

// ---- Leak report ----
// What is held of the display's objects: DirectDraw objects and surfaces
// made and not released, those torn down with their DirectDraw object left
// out (they can no longer be called). A reset is refused while there are any.
struct HeldObjects {
    int directDraws = 0;
    int surfaces = 0;
    bool any() const { return directDraws > 0 || surfaces > 0; }
};
HeldObjects Held();

struct LiveObjects {
    int blocks = 0;
    unsigned long blockBytes = 0;
    int refusedFrees = 0; // of the blocks, those a GlobalFree that a fault refused left behind
    int directDraws = 0;
    // Surface interfaces their holders never released, those torn down with
    // their DirectDraw object included.
    int surfaces = 0;
    bool empty() const { return blocks == 0 && directDraws == 0 && surfaces == 0; }
    std::string Describe() const;
};
LiveObjects Live();

// ---- The display driver's side ----
struct DriverSide {
    int32_t runState = 1; // the last run-state word; the engine starts stopped
    bool running = false;
    int runStateCount = 0;
    int surfaceReadyCount = 0;
    int dcCount = 0; // device contexts created
};
const DriverSide &Driver();
int LiveDeviceContexts(); // created and not yet deleted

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
OverlayView Overlay();
// The surface behind an interface; exists is false for a released or unknown one.
SurfaceView SurfaceOf(const IDirectDrawSurface *surface);
SurfaceView Desktop();
uint32_t DesktopBytesPerPixel(); // the desktop's depth, in bytes a pixel
DDCOLORKEY PrimaryDestKey();     // as SetColorKey left it on the primary surface
int DuplicateCount();            // DuplicateSurface calls that succeeded
int OverlaySurfacesCreated();    // overlay surfaces made by CreateSurface
// Released interfaces stay in memory, so that a call on one is caught and
// counted, while they are among the latest RELEASED_KEPT released; older
// ones are freed, so that a host playing for hours does not grow, and a
// call on one of them is a use of freed memory, for a sanitizer to catch.
// A reset frees them all.
constexpr size_t RELEASED_KEPT = 1024;
int ReleasedKept();    // released interfaces kept now
int UseAfterRelease(); // method calls on released interfaces
// With Personality::Documented: how often overlay memory was found written
// while its surface was not locked. Looked for at every Lock, when the
// memory goes, and at this call.
int UnlockedWrites();

} // namespace vd
