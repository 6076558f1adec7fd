// The DirectDraw side of the display: the objects the driver holds in its
// state and how they are made and given up.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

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
int32_t OpenDirectDraw();

// Writes the request for an overlay surface into overlayDesc: its size and
// pixel format, nothing more. Every other member keeps what the last
// description of a surface left in it.
void RequestOverlaySurface(DWORD width, DWORD height, uint32_t pixelFormat);

// Creates overlaySurface from the request in overlayDesc. An RGB request
// refused for its pixel format is made once more with the layout two-byte
// pixels mean, 16 bits in 5-6-5, which then stays in the request.
HRESULT CreateOverlaySurface();

// Reads the description of overlaySurface into overlayDesc: its true size,
// pitch and address. A description without an address makes the surface one
// reached only under its own lock (overlayUnderLock), and the address is
// that of a lock taken and given back at once. A failed reading leaves no
// surface address.
HRESULT DescribeOverlaySurface();

// Takes the overlay surface's own lock, waiting for it, and names the lock's
// address and pitch in overlayDesc. A refused lock changes nothing.
HRESULT LockOverlaySurface();

// Gives back the lock of LockOverlaySurface.
HRESULT UnlockOverlaySurface();

// There is an overlay surface and overlayDesc gives its address and pitch.
bool OverlaySurfaceDescribed();

// Driver close: the surfaces, then the DirectDraw object that made them.
void CloseDirectDraw();

} // namespace zel
