// Where the library's calls of the platform come in: each boots the display
// at its first use and is served by its stand-in. DirectDraw's methods are
// served by the objects DirectDrawCreate makes; the critical sections, by
// synchronisation.cpp, which keeps no state of the display's.
#include "virtual_display/display.h"

using vd::TheDisplay;

extern "C" DWORD WINAPI timeGetTime(void) { return TheDisplay().clock.TimeGetTime(); }
extern "C" void WINAPI Sleep(DWORD milliseconds) { TheDisplay().clock.Sleep(milliseconds); }

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    return TheDisplay().kernel.GlobalAlloc(flags, bytes);
}
extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) { return TheDisplay().kernel.GlobalLock(handle); }
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) { return TheDisplay().kernel.GlobalUnlock(handle); }
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) { return TheDisplay().kernel.GlobalFree(handle); }

extern "C" HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const DEVMODEA *) {
    return TheDisplay().displayDriver.CreateDCA(driver);
}
extern "C" BOOL WINAPI DeleteDC(HDC dc) { return TheDisplay().displayDriver.DeleteDC(dc); }
extern "C" int WINAPI ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    return TheDisplay().displayDriver.ExtEscape(dc, escape, inputSize, input, outputSize, output);
}

extern "C" HRESULT WINAPI DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    return TheDisplay().directDraw.DirectDrawCreate(guid, directDraw, outer);
}
