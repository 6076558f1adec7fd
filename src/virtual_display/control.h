// The virtual display's control interface, for tests and tools: reset and
// configuration, the clock, the display driver's status word, the call trace,
// fault injection, the leak report, what a desktop does, the screen, the
// window and a view of the display's state. The display boots at the first
// call of any of them, or of the platform, and each is served by the part
// of the display that owns what it asks for.
//
// Threads: each control may be made from any thread at any moment, also
// while another is inside the library: the display serves one control or
// platform call at a time, and a desktop's event (ChangeMode, LoseSurfaces,
// SetBlitterBusy, the paints) comes between two of the library's platform
// calls, as on a real desktop, never inside one. What a control answers is
// a copy, but for Trace(), whose calls another thread's platform calls
// change, and the pixels a view points to, which a change of mode or a
// reset takes away: read those on the thread that drives the library, or
// under a HeldDisplay.
#pragma once

#include <string>
#include <vector>

#include "virtual_display.h"
#include "virtual_display/calls.h"
#include "virtual_display/checks.h"
#include "virtual_display/control_types.h"
#include "virtual_display/directdraw.h"
#include "virtual_display/display_driver.h"
#include "virtual_display/recorder.h"
#include "virtual_display/screen.h"
#include "virtual_display/trace_file.h"
#include "virtual_display/window.h"

namespace vd {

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
// control and every platform call boots it; once booted, this does nothing.
void Boot();
Config CurrentConfig();

// Holds the display for this thread while it lives: what the thread's
// controls read and do meanwhile comes with nothing of another thread's in
// between. Another thread's controls and the library's platform calls wait
// for it; a control of this thread's made inside it does not.
class HeldDisplay {
  public:
    HeldDisplay();
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay &) = delete;
    HeldDisplay &operator=(const HeldDisplay &) = delete;
};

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
const std::vector<Call> &Trace();
void ClearTrace();
std::vector<Call> TraceOf(CallId id);
std::vector<Call> Escapes(); // every ExtEscape, in order

// A listener joins once, for as long as the process lives, to hear each
// call after the listeners there already or before them.
void Listen(Listener &listener);
void ListenFirst(Listener &listener);
// The host's call listener (zelVdSetCallListener), which hears each call
// before the display's own listeners do; a reset removes it.
void SetCallListener(ZelVdCallListener listener, void *context);

// The trace file (TraceFile::Open), held across resets; StopTraceFile
// closes it.
bool TraceFile(const std::string &path, std::string &why);
void StopTraceFile();

// ---- Fault injection ----
// The nth call of the platform function from now on fails (1: the next
// one); persistent: every call from the nth on. ANY_CALL counts every call
// that can fail, whatever its function. A call that answers an HRESULT
// (DirectDraw's) answers answer when the fault strikes (RESULT_NAMES names
// them); every other call fails as it does, with its own failure (a null
// handle, FALSE, -1). Where two faults strike one call, the one armed first
// answers.
void FailCall(CallId id, int nth = 1, bool persistent = false, HRESULT answer = VDERR_INJECTED);
void ClearFaults();
// The faults injected into the calls of the trace, of one function or of any.
int InjectedFaults(CallId id = ANY_CALL);
// The faults armed that may still strike: a persistent one, or one whose
// call has not come yet.
int ArmedFaults();
ProcessCounts CountsOfProcess();

// ---- What a desktop does to a host that runs on it ----
Mode CurrentMode();
// The display goes to another mode, as a user or a program changes it: a
// new desktop, painted with the wallpaper; ESC_GET_INFO answers the new
// depth and limits, with the desktop's width and height as its extents; and
// every surface loses its memory, of which Restore gives none back: a
// surface made before answers it DDERR_WRONGMODE and must be made again.
// The objects stay. Throws std::bad_alloc, changing nothing, where there is
// no memory for the new desktop.
void ChangeMode(const Mode &mode);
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
HeldObjects Held();
LiveObjects Live();

// ---- The display driver's side ----
DriverSide Driver();
int LiveDeviceContexts(); // created and not yet deleted

// ---- DirectDraw's side ----
OverlayView Overlay();
// The surface behind an interface; exists is false for a released or unknown one.
SurfaceView SurfaceOf(const IDirectDrawSurface *surface);
SurfaceView Desktop();
uint32_t DesktopBytesPerPixel(); // the desktop's depth, in bytes a pixel
DDCOLORKEY PrimaryDestKey();     // as SetColorKey left it on the primary surface
int DuplicateCount();            // DuplicateSurface calls that succeeded
int OverlaySurfacesCreated();    // overlay surfaces made by CreateSurface
int ReleasedKept();              // released interfaces kept now (RELEASED_KEPT)
int UseAfterRelease();           // method calls on released interfaces
// With Personality::Documented: how often overlay memory was found written
// while its surface was not locked. Looked for at every Lock, when the
// memory goes, and at this call.
int UnlockedWrites();
// What an overlay surface of a size and format takes, and the overlay
// memory free now.
OverlayNeed OverlayNeedOf(uint32_t width, uint32_t height, uint32_t fourCC);
unsigned long OverlayMemoryFree();

// ---- The host checks (HostChecks) ----
// On or off, from the driver opened next; false, changing nothing, while a
// DirectDraw object or surface is held. Reset goes back to ZEL_VD_CHECK's.
bool UseChecks(bool on);
// The checks broken in the process (VD_CHECK_ bits), each told once, and
// their lines as told on the standard error; ForgetChecks makes them
// unbroken, to be told again, for a test of its own.
uint32_t ChecksBroken();
std::vector<std::string> CheckLines();
void ForgetChecks();

// ---- The screen (Screen) ----
uint32_t DesktopPixel(Rgb colour);
void FillDesktop(const RECT &area, Rgb colour);
void RestoreDesktop(const RECT &area);
Picture ComposeScreen();
void ComposeScreen(Picture &screen);
void ComposeScreen(const ScreenTarget &target, ScreenStamp *held = nullptr, ScanoutPath path = SCANOUT_FOR_SCREEN);
bool WriteScreenPng(const std::string &path, std::string *error = nullptr);

// ---- The window (Window) ----
bool OpenWindow(std::string *why = nullptr);
void CloseWindow();
// The state once a present the window owes is made.
WindowState CurrentWindowState();
WindowState Present();
// The presents the window has made since the display was made: what a
// frame costs, for tests.
uint64_t WindowPresents();
void SetWindowTitle(const std::string &title);
uint32_t ReadKey();
// The window full screen or back; false when none is open.
bool SetFullScreen(bool on);
// A key as if the window's viewer had pressed it.
void KeyPressed(uint32_t key);

} // namespace vd
