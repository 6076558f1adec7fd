/* A Windows host in C that drives a whole session of zel.dll on a real
 * DirectDraw (Wine's, on an X screen), once for each pixel format. It plays
 * the display driver itself: the DLL's import of gdi32!ExtEscape is pointed
 * at this program's answer to the six escapes; every other call of the DLL
 * goes to the platform. Exit code 0 when every check holds.
 *   session_host [path of zel.dll]    (default: zel.dll, found by name) */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "driver_api.h"
#include "escape_protocol.h"
#include "host_records.h"

static int failures = 0;

static void Check(int ok, const char *what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

static const char *NameOf(int32_t rc) {
    const char *name = zelResultName(rc);
    return name != NULL ? name : "(no result code)";
}

/* An operation's result code, which must be RC_OK. */
static int Ok(int32_t rc, const char *what) {
    char line[160];
    snprintf(line, sizeof line, "%s: %ld %s", what, (long)rc, NameOf(rc));
    Check(rc == RC_OK, line);
    return rc == RC_OK;
}

/* ---- The display driver ----------------------------------------------- */

typedef int(WINAPI *ExtEscapeFn)(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

enum { MAX_RECORDED = 16 };

static struct {
    DisplayInfo info;
    int running;
    int gets, modes, readies, others;
    int32_t runStates[MAX_RECORDED];
    int runStateCount;
    OverlayParams overlays[MAX_RECORDED];
    int overlayCount;
} driver;

static ExtEscapeFn platformEscape;

/* A 60 Hz engine: active video while running, the blank (the last fifth of
 * each frame) and whenever it is stopped, so every stop ends. */
static uint32_t EngineStatus(void) {
    if (!driver.running) {
        return STATUS_VBLANK;
    }
    return (timeGetTime() * 60u) % 1000u >= 800u ? STATUS_VBLANK : STATUS_ACTIVE;
}

static int WINAPI DriverEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    const uint32_t code = (uint32_t)escape;
    switch (code) {
    case ESC_GET_INFO:
        if (output == NULL || outputSize < (int)sizeof driver.info) {
            return 0;
        }
        ++driver.gets;
        memcpy(output, &driver.info, sizeof driver.info);
        return 1;
    case ESC_GET_MODE: {
        const uint32_t mode = MODE_WORD_ON;
        if (output == NULL || outputSize < (int)sizeof mode) {
            return 0;
        }
        ++driver.modes;
        memcpy(output, &mode, sizeof mode);
        return 1;
    }
    case ESC_SET_RUN_STATE: {
        int32_t state;
        if (input == NULL || inputSize < (int)sizeof state) {
            return 0;
        }
        memcpy(&state, input, sizeof state);
        driver.running = (state & RUN_STATE_STOP) == 0;
        if (driver.runStateCount < MAX_RECORDED) {
            driver.runStates[driver.runStateCount] = state;
        }
        ++driver.runStateCount;
        return 1;
    }
    case ESC_POLL_STATUS: {
        const uint32_t status = EngineStatus();
        if (output == NULL || outputSize < (int)sizeof status) {
            return 0;
        }
        memcpy(output, &status, sizeof status);
        return 1;
    }
    case ESC_SURFACE_READY: ++driver.readies; return 1;
    case ESC_SET_OVERLAY:
        if (input == NULL || inputSize < (int)sizeof(OverlayParams)) {
            return 0;
        }
        if (driver.overlayCount < MAX_RECORDED) {
            memcpy(&driver.overlays[driver.overlayCount], input, sizeof(OverlayParams));
        }
        ++driver.overlayCount;
        return 1;
    default: ++driver.others; return platformEscape(dc, escape, inputSize, input, outputSize, output);
    }
}

/* Points module's import of function from dll, taken by name, at
 * replacement. Returns what the import pointed at, or NULL when the module
 * imports no such function by name. */
static FARPROC PatchImport(HMODULE module, const char *dll, const char *function, FARPROC replacement) {
    BYTE *base = (BYTE *)module;
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY *imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE || imports->VirtualAddress == 0) {
        return NULL;
    }
    for (const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports->VirtualAddress);
         d->Name != 0; ++d) {
        /* The names are in the lookup table; the address table is already bound. */
        if (lstrcmpiA((const char *)(base + d->Name), dll) != 0 || d->OriginalFirstThunk == 0) {
            continue;
        }
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const IMAGE_IMPORT_BY_NAME *byName = (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)byName->Name, function) != 0) {
                continue;
            }
            DWORD protection;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
                return NULL;
            }
            const FARPROC previous = (FARPROC)slots->u1.Function;
            slots->u1.Function = (DWORD)(uintptr_t)replacement;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return NULL;
}

/* ---- The host's records ------------------------------------------------ */

/* A surface of width x height shown in the window (x, y, w, h) of the screen. */
static PlacementBlock Placement(long width, long height, long x, long y, long w, long h) {
    return HostPlacement(width, height, HostRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                         HostRect(x, y, x + w, y + h));
}

