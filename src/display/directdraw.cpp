#include "display/directdraw.h"

#include <string.h>

#include "format/format.h"
#include "state/driver_state.h"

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

// The size that a placement's surfaceRect asks of the overlay surface.
DWORD WidthOf(const ZelRect &surfaceRect) { return static_cast<DWORD>(static_cast<uint32_t>(RectWidth(surfaceRect))); }
DWORD HeightOf(const ZelRect &surfaceRect) {
    return static_cast<DWORD>(static_cast<uint32_t>(RectHeight(surfaceRect)));
}

// The request for a stream's first overlay surface: its caps, size and pixel
// format written over the record of the last surface, whose other members
// stay as its last description left them.
DDSURFACEDESC OverlayRequest(const ZelRect &surfaceRect, uint32_t pixelFormat) {
    DDSURFACEDESC desc = driverState.overlayDesc;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY;
    desc.dwWidth = WidthOf(surfaceRect);
    desc.dwHeight = HeightOf(surfaceRect);
    DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    if (pixelFormat == PIXEL_FORMAT_YUY2) {
        pf.dwFlags = DDPF_FOURCC;
        pf.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
    } else {
        // DDPF_RGB alone, asking for the display's own RGB layout; the bit
        // count and masks stay as the last description left them.
        pf.dwFlags = DDPF_RGB;
    }
    return desc;
}

// Makes overlaySurface as the request asks. An RGB request refused for its
// pixel format is made once more with the layout two-byte pixels mean, 16
// bits in 5-6-5. The request as last made becomes the record of the surface,
// overlayDesc, whatever the display answered: until a description replaces
// it, it is all that is known of the surface.
HRESULT CreateOverlaySurface(DDSURFACEDESC request) {
    DriverState &state = driverState;
    HRESULT result = state.directDraw->CreateSurface(&request, &state.overlaySurface, nullptr);
    DDPIXELFORMAT &pf = request.ddpfPixelFormat;
    // A display that takes an RGB surface only with its layout named.
    if (result == DDERR_INVALIDPIXELFORMAT && pf.dwFlags == DDPF_RGB && !NamesRgb565(pf)) {
        pf.dwRGBBitCount = RGB565_BITS;
        pf.dwRBitMask = RGB565_RED;
        pf.dwGBitMask = RGB565_GREEN;
        pf.dwBBitMask = RGB565_BLUE;
        result = state.directDraw->CreateSurface(&request, &state.overlaySurface, nullptr);
    }
    state.overlayDesc = request;
    return result;
}

} // namespace

int32_t OpenDirectDraw() {
    DriverState &state = driverState;
    if (state.directDraw == nullptr && DirectDrawCreate(nullptr, &state.directDraw, nullptr) != DD_OK) {
        return RC_DIRECTDRAW_FAILED;
    }
    if (state.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
        return RC_DIRECTDRAW_FAILED;
    }
    // A primary surface left by an open that failed later is given up first:
    // the display has only one.
    ReleaseObject(state.primarySurface);
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (state.directDraw->CreateSurface(&desc, &state.primarySurface, nullptr) != DD_OK) {
        return RC_DIRECTDRAW_FAILED;
    }
    return RC_OK;
}

void CloseDirectDraw() {
    DriverState &state = driverState;
    ReleaseObject(state.primarySurface);
    ReleaseObject(state.overlaySurface);
    ReleaseObject(state.directDraw);
}

int32_t ObtainOverlaySurface(const ZelRect &surfaceRect, uint32_t pixelFormat) {
    DriverState &state = driverState;
    if (state.overlaySurface == nullptr) {
        return CreateOverlaySurface(OverlayRequest(surfaceRect, pixelFormat)) == DD_OK ? RC_OK : RC_OVERLAY_FAILED;
    }
    IDirectDrawSurface *duplicate = nullptr;
    if (state.directDraw->DuplicateSurface(state.overlaySurface, &duplicate) != DD_OK) {
        return RC_OVERLAY_FAILED;
    }
    state.overlaySurface = duplicate;
    return RC_OK;
}

int32_t ResizeOverlaySurface(const ZelRect &surfaceRect) {
    DriverState &state = driverState;
    // The record of the surface is the request: every member but the size
    // as the last description left it.
    DDSURFACEDESC request = state.overlayDesc;
    const DWORD oldWidth = request.dwWidth;
    const DWORD oldHeight = request.dwHeight;
    request.dwWidth = WidthOf(surfaceRect);
    request.dwHeight = HeightOf(surfaceRect);
    // A surface that was lost or never described is made again, whatever its size.
    if (OverlaySurfaceDescribed() && request.dwWidth == oldWidth && request.dwHeight == oldHeight) {
        return RC_OK;
    }
    ReleaseObject(state.overlaySurface);
    if (CreateOverlaySurface(request) != DD_OK) {
        // Again at the old size, from the record the refused request left.
        request = state.overlayDesc;
        request.dwWidth = oldWidth;
        request.dwHeight = oldHeight;
        if (CreateOverlaySurface(request) != DD_OK) {
            return RC_SURFACE_LOST;
        }
        DescribeOverlaySurface();
        return RC_NO_VIDEO_MEMORY;
    }
    return DescribeOverlaySurface() == DD_OK ? RC_OK : RC_NO_VIDEO_MEMORY;
}

HRESULT DescribeOverlaySurface() {
    DriverState &state = driverState;
    HRESULT result = state.overlaySurface->GetSurfaceDesc(&state.overlayDesc);
    state.overlayUnderLock = result == DD_OK && state.overlayDesc.lpSurface == nullptr;
    if (state.overlayUnderLock) {
        result = LockOverlaySurface();
        if (result == DD_OK) {
            result = UnlockOverlaySurface();
        }
    }
    if (result != DD_OK) {
        // The address left in the description may be that of a released
        // surface; nothing may hand it out.
        state.overlayDesc.lpSurface = nullptr;
    }
    return result;
}

HRESULT LockOverlaySurface() {
    DriverState &state = driverState;
    DDSURFACEDESC locked;
    memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    const HRESULT result = state.overlaySurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
    if (result == DD_OK) {
        state.overlayDesc.lpSurface = locked.lpSurface;
        state.overlayDesc.lPitch = locked.lPitch;
    }
    return result;
}

HRESULT UnlockOverlaySurface() {
    DriverState &state = driverState;
    return state.overlaySurface->Unlock(state.overlayDesc.lpSurface);
}

bool OverlaySurfaceDescribed() {
    const DriverState &state = driverState;
    return state.overlaySurface != nullptr && state.overlayDesc.lpSurface != nullptr;
}

} // namespace zel
