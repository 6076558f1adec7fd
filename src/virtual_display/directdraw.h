// The virtual DirectDraw: its objects, the desktop's memory behind the
// primary surface and the one hardware overlay that scan-out shows.
#pragma once

#include <stdint.h>

#include <string>

#include "virtual_display/control.h"

namespace vd {

// Every object gone, under the configuration they were made in, the overlay
// off and the counts at 0, as after boot.
void ReleaseDirectDraw();
// The desktop's memory for the configuration now, not yet painted; throws
// std::bad_alloc where there is none for it, and then keeps the one it had.
void NewDesktop();
// Every surface of the kinds given (SurfaceKinds) loses its memory. With
// newMode the display has just changed its mode: surfaces made before can
// only be made again, and the old desktop's memory is gone.
void LoseMemory(uint32_t kinds, bool newMode);
// The objects and surfaces nobody released, into the leak report.
void CountObjects(LiveObjects &live);

// What an overlay surface of a size and pixel format (a FourCC, 0 for RGB)
// takes of the overlay memory: rows padded to the configuration's
// alignment, and the bytes of all of them.
struct OverlayNeed {
    uint32_t width = 0, height = 0, fourCC = 0;
    uint64_t pitch = 0, bytes = 0;
    std::string Text() const; // "1280x720 YUY2"
};
OverlayNeed OverlayNeedOf(uint32_t width, uint32_t height, uint32_t fourCC);
// The overlay memory no surface holds now, in bytes.
unsigned long OverlayMemoryFree();

} // namespace vd
