/* The watch over zel.dll's DirectDraw. A display driver behind DirectDraw
 * is told each surface's format and size when it is made, and every
 * UpdateOverlay's rectangles, key and visibility; the escapes carry none of
 * it. Here zel.dll's import of DirectDrawCreate gives the responder the
 * DirectDraw object zel.dll makes, and the methods of its interface (one
 * table for every such object, in ddraw.dll) and of its surfaces' are
 * taken: each calls the method it took the place of, and tells the engine
 * what it did for zel.dll's own objects alone. Its DeleteDC, the last step
 * of closing the driver, stops the engine. */
#include <string.h>

#include <ddraw.h>

#include "escape_responder/import_slots.h"
#include "escape_responder/overlay_engine.h"
#include "escape_responder/responder_internal.h"
#include "escape_responder/responder_lock.h"

typedef HRESULT(WINAPI *DirectDrawCreateFn)(GUID *guid, LPDIRECTDRAW *object, IUnknown *outer);
typedef BOOL(WINAPI *DeleteDcFn)(HDC dc);
typedef HRESULT(WINAPI *CreateSurfaceFn)(IDirectDraw *self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *surface,
                                         IUnknown *outer);
typedef HRESULT(WINAPI *DuplicateSurfaceFn)(IDirectDraw *self, LPDIRECTDRAWSURFACE original,
                                            LPDIRECTDRAWSURFACE *duplicate);
typedef HRESULT(WINAPI *UpdateOverlayFn)(IDirectDrawSurface *self, LPRECT src, LPDIRECTDRAWSURFACE dest, LPRECT dst,
                                         DWORD flags, LPDDOVERLAYFX fx);
typedef ULONG(WINAPI *ReleaseFn)(IDirectDrawSurface *self);

/* A word the watch wrote, with what it held before and the image it lies in. */
typedef struct Taken {
    DWORD *slot;
    DWORD platform;
    void *image;
    DWORD hook;
} Taken;

enum {
    TAKE_DIRECTDRAW_CREATE,
    TAKE_DELETE_DC,
    TAKE_CREATE_SURFACE,
    TAKE_DUPLICATE_SURFACE,
    TAKE_UPDATE_OVERLAY,
    TAKE_RELEASE,
    TAKEN_COUNT
};

#define KNOWN_SURFACES 16

typedef struct Known {
    IDirectDrawSurface *surface;
    uint32_t format, width, height; /* RESPONDER_NO_FORMAT: not an overlay surface the engine shows */
} Known;

static struct {
    FirstUseLock lock;
    Taken taken[TAKEN_COUNT];
    /* What each taken word held, kept after an uninstall for a call already
     * on its way (or a table written back by another with the watch's in it). */
    DWORD platform[TAKEN_COUNT];
    IDirectDraw *directDraw; /* zel.dll's, or NULL */
    Known known[KNOWN_SURFACES];
    uint32_t shown; /* what the last UpdateOverlay left, for one that neither shows nor hides */
} watch;

static void Take(int which, DWORD *slot, DWORD hook) {
    Taken *t = &watch.taken[which];
    if (slot == NULL || t->slot != NULL || *slot == hook) {
        return;
    }
    const DWORD platform = *slot;
    if (zelResponderWriteSlot(slot, hook)) {
        t->slot = slot;
        t->platform = platform;
        t->image = zelResponderImageOf(slot);
        t->hook = hook;
        watch.platform[which] = platform;
    }
}

static void GiveBack(int which) {
    Taken *t = &watch.taken[which];
    if (t->slot != NULL && zelResponderSlotHolds(t->slot, t->image, t->hook)) {
        zelResponderWriteSlot(t->slot, t->platform);
    }
    memset(t, 0, sizeof *t);
}

/* ---- What zel.dll's surfaces are ---------------------------------------- */

static Known *Find(const IDirectDrawSurface *surface) {
    for (int i = 0; surface != NULL && i < KNOWN_SURFACES; ++i) {
        if (watch.known[i].surface == surface) {
            return &watch.known[i];
        }
    }
    return NULL;
}

