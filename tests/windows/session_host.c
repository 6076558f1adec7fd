/* A Windows host in C that drives a whole session of zel.dll on a real
 * DirectDraw (Wine's, on an X screen), once for each pixel format, with the
 * escape responder as its display driver: the DLL's import of
 * gdi32!ExtEscape answers the six escapes; every other call of the DLL goes
 * to the platform. Then a session whose surfaces the desktop takes away,
 * and the DLL loaded and unloaded again and again. Then the responder
 * itself: what it refuses to install on, the DisplayInfo a host sets, the
 * log of its last escapes, and the platform's ExtEscape given back. Exit
 * code 0 when every check holds.
 *   session_host [path of zel.dll]    (default: zel.dll, found by name) */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <ddraw.h>

#include "driver_api.h"
#include "escape_protocol.h"
#include "escape_responder.h"
#include "host_records.h"

static int failures = 0;

static void Check(int ok, const char *what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

/* An operation's result code, which must be expected. */
static int Expect(int32_t rc, int32_t expected, const char *what) {
    char line[160];
    snprintf(line, sizeof line, "%s: %ld %s", what, (long)rc, zelResultName(rc));
    Check(rc == expected, line);
    return rc == expected;
}

static int Ok(int32_t rc, const char *what) { return Expect(rc, RC_OK, what); }

static ZelResponderLog Received(void) {
    ZelResponderLog log;
    zelResponderReadLog(&log);
    return log;
}

/* zel.dll loaded, its export found and the responder installed on it; NULL
 * when any of them failed. */
static HMODULE LoadAnswered(const char *path, ZelDriverProcFn *proc) {
    HMODULE dll = LoadLibraryA(path);
    if (dll == NULL) {
        printf("FAIL LoadLibrary(%s): error %lu\n", path, (unsigned long)GetLastError());
        ++failures;
        return NULL;
    }
    *proc = (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc");
    Check(*proc != NULL, "zelDriverProc is exported");
    const int32_t installed = zelResponderInstall(dll);
    Check(installed == RESPONDER_OK, "the DLL imports gdi32!ExtEscape by name, now answered by the escape responder");
    if (*proc == NULL || installed != RESPONDER_OK) {
        FreeLibrary(dll);
        return NULL;
    }
    return dll;
}

static void Unload(HMODULE dll) {
    zelResponderUninstall();
    Check(FreeLibrary(dll) != 0, "FreeLibrary");
}

/* zel.dll loaded as LoadAnswered loads it and the driver open in *table;
 * NULL, with nothing loaded, when either failed. */
static HMODULE OpenAnswered(const char *path, DriverTable **table) {
    ZelDriverProcFn proc;
    HMODULE dll = LoadAnswered(path, &proc);
    if (dll != NULL && !Ok(proc(MSG_OPEN_DRIVER, 0, table), "open")) {
        Unload(dll);
        return NULL;
    }
    return dll;
}

/* ---- The host's records ------------------------------------------------ */

/* A surface of width x height shown in the window (x, y, w, h) of the screen. */
static PlacementBlock Placement(long width, long height, long x, long y, long w, long h) {
    return HostPlacement(width, height, HostRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                         HostRect(x, y, x + w, y + h));
}

/* The ESC_SET_OVERLAY just sent describes a surface of two-byte pixels at a real
 * address with the pitch the lock gives. */
static void CheckOverlayParams(uint32_t count, int32_t pitch, const char *when) {
    const ZelResponderLog log = Received();
    char what[160];
    snprintf(what, sizeof what, "%s: ESC_SET_OVERLAY sent (%lu so far)", when, (unsigned long)log.setOverlay);
    Check(log.setOverlay == count, what);
    if (log.setOverlay != count || count > RESPONDER_KEPT) {
        return;
    }
    const OverlayParams *p = &log.overlays[count - 1];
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
    ZelDriverProcFn proc;
    HMODULE dll = LoadAnswered(path, &proc);
    if (dll == NULL) {
        return;
    }
    /* The display driver answers with the screen's depth and size. */
    HDC screen = GetDC(NULL);
    const uint32_t bits = (uint32_t)GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(NULL, screen);
    DisplayInfo info;
    zelResponderScreenDisplayInfo(&info);
    printf("     the screen's depth: %lu bits\n", (unsigned long)bits);
    Check(info.present == 1 && info.displayBits == bits && info.extentA == (uint32_t)GetSystemMetrics(SM_CXSCREEN) &&
              info.extentB == (uint32_t)GetSystemMetrics(SM_CYSCREEN),
          "the responder's DisplayInfo: the screen's depth and size");

    DriverTable *table = NULL;
    if (!Ok(proc(MSG_OPEN_DRIVER, 0, &table), "open")) {
        Unload(dll);
        return;
    }
    Check(Received().getInfo == 1, "open: ESC_GET_INFO read the display's limits");
    const int32_t status = table->QueryStatus(table);
    Check(status == QUERY_MODE_ON && Received().getMode == 1, "QueryStatus answers QUERY_MODE_ON from mode word 1");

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
        Unload(dll);
        return;
    }
    Check(Received().surfaceReady == 1, "OpenStream: ESC_SURFACE_READY announced the surface");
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
    const uint32_t expected = (uint32_t)(sizeof runStates / sizeof runStates[0]);
    const ZelResponderLog log = Received();
    int same = log.runStateCount == expected && log.setRunState == expected && !log.running;
    for (uint32_t i = 0; same && i < expected; ++i) {
        same = log.runStates[i] == runStates[i];
    }
    Check(same, "the run states set: 0 1 0 1 0 1 1, the engine stopped");
    Check(log.getInfo == 1 && log.getMode == 1 && log.surfaceReady == 1 && log.passedOn == 0 && log.refused == 0,
          "no other escape reached the display driver, and none came with a short block");
    Unload(dll);
}

/* ---- A desktop that takes the surfaces away ------------------------------ */

/* What a mode change, a full-screen program or the lock screen does to the
 * DLL's surfaces, made here: Wine's DirectDraw gives every surface of the
 * first interface one table of methods, found through a surface of the
 * host's own, and for the duration the host takes over the methods a lost
 * surface refuses. From the loss on, every surface not restored since
 * answers them DDERR_SURFACELOST, as IsLost tells. */
#define MAX_RESTORED 16
static struct {
    IDirectDraw *directDraw;
    IDirectDrawSurface *probe; /* the host's own surface, which found the table */
    IDirectDrawSurfaceVtbl *table;
    IDirectDrawSurfaceVtbl real; /* the methods as Wine has them */
    int lost;
    IDirectDrawSurface *restored[MAX_RESTORED];
    int restoredCount;
    int answeredLost; /* calls of the DLL answered DDERR_SURFACELOST */
} desktop;

static int Lost(IDirectDrawSurface *surface) {
    if (!desktop.lost || surface == NULL) {
        return 0;
    }
    for (int i = 0; i < desktop.restoredCount; ++i) {
        if (desktop.restored[i] == surface) {
            return 0;
        }
    }
    return 1;
}

static int Refuses(IDirectDrawSurface *surface, IDirectDrawSurface *other) {
    const int lost = Lost(surface) || Lost(other);
    desktop.answeredLost += lost && surface != desktop.probe;
    return lost;
}

static HRESULT WINAPI LostBlt(IDirectDrawSurface *s, LPRECT dest, IDirectDrawSurface *source, LPRECT sourceRect,
                              DWORD flags, LPDDBLTFX fx) {
    return Refuses(s, source) ? DDERR_SURFACELOST : desktop.real.Blt(s, dest, source, sourceRect, flags, fx);
}

static HRESULT WINAPI LostGetSurfaceDesc(IDirectDrawSurface *s, LPDDSURFACEDESC desc) {
    return Refuses(s, NULL) ? DDERR_SURFACELOST : desktop.real.GetSurfaceDesc(s, desc);
}

static HRESULT WINAPI LostIsLost(IDirectDrawSurface *s) {
    return Refuses(s, NULL) ? DDERR_SURFACELOST : desktop.real.IsLost(s);
}

static HRESULT WINAPI LostLock(IDirectDrawSurface *s, LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) {
    return Refuses(s, NULL) ? DDERR_SURFACELOST : desktop.real.Lock(s, rect, desc, flags, event);
}

static HRESULT WINAPI LostRestore(IDirectDrawSurface *s) {
    if (Lost(s) && desktop.restoredCount < MAX_RESTORED) {
        desktop.restored[desktop.restoredCount++] = s;
    }
    return desktop.real.Restore(s);
}

static HRESULT WINAPI LostSetColorKey(IDirectDrawSurface *s, DWORD flags, LPDDCOLORKEY key) {
    return Refuses(s, NULL) ? DDERR_SURFACELOST : desktop.real.SetColorKey(s, flags, key);
}

static HRESULT WINAPI LostUnlock(IDirectDrawSurface *s, LPVOID address) {
    return Refuses(s, NULL) ? DDERR_SURFACELOST : desktop.real.Unlock(s, address);
}

static HRESULT WINAPI LostUpdateOverlay(IDirectDrawSurface *s, LPRECT sourceRect, IDirectDrawSurface *dest,
                                        LPRECT destRect, DWORD flags, LPDDOVERLAYFX fx) {
    return Refuses(s, dest) ? DDERR_SURFACELOST : desktop.real.UpdateOverlay(s, sourceRect, dest, destRect, flags, fx);
}

static int WriteTable(const IDirectDrawSurfaceVtbl *methods) {
    DWORD protection;
    if (!VirtualProtect(desktop.table, sizeof *desktop.table, PAGE_READWRITE, &protection)) {
        return 0;
    }
    *desktop.table = *methods;
    VirtualProtect(desktop.table, sizeof *desktop.table, protection, &protection);
    return 1;
}

/* Takes the surfaces' methods over; nothing is lost yet. */
static int TakeOverSurfaces(void) {
    memset(&desktop, 0, sizeof desktop);
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 8;
    desc.dwHeight = 8;
    if (DirectDrawCreate(NULL, &desktop.directDraw, NULL) != DD_OK ||
        IDirectDraw_SetCooperativeLevel(desktop.directDraw, NULL, DDSCL_NORMAL) != DD_OK ||
        IDirectDraw_CreateSurface(desktop.directDraw, &desc, &desktop.probe, NULL) != DD_OK) {
        return 0;
    }
    desktop.table = (IDirectDrawSurfaceVtbl *)desktop.probe->lpVtbl;
    desktop.real = *desktop.table;
    IDirectDrawSurfaceVtbl methods = desktop.real;
    methods.Blt = LostBlt;
    methods.GetSurfaceDesc = LostGetSurfaceDesc;
    methods.IsLost = LostIsLost;
    methods.Lock = LostLock;
    methods.Restore = LostRestore;
    methods.SetColorKey = LostSetColorKey;
    methods.Unlock = LostUnlock;
    methods.UpdateOverlay = LostUpdateOverlay;
    return WriteTable(&methods);
}

static void GiveBackSurfaces(void) {
    if (desktop.table != NULL) {
        WriteTable(&desktop.real);
    }
    if (desktop.probe != NULL) {
        IDirectDrawSurface_Release(desktop.probe);
    }
    if (desktop.directDraw != NULL) {
        IDirectDraw_Release(desktop.directDraw);
    }
    memset(&desktop, 0, sizeof desktop);
}

/* Playing in a window, the surfaces are lost and the screen drawn again
 * without the key: the host's next frame finds the DLL has restored them,
 * told the display driver, and put the key back on the screen. */
static void LostSurfaceSession(const char *path) {
    printf("== a session whose surfaces the desktop takes away\n");
    DriverTable *table = NULL;
    HMODULE dll = OpenAnswered(path, &table);
    if (dll == NULL) {
        return;
    }
    StreamTable *stream = NULL;
    const PlacementBlock window = Placement(352, 288, 300, 200, 528, 432);
    const StreamFormat format = HostFormat(PIXEL_FORMAT_RGB_2, window);
    if (Ok(table->OpenStream(table, &format, &stream), "OpenStream 352x288")) {
        Ok(stream->ShowOverlay(stream), "ShowOverlay");
        Ok(stream->SetPlacement(stream, &window), "SetPlacement");
        Ok(stream->StartVideo(stream), "StartVideo");
        RoundTrip(stream, 352, 288, "before the loss");
        Check(TakeOverSurfaces(), "the host takes over the methods of Wine's surfaces");
        desktop.lost = 1;
        PaintScreenBlack();
        const ZelResponderLog before = Received();
        const int32_t pitch = RoundTrip(stream, 352, 288, "the next frame after the loss");
        char what[160];
        snprintf(what, sizeof what, "the DLL met the loss (%d calls answered it) and restored both surfaces (%d)",
                 desktop.answeredLost, desktop.restoredCount);
        Check(desktop.answeredLost > 0 && desktop.restoredCount == 2, what);
        Check(Received().surfaceReady == before.surfaceReady + 1, "ESC_SURFACE_READY announced the restored surface");
        CheckOverlayParams(before.setOverlay + 1, pitch, "after the loss");
        CheckKeyFill(&window.overlayDstRect, "after the loss");
        Ok(stream->StopVideo(stream), "StopVideo");
        Ok(stream->CloseStream(stream), "CloseStream");
    }
    Ok(table->CloseDriver(table), "CloseDriver");
    GiveBackSurfaces();
    Unload(dll);
}

/* ---- Loaded and unloaded ------------------------------------------------ */

/* A host that loads the DLL again and again, closing the driver before each
 * unload, leaves no display context behind; one that unloads with the
 * driver left open loses that driver's context (the unload calls no GDI:
 * closing first is the host's duty). GDI says whether each context the
 * responder saw still lives. */
static void LoadsAndUnloads(const char *path) {
    enum { LOADS = 20 };
    printf("== loaded and unloaded %d times\n", LOADS);
    HDC contexts[LOADS];
    int seen = 0;
    for (int i = 0; i < LOADS; ++i) {
        DriverTable *table = NULL;
        HMODULE dll = OpenAnswered(path, &table);
        if (dll == NULL) {
            return;
        }
        contexts[seen++] = Received().dc;
        if (i % 2 == 0) {
            Ok(table->CloseDriver(table), "CloseDriver");
        }
        Unload(dll);
    }
    int closedAlive = 0, leftAlive = 0;
    for (int i = 0; i < seen; ++i) {
        const int alive = contexts[i] != NULL && GetObjectType(contexts[i]) != 0;
        *(i % 2 == 0 ? &closedAlive : &leftAlive) += alive;
    }
    char what[160];
    snprintf(what, sizeof what, "%d loads, half closing the driver: %d of their display contexts left", seen,
             closedAlive);
    Check(seen == LOADS && closedAlive == 0, what);
    snprintf(what, sizeof what, "the other half, unloaded with the driver open: %d of %d display contexts lost",
             leftAlive, LOADS / 2);
    Check(leftAlive == LOADS / 2, what);
}

/* ---- The responder ------------------------------------------------------ */

/* What it will not install on; a module freed without an uninstall is
 * forgotten; after an uninstall the platform answers again. */
static void Installs(const char *path) {
    printf("== the responder's install\n");
    static BYTE notAnImage[4096];
    Check(zelResponderInstall(NULL) == RESPONDER_BAD_MODULE, "install on no module: RESPONDER_BAD_MODULE");
    Check(zelResponderInstall((HMODULE)notAnImage) == RESPONDER_BAD_MODULE,
          "install on memory that holds no image: RESPONDER_BAD_MODULE");
    Check(zelResponderInstall(GetModuleHandleA(NULL)) == RESPONDER_NO_IMPORT,
          "install on this program, which does not import ExtEscape: RESPONDER_NO_IMPORT");
    ZelDriverProcFn proc;
    HMODULE dll = LoadAnswered(path, &proc);
    if (dll == NULL) {
        return;
    }
    Check(zelResponderInstall(dll) == RESPONDER_BUSY, "a second install: RESPONDER_BUSY");
    FreeLibrary(dll);
    printf("     freed without an uninstall, and loaded again\n");
    dll = LoadAnswered(path, &proc);
    if (dll == NULL) {
        return;
    }
    zelResponderUninstall();
    DriverTable *table = NULL;
    Expect(proc(MSG_OPEN_DRIVER, 0, &table), RC_OVERLAY_FAILED,
           "open after the uninstall: the platform's display driver answers none of the escapes");
    Check(Received().getInfo == 0, "the responder heard nothing after its uninstall");
    Check(FreeLibrary(dll) != 0, "FreeLibrary");
}

/* The DisplayInfo a host sets is what the library sees: its overlay, its
 * memory and its widest surface, each at its edge for a 352 x 288 surface. */
static void ConfiguredDisplays(const char *path) {
    printf("== DisplayInfo as a host sets it\n");
    ZelDriverProcFn proc;
    HMODULE dll = LoadAnswered(path, &proc);
    if (dll == NULL) {
        return;
    }
    static const struct {
        const char *what;
        uint32_t present, maxSurfaceWidth, overlayMemory;
        int32_t open, negotiate;
    } cases[] = {
        {"no overlay", 0, 2048, 8u << 20, RC_OVERLAY_FAILED, RC_OK},
        {"a byte too little overlay memory", 1, 2048, 352 * 288 * BYTES_PER_PIXEL - 1, RC_OK, RC_NO_VIDEO_MEMORY},
        {"surfaces up to 351 pixels wide", 1, 351, 8u << 20, RC_OK, RC_TOO_WIDE},
        {"just the memory and width a 352 x 288 surface needs", 1, 352, 352 * 288 * BYTES_PER_PIXEL, RC_OK, RC_OK},
    };
    const StreamFormat format = HostFormat(PIXEL_FORMAT_RGB_2, Placement(352, 288, 100, 80, 352, 288));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        DisplayInfo info;
        zelResponderScreenDisplayInfo(&info);
        info.present = cases[i].present;
        info.maxSurfaceWidth = cases[i].maxSurfaceWidth;
        info.overlayMemory = cases[i].overlayMemory;
        zelResponderSetDisplayInfo(&info);
        char what[160];
        DriverTable *table = NULL;
        const int32_t opened = proc(MSG_OPEN_DRIVER, 0, &table);
        snprintf(what, sizeof what, "%s: open", cases[i].what);
        Expect(opened, cases[i].open, what);
        Check(Received().getInfo == i + 1, "open asked the responder for its DisplayInfo");
        if (opened == RC_OK) {
            StreamFormat answer;
            snprintf(what, sizeof what, "%s: NegotiateFormat of 352 x 288, placement included", cases[i].what);
            Expect(table->NegotiateFormat(table, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT,
                                          &format, &answer),
                   cases[i].negotiate, what);
            Ok(table->CloseDriver(table), "CloseDriver");
        }
    }
    zelResponderSetDisplayInfo(NULL);
    Unload(dll);
}

