// The overlay engine's thread: at each refresh of the display it reads the
// screen under the overlay's destination, composes the overlay on the
// pixels that hold the key (overlay_compose.cpp) and paints the result on
// the screen's device context. Under Wine, painting the screen's device
// context shows over the windows at once, whatever the windows' threads
// do; a window's own device context shows only once its thread pumps its
// messages (docs/windows.md).
//
// The surface's memory is read only under the engine's lock, which every
// change of what the hardware was told takes: a Release or a new surface
// never frees memory the engine is reading. GDI is called outside it.
#include "escape_responder/overlay_engine.h"

#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>

#include "escape_responder/overlay_compose.h"
#include "escape_responder/responder_lock.h"

namespace {

using responder::Overlay;
using responder::Region;

// A top-down DIB section of the region's size in the desktop's format, and
// the memory device context it is selected into.
struct Dib {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ before;
    uint8_t *bits;
    ptrdiff_t pitch;
    uint32_t width, height, bytes;
};

// What the thread keeps from one refresh to the next: the region it
// painted and what it knows of it.
struct Painter {
    Region region; // empty: it holds nothing on the screen
    uint32_t bytes;
    Dib seen;       // the screen as read
    Dib out;        // what was painted last
    uint8_t *drawn; // the desktop as the windows drew it, out's layout
    uint32_t *colours;
    size_t drawnSize, coloursSize;
    responder::Scratch scratch;
};

struct Engine {
    FirstUseLock lock;
    int on;      // installed
    int refused; // turned off by the host, whatever the installs
    HANDLE thread, stop;
    ZelEngineOverlay overlay; // format RESPONDER_NO_FORMAT: never told
    const uint8_t *memory;
    int32_t pitch;
    int running;
    ZelResponderEngine counts;
} engine;

uint64_t Microseconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const uint64_t c = static_cast<uint64_t>(count.QuadPart), f = static_cast<uint64_t>(frequency.QuadPart);
    return f != 0 ? c / f * 1000000 + c % f * 1000000 / f : 0;
}

bool Wanted(const Engine &e) {
    return e.on && !e.refused && e.overlay.shown && e.running && e.memory != nullptr &&
           e.overlay.format != RESPONDER_NO_FORMAT;
}

// The display's rate, as it tells it (0 and 1 mean its default).
uint32_t RefreshHz(HDC screen) {
    const int hz = screen != nullptr ? GetDeviceCaps(screen, VREFRESH) : 0;
    return hz > 1 && hz <= 240 ? static_cast<uint32_t>(hz) : 60u;
}

// Desktop pixels the engine reads and paints in: 5-6-5 for a 16-bit
// display, 8-8-8 in 32 bits for 24 and 32; 0 for a depth it does not paint.
uint32_t DesktopBytes(HDC screen) {
    const int bits = screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    return bits == 16 ? 2u : bits == 24 || bits == 32 ? 4u : 0u;
}

void FreeDib(Dib &dib) {
    if (dib.dc != nullptr) {
        SelectObject(dib.dc, dib.before);
        DeleteDC(dib.dc);
    }
    if (dib.bitmap != nullptr) {
        DeleteObject(dib.bitmap);
    }
    memset(&dib, 0, sizeof dib);
}

bool MakeDib(Dib &dib, uint32_t width, uint32_t height, uint32_t bytes) {
    if (dib.bitmap != nullptr && dib.width == width && dib.height == height && dib.bytes == bytes) {
        return true;
    }
    FreeDib(dib);
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = static_cast<LONG>(width);
    info.header.biHeight = -static_cast<LONG>(height); // rows from the top
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bytes * 8);
    info.header.biCompression = bytes == 2 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void *bits = nullptr;
    dib.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    dib.dc = dib.bitmap != nullptr ? CreateCompatibleDC(nullptr) : nullptr;
    if (dib.dc == nullptr || bits == nullptr) {
        FreeDib(dib);
        return false;
    }
    dib.before = SelectObject(dib.dc, dib.bitmap);
    dib.bits = static_cast<uint8_t *>(bits);
    dib.pitch = static_cast<ptrdiff_t>((width * bytes + 3) & ~3u);
    dib.width = width;
    dib.height = height;
    dib.bytes = bytes;
    return true;
}