/* A new surface of zel.dll's, as its description tells it. */
static void Learn(IDirectDrawSurface *surface) {
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    const int described = surface->lpVtbl->GetSurfaceDesc(surface, &desc) == DD_OK;
    const DDPIXELFORMAT *f = &desc.ddpfPixelFormat;
    uint32_t format = RESPONDER_NO_FORMAT;
    if (described && (desc.ddsCaps.dwCaps & DDSCAPS_OVERLAY) != 0) {
        if ((f->dwFlags & DDPF_FOURCC) != 0 && f->dwFourCC == MAKEFOURCC('Y', 'U', 'Y', '2')) {
            format = RESPONDER_YUY2;
        } else if ((f->dwFlags & DDPF_RGB) != 0 && f->dwRGBBitCount == 16 && f->dwRBitMask == 0xF800 &&
                   f->dwGBitMask == 0x07E0 && f->dwBBitMask == 0x001F) {
            format = RESPONDER_RGB565;
        }
    }
    LockFirstUse(&watch.lock);
    Known *slot = Find(surface);
    for (int i = 0; slot == NULL && i < KNOWN_SURFACES; ++i) {
        slot = watch.known[i].surface == NULL ? &watch.known[i] : NULL;
    }
    if (slot != NULL) {
        slot->surface = surface;
        slot->format = format;
        slot->width = desc.dwWidth;
        slot->height = desc.dwHeight;
    }
    UnlockFirstUse(&watch.lock);
}

static int OfZel(IDirectDraw *directDraw) {
    LockFirstUse(&watch.lock);
    const int ours = directDraw != NULL && directDraw == watch.directDraw;
    UnlockFirstUse(&watch.lock);
    return ours;
}

/* ---- The methods ---------------------------------------------------------- */

static HRESULT WINAPI WatchedUpdateOverlay(IDirectDrawSurface *self, LPRECT src, LPDIRECTDRAWSURFACE dest, LPRECT dst,
                                           DWORD flags, LPDDOVERLAYFX fx);
static ULONG WINAPI WatchedRelease(IDirectDrawSurface *self);

/* The surfaces' table, taken at the first surface zel.dll makes. */
static void TakeSurfaceMethods(IDirectDrawSurface *surface) {
    IDirectDrawSurfaceVtbl *table = (IDirectDrawSurfaceVtbl *)surface->lpVtbl;
    LockFirstUse(&watch.lock);
    Take(TAKE_UPDATE_OVERLAY, (DWORD *)&table->UpdateOverlay, (DWORD)(uintptr_t)WatchedUpdateOverlay);
    Take(TAKE_RELEASE, (DWORD *)&table->Release, (DWORD)(uintptr_t)WatchedRelease);
    UnlockFirstUse(&watch.lock);
}

static HRESULT WINAPI WatchedCreateSurface(IDirectDraw *self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *surface,
                                           IUnknown *outer) {
    const HRESULT result =
        ((CreateSurfaceFn)(uintptr_t)watch.platform[TAKE_CREATE_SURFACE])(self, desc, surface, outer);
    if (result == DD_OK && surface != NULL && *surface != NULL && OfZel(self)) {
        TakeSurfaceMethods(*surface);
        Learn(*surface);
    }
    return result;
}

static HRESULT WINAPI WatchedDuplicateSurface(IDirectDraw *self, LPDIRECTDRAWSURFACE original,
                                              LPDIRECTDRAWSURFACE *duplicate) {
    const HRESULT result =
        ((DuplicateSurfaceFn)(uintptr_t)watch.platform[TAKE_DUPLICATE_SURFACE])(self, original, duplicate);
    if (result == DD_OK && duplicate != NULL && *duplicate != NULL && OfZel(self)) {
        TakeSurfaceMethods(*duplicate);
        Learn(*duplicate);
    }
    return result;
}

/* The key an update names: its DDOVERLAYFX's destination key (DDOVER_DDFX,
 * as zel.dll passes it, or DDOVER_KEYDESTOVERRIDE), else with
 * DDOVER_KEYDEST the destination surface's own overlay key. */
static int NamedKey(LPDIRECTDRAWSURFACE dest, DWORD flags, const DDOVERLAYFX *fx, uint32_t *key) {
    if (fx != NULL && (flags & (DDOVER_DDFX | DDOVER_KEYDESTOVERRIDE)) != 0) {
        *key = fx->dckDestColorkey.dwColorSpaceLowValue;
        return 1;
    }
    DDCOLORKEY own;
    if ((flags & DDOVER_KEYDEST) != 0 && dest != NULL &&
        dest->lpVtbl->GetColorKey(dest, DDCKEY_DESTOVERLAY, &own) == DD_OK) {
        *key = own.dwColorSpaceLowValue;
        return 1;
    }
    return 0;
}

static ZelRect RectOr(const RECT *rect, LONG right, LONG bottom) {
    ZelRect r = {0, 0, right, bottom};
    if (rect != NULL) {
        r.left = rect->left;
        r.top = rect->top;
        r.right = rect->right;
        r.bottom = rect->bottom;
    }
    return r;
}

