// The control interface: each control boots the display at its first use
// and is served, holding the display's lock, by the part that owns what it
// asks for.
#include "virtual_display/control.h"

#include <mutex>

#include "virtual_display/display.h"

namespace vd {
namespace {

// The display, booted at its first use and held by this thread until the
// end of the statement that asks for it.
class Served {
  public:
    Served() : display_(TheDisplay()), hold_(display_.lock) {}
    Display *operator->() const { return &display_; }

  private:
    Display &display_;
    std::lock_guard<std::recursive_mutex> hold_;
};

} // namespace

HeldDisplay::HeldDisplay() { TheDisplay().lock.lock(); }
HeldDisplay::~HeldDisplay() { TheDisplay().lock.unlock(); }

bool Reset(const Config &config) { return Served()->Reset(config); }
void Boot() { TheDisplay(); } // the first use
Config CurrentConfig() { return Served()->config; }

void UseRealClock() { Served()->clock.UseReal(); }
bool UseVirtualClock(uint32_t start, uint32_t step) { return Served()->clock.UseVirtual(start, step); }
uint32_t ClockNow() { return Served()->clock.Now(); }
void ModelStatus() { Served()->clock.ModelStatus(); }
void ScriptStatus(std::vector<uint32_t> values) { Served()->clock.ScriptStatus(std::move(values)); }

const std::vector<Call> &Trace() { return Served()->recorder.trace(); }
void ClearTrace() { Served()->recorder.ClearTrace(); }
std::vector<Call> TraceOf(CallId id) { return Served()->recorder.TraceOf(id); }
std::vector<Call> Escapes() { return TraceOf(CallId::ExtEscape); }
void Listen(Listener &listener) { Served()->recorder.Listen(listener); }
void ListenFirst(Listener &listener) { Served()->recorder.ListenFirst(listener); }
void SetCallListener(ZelVdCallListener listener, void *context) { Served()->callListener.Set(listener, context); }
bool TraceFile(const std::string &path, std::string &why) { return Served()->traceFile.Open(path, why); }
void StopTraceFile() { Served()->traceFile.Close(); }

void FailCall(CallId id, int nth, bool persistent, HRESULT answer) {
    Served()->recorder.FailCall(id, nth, persistent, answer);
}
void ClearFaults() { Served()->recorder.ClearFaults(); }
int InjectedFaults(CallId id) { return Served()->recorder.InjectedFaults(id); }
int ArmedFaults() { return Served()->recorder.ArmedFaults(); }
ProcessCounts CountsOfProcess() { return Served()->recorder.counts(); }

Mode CurrentMode() { return Served()->CurrentMode(); }
void ChangeMode(const Mode &mode) { Served()->ChangeMode(mode); }
void LoseSurfaces(uint32_t kinds) { Served()->LoseSurfaces(kinds); }
void SetBlitterBusy(bool busy) { Served()->directDraw.SetBlitterBusy(busy); }

HeldObjects Held() { return Served()->directDraw.Held(); }
LiveObjects Live() { return Served()->Live(); }

DriverSide Driver() { return Served()->displayDriver.Side(); }
int LiveDeviceContexts() { return Served()->displayDriver.LiveDeviceContexts(); }

OverlayView Overlay() { return Served()->directDraw.Overlay(); }
SurfaceView SurfaceOf(const IDirectDrawSurface *surface) { return Served()->directDraw.SurfaceOf(surface); }
SurfaceView Desktop() { return Served()->directDraw.Desktop(); }
uint32_t DesktopBytesPerPixel() { return Served()->directDraw.DesktopBytesPerPixel(); }
DDCOLORKEY PrimaryDestKey() { return Served()->directDraw.PrimaryDestKey(); }
int DuplicateCount() { return Served()->directDraw.DuplicateCount(); }
int OverlaySurfacesCreated() { return Served()->directDraw.OverlaySurfacesCreated(); }
int ReleasedKept() { return Served()->directDraw.ReleasedKept(); }
int UseAfterRelease() { return Served()->directDraw.UseAfterRelease(); }
int UnlockedWrites() { return Served()->directDraw.UnlockedWrites(); }
OverlayNeed OverlayNeedOf(uint32_t width, uint32_t height, uint32_t fourCC) {
    return Served()->directDraw.NeedOf(width, height, fourCC);
}
unsigned long OverlayMemoryFree() { return Served()->directDraw.OverlayMemoryFree(); }

bool UseChecks(bool on) { return Served()->UseChecks(on); }
uint32_t ChecksBroken() { return Served()->checks.Broken(); }
std::vector<std::string> CheckLines() { return Served()->checks.Lines(); }
void ForgetChecks() { Served()->checks.Forget(); }

uint32_t DesktopPixel(Rgb colour) { return Served()->screen.DesktopPixel(colour); }
void FillDesktop(const RECT &area, Rgb colour) { Served()->screen.FillDesktop(area, colour); }
void RestoreDesktop(const RECT &area) { Served()->screen.RestoreDesktop(area); }
Picture ComposeScreen() {
    Picture screen;
    ComposeScreen(screen);
    return screen;
}
void ComposeScreen(Picture &screen) { Served()->screen.Compose(screen); }
void ComposeScreen(const ScreenTarget &target, ScreenStamp *held, ScanoutPath path) {
    Served()->screen.Compose(target, held, path);
}
bool WriteScreenPng(const std::string &path, std::string *error) { return WritePng(ComposeScreen(), path, error); }

bool OpenWindow(std::string *why) { return Served()->window.Open(why); }
void CloseWindow() { Served()->window.Close(); }
WindowState CurrentWindowState() { return Served()->window.Heed(); }
uint64_t WindowPresents() { return Served()->window.Presents(); }
WindowState Present() { return Served()->window.Present(); }
void SetWindowTitle(const std::string &title) { Served()->window.SetTitle(title); }
uint32_t ReadKey() { return Served()->window.ReadKey(); }
bool SetFullScreen(bool on) { return Served()->window.SetFullScreen(on); }
void KeyPressed(uint32_t key) { Served()->window.KeyPressed(key); }

} // namespace vd
