/* zel.dll loaded, opened, played and closed again and again, as a host that
 * closes the driver before each unload does, on Wine's DirectDraw with the
 * escape responder as its display driver: each cycle loads the DLL, opens
 * the driver and a stream, plays frames, resizes the surface, plays again,
 * closes the stream and the driver and unloads the DLL. After CYCLES of
 * them the process holds the heap blocks, GDI objects and handles it held
 * after the first few (which load what Wine keeps for the process).
 *
 * What is counted, as Wine allows (its GetGuiResources answers 0, and its
 * GetProcessHandleCount no count): the busy blocks and their bytes on every
 * heap of the process (HeapWalk), which holds the critical sections' debug
 * records, the DLL's blocks and DirectDraw's; the GDI objects, by asking
 * GetObjectType of every 16-bit handle value (Wine's GDI finds an object by
 * its handle's low 16 bits); the kernel handles, by GetProcessHandleCount
 * where it answers, else by asking GetHandleInformation of every handle
 * value below 0x10000.
 *   resources_host [path of zel.dll] [cycles]    (default: zel.dll, 200) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "driver_api.h"
#include "escape_responder.h"
#include "host_records.h"

enum { WARM_UP = 3, DEFAULT_CYCLES = 200 };

typedef struct {
    long heapBlocks;
    unsigned long heapBytes;
    long gdiObjects;
    long handles;
} Held;

typedef BOOL(WINAPI *HandleCountFn)(HANDLE process, PDWORD count);

static const char *handlesBy = "";

static void CountHeaps(Held *held) {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                ++held->heapBlocks;
                held->heapBytes += entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
}

static long CountHandles(void) {
    const HandleCountFn count =
        (HandleCountFn)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessHandleCount");
    DWORD answered = 0;
    if (count != NULL && count(GetCurrentProcess(), &answered) && answered != 0) {
        handlesBy = "GetProcessHandleCount";
        return (long)answered;
    }
    handlesBy = "GetHandleInformation of every handle value below 0x10000";
    long live = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags;
        live += GetHandleInformation((HANDLE)value, &flags) != 0;
    }
    return live;
}

/* A GDI object's handle in its low 16 bits, which GetObjectType takes alone. */
static long CountGdiObjects(void) {
    long live = 0;
    for (ULONG_PTR value = 1; value < 0x10000; ++value) {
        live += GetObjectType((HGDIOBJ)value) != 0;
    }
    return live;
}

static Held Measure(void) {
    Held held;
    memset(&held, 0, sizeof held);
    CountHeaps(&held);
    held.gdiObjects = CountGdiObjects();
    held.handles = CountHandles();
    return held;
}

static void Print(const char *when, Held h) {
    printf("%-24s %6ld heap blocks (%8lu bytes), %4ld GDI objects, %4ld handles\n", when, h.heapBlocks, h.heapBytes,
           h.gdiObjects, h.handles);
}

/* A surface of width x height shown in the window (x, y, w, h) of the screen. */
static PlacementBlock Placement(long width, long height, long x, long y, long w, long h) {
    return HostPlacement(width, height, HostRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                         HostRect(x, y, x + w, y + h));
}

/* Frames of width x height: Lock, CopyToSurface, Unlock. */
static int Play(StreamTable *stream, const uint16_t *frame, long width, long height, int frames) {
    const ZelRect whole = HostRect(0, 0, width, height);
    for (int i = 0; i < frames; ++i) {
        LockInfo info;
        memset(&info, 0, sizeof info);
        if (stream->Lock(stream, &info) != RC_OK) {
            return 0;
        }
        const int copied =
            stream->CopyToSurface(stream, frame, (int32_t)(width * BYTES_PER_PIXEL), &whole, &info, &whole) == RC_OK;
        if (stream->Unlock(stream) != RC_OK || !copied) {
            return 0;
        }
    }
    return 1;
}

