// The DLL entry, built only into zel.dll, and its entry point itself: no C
// runtime start-up runs before it (the library has no static constructors,
// and msvcrt.dll starts itself). The driver's state is zero from load on and
// is never set up here: load and every thread attach and detach do nothing.
//
// It runs under the loader lock, where only kernel32's own work is safe: an
// unload by FreeLibrary deletes the library's critical section and frees
// the record of the streams a driver left open, and calls neither GDI nor
// DirectDraw. What a driver left open holds of those (its display context,
// its DirectDraw objects) is the host's to give back with CloseDriver
// before it unloads the DLL (driver_api.h). At the process's end nothing is
// touched: other threads, ended, may have held the lock.
#include <windows.h>

#include "state/driver_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        zel::FreeLiveStreams(zel::driverState);
        zel::DeleteDriverLock();
    }
    return TRUE;
}
