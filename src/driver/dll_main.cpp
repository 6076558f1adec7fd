// The DLL entry, built only into zel.dll, and its entry point itself: no C
// runtime start-up runs before it (the library has no static constructors,
// and msvcrt.dll starts itself). The driver's state is zero from
// load on and is never set up here: load and every thread attach and detach
// do nothing. An unload by FreeLibrary gives back the display context that
// a driver left open, or an open that failed, still holds, and the record of
// the streams a driver left open; at the process's end they go with it.
#include <windows.h>

#include "display/escape.h"
#include "state/driver_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        zel::CloseDisplayContext(zel::driverState.displayDc);
        zel::FreeLiveStreams(zel::driverState);
    }
    return TRUE;
}
