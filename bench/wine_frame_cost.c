/* What a frame costs on the Windows path under Wine: zel.dll's copy into
 * the overlay surface (Lock, CopyToSurface, Unlock), and the escape
 * responder's show of it at the display's rate, split into GDI's read of
 * the screen, the engine's composition and GDI's paint. For each size, a
 * YUY2 stream shown 1:1 in a window of the key; 3 s of frames at 60 a
 * second, then the medians of the copies and the engine's means. Needs a
 * screen of 1280x720 at the least:
 *   ../../tests/windows/wine-run --screen 24 --size 1920x1080 ./zel_wine_frame_cost.exe
 * from build-win/bin (docs/performance.md). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "driver_api.h"
#include "escape_responder.h"
#include "host_records.h"

static LRESULT CALLBACK KeyWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &paint.rcPaint, key);
        DeleteObject(key);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

static double Now(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static int Compare(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static void Pump(void) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
}

static void Measure(ZelDriverProcFn proc, long w, long h) {
    HWND window = CreateWindowA("zel_frame_cost", "frame cost", WS_POPUP | WS_VISIBLE, 0, 0, (int)w, (int)h, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    const ZelRect dst = HostRect(0, 0, w, h);
    PlacementBlock placement =
        HostPlacement(w, h, HostRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)), dst);
    const StreamFormat format = HostFormat(PIXEL_FORMAT_YUY2, placement);
    DriverTable *table = NULL;
    StreamTable *stream = NULL;
    if (proc(MSG_OPEN_DRIVER, 0, &table) != RC_OK || table->OpenStream(table, &format, &stream) != RC_OK ||
        stream->SetPlacement(stream, &placement) != RC_OK || stream->StartVideo(stream) != RC_OK) {
        printf("%ldx%ld: the stream did not open\n", w, h);
        return;
    }
    const int32_t stride = (int32_t)(w * 2);
    uint8_t *frame = (uint8_t *)malloc((size_t)stride * (size_t)h);
    for (long i = 0; i < stride * h; ++i) {
        frame[i] = (uint8_t)(i * 7 + i / stride);
    }
    enum { FRAMES = 180 };
    static double copies[FRAMES];
    ZelResponderEngine before;
    Pump();
    Sleep(200);
    zelResponderReadEngine(&before);
    const double start = Now();
    for (int f = 0; f < FRAMES; ++f) {
        LockInfo lock;
        memset(&lock, 0, sizeof lock);
        const ZelRect whole = HostRect(0, 0, w, h);
        const double t = Now();
        stream->Lock(stream, &lock);
        stream->CopyToSurface(stream, frame, stride, &whole, &lock, &whole);
        stream->Unlock(stream);
        copies[f] = Now() - t;
        Pump();
        const double next = start + (f + 1) * 1000.0 / 60;
        while (Now() < next) {
            Sleep(1);
        }
    }
    const double seconds = (Now() - start) / 1000;
    ZelResponderEngine after;
    zelResponderReadEngine(&after);
    qsort(copies, FRAMES, sizeof copies[0], Compare);
    const double n = after.refreshes - before.refreshes;
    printf("%5ldx%-4ld copy %.3f ms; engine %.1f refreshes a second: read %.2f ms, compose %.2f ms, paint %.2f ms\n", w,
           h, copies[FRAMES / 2], n / seconds,
           n > 0 ? (after.readMicroseconds - before.readMicroseconds) / n / 1000 : 0,
           n > 0 ? (after.composeMicroseconds - before.composeMicroseconds) / n / 1000 : 0,
           n > 0 ? (after.paintMicroseconds - before.paintMicroseconds) / n / 1000 : 0);
    free(frame);
    stream->StopVideo(stream);
    stream->CloseStream(stream);
    table->CloseDriver(table);
    DestroyWindow(window);
    Pump();
}

int main(void) {
    WNDCLASSA kind;
    memset(&kind, 0, sizeof kind);
    kind.lpfnWndProc = KeyWindow;
    kind.hInstance = GetModuleHandleA(NULL);
    kind.lpszClassName = "zel_frame_cost";
    RegisterClassA(&kind);
    HMODULE dll = LoadLibraryA(ZEL_LIBRARY_FILE);
    ZelDriverProcFn proc = dll != NULL ? (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc") : NULL;
    if (proc == NULL || zelResponderInstall(dll) != RESPONDER_OK) {
        printf("zel.dll did not load\n");
        return 1;
    }
    HDC screen = GetDC(NULL);
    printf("a %dx%d %d-bit screen\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
           GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(NULL, screen);
    const long sizes[][2] = {{320, 240}, {640, 480}, {1280, 720}};
    for (int i = 0; i < 3; ++i) {
        Measure(proc, sizes[i][0], sizes[i][1]);
    }
    zelResponderUninstall();
    FreeLibrary(dll);
    return 0;
}
