// The DirectDraw side of the display: the objects the driver holds in its
// state, the overlay surface they keep, and how they are made and given up.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "platform/platform.h"
#include "state/driver_state.h"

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
int32_t OpenDirectDraw(DriverState &state);

// The primary surface made anew, any there was given up first (the display
// has one), and its size read from its description: unknown when the
// description fails, which does not fail the surface.
HRESULT MakePrimarySurface(DriverState &state);

// Driver close: the surfaces, then the DirectDraw object that made them.
void CloseDirectDraw(DriverState &state);

// The overlay surface for a new stream, made by directDraw into obtained, a
// copy of overlay's record: at surfaceRect's size in the pixel format when
// overlay has no surface, else a duplicate of the one there. overlay is not
// changed. RC_OK or RC_OVERLAY_FAILED.
int32_t ObtainOverlaySurface(IDirectDraw *directDraw, const OverlaySurface &overlay, const ZelRect &surfaceRect,
                             uint32_t pixelFormat, OverlaySurface &obtained);

// The overlay surface made again, released first, from its record: the same
// size and pixel format. A refused request leaves no surface.
HRESULT RemakeOverlaySurface(IDirectDraw *directDraw, OverlaySurface &overlay);

// Gives the overlay surface surfaceRect's size. A surface of that size that
// is described stays; any other, or none, is released and made again at the
// new size, or, when the display refuses that, at the old one; a surface
// made again is neither placed nor shown. RC_OK; RC_NO_VIDEO_MEMORY (made at
// the old size, or not described); RC_SURFACE_LOST (made at neither: there
// is no surface).
int32_t ResizeOverlaySurface(DriverState &state, const ZelRect &surfaceRect);

// Reads the description of the surface into its record: its true size,
// pitch and address. A description without an address makes the surface one
// reached only under its own lock (underLock), and the address is that of a
// lock taken and given back at once; a lock the display would not take back
// is kept (lockKept) with its address. Another failed reading leaves no
// surface address.
HRESULT DescribeOverlaySurface(OverlaySurface &overlay);

// Takes the surface's own lock, waiting for it, and names the lock's address
// and pitch in its record. A refused lock changes nothing; no surface
// answers as a lost one.
HRESULT LockOverlaySurface(OverlaySurface &overlay);

// Gives back the lock of LockOverlaySurface.
HRESULT UnlockOverlaySurface(const OverlaySurface &overlay);

// Gives back a lock the display would not take back before (lockKept).
// DD_OK once none is kept: also when the surface has no lock any more, lost
// or restored since; the display's refusal otherwise, and it stays kept.
HRESULT GiveBackKeptLock(OverlaySurface &overlay);

// There is an overlay surface and its record gives its address and pitch.
bool OverlaySurfaceDescribed(const OverlaySurface &overlay);

// The pixels of each row of a described surface that a copy may reach: its
// width, and on a YUY2 surface of odd width one more, the second half of
// the last pair, whose V byte the last pixel shows.
int64_t CopyableWidth(const DDSURFACEDESC &desc);

} // namespace zel