/* The log keeps the last RESPONDER_KEPT run-state words and OverlayParams,
 * oldest first: a stream opened and placed again 20 times, started after
 * each. */
static void LastEscapes(const char *path) {
    printf("== the log of the last %d\n", RESPONDER_KEPT);
    DriverTable *table = NULL;
    HMODULE dll = OpenAnswered(path, &table);
    if (dll == NULL) {
        return;
    }
    StreamTable *stream = NULL;
    const StreamFormat format = HostFormat(PIXEL_FORMAT_RGB_2, Placement(352, 288, 0, 20, 352, 288));
    if (Ok(table->OpenStream(table, &format, &stream), "OpenStream")) {
        enum { MOVES = 20 };
        int moved = 1;
        for (long k = 1; k <= MOVES; ++k) {
            const PlacementBlock placement = Placement(352, 288, 10 * k, 20, 352, 288);
            moved = stream->SetPlacement(stream, &placement) == RC_OK && stream->StartVideo(stream) == RC_OK && moved;
        }
        Check(moved, "20 times SetPlacement and StartVideo");
        const ZelResponderLog log = Received();
        int ordered = log.setOverlay == MOVES + 1 && log.overlayCount == RESPONDER_KEPT;
        for (int i = 0; ordered && i < RESPONDER_KEPT; ++i) {
            ordered = log.overlays[i].windowRect.left == 10 * (MOVES + 1 - RESPONDER_KEPT + i);
        }
        Check(ordered, "the last 16 OverlayParams of 21, oldest first");
        ordered = log.setRunState == 2 * MOVES && log.runStateCount == RESPONDER_KEPT && log.running;
        for (int i = 0; ordered && i < RESPONDER_KEPT; ++i) {
            ordered = log.runStates[i] == (i % 2 == 0 ? RUN_STATE_STOP : RUN_STATE_RUN);
        }
        Check(ordered, "the last 16 run-state words of 40, oldest first, the engine running");
        Ok(stream->CloseStream(stream), "CloseStream");
    }
    Ok(table->CloseDriver(table), "CloseDriver");
    Unload(dll);
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "zel.dll";
    /* The checks read the library's key on the screen, which the responder's
     * overlay engine would paint the frames over (engine_host.c tests it). */
    zelResponderSetOverlayEngine(0);
    Session(path, PIXEL_FORMAT_RGB_2, "RGB 5-6-5");
    Session(path, PIXEL_FORMAT_YUY2, "YUY2");
    LostSurfaceSession(path);
    Installs(path);
    ConfiguredDisplays(path);
    LastEscapes(path);
    /* Last: the driver left open at half the unloads keeps its DirectDraw objects. */
    LoadsAndUnloads(path);
    printf("%s\n", failures == 0 ? "session host: all checks hold" : "session host: checks failed");
    return failures == 0 ? 0 : 1;
}