/* The ESC_SET_OVERLAY just sent describes a surface of two-byte pixels at a real
 * address with the pitch the lock gives. */
static void CheckOverlayParams(int count, int32_t pitch, const char *when) {
    char what[160];
    snprintf(what, sizeof what, "%s: ESC_SET_OVERLAY sent (%d so far)", when, driver.overlayCount);
    Check(driver.overlayCount == count, what);
    if (driver.overlayCount != count || count > MAX_RECORDED) {
        return;
    }
    const OverlayParams *p = &driver.overlays[count - 1];
    snprintf(what, sizeof what, "%s: ESC_SET_OVERLAY carries address 0x%08lx, pitch %ld, %ld bytes a pixel", when,
             (unsigned long)p->surfaceAddress, (long)p->pitch, (long)p->bytesPerPixel);
    Check(p->surfaceAddress != 0 && p->pitch == pitch && p->bytesPerPixel == BYTES_PER_PIXEL, what);
}

/* Lock, a frame to the surface and back compared byte for byte, Unlock. The
 * pitch the lock handed out, 0 when it failed. */
static int32_t RoundTrip(StreamTable *stream, long width, long height, const char *when) {
    char what[160];
    LockInfo info;
    memset(&info, 0, sizeof info);
    snprintf(what, sizeof what, "%s: Lock", when);
    if (!Ok(stream->Lock(stream, &info), what)) {
        return 0;
    }
    snprintf(what, sizeof what, "%s: the lock hands out address %p, pitch %ld", when, info.surfaceAddress,
             (long)info.pitch);
    Check(info.surfaceAddress != NULL && info.pitch >= width * (long)BYTES_PER_PIXEL, what);
    const size_t pixels = (size_t)width * (size_t)height;
    uint16_t *frame = (uint16_t *)HeapAlloc(GetProcessHeap(), 0, pixels * BYTES_PER_PIXEL);
    uint16_t *back = (uint16_t *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, pixels * BYTES_PER_PIXEL);
    for (size_t i = 0; i < pixels; ++i) {
        frame[i] = (uint16_t)(i * 7 + i / (size_t)width);
    }
    const ZelRect whole = HostRect(0, 0, width, height);
    const int32_t stride = (int32_t)(width * BYTES_PER_PIXEL);
    snprintf(what, sizeof what, "%s: CopyToSurface", when);
    Ok(stream->CopyToSurface(stream, frame, stride, &whole, &info, &whole), what);
    snprintf(what, sizeof what, "%s: CopyFromSurface", when);
    Ok(stream->CopyFromSurface(stream, &info, &whole, back, stride, &whole), what);
    snprintf(what, sizeof what, "%s: the frame comes back byte for byte", when);
    Check(memcmp(frame, back, pixels * BYTES_PER_PIXEL) == 0, what);
    HeapFree(GetProcessHeap(), 0, frame);
    HeapFree(GetProcessHeap(), 0, back);
    snprintf(what, sizeof what, "%s: Unlock", when);
    Ok(stream->Unlock(stream), what);
    return info.pitch;
}

/* Paints the whole screen black through GDI, so that a key fill found
 * afterwards is the next call's. */
static void PaintScreenBlack(void) {
    HDC screen = GetDC(NULL);
    RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    FillRect(screen, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(NULL, screen);
}

/* The default key, magenta, fills the destination on the screen in either
 * depth: seen through GDI, which reads the primary surface. The overlay
 * itself is never drawn by Wine, so no overlay pixel is looked at. */
static void CheckKeyFill(const ZelRect *dst, const char *when) {
    const COLORREF magenta = RGB(255, 0, 255);
    HDC screen = GetDC(NULL);
    const long xs[] = {dst->left, (dst->left + dst->right) / 2, dst->right - 1};
    const long ys[] = {dst->top, (dst->top + dst->bottom) / 2, dst->bottom - 1};
    int inside = 1;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            inside = inside && GetPixel(screen, xs[i], ys[j]) == magenta;
        }
    }
    const COLORREF outside = GetPixel(screen, dst->left - 1, dst->top);
    ReleaseDC(NULL, screen);
    char what[160];
    snprintf(what, sizeof what, "%s: the screen holds the key fill in (%ld,%ld,%ld,%ld), black beside it (0x%06lx)",
             when, dst->left, dst->top, dst->right, dst->bottom, (unsigned long)outside);
    Check(inside && outside == RGB(0, 0, 0), what);
}

/* ---- A session ---------------------------------------------------------- */

