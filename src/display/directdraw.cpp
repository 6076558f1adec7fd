#include "display/directdraw.h"

#include <string.h>

#include "format/format.h"

namespace zel {

namespace {

// The layout of a two-byte RGB pixel.
constexpr DWORD RGB565_BITS = BYTES_PER_PIXEL * 8;
constexpr DWORD RGB565_RED = 0xF800;
constexpr DWORD RGB565_GREEN = 0x07E0;
constexpr DWORD RGB565_BLUE = 0x001F;

bool NamesRgb565(const DDPIXELFORMAT &pf) {
    return pf.dwRGBBitCount == RGB565_BITS && pf.dwRBitMask == RGB565_RED && pf.dwGBitMask == RGB565_GREEN &&
           pf.dwBBitMask == RGB565_BLUE;
}

constexpr DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// The size that a placement's surfaceRect asks of the overlay surface.
DWORD WidthOf(const ZelRect &surfaceRect) { return static_cast<DWORD>(static_cast<uint32_t>(RectWidth(surfaceRect))); }
DWORD HeightOf(const ZelRect &surfaceRect) {
    return static_cast<DWORD>(static_cast<uint32_t>(RectHeight(surfaceRect)));
}

// The request for a stream's first overlay surface: its caps, size and pixel
// format written over the record of the last surface, whose other members
// stay as its last description left them.
DDSURFACEDESC OverlayRequest(const DDSURFACEDESC &last, const ZelRect &surfaceRect, uint32_t pixelFormat) {
    DDSURFACEDESC desc = last;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY;
    desc.dwWidth = WidthOf(surfaceRect);
    desc.dwHeight = HeightOf(surfaceRect);
    DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    if (pixelFormat == PIXEL_FORMAT_YUY2) {
        pf.dwFlags = DDPF_FOURCC;
        pf.dwFourCC = FOURCC_YUY2;
    } else {
        // DDPF_RGB alone, asking for the display's own RGB layout; the bit
        // count and masks stay as the last description left them.
        pf.dwFlags = DDPF_RGB;
    }
    return desc;
}

// Makes the overlay surface as the request asks. An RGB request refused for
// its pixel format is made once more with the layout two-byte pixels mean,
// 16 bits in 5-6-5. The request as last made becomes the record of the
// surface whatever the display answered: until a description replaces it,
// it is all that is known of the surface.
HRESULT CreateOverlaySurface(IDirectDraw *directDraw, OverlaySurface &overlay, DDSURFACEDESC request) {
    HRESULT result = directDraw->CreateSurface(&request, &overlay.overlaySurface, nullptr);
    DDPIXELFORMAT &pf = request.ddpfPixelFormat;
    // A display that takes an RGB surface only with its layout named.
    if (result == DDERR_INVALIDPIXELFORMAT && pf.dwFlags == DDPF_RGB && !NamesRgb565(pf)) {
        pf.dwRGBBitCount = RGB565_BITS;
        pf.dwRBitMask = RGB565_RED;
        pf.dwGBitMask = RGB565_GREEN;
        pf.dwBBitMask = RGB565_BLUE;
        result = directDraw->CreateSurface(&request, &overlay.overlaySurface, nullptr);
    }
    overlay.overlayDesc = request;
    return result;
}

} // namespace

int32_t OpenDirectDraw(DriverState &state) {
    if (state.directDraw == nullptr && DirectDrawCreate(nullptr, &state.directDraw, nullptr) != DD_OK) {
        return RC_DIRECTDRAW_FAILED;
    }
    if (state.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
        return RC_DIRECTDRAW_FAILED;
    }
    return MakePrimarySurface(state) == DD_OK ? RC_OK : RC_DIRECTDRAW_FAILED;
}

HRESULT MakePrimarySurface(DriverState &state) {
    // A primary surface left by an open that failed later, or made in a mode
    // the display has left, is given up first.
    ReleaseObject(state.primarySurface);
    state.primaryDescribed = false;
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    const HRESULT result = state.directDraw->CreateSurface(&desc, &state.primarySurface, nullptr);
    if (result != DD_OK) {
        return result;
    }
    // The fill of a window reaching off the desktop is cut to it.
    DDSURFACEDESC described;
    memset(&described, 0, sizeof described);
    described.dwSize = sizeof described;
    if (state.primarySurface->GetSurfaceDesc(&described) == DD_OK) {
        state.primaryDescribed = true;
        state.primaryWidth = described.dwWidth;
        state.primaryHeight = described.dwHeight;
    }
    return DD_OK;
}

void CloseDirectDraw(DriverState &state) {
    ReleaseObject(state.primarySurface);
    ReleaseObject(state.overlay.overlaySurface);
    state.overlay.lockKept = false;
    ReleaseObject(state.directDraw);
}

int32_t ObtainOverlaySurface(IDirectDraw *directDraw, const OverlaySurface &overlay, const ZelRect &surfaceRect,
                             uint32_t pixelFormat, OverlaySurface &obtained) {
    obtained = overlay;
    obtained.lockKept = false;
    if (overlay.overlaySurface == nullptr) {
        const DDSURFACEDESC request = OverlayRequest(overlay.overlayDesc, surfaceRect, pixelFormat);
        return CreateOverlaySurface(directDraw, obtained, request) == DD_OK ? RC_OK : RC_OVERLAY_FAILED;
    }
    obtained.overlaySurface = nullptr;
    return directDraw->DuplicateSurface(overlay.overlaySurface, &obtained.overlaySurface) == DD_OK ? RC_OK
                                                                                                   : RC_OVERLAY_FAILED;
}

HRESULT RemakeOverlaySurface(IDirectDraw *directDraw, OverlaySurface &overlay) {
    ReleaseObject(overlay.overlaySurface);
    overlay.lockKept = false;
    return CreateOverlaySurface(directDraw, overlay, overlay.overlayDesc);
}

int32_t ResizeOverlaySurface(DriverState &state, const ZelRect &surfaceRect) {
    OverlaySurface &overlay = state.overlay;
    IDirectDraw *const directDraw = state.directDraw;
    // The record of the surface is the request: every member but the size
    // as the last description left it.
    DDSURFACEDESC request = overlay.overlayDesc;
    const DWORD oldWidth = request.dwWidth;
    const DWORD oldHeight = request.dwHeight;
    request.dwWidth = WidthOf(surfaceRect);
    request.dwHeight = HeightOf(surfaceRect);
    // A surface that was lost or never described is made again, whatever its size.
    if (OverlaySurfaceDescribed(overlay) && request.dwWidth == oldWidth && request.dwHeight == oldHeight) {
        return RC_OK;
    }
    ReleaseObject(overlay.overlaySurface);
    overlay.lockKept = false;
    // What was on the screen went with the surface. A surface a remake
    // still owed is the one made here, or there is none.
    state.presentation.placed = false;
    state.presentation.shown = false;
    state.presentation.overlayOwed = false;
    if (CreateOverlaySurface(directDraw, overlay, request) != DD_OK) {
        // Again at the old size, from the record the refused request left.
        request = overlay.overlayDesc;
        request.dwWidth = oldWidth;
        request.dwHeight = oldHeight;
        if (CreateOverlaySurface(directDraw, overlay, request) != DD_OK) {
            return RC_SURFACE_LOST;
        }
        DescribeOverlaySurface(overlay);
        return RC_NO_VIDEO_MEMORY;
    }
    return DescribeOverlaySurface(overlay) == DD_OK ? RC_OK : RC_NO_VIDEO_MEMORY;
}

HRESULT DescribeOverlaySurface(OverlaySurface &overlay) {
    HRESULT result = overlay.overlaySurface->GetSurfaceDesc(&overlay.overlayDesc);
    overlay.underLock = result == DD_OK && overlay.overlayDesc.lpSurface == nullptr;
    if (overlay.underLock) {
        result = LockOverlaySurface(overlay);
        if (result == DD_OK) {
            result = UnlockOverlaySurface(overlay);
            // A lock the display would not take back is kept with its
            // address, to be given back before the surface is locked again.
            overlay.lockKept = result != DD_OK;
            if (overlay.lockKept) {
                return result;
            }
        }
    }
    if (result != DD_OK) {
        // The address left in the description may be that of a released
        // surface; nothing may hand it out.
        overlay.overlayDesc.lpSurface = nullptr;
    }
    return result;
}

HRESULT LockOverlaySurface(OverlaySurface &overlay) {
    if (overlay.overlaySurface == nullptr) {
        return DDERR_SURFACELOST; // none made again after a loss
    }
    DDSURFACEDESC locked;
    memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    const HRESULT result = overlay.overlaySurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
    if (result == DD_OK) {
        overlay.overlayDesc.lpSurface = locked.lpSurface;
        overlay.overlayDesc.lPitch = locked.lPitch;
    }
    return result;
}

HRESULT UnlockOverlaySurface(const OverlaySurface &overlay) {
    return overlay.overlaySurface->Unlock(overlay.overlayDesc.lpSurface);
}

HRESULT GiveBackKeptLock(OverlaySurface &overlay) {
    if (!overlay.lockKept || overlay.overlaySurface == nullptr) {
        overlay.lockKept = false;
        return DD_OK;
    }
    const HRESULT result = UnlockOverlaySurface(overlay);
    if (result != DD_OK && result != DDERR_SURFACELOST && result != DDERR_NOTLOCKED) {
        return result;
    }
    overlay.lockKept = false;
    return DD_OK;
}

bool OverlaySurfaceDescribed(const OverlaySurface &overlay) {
    return overlay.overlaySurface != nullptr && overlay.overlayDesc.lpSurface != nullptr;
}

int64_t CopyableWidth(const DDSURFACEDESC &desc) {
    const int64_t width = desc.dwWidth;
    const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    // A YUY2 row holds whole pairs, Y0 U Y1 V: two bytes a pixel reach the
    // last pair's V only through the pixel past an odd width.
    const bool pairs = (pf.dwFlags & DDPF_FOURCC) != 0 && pf.dwFourCC == FOURCC_YUY2;
    return pairs ? (width + 1) / 2 * 2 : width;
}

} // namespace zel
