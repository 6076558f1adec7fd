// Valid records for tests: a StreamFormat with a placement that passes
// validation on the default virtual display, and bare placements.
#pragma once

#include "driver_api.h"
#include "host_records.h"

namespace formats {

inline ZelRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return HostRect(left, top, right, bottom);
}

// A surface of width x height shown 1:1 at (x, y) of the desktop, inside a
// window of the same size.
inline PlacementBlock Placement(int32_t width = 352, int32_t height = 288, int32_t x = 100, int32_t y = 80) {
    return HostPlacement(width, height, Rect(0, 0, 1024, 768), Rect(x, y, x + width, y + height));
}

// A format as a host sends it to OpenStream: one pixel format, one option,
// flags without a key of its own.
inline StreamFormat Format(uint32_t pixelFormat = 2, const PlacementBlock &placement = Placement()) {
    return HostFormat(pixelFormat, placement);
}

} // namespace formats
