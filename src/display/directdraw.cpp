#include "display/directdraw.h"

#include <string.h>

#include "driver/driver_state.h"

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

void CloseDirectDraw() {
    DriverState &state = driverState;
    ReleaseObject(state.primarySurface);
    ReleaseObject(state.overlaySurface);
    ReleaseObject(state.directDraw);
}

} // namespace zel
