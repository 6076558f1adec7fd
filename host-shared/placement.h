// The placement of zel's host programs: a whole video on an overlay surface
// of its size, shown scaled to a window's client area.
#pragma once

#include <stdint.h>
#include <string.h>

#include "driver_api.h"

namespace host {

// videoW x videoH pixels at the surface's top left, all of them shown in
// client, the client area of the window whose frame is frame. The surface is
// surfaceW wide: the video's width, or more (a YUY2 surface of whole pairs
// for an odd width).
inline PlacementBlock PlacementFor(const ZelRect &frame, const ZelRect &client, uint32_t videoW, uint32_t videoH,
                                   uint32_t surfaceW) {
    PlacementBlock p;
    memset(&p, 0, sizeof p);
    p.frameRect = frame;
    p.windowRect = client;
    p.surfaceRect = ZelRect{0, 0, static_cast<long>(surfaceW), static_cast<long>(videoH)};
    p.targetRect = ZelRect{0, 0, static_cast<long>(videoW), static_cast<long>(videoH)};
    p.overlaySrcRect = p.targetRect;
    p.overlayDstRect = client;
    return p;
}

} // namespace host
