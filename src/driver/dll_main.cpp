// The DLL entry, built only into zel.dll. The driver's state is zero from
// load on and is never set up or torn down here: load, unload and every
// thread attach and detach do nothing and succeed.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
