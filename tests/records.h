// The records the tests, the benchmarks and the fuzz target build, in one
// place: rectangles, placements and stream formats as a host sends them (over
// the C builders that the Windows hosts share, host_records.h), and the
// surface requests a host of the virtual DirectDraw makes.
#pragma once

#include <string.h>

#include "driver_api.h"
#include "host_records.h"
#include "virtual_display/platform_api.h"

namespace records {

inline ZelRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return HostRect(left, top, right, bottom);
}

// A surface of width x height shown 1:1 at (x, y) of the default desktop,
// inside a window of the same size.
inline PlacementBlock Placement(int32_t width = 352, int32_t height = 288, int32_t x = 100, int32_t y = 80) {
    return HostPlacement(width, height, Rect(0, 0, 1024, 768), Rect(x, y, x + width, y + height));
}

// Every inner rectangle strictly inside its outer one, a 640x480 surface.
inline PlacementBlock NestedPlacement() {
    PlacementBlock p{};
    p.frameRect = Rect(0, 0, 1024, 768);
    p.windowRect = Rect(100, 50, 740, 530);
    p.surfaceRect = Rect(0, 0, 640, 480);
    p.targetRect = Rect(10, 10, 630, 470);
    p.overlaySrcRect = Rect(20, 20, 600, 400);
    p.overlayDstRect = Rect(100, 50, 740, 530);
    return p;
}

// A format as a host sends it to OpenStream: one pixel format, one option,
// flags without a key of its own.
inline StreamFormat Format(uint32_t pixelFormat = PIXEL_FORMAT_RGB_2, const PlacementBlock &placement = Placement()) {
    return HostFormat(pixelFormat, placement);
}

// Word i holds 0xA5000000 + i, except the size (436) and the rectangles of
// NestedPlacement: no marked word is a value the library writes.
inline StreamFormat MarkedFormat() {
    uint32_t words[sizeof(StreamFormat) / 4];
    for (uint32_t i = 0; i < sizeof words / 4; ++i) {
        words[i] = 0xA5000000u + i;
    }
    StreamFormat format;
    memcpy(&format, words, sizeof format);
    format.size = STREAM_FORMAT_SIZE;
    const PlacementBlock nested = NestedPlacement();
    memcpy(&format.placement.frameRect, &nested.frameRect, 6 * sizeof(ZelRect));
    return format;
}

// The request for the display's primary surface.
inline DDSURFACEDESC PrimaryRequest() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    return desc;
}

// A request for an overlay surface: RGB in the display's own layout unless
// a fourCC is named.
inline DDSURFACEDESC OverlayRequest(DWORD width, DWORD height, DWORD fourCC = 0) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = fourCC != 0 ? DDPF_FOURCC : DDPF_RGB;
    desc.ddpfPixelFormat.dwFourCC = fourCC;
    return desc;
}

// An RGB overlay request that names its layout, 16 bits in 5-6-5.
inline DDSURFACEDESC Rgb565Request(DWORD width, DWORD height) {
    DDSURFACEDESC desc = OverlayRequest(width, height);
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRBitMask = 0xF800;
    desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
    desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    return desc;
}

// A description for GetSurfaceDesc or Lock to fill.
inline DDSURFACEDESC Description() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    return desc;
}

// The effects of an overlay update that names its destination colour key.
inline DDOVERLAYFX OverlayFx(DWORD key = 0) {
    DDOVERLAYFX fx{};
    fx.dwSize = sizeof fx;
    fx.dckDestColorkey.dwColorSpaceLowValue = fx.dckDestColorkey.dwColorSpaceHighValue = key;
    return fx;
}

} // namespace records
