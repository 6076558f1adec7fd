// The control interface: each control boots the display at its first use
// and is served by the part that owns what it asks for.
#include "virtual_display/control.h"

#include "virtual_display/display.h"

namespace vd {

bool Reset(const Config &config) { return TheDisplay().Reset(config); }
void Boot() { TheDisplay(); }
const Config &CurrentConfig() { return TheDisplay().config; }

void UseRealClock() { TheDisplay().clock.UseReal(); }
bool UseVirtualClock(uint32_t start, uint32_t step) { return TheDisplay().clock.UseVirtual(start, step); }
uint32_t ClockNow() { return TheDisplay().clock.Now(); }
void ModelStatus() { TheDisplay().clock.ModelStatus(); }
void ScriptStatus(std::vector<uint32_t> values) { TheDisplay().clock.ScriptStatus(std::move(values)); }

const std::vector<Call> &Trace() { return TheDisplay().recorder.trace(); }
void ClearTrace() { TheDisplay().recorder.ClearTrace(); }
std::vector<Call> TraceOf(CallId id) { return TheDisplay().recorder.TraceOf(id); }
std::vector<Call> Escapes() { return TraceOf(CallId::ExtEscape); }
void Listen(Listener &listener) { TheDisplay().recorder.Listen(listener); }
void ListenFirst(Listener &listener) { TheDisplay().recorder.ListenFirst(listener); }
void SetCallListener(ZelVdCallListener listener, void *context) { TheDisplay().callListener.Set(listener, context); }
bool TraceFile(const std::string &path, std::string &why) { return TheDisplay().traceFile.Open(path, why); }
void StopTraceFile() { TheDisplay().traceFile.Close(); }

void FailCall(CallId id, int nth, bool persistent) { TheDisplay().recorder.FailCall(id, nth, persistent); }
void ClearFaults() { TheDisplay().recorder.ClearFaults(); }
int InjectedFaults(CallId id) { return TheDisplay().recorder.InjectedFaults(id); }
int ArmedFaults() { return TheDisplay().recorder.ArmedFaults(); }
const ProcessCounts &CountsOfProcess() { return TheDisplay().recorder.counts(); }

Mode CurrentMode() { return TheDisplay().CurrentMode(); }
void ChangeMode(const Mode &mode) { TheDisplay().ChangeMode(mode); }
void LoseSurfaces(uint32_t kinds) { TheDisplay().LoseSurfaces(kinds); }
void SetBlitterBusy(bool busy) { TheDisplay().directDraw.SetBlitterBusy(busy); }

HeldObjects Held() { return TheDisplay().directDraw.Held(); }
LiveObjects Live() { return TheDisplay().Live(); }

const DriverSide &Driver() { return TheDisplay().displayDriver.Side(); }
int LiveDeviceContexts() { return TheDisplay().displayDriver.LiveDeviceContexts(); }

OverlayView Overlay() { return TheDisplay().directDraw.Overlay(); }
SurfaceView SurfaceOf(const IDirectDrawSurface *surface) { return TheDisplay().directDraw.SurfaceOf(surface); }
SurfaceView Desktop() { return TheDisplay().directDraw.Desktop(); }
uint32_t DesktopBytesPerPixel() { return TheDisplay().directDraw.DesktopBytesPerPixel(); }
DDCOLORKEY PrimaryDestKey() { return TheDisplay().directDraw.PrimaryDestKey(); }
int DuplicateCount() { return TheDisplay().directDraw.DuplicateCount(); }
int OverlaySurfacesCreated() { return TheDisplay().directDraw.OverlaySurfacesCreated(); }
int ReleasedKept() { return TheDisplay().directDraw.ReleasedKept(); }
int UseAfterRelease() { return TheDisplay().directDraw.UseAfterRelease(); }
int UnlockedWrites() { return TheDisplay().directDraw.UnlockedWrites(); }
OverlayNeed OverlayNeedOf(uint32_t width, uint32_t height, uint32_t fourCC) {
    return TheDisplay().directDraw.NeedOf(width, height, fourCC);
}
unsigned long OverlayMemoryFree() { return TheDisplay().directDraw.OverlayMemoryFree(); }

uint32_t DesktopPixel(Rgb colour) { return TheDisplay().screen.DesktopPixel(colour); }
void FillDesktop(const RECT &area, Rgb colour) { TheDisplay().screen.FillDesktop(area, colour); }
void RestoreDesktop(const RECT &area) { TheDisplay().screen.RestoreDesktop(area); }
Picture ComposeScreen() {
    Picture screen;
    ComposeScreen(screen);
    return screen;
}
void ComposeScreen(Picture &screen) { TheDisplay().screen.Compose(screen); }
void ComposeScreen(const ScreenTarget &target, ScreenStamp *held, ScanoutPath path) {
    TheDisplay().screen.Compose(target, held, path);
}
bool WriteScreenPng(const std::string &path, std::string *error) { return WritePng(ComposeScreen(), path, error); }

bool OpenWindow(std::string *why) { return TheDisplay().window.Open(why); }
void CloseWindow() { TheDisplay().window.Close(); }
WindowState CurrentWindowState() { return TheDisplay().window.State(); }
WindowState Present() { return TheDisplay().window.Present(); }
void SetWindowTitle(const std::string &title) { TheDisplay().window.SetTitle(title); }
uint32_t ReadKey() { return TheDisplay().window.ReadKey(); }
void KeyPressed(uint32_t key) { TheDisplay().window.KeyPressed(key); }

} // namespace vd
