// The DirectDraw side of the display: the objects the driver holds in its
// state and how they are made and given up.
#pragma once

#include <stdint.h>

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

// Driver close: the surfaces, then the DirectDraw object that made them.
void CloseDirectDraw();

} // namespace zel
