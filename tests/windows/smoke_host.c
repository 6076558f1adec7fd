/* A Windows host in C: loads zel.dll as any host would, finds its export
 * by name and checks the answers that need no overlay from the display.
 * Exit code 0 when every check holds.
 *   smoke_host [path of zel.dll]    (default: zel.dll beside the program) */
#include <stdio.h>
#include <windows.h>

#include "driver_api.h"

static int failures = 0;

static void Expect(int ok, const char *what, int32_t rc) {
    printf("%s %s: %ld %s\n", ok ? "ok  " : "FAIL", what, (long)rc, zelResultName(rc));
    if (!ok) {
        ++failures;
    }
}

/* Stands in for a table the library must not write. */
static DriverTable *const untouched = (DriverTable *)(uintptr_t)0x5A5A5A5Au;

static DWORD WINAPI ThreadBody(LPVOID argument) {
    (void)argument;
    return 0;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "zel.dll";
    HMODULE dll = LoadLibraryA(path);
    if (dll == NULL) {
        printf("FAIL LoadLibrary(%s): error %lu\n", path, (unsigned long)GetLastError());
        return 1;
    }
    /* The cast through FARPROC is how a C host takes a named export. */
    ZelDriverProcFn proc = (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc");
    if (proc == NULL) {
        printf("FAIL GetProcAddress(zelDriverProc): error %lu\n", (unsigned long)GetLastError());
        return 1;
    }

    static const struct {
        uint32_t message;
        uint32_t argument;
    } unknown[] = {{0, 0}, {0x4000, 0}, {0x4002, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x4001u | 0x10000u, 7}};
    for (size_t i = 0; i < sizeof unknown / sizeof unknown[0]; ++i) {
        DriverTable *slot = untouched;
        const int32_t rc = proc(unknown[i].message, unknown[i].argument, &slot);
        char what[96];
        snprintf(what, sizeof what, "message 0x%lx answers RC_UNKNOWN_MESSAGE, slot untouched",
                 (unsigned long)unknown[i].message);
        Expect(rc == RC_UNKNOWN_MESSAGE && slot == untouched, what, rc);
    }

    int32_t rc = proc(MSG_OPEN_DRIVER, 0, NULL);
    Expect(rc == RC_NULL_POINTER, "open with a null result address answers RC_NULL_POINTER", rc);

    /* Wine's display driver answers none of the private escapes, so the
     * display reports no overlay. */
    DriverTable *slot = untouched;
    rc = proc(MSG_OPEN_DRIVER, 0, &slot);
    Expect(rc == RC_OVERLAY_FAILED && slot == untouched,
           "open on a display without the escapes answers RC_OVERLAY_FAILED, no table", rc);

    /* Thread attach and detach reach the DLL's entry; they must change
     * nothing. */
    HANDLE thread = CreateThread(NULL, 0, ThreadBody, NULL, 0, NULL);
    if (thread == NULL || WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) {
        printf("FAIL a thread could not run\n");
        ++failures;
    }
    if (thread != NULL) {
        CloseHandle(thread);
    }
    slot = untouched;
    rc = proc(MSG_OPEN_DRIVER, 0, &slot);
    Expect(rc == RC_OVERLAY_FAILED && slot == untouched, "the same answer after a thread came and went", rc);

    if (!FreeLibrary(dll)) {
        printf("FAIL FreeLibrary: error %lu\n", (unsigned long)GetLastError());
        ++failures;
    }
    printf("%s\n", failures == 0 ? "smoke host: all checks hold" : "smoke host: checks failed");
    return failures == 0 ? 0 : 1;
}
