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
constexpr HRESULT VDERR_NOTLOCKED = static_cast<HRESULT>(0x8876A00Du);
// A pixel format refused is refused with the platform's own value, which a
// host may test for: DDERR_INVALIDPIXELFORMAT.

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
};
// The trace holds the latest calls: once it reaches TRACE_LIMIT, the older
// half goes, so that a host playing for hours does not grow without end.
constexpr size_t TRACE_LIMIT = size_t{1} << 16;
const std::vector<Call> &Trace();
void ClearTrace();
std::vector<Call> TraceOf(CallId id);
std::vector<Call> Escapes(); // every ExtEscape, in order
std::string Describe(const Call &call);
std::string EscapeName(uint32_t code);

// Hears the display: every call as it is recorded, before it joins the
// trace, and every reset once it is done. The window is one, a host's call
// listener another.
class Listener {
  public:
    virtual void Heard(const Call &call) = 0;
    virtual void AfterReset() {}

  protected:
    ~Listener() = default;
};
// A listener joins once, for as long as the process lives, to hear each
// call after the listeners there already or before them.
void Listen(Listener &listener);
void ListenFirst(Listener &listener);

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
// that can fail, whatever its function.
constexpr CallId ANY_CALL = CallId::Any;
void FailCall(CallId id, int nth = 1, bool persistent = false);
void ClearFaults();
// The faults injected into the calls of the trace, of one function or of any.
int InjectedFaults(CallId id = ANY_CALL);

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
