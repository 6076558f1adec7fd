#include "display/directdraw.h"

#include <string.h>

#include "driver/driver_state.h"
#include "format/format.h"

namespace zel {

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
    return state.directDraw->CreateSurface(&state.overlayDesc, &state.overlaySurface, nullptr);
}

HRESULT DescribeOverlaySurface() {
    DriverState &state = driverState;
    const HRESULT result = state.overlaySurface->GetSurfaceDesc(&state.overlayDesc);
    if (result != DD_OK) {
        // The address left in the description may be that of a released
        // surface; nothing may hand it out.
        state.overlayDesc.lpSurface = nullptr;
    }
    return result;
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
