/*
 * Records as a host builds them, shared by the test suite and the Windows
 * hosts: a rectangle, the placement of a surface shown in a window, and a
 * format as a host sends it to OpenStream. Plain C, for the C hosts.
 */
#ifndef ZEL_HOST_RECORDS_H
#define ZEL_HOST_RECORDS_H

#include <string.h>

#include "driver_api.h"

static inline ZelRect HostRect(long left, long top, long right, long bottom) {
    ZelRect r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

/* A surface of width x height, all of it the target and the overlay's
 * source, shown in window, a rectangle of frame. */
static inline PlacementBlock HostPlacement(long width, long height, ZelRect frame, ZelRect window) {
    PlacementBlock p;
    memset(&p, 0, sizeof p);
    p.frameRect = frame;
    p.windowRect = window;
    p.surfaceRect = HostRect(0, 0, width, height);
    p.targetRect = p.surfaceRect;
    p.overlaySrcRect = p.surfaceRect;
    p.overlayDstRect = p.windowRect;
    return p;
}

/* One pixel format, one option, flags without a key of its own. */
static inline StreamFormat HostFormat(uint32_t pixelFormat, PlacementBlock placement) {
    StreamFormat f;
    memset(&f, 0, sizeof f);
    f.size = sizeof f;
    f.formatTag = FORMAT_TAG;
    f.optionSet = OPTION_1;
    f.pixelFormat = pixelFormat;
    f.flags = FLAG_SPARE_4;
    f.colorKey = DEFAULT_COLOR_KEY;
    f.capabilities.size = sizeof f.capabilities;
    f.placement = placement;
    return f;
}

#endif /* ZEL_HOST_RECORDS_H */
