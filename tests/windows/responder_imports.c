/* The escape responder alone in a DLL, linked whole and without the C
 * runtime's start-up: its import table is what the responder imports into
 * a host that links it, which the imports check holds to NT 4.0's. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
