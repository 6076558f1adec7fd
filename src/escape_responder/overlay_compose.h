// The escape responder's overlay as its hardware would show it, in pixels
// alone: the overlay surface's source rectangle scaled (nearest) to its
// destination, YUY2 and RGB 5-6-5 made colours, on the desktop pixels that
// hold the key, all through the scan-out kernels the virtual display's
// screen composes with, so that both show an overlay alike. Knows no
// platform: the engine (overlay_engine.cpp) reads the desktop and paints
// it; the suite composes here against the virtual display's screen.
//
// Memory comes from realloc and goes back to free (no C++ runtime in a
// host that links the responder).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver_api.h"
#include "scanout/scanout.h"

namespace responder {

enum OverlayFormat : uint32_t { OVERLAY_RGB565, OVERLAY_YUY2 };

// The overlay as the hardware was told it: the surface's memory and size
// (its rows pitch bytes apart, two bytes a pixel), the source rectangle in
// it, the destination on the screen and the key, a desktop pixel.
struct Overlay {
    const uint8_t *surface;
    int32_t pitch;
    uint32_t width, height;
    OverlayFormat format;
    ZelRect src, dst;
    uint32_t key;
};

// Whether the overlay may be shown: memory given, a source rectangle that
// is not empty and lies in the surface, whose rows hold what is read of
// them, and a destination that is not empty.
bool Showable(const Overlay &overlay);

// A part of the screen: [left, right) x [top, bottom).
struct Region {
    int32_t left, top, right, bottom;
};
// The part of the destination on a screen of this size (empty when none).
Region OnScreen(const ZelRect &dst, uint32_t screenWidth, uint32_t screenHeight);
bool SameRegion(const Region &a, const Region &b);
uint32_t RegionWidth(const Region &region);
uint32_t RegionHeight(const Region &region);

// Rows of the region's pixels, pitch bytes apart, each of the desktop's
// bytes a pixel: 2 (RGB 5-6-5) or 4 (8-8-8 in the low three bytes), as the
// kernels read them.
struct Rows {
    uint8_t *pixels;
    ptrdiff_t pitch;
};

// What a composition keeps from one to the next, made to measure.
struct Scratch {
    uint32_t *offsets, *source, *scaled;
    size_t offsetsCount, sourceCount, scaledCount;
};
void FreeScratch(Scratch &scratch);

// The region composed as colours (0x00RRGGBB, kernels' order) into out's
// rows: the overlay on the pixels of desktop that hold the key, desktop's
// own colours elsewhere. region lies in the overlay's destination. False,
// with nothing written, where memory ran out.
bool ComposeColours(const Overlay &overlay, const Region &region, uint32_t bytes, Rows desktop, Rows out,
                    const scanout::ScanoutKernels &kernels, Scratch &scratch);

// A row of count colours made desktop pixels of bytes 2 (5-6-5, each
// channel's top bits) or 4 (the colours themselves) at to, which may be
// colours itself.
void ColoursToPixels(const uint32_t *colours, uint32_t count, uint32_t bytes, uint8_t *to);

// What the desktop holds under the overlay's paint. Painting the screen
// takes the key away from it, so the engine keeps drawn, the desktop as the
// windows drew it: where what it sees now differs from what it painted
// last, something drew there again, and drawn takes it. A row of count.
void TrackDrawn(const uint8_t *seen, const uint8_t *painted, uint8_t *drawn, uint32_t count, uint32_t bytes);

} // namespace responder