static void Session(const char *path, uint32_t pixelFormat, const char *name) {
    printf("== session, %s\n", name);
    HMODULE dll = LoadLibraryA(path);
    if (dll == NULL) {
        printf("FAIL LoadLibrary(%s): error %lu\n", path, (unsigned long)GetLastError());
        ++failures;
        return;
    }
    ZelDriverProcFn proc = (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc");
    platformEscape =
        (ExtEscapeFn)(void (*)(void))PatchImport(dll, "gdi32.dll", "ExtEscape", (FARPROC)(void (*)(void))DriverEscape);
    Check(proc != NULL, "zelDriverProc is exported");
    Check(platformEscape != NULL, "the DLL imports gdi32!ExtEscape by name, now answered by this host");
    if (proc == NULL || platformEscape == NULL) {
        FreeLibrary(dll);
        return;
    }
    memset(&driver, 0, sizeof driver);
    HDC screen = GetDC(NULL);
    const uint32_t bits = (uint32_t)GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(NULL, screen);
    driver.info.present = 1;
    driver.info.extentA = (uint32_t)GetSystemMetrics(SM_CXSCREEN);
    driver.info.extentB = (uint32_t)GetSystemMetrics(SM_CYSCREEN);
    driver.info.displayBits = bits;
    driver.info.maxSurfaceWidth = 2048;
    driver.info.overlayMemory = 8u << 20;
    printf("     the screen's depth: %lu bits\n", (unsigned long)bits);

    DriverTable *table = NULL;
    if (!Ok(proc(MSG_OPEN_DRIVER, 0, &table), "open")) {
        FreeLibrary(dll);
        return;
    }
    Check(driver.gets == 1, "open: ESC_GET_INFO read the display's limits");
    const int32_t status = table->QueryStatus(table);
    Check(status == QUERY_MODE_ON && driver.modes == 1, "QueryStatus answers QUERY_MODE_ON from mode word 1");

    /* The library's offer first, then the host's choice tested. */
    StreamFormat format = HostFormat(0, Placement(352, 288, 100, 80, 352, 288));
    StreamFormat offer;
    if (Ok(table->NegotiateFormat(table, 0, &format, &offer), "NegotiateFormat, the library's offer")) {
        Check((offer.pixelFormat & pixelFormat) != 0, "the offer holds the pixel format");
    }
    format.pixelFormat = pixelFormat;
    StreamFormat answer;
    Ok(table->NegotiateFormat(table, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT, &format,
                              &answer),
       "NegotiateFormat, the host's choice tested, placement included");

    StreamTable *stream = NULL;
    if (!Ok(table->OpenStream(table, &format, &stream), "OpenStream 352x288")) {
        table->CloseDriver(table);
        FreeLibrary(dll);
        return;
    }
    Check(driver.readies == 1, "OpenStream: ESC_SURFACE_READY announced the surface");
    Ok(stream->ShowOverlay(stream), "ShowOverlay");
    Ok(stream->StartVideo(stream), "StartVideo");
    const int32_t pitch = RoundTrip(stream, 352, 288, "352x288");
    CheckOverlayParams(1, pitch, "OpenStream");

    /* A moved and larger window: the same surface, scaled. */
    const PlacementBlock moved = Placement(352, 288, 300, 200, 528, 432);
    PaintScreenBlack();
    Ok(stream->SetPlacement(stream, &moved), "SetPlacement, moved and larger");
    CheckOverlayParams(2, pitch, "SetPlacement, moved");
    CheckKeyFill(&moved.overlayDstRect, "SetPlacement, moved");
    Ok(stream->StartVideo(stream), "StartVideo");

    /* A new surface size. */
    const PlacementBlock resized = Placement(320, 240, 40, 30, 640, 480);
    PaintScreenBlack();
    Ok(stream->SetPlacement(stream, &resized), "SetPlacement, a new surface size");
    CheckKeyFill(&resized.overlayDstRect, "SetPlacement, resized");
    Ok(stream->StartVideo(stream), "StartVideo");
    const int32_t newPitch = RoundTrip(stream, 320, 240, "320x240");
    CheckOverlayParams(3, newPitch, "SetPlacement, resized");

    Ok(stream->StopVideo(stream), "StopVideo");
    Ok(stream->CloseStream(stream), "CloseStream");
    Ok(table->CloseDriver(table), "CloseDriver");

    /* Started three times; stopped by two placements, StopVideo and CloseStream. */
    static const int32_t runStates[] = {0, 1, 0, 1, 0, 1, 1};
    const int expected = (int)(sizeof runStates / sizeof runStates[0]);
    int same = driver.runStateCount == expected;
    for (int i = 0; same && i < expected; ++i) {
        same = driver.runStates[i] == runStates[i];
    }
    Check(same, "the run states set: 0 1 0 1 0 1 1");
    Check(driver.gets == 1 && driver.modes == 1 && driver.readies == 1 && driver.others == 0,
          "no other escape reached the display driver");
    Check(FreeLibrary(dll) != 0, "FreeLibrary");
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "zel.dll";
    Session(path, PIXEL_FORMAT_RGB_2, "RGB 5-6-5");
    Session(path, PIXEL_FORMAT_YUY2, "YUY2");
    printf("%s\n", failures == 0 ? "session host: all checks hold" : "session host: checks failed");
    return failures == 0 ? 0 : 1;
}