bool Grow(void *&block, size_t &size, size_t wanted) {
    if (size >= wanted) {
        return true;
    }
    void *grown = realloc(block, wanted);
    if (grown == nullptr) {
        return false;
    }
    block = grown;
    size = wanted;
    return true;
}

bool Prepare(Painter &p, const Region &r, uint32_t bytes) {
    const uint32_t w = responder::RegionWidth(r), h = responder::RegionHeight(r);
    void *drawn = p.drawn, *colours = p.colours;
    const bool ready = MakeDib(p.seen, w, h, bytes) && MakeDib(p.out, w, h, bytes) &&
                       Grow(drawn, p.drawnSize, static_cast<size_t>(p.out.pitch) * h) &&
                       Grow(colours, p.coloursSize, static_cast<size_t>(w) * h * 4);
    p.drawn = static_cast<uint8_t *>(drawn);
    p.colours = static_cast<uint32_t *>(colours);
    return ready;
}

void ReadScreen(HDC screen, Painter &p, const Region &r) {
    BitBlt(p.seen.dc, 0, 0, static_cast<int>(p.seen.width), static_cast<int>(p.seen.height), screen, r.left, r.top,
           SRCCOPY);
    GdiFlush();
}

void Paint(HDC screen, const Dib &dib, const Region &r) {
    GdiFlush();
    BitBlt(screen, r.left, r.top, static_cast<int>(dib.width), static_cast<int>(dib.height), dib.dc, 0, 0, SRCCOPY);
    GdiFlush();
}

// drawn brought up to what the screen shows now, row by row.
void Track(Painter &p) {
    for (uint32_t y = 0; y < p.seen.height; ++y) {
        responder::TrackDrawn(p.seen.bits + y * p.seen.pitch, p.out.bits + y * p.out.pitch, p.drawn + y * p.out.pitch,
                              p.seen.width, p.bytes);
    }
}

// What the engine painted goes back to the desktop as the windows drew
// it, where nothing has painted over it since.
void GiveBack(HDC screen, Painter &p) {
    if (responder::RegionWidth(p.region) != 0) {
        ReadScreen(screen, p, p.region);
        Track(p);
        for (uint32_t y = 0; y < p.out.height; ++y) {
            memcpy(p.out.bits + y * p.out.pitch, p.drawn + y * p.out.pitch, static_cast<size_t>(p.out.width) * p.bytes);
        }
        Paint(screen, p.out, p.region);
    }
    p.region = Region{0, 0, 0, 0};
}

Overlay OverlayOf(const Engine &e) {
    Overlay o;
    o.surface = e.memory;
    o.pitch = e.pitch;
    o.width = e.overlay.width;
    o.height = e.overlay.height;
    o.format = e.overlay.format == RESPONDER_YUY2 ? responder::OVERLAY_YUY2 : responder::OVERLAY_RGB565;
    o.src = e.overlay.src;
    o.dst = e.overlay.dst;
    o.key = e.overlay.key;
    return o;
}

