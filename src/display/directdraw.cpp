#include "display/directdraw.h"

#include <string.h>

#include "driver/driver_state.h"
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

void RequestOverlaySurface(DWORD width, DWORD height, uint32_t pixelFormat) {
    DDSURFACEDESC &desc = driverState.overlayDesc;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    if (pixelFormat == PIXEL_FORMAT_YUY2) {
        pf.dwFlags = DDPF_FOURCC;
        pf.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
    } else {
        // No bit count and no masks: the display's own RGB layout.
        pf.dwFlags = DDPF_RGB;
    }
}

HRESULT CreateOverlaySurface() {
    DriverState &state = driverState;
    HRESULT result = state.directDraw->CreateSurface(&state.overlayDesc, &state.overlaySurface, nullptr);
    DDPIXELFORMAT &pf = state.overlayDesc.ddpfPixelFormat;
    // A display that takes an RGB surface only with its layout named.
    if (result == DDERR_INVALIDPIXELFORMAT && pf.dwFlags == DDPF_RGB && !NamesRgb565(pf)) {
        pf.dwRGBBitCount = RGB565_BITS;
        pf.dwRBitMask = RGB565_RED;
        pf.dwGBitMask = RGB565_GREEN;
        pf.dwBBitMask = RGB565_BLUE;
        result = state.directDraw->CreateSurface(&state.overlayDesc, &state.overlaySurface, nullptr);
    }
    return result;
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

void CloseDirectDraw() {
    DriverState &state = driverState;
    ReleaseObject(state.primarySurface);
    ReleaseObject(state.overlaySurface);
    ReleaseObject(state.directDraw);
}

} // namespace zel