/* One cycle; 0, saying which call failed, when one did. */
static int Cycle(const char *path, const uint16_t *frame) {
    HMODULE dll = LoadLibraryA(path);
    ZelDriverProcFn proc = dll != NULL ? (ZelDriverProcFn)(void (*)(void))GetProcAddress(dll, "zelDriverProc") : NULL;
    if (proc == NULL || zelResponderInstall(dll) != RESPONDER_OK) {
        printf("FAIL loading %s and installing the responder\n", path);
        return 0;
    }
    const char *failed = NULL;
    DriverTable *table = NULL;
    StreamTable *stream = NULL;
    const StreamFormat format = HostFormat(PIXEL_FORMAT_RGB_2, Placement(352, 288, 100, 80, 352, 288));
    const PlacementBlock resized = Placement(320, 240, 40, 30, 640, 480);
    if (proc(MSG_OPEN_DRIVER, 0, &table) != RC_OK) {
        failed = "open";
    } else if (table->OpenStream(table, &format, &stream) != RC_OK) {
        failed = "OpenStream";
    } else if (stream->ShowOverlay(stream) != RC_OK || stream->StartVideo(stream) != RC_OK) {
        failed = "ShowOverlay, StartVideo";
    } else if (!Play(stream, frame, 352, 288, 2)) {
        failed = "the frames at 352 x 288";
    } else if (stream->SetPlacement(stream, &resized) != RC_OK || stream->StartVideo(stream) != RC_OK) {
        failed = "SetPlacement to a new surface size";
    } else if (!Play(stream, frame, 320, 240, 2)) {
        failed = "the frames at 320 x 240";
    } else if (stream->StopVideo(stream) != RC_OK) {
        failed = "StopVideo";
    }
    if (stream != NULL && stream->CloseStream(stream) != RC_OK && failed == NULL) {
        failed = "CloseStream";
    }
    if (table != NULL && table->CloseDriver(table) != RC_OK && failed == NULL) {
        failed = "CloseDriver";
    }
    zelResponderUninstall();
    if (!FreeLibrary(dll) && failed == NULL) {
        failed = "FreeLibrary";
    }
    if (failed != NULL) {
        printf("FAIL %s\n", failed);
    }
    return failed == NULL;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "zel.dll";
    const int cycles = argc > 2 ? atoi(argv[2]) : DEFAULT_CYCLES;
    static uint16_t frame[352 * 288];
    for (size_t i = 0; i < sizeof frame / sizeof frame[0]; ++i) {
        frame[i] = (uint16_t)(i * 7);
    }
    /* The first line also makes the C runtime's buffer of standard output,
     * which stays. */
    printf("== %d cycles of load, open, a stream with frames and a resize, close and unload of %s\n", cycles, path);
    const DWORD start = GetTickCount();
    for (int i = 0; i < WARM_UP; ++i) {
        if (!Cycle(path, frame)) {
            return 1;
        }
    }
    const Held before = Measure();
    Print("after the first cycles", before);
    Held half = before;
    for (int i = 0; i < cycles; ++i) {
        if (!Cycle(path, frame)) {
            printf("cycle %d of %d failed\n", i + 1, cycles);
            return 1;
        }
        if (i + 1 == cycles / 2) {
            half = Measure();
            Print("half-way", half);
        }
    }
    const Held after = Measure();
    char when[40];
    snprintf(when, sizeof when, "after %d more", cycles);
    Print(when, after);
    printf("handles counted by %s; %d cycles in %lu ms\n", handlesBy, WARM_UP + cycles,
           (unsigned long)(GetTickCount() - start));
    const int kept = after.heapBlocks == before.heapBlocks && after.heapBytes == before.heapBytes &&
                     after.gdiObjects == before.gdiObjects && after.handles == before.handles;
    printf("%s\n", kept ? "resources host: the process holds what it held" : "FAIL the cycles left resources behind");
    return kept ? 0 : 1;
}