// What to show, if anything: the overlay, and the region it lands on.
bool Showing(const Engine &e, uint32_t bytes, Overlay &o, Region &r) {
    o = OverlayOf(e);
    r = responder::OnScreen(o.dst, static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                            static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
    return Wanted(e) && e.overlay.keyed && bytes != 0 && responder::Showable(o) && responder::RegionWidth(r) != 0;
}

// Under the lock, the frame composed from the surface's memory as it is
// now; false where what the hardware was told changed since the screen was
// read, or memory ran out.
bool Compose(Painter &p, const Region &wanted, uint32_t bytes) {
    LockFirstUse(&engine.lock);
    Overlay o;
    Region r;
    bool composed = Showing(engine, bytes, o, r) && responder::SameRegion(r, wanted);
    const bool direct = bytes == 4; // colours are the pixels
    const responder::Rows drawn{p.drawn, p.out.pitch};
    const responder::Rows colours =
        direct ? responder::Rows{p.out.bits, p.out.pitch}
               : responder::Rows{reinterpret_cast<uint8_t *>(p.colours), static_cast<ptrdiff_t>(p.out.width) * 4};
    composed =
        composed && responder::ComposeColours(o, r, bytes, drawn, colours,
                                              scanout::ScanoutKernelsOf(scanout::SupportedScanoutPath()), p.scratch);
    UnlockFirstUse(&engine.lock);
    for (uint32_t y = 0; composed && !direct && y < p.out.height; ++y) {
        responder::ColoursToPixels(p.colours + static_cast<size_t>(y) * p.out.width, p.out.width, bytes,
                                   p.out.bits + y * p.out.pitch);
    }
    return composed;
}

// One refresh: the overlay painted where it is shown, what was painted
// before given back where it no longer is.
void Refresh(Painter &p, HDC screen) {
    const uint32_t bytes = DesktopBytes(screen);
    LockFirstUse(&engine.lock);
    Overlay o;
    Region r;
    const bool showing = Showing(engine, bytes, o, r);
    engine.counts.showing = showing ? 1u : 0u;
    engine.counts.refreshHz = RefreshHz(screen);
    UnlockFirstUse(&engine.lock);
    if (!showing || !responder::SameRegion(r, p.region) || bytes != p.bytes) {
        GiveBack(screen, p);
    }
    if (showing && Prepare(p, r, bytes)) {
        const bool fresh = responder::RegionWidth(p.region) == 0;
        const uint64_t start = Microseconds();
        ReadScreen(screen, p, r);
        const uint64_t read = Microseconds();
        if (fresh) {
            for (uint32_t y = 0; y < p.seen.height; ++y) {
                memcpy(p.drawn + y * p.out.pitch, p.seen.bits + y * p.seen.pitch,
                       static_cast<size_t>(r.right - r.left) * bytes);
            }
        } else {
            Track(p);
        }
        p.bytes = bytes;
        if (Compose(p, r, bytes)) {
            const uint64_t composed = Microseconds();
            Paint(screen, p.out, r);
            const uint64_t painted = Microseconds();
            p.region = r;
            LockFirstUse(&engine.lock);
            ++engine.counts.refreshes;
            engine.counts.readMicroseconds += static_cast<uint32_t>(read - start);
            engine.counts.composeMicroseconds += static_cast<uint32_t>(composed - read);
            engine.counts.paintMicroseconds += static_cast<uint32_t>(painted - composed);
            UnlockFirstUse(&engine.lock);
        }
    }
}

// The screen's device context is the thread's from its start to its end:
// one of the system's few common ones, taken once, not at each refresh.
DWORD WINAPI Run(LPVOID stop) {
    timeBeginPeriod(1);
    Painter painter;
    memset(&painter, 0, sizeof painter);
    HDC screen = GetDC(nullptr);
    // Refresh n is due n periods after the first, each 1000 / hz ms.
    DWORD first = timeGetTime();
    uint32_t n = 0, hz = RefreshHz(screen);
    while (screen != nullptr) {
        const DWORD due = first + static_cast<DWORD>(uint64_t{n} * 1000 / hz);
        const DWORD now = timeGetTime();
        if (WaitForSingleObject(static_cast<HANDLE>(stop), static_cast<int32_t>(due - now) > 0 ? due - now : 0) ==
            WAIT_OBJECT_0) {
            break;
        }
        // A refresh that came a period late, or a new rate, starts the count again from now.
        const uint32_t rate = RefreshHz(screen);
        if (static_cast<int32_t>(timeGetTime() - due) > static_cast<int32_t>(1000 / hz) || rate != hz) {
            first = timeGetTime();
            n = 0;
            hz = rate;
        }
        ++n;
        Refresh(painter, screen);
    }
    if (screen != nullptr) {
        GiveBack(screen, painter);
        ReleaseDC(nullptr, screen);
    }
    FreeDib(painter.seen);
    FreeDib(painter.out);
    free(painter.drawn);
    free(painter.colours);
    responder::FreeScratch(painter.scratch);
    timeEndPeriod(1);
    return 0;
}

// Under the lock: the thread started where there is something to show.
void StartIfWanted() {
    if (!Wanted(engine) || engine.thread != nullptr) {
        return;
    }
    engine.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id;
    engine.thread = engine.stop != nullptr ? CreateThread(nullptr, 0, Run, engine.stop, 0, &id) : nullptr;
    if (engine.thread == nullptr && engine.stop != nullptr) {
        CloseHandle(engine.stop);
        engine.stop = nullptr;
    }
    engine.counts.threadsStarted += engine.thread != nullptr ? 1u : 0u;
    engine.counts.threadAlive = engine.thread != nullptr ? 1u : 0u;
}

} // namespace

