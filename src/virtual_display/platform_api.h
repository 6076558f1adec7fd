// The virtual display's side of the platform seam: the types, constants and
// calls of the Windows platform that the library uses, with the same names,
// signatures and values, served by the virtual display on Linux. Only what
// the library needs is declared, and the types its calls' parameters are
// spelled in; names that only the virtual display answers with are its own
// (control.h). Record members the library never touches are reserved words,
// so that every layout has its platform size.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "driver_api.h"

// Windows' integer types are 32-bit on a 32-bit build; long keeps the same
// type distinctions (DWORD is not unsigned int) so that code which compiles
// here compiles against the real headers too.
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef long HRESULT;
typedef int BOOL;
typedef unsigned int UINT;
typedef unsigned long SIZE_T;
typedef void *LPVOID;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef void *HGLOBAL;
typedef void *HANDLE;
typedef struct HDC__ *HDC;
typedef struct HWND__ *HWND;
typedef ZelRect RECT;
struct DEVMODEA;
struct GUID;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(void *) == 4, "a 32-bit build");

#define TRUE 1
#define FALSE 0

#define WINAPI
#define STDMETHODCALLTYPE

// ---- Kernel memory ----
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u

// ---- Synchronisation ----
// A critical section, an interlocked exchange and a yield: what makes the
// library's lock ready at its first use without work at load. Here a mutex,
// an atomic exchange and a yield of the thread. They are the caller's
// bookkeeping, not the display's: nothing of them is traced, and no fault
// is injected into them.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

// ---- DirectDraw records ----
#define DD_OK 0
// The refusal of a pixel format the display does not take as described.
#define DDERR_INVALIDPIXELFORMAT static_cast<HRESULT>(0x88760091ul)
// A surface whose memory was taken away (a mode change, a full-screen
// program): its methods answer this until Restore.
#define DDERR_SURFACELOST static_cast<HRESULT>(0x887601C2ul)
// Unlock of a surface that is not locked.
#define DDERR_NOTLOCKED static_cast<HRESULT>(0x88760248ul)
// Restore of a surface made in a display mode that is no longer the display's.
#define DDERR_WRONGMODE static_cast<HRESULT>(0x8876024Bul)
// The blitter is still busy with earlier work, for a call that did not ask to wait.
#define DDERR_WASSTILLDRAWING static_cast<HRESULT>(0x8876021Cul)

#define DDSD_CAPS 0x00000001ul
#define DDSD_HEIGHT 0x00000002ul
#define DDSD_WIDTH 0x00000004ul
#define DDSD_PIXELFORMAT 0x00001000ul

#define DDSCAPS_OVERLAY 0x00000080ul
#define DDSCAPS_PRIMARYSURFACE 0x00000200ul

#define DDPF_FOURCC 0x00000004ul
#define DDPF_RGB 0x00000040ul

#define DDSCL_NORMAL 0x00000008ul
#define DDCKEY_DESTOVERLAY 0x00000004ul
#define DDOVER_HIDE 0x00000200ul
#define DDOVER_SHOW 0x00004000ul
#define DDOVER_DDFX 0x00080000ul
#define DDBLT_COLORFILL 0x00000400ul
#define DDBLT_WAIT 0x01000000ul
#define DDLOCK_WAIT 0x00000001ul

#define MAKEFOURCC(a, b, c, d)                                                                                         \
    ((DWORD)(unsigned char)(a) | ((DWORD)(unsigned char)(b) << 8) | ((DWORD)(unsigned char)(c) << 16) |                \
     ((DWORD)(unsigned char)(d) << 24))

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD reservedAlphaMask;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD reservedCounts[4];
    LPVOID lpSurface;
    DDCOLORKEY reservedKeys[4];
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct DDOVERLAYFX {
    DWORD dwSize;
    DWORD reservedAlpha[7];
    DDCOLORKEY dckDestColorkey;
    DWORD reservedEffects[4];
};

struct DDBLTFX {
    DWORD dwSize;
    DWORD reservedRaster[19];
    DWORD dwFillColor;
    DWORD reservedKeys[4];
};

// ---- DirectDraw interfaces: the methods the library calls ----
struct IUnknown {
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;
};

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Blt(RECT *destRect, IDirectDrawSurface *source, RECT *sourceRect, DWORD flags,
                                          DDBLTFX *fx) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC *desc) = 0;
    // The surface's memory for direct access: its address and pitch in desc,
    // valid until the Unlock that is given the same address.
    virtual HRESULT STDMETHODCALLTYPE Lock(RECT *rect, DDSURFACEDESC *desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID address) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, DDCOLORKEY *key) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlay(RECT *sourceRect, IDirectDrawSurface *destSurface, RECT *destRect,
                                                    DWORD flags, DDOVERLAYFX *fx) = 0;
    // DD_OK while the surface has its memory, DDERR_SURFACELOST once it lost it.
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    // Gives a lost surface memory again, without its pixels; DD_OK for one
    // that was not lost.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;

  protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                                                    IUnknown *outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE DuplicateSurface(IDirectDrawSurface *original,
                                                       IDirectDrawSurface **duplicate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) = 0;

  protected:
    ~IDirectDraw() = default;
};

// ---- Calls ----
extern "C" {
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *init);
BOOL WINAPI DeleteDC(HDC dc);
int WINAPI ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL block);
BOOL WINAPI GlobalUnlock(HGLOBAL block);
HGLOBAL WINAPI GlobalFree(HGLOBAL block);
DWORD WINAPI timeGetTime(void);
void WINAPI Sleep(DWORD milliseconds);
HRESULT WINAPI DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer);
void WINAPI InitializeCriticalSection(CRITICAL_SECTION *section);
void WINAPI EnterCriticalSection(CRITICAL_SECTION *section);
void WINAPI LeaveCriticalSection(CRITICAL_SECTION *section);
void WINAPI DeleteCriticalSection(CRITICAL_SECTION *section);
// Writes exchange to *target if it holds comparand, as one atomic step with
// a full barrier; answers what *target held.
LONG WINAPI InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand);
// Gives the processor to another thread that is ready to run, if there is one.
BOOL WINAPI SwitchToThread(void);
}
