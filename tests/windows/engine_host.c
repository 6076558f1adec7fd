/* The escape responder's overlay engine on Wine's screen: a host in C that
 * plays zel.dll in a window of the key colour with a black patch in it, a
 * frame of two colours in each pixel format, shown scaled twice over, and
 * reads the screen back through GDI. The engine must learn what the
 * hardware is told (the surface's memory, format and size, the rectangles,
 * the key), paint the frame only on the key (not on the patch, not beside
 * the destination), give the key back when the engine stops, and stop and
 * join its thread when the driver closes. Exit code 0 when every check
 * holds.
 *   engine_host [path of zel.dll]    (default: zel.dll, found by name) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "driver_api.h"
#include "escape_responder.h"
#include "host_records.h"

static int failures = 0;

static void Check(int ok, const char *what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    failures += !ok;
}

static int Ok(int32_t rc, const char *what) {
    char line[160];
    snprintf(line, sizeof line, "%s: %ld %s", what, (long)rc, zelResultName(rc));
    Check(rc == RC_OK, line);
    return rc == RC_OK;
}

/* The window: the key colour, with a black patch the overlay must not cover. */
static const RECT WINDOW = {100, 100, 500, 400};
static const RECT PATCH = {80, 80, 100, 100}; /* in the window */

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &paint.rcPaint, key);
        DeleteObject(key);
        FillRect(dc, &PATCH, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

static void Pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        Sleep(5);
    } while ((LONG)(end - GetTickCount()) > 0);
}

static ZelResponderEngine Engine(void) {
    ZelResponderEngine e;
    zelResponderReadEngine(&e);
    return e;
}

/* Messages pumped until the engine has painted a few more screens. */
static void AwaitRefreshes(void) {
    const uint32_t from = Engine().refreshes;
    for (int i = 0; i < 200 && Engine().refreshes < from + 4; ++i) {
        Pump(10);
    }
}

static int Near(COLORREF seen, COLORREF wanted) {
    const int dr = abs((int)GetRValue(seen) - GetRValue(wanted)), dg = abs((int)GetGValue(seen) - GetGValue(wanted)),
              db = abs((int)GetBValue(seen) - GetBValue(wanted));
    return dr <= 8 && dg <= 8 && db <= 8;
}

static void CheckPixel(long x, long y, COLORREF wanted, const char *what) {
    HDC screen = GetDC(NULL);
    const COLORREF seen = GetPixel(screen, x, y);
    ReleaseDC(NULL, screen);
    char line[200];
    snprintf(line, sizeof line, "%s: (%ld,%ld) shows 0x%06lx, 0x%06lx wanted", what, x, y, (unsigned long)seen,
             (unsigned long)wanted);
    Check(Near(seen, wanted), line);
}

/* A 64x48 frame: its left half one colour, its right half another. */
static void WriteFrame(StreamTable *stream, uint32_t pixelFormat) {
    LockInfo lock;
    memset(&lock, 0, sizeof lock);
    if (!Ok(stream->Lock(stream, &lock), "Lock")) {
        return;
    }
    for (int y = 0; y < 48; ++y) {
        uint8_t *row = (uint8_t *)lock.surfaceAddress + y * lock.pitch;
        for (int x = 0; x < 64; x += 2) {
            /* YUY2: white, then black; RGB 5-6-5: red, then blue. */
            const uint8_t yuy2[4] = {x < 32 ? 235 : 16, 128, x < 32 ? 235 : 16, 128};
            const uint16_t rgb = x < 32 ? 0xF800 : 0x001F;
            const uint16_t pair[2] = {rgb, rgb};
            memcpy(row + x * 2, pixelFormat == PIXEL_FORMAT_YUY2 ? (const void *)yuy2 : (const void *)pair, 4);
        }
    }
    Ok(stream->Unlock(stream), "Unlock");
}