static HRESULT WINAPI WatchedUpdateOverlay(IDirectDrawSurface *self, LPRECT src, LPDIRECTDRAWSURFACE dest, LPRECT dst,
                                           DWORD flags, LPDDOVERLAYFX fx) {
    const HRESULT result =
        ((UpdateOverlayFn)(uintptr_t)watch.platform[TAKE_UPDATE_OVERLAY])(self, src, dest, dst, flags, fx);
    if (result != DD_OK) {
        return result; /* the hardware is told nothing of an update refused */
    }
    ZelEngineOverlay overlay;
    memset(&overlay, 0, sizeof overlay);
    LockFirstUse(&watch.lock);
    const Known *known = Find(self);
    if (known != NULL) {
        watch.shown = (flags & DDOVER_SHOW) != 0 ? 1u : (flags & DDOVER_HIDE) != 0 ? 0u : watch.shown;
        overlay.surface = self;
        overlay.shown = watch.shown;
        overlay.format = known->format;
        overlay.width = known->width;
        overlay.height = known->height;
        overlay.src = RectOr(src, (LONG)known->width, (LONG)known->height);
    }
    UnlockFirstUse(&watch.lock);
    if (known != NULL) {
        overlay.dst = RectOr(dst, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        overlay.keyed = (uint32_t)NamedKey(dest, flags, fx, &overlay.key);
        zelEngineSetOverlay(&overlay);
    }
    return result;
}

static ULONG WINAPI WatchedRelease(IDirectDrawSurface *self) {
    LockFirstUse(&watch.lock);
    Known *known = Find(self);
    UnlockFirstUse(&watch.lock);
    if (known != NULL) {
        /* Before its memory may go. */
        zelEngineForgetMemory(self);
    }
    const ULONG left = ((ReleaseFn)(uintptr_t)watch.platform[TAKE_RELEASE])(self);
    if (known != NULL && left == 0) {
        LockFirstUse(&watch.lock);
        known = Find(self);
        if (known != NULL) {
            memset(known, 0, sizeof *known);
        }
        UnlockFirstUse(&watch.lock);
    }
    return left;
}

/* ---- zel.dll's imports ----------------------------------------------------- */

static HRESULT WINAPI WatchedDirectDrawCreate(GUID *guid, LPDIRECTDRAW *object, IUnknown *outer) {
    const HRESULT result = ((DirectDrawCreateFn)(uintptr_t)watch.platform[TAKE_DIRECTDRAW_CREATE])(guid, object, outer);
    if (result == DD_OK && object != NULL && *object != NULL) {
        IDirectDrawVtbl *table = (IDirectDrawVtbl *)(*object)->lpVtbl;
        LockFirstUse(&watch.lock);
        watch.directDraw = *object;
        Take(TAKE_CREATE_SURFACE, (DWORD *)&table->CreateSurface, (DWORD)(uintptr_t)WatchedCreateSurface);
        Take(TAKE_DUPLICATE_SURFACE, (DWORD *)&table->DuplicateSurface, (DWORD)(uintptr_t)WatchedDuplicateSurface);
        UnlockFirstUse(&watch.lock);
    }
    return result;
}

/* The driver closed: its objects are gone, and so is the engine's thread. */
static BOOL WINAPI WatchedDeleteDc(HDC dc) {
    zelEngineStop();
    LockFirstUse(&watch.lock);
    watch.directDraw = NULL;
    memset(watch.known, 0, sizeof watch.known);
    UnlockFirstUse(&watch.lock);
    return ((DeleteDcFn)(uintptr_t)watch.platform[TAKE_DELETE_DC])(dc);
}

void zelWatchInstall(HMODULE module) {
    int32_t why;
    DWORD *create = zelResponderImportSlot(module, "ddraw.dll", "DirectDrawCreate", &why);
    DWORD *deleteDc = zelResponderImportSlot(module, "gdi32.dll", "DeleteDC", &why);
    LockFirstUse(&watch.lock);
    /* What an install on a module freed since still holds. */
    for (int which = 0; which < TAKEN_COUNT; ++which) {
        GiveBack(which);
    }
    watch.directDraw = NULL;
    watch.shown = 0;
    memset(watch.known, 0, sizeof watch.known);
    Take(TAKE_DIRECTDRAW_CREATE, create, (DWORD)(uintptr_t)WatchedDirectDrawCreate);
    Take(TAKE_DELETE_DC, deleteDc, (DWORD)(uintptr_t)WatchedDeleteDc);
    UnlockFirstUse(&watch.lock);
}

void zelWatchUninstall(void) {
    LockFirstUse(&watch.lock);
    for (int which = 0; which < TAKEN_COUNT; ++which) {
        GiveBack(which);
    }
    watch.directDraw = NULL;
    memset(watch.known, 0, sizeof watch.known);
    UnlockFirstUse(&watch.lock);
}
