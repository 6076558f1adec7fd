// The DirectDraw side of the display: the DirectDraw object and the primary
// surface the driver holds, and the calls that make an overlay surface. The
// overlay surface's life is display/surface.h's.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "platform/platform.h"
#include "state/driver_state.h"
#include "state/results.h"

namespace zel {

// Releases a DirectDraw object if it is set and clears its slot.
template <typename T> void ReleaseObject(T *&slot) {
    if (slot != nullptr) {
        slot->Release();
        slot = nullptr;
    }
}

// Driver open: the DirectDraw object (reused when an earlier open left one),
// the normal cooperative level and a fresh primary surface. RC_OK or
// RC_DIRECTDRAW_FAILED; what was made before a failure stays in the state.
ResultCode OpenDirectDraw(DriverState &state);

// The primary surface made anew, any there was given up first (the display
// has one), and its size read from its description: unknown when the
// description fails, which does not fail the surface.
DdResult MakePrimarySurface(DriverState &state);

// The primary surface's size read from its description, which the fill of
// a window reaching off the desktop is cut to; a description that fails
// leaves it unknown, to be asked again before the next fill.
void DescribePrimarySurface(DriverState &state);

// The request for a stream's first overlay surface: its caps, size and pixel
// format written over the record of the last surface, whose other members
// stay as its last description left them.
DDSURFACEDESC OverlayRequest(const DDSURFACEDESC &last, const ZelRect &surfaceRect, uint32_t pixelFormat);

// The request for the overlay surface at surfaceRect's size: every member
// but the size as the record has it.
DDSURFACEDESC ResizeRequest(const DDSURFACEDESC &record, const ZelRect &surfaceRect);

// Makes an overlay surface as the request asks, into slot. An RGB request
// refused for its pixel format is made once more with the layout two-byte
// pixels mean, 16 bits in 5-6-5. The request as last made becomes record
// whatever the display answered: until a description replaces it, it is all
// that is known of the surface.
DdResult CreateOverlaySurface(IDirectDraw *directDraw, DDSURFACEDESC request, IDirectDrawSurface *&slot,
                              DDSURFACEDESC &record);

// The pixels of each row of a described surface that a copy may reach: its
// width, and on a YUY2 surface of odd width whose rows hold it one more, the
// second half of the last pair, whose V byte the last pixel shows.
int64_t CopyableWidth(const DDSURFACEDESC &desc);

} // namespace zel
