// Valid records for tests: a StreamFormat with a placement that passes
// validation on the default virtual display, and bare placements.
#pragma once

#include <string.h>

#include "driver_api.h"

namespace formats {

inline ZelRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return ZelRect{left, top, right, bottom};
}

// A surface of width x height shown 1:1 at (x, y) of the desktop, inside a
// window of the same size.
inline PlacementBlock Placement(int32_t width = 352, int32_t height = 288, int32_t x = 100, int32_t y = 80) {
    PlacementBlock p;
    memset(&p, 0, sizeof p);
    p.frameRect = Rect(0, 0, 1024, 768);
    p.windowRect = Rect(x, y, x + width, y + height);
    p.surfaceRect = Rect(0, 0, width, height);
    p.targetRect = p.surfaceRect;
    p.overlaySrcRect = p.surfaceRect;
    p.overlayDstRect = p.windowRect;
    return p;
}

// A format as a host sends it to OpenStream: one pixel format, one option,
// flags without a key of its own.
inline StreamFormat Format(uint32_t pixelFormat = 2, const PlacementBlock &placement = Placement()) {
    StreamFormat f;
    memset(&f, 0, sizeof f);
    f.size = sizeof f;
    f.formatTag = 8;
    f.optionSet = 1;
    f.pixelFormat = pixelFormat;
    f.flags = 0x4;
    f.colorKey = 0xFF00FF;
    f.capabilities.size = sizeof f.capabilities;
    f.placement = placement;
    return f;
}

} // namespace formats