static void Play(DriverTable *table, uint32_t pixelFormat, const char *name) {
    printf("== %s\n", name);
    const ZelRect dst = HostRect(150, 150, 278, 246); /* the 64x48 surface twice over */
    PlacementBlock placement =
        HostPlacement(64, 48, HostRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)), dst);
    const StreamFormat format = HostFormat(pixelFormat, placement);
    StreamTable *stream = NULL;
    if (!Ok(table->OpenStream(table, &format, &stream), "OpenStream 64x48")) {
        return;
    }
    WriteFrame(stream, pixelFormat);
    Ok(stream->SetPlacement(stream, &placement), "SetPlacement, twice the surface's size");
    /* The library's key fill went over the patch: the window drawn again
     * first, as its own thread would, before the engine runs (what a window
     * draws while the engine reads and paints the screen may be painted
     * over until it draws again, docs/windows.md). */
    InvalidateRect(WindowFromPoint((POINT){WINDOW.left + 1, WINDOW.top + 1}), NULL, FALSE);
    Pump(100);
    Ok(stream->StartVideo(stream), "StartVideo");
    AwaitRefreshes();
    const ZelResponderEngine e = Engine();
    const uint32_t key = e.key;
    Check(e.threadAlive && e.showing &&
              e.format == (pixelFormat == PIXEL_FORMAT_YUY2 ? RESPONDER_YUY2 : RESPONDER_RGB565) && e.width == 64 &&
              e.height == 48 && e.src.right == 64 && e.src.bottom == 48 && e.dst.left == dst.left &&
              e.dst.right == dst.right && e.keyed && (key == 0xFF00FF || key == 0xF81F) && e.surfaceAddress != 0,
          "the engine learned the surface, its format and size, the rectangles and the key, and shows it");
    const COLORREF left = pixelFormat == PIXEL_FORMAT_YUY2 ? RGB(255, 255, 255) : RGB(255, 0, 0);
    const COLORREF right = pixelFormat == PIXEL_FORMAT_YUY2 ? RGB(0, 0, 0) : RGB(0, 0, 255);
    CheckPixel(160, 160, left, "the frame's left half on the key");
    CheckPixel(270, 240, right, "its right half, scaled");
    CheckPixel(WINDOW.left + PATCH.left + 5, WINDOW.top + PATCH.top + 5, RGB(0, 0, 0),
               "the black patch, not the key, kept");
    CheckPixel(dst.left - 5, 160, RGB(255, 0, 255), "beside the destination, the window's key");
    Ok(stream->StopVideo(stream), "StopVideo");
    AwaitRefreshes();
    Pump(100);
    CheckPixel(160, 160, RGB(255, 0, 255), "stopped, the key is back");
    Check(!Engine().showing, "stopped, the engine shows nothing");
    Ok(stream->CloseStream(stream), "CloseStream");
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : ZEL_LIBRARY_FILE;
    WNDCLASSA kind;
    memset(&kind, 0, sizeof kind);
    kind.lpfnWndProc = WindowProc;
    kind.hInstance = GetModuleHandleA(NULL);
    kind.lpszClassName = "zel_engine_host";
    RegisterClassA(&kind);
    HWND window =
        CreateWindowA(kind.lpszClassName, "engine", WS_POPUP | WS_VISIBLE, WINDOW.left, WINDOW.top,
                      WINDOW.right - WINDOW.left, WINDOW.bottom - WINDOW.top, NULL, NULL, kind.hInstance, NULL);
    Pump(300);
    HMODULE dll = LoadLibraryA(path);
    ZelDriverProcFn proc = dll != NULL ? (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc") : NULL;
    if (proc == NULL || zelResponderInstall(dll) != RESPONDER_OK) {
        printf("FAIL %s loaded and answered\n", path);
        return 1;
    }
    /* A driver of its own for each format: its overlay surface outlives the
     * streams, and a second stream's is a duplicate of the first's. */
    const uint32_t formats[2] = {PIXEL_FORMAT_RGB_2, PIXEL_FORMAT_YUY2};
    const char *names[2] = {"RGB 5-6-5", "YUY2"};
    for (int i = 0; i < 2; ++i) {
        DriverTable *table = NULL;
        if (!Ok(proc(MSG_OPEN_DRIVER, 0, &table), "open")) {
            break;
        }
        Play(table, formats[i], names[i]);
        const ZelResponderEngine before = Engine();
        Ok(table->CloseDriver(table), "CloseDriver");
        const ZelResponderEngine after = Engine();
        char line[160];
        snprintf(line, sizeof line, "CloseDriver stopped and joined the engine's thread (%lu started, %lu joined)",
                 (unsigned long)after.threadsStarted, (unsigned long)after.threadsJoined);
        Check(before.threadsStarted == (uint32_t)i + 1 && before.threadAlive && !after.threadAlive &&
                  after.threadsJoined == after.threadsStarted,
              line);
    }
    zelResponderUninstall();
    FreeLibrary(dll);
    DestroyWindow(window);
    printf("%s\n", failures == 0 ? "engine host: every check holds" : "engine host: FAILED");
    return failures == 0 ? 0 : 1;
}
