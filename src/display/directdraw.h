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

// Creates overlaySurface from the request in overlayDesc.
HRESULT CreateOverlaySurface();

// Reads the description of overlaySurface into overlayDesc: its true size,
// pitch and address. A failed reading leaves no surface address.
HRESULT DescribeOverlaySurface();

// There is an overlay surface and overlayDesc gives its address and pitch.
bool OverlaySurfaceDescribed();

// Driver close: the surfaces, then the DirectDraw object that made them.
void CloseDirectDraw();

} // namespace zel