extern "C" void zelEngineReset(int on) {
    LockFirstUse(&engine.lock);
    engine.on = on;
    memset(&engine.overlay, 0, sizeof engine.overlay);
    engine.overlay.format = RESPONDER_NO_FORMAT;
    engine.memory = nullptr;
    engine.pitch = 0;
    engine.running = 0;
    memset(&engine.counts, 0, sizeof engine.counts);
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineOff(void) {
    LockFirstUse(&engine.lock);
    engine.on = 0;
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineAllow(int allowed) {
    LockFirstUse(&engine.lock);
    engine.refused = !allowed;
    StartIfWanted();
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineSetMemory(uint32_t address, int32_t pitch) {
    LockFirstUse(&engine.lock);
    engine.memory = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address));
    engine.pitch = pitch;
    StartIfWanted();
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineForgetMemory(const void *surface) {
    LockFirstUse(&engine.lock);
    if (surface == nullptr || surface == engine.overlay.surface) {
        engine.memory = nullptr;
    }
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineSetRunning(int running) {
    LockFirstUse(&engine.lock);
    engine.running = running;
    StartIfWanted();
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineSetOverlay(const ZelEngineOverlay *overlay) {
    LockFirstUse(&engine.lock);
    engine.overlay = *overlay;
    StartIfWanted();
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineStop(void) {
    LockFirstUse(&engine.lock);
    HANDLE thread = engine.thread, stop = engine.stop;
    engine.thread = nullptr;
    engine.stop = nullptr;
    UnlockFirstUse(&engine.lock);
    if (thread == nullptr) {
        return;
    }
    SetEvent(stop);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(stop);
    LockFirstUse(&engine.lock);
    ++engine.counts.threadsJoined;
    engine.counts.threadAlive = engine.thread != nullptr ? 1u : 0u;
    engine.counts.showing = 0;
    UnlockFirstUse(&engine.lock);
}

extern "C" void zelEngineRead(ZelResponderEngine *out) {
    LockFirstUse(&engine.lock);
    *out = engine.counts;
    out->shown = engine.overlay.shown;
    out->running = engine.running ? 1u : 0u;
    out->surfaceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(engine.memory));
    out->pitch = engine.pitch;
    out->format = engine.overlay.format;
    out->width = engine.overlay.width;
    out->height = engine.overlay.height;
    out->src = engine.overlay.src;
    out->dst = engine.overlay.dst;
    out->keyed = engine.overlay.keyed;
    out->key = engine.overlay.key;
    UnlockFirstUse(&engine.lock);
}
