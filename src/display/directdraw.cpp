#include "display/directdraw.h"

#include <string.h>

#include "format/format.h"

namespace zel {

namespace {

// The layout of a two-byte RGB pixel.
constexpr DWORD RGB565_BITS = BYTES_PER_PIXEL * 8;
constexpr DWORD RGB565_RED = 0xF800;
constexpr DWORD RGB565_GREEN = 0x07E0;
constexpr DWORD RGB565_BLUE = 0x001F;

bool NamesRgb565(const DDPIXELFORMAT &pf) {
    return pf.dwRGBBitCount == RGB565_BITS && pf.dwRBitMask == RGB565_RED && pf.dwGBitMask == RGB565_GREEN &&
           pf.dwBBitMask == RGB565_BLUE;
}

constexpr DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// The size that a placement's surfaceRect asks of the overlay surface.
DWORD WidthOf(const ZelRect &surfaceRect) { return static_cast<DWORD>(static_cast<uint32_t>(RectWidth(surfaceRect))); }
DWORD HeightOf(const ZelRect &surfaceRect) {
    return static_cast<DWORD>(static_cast<uint32_t>(RectHeight(surfaceRect)));
}

} // namespace

ResultCode OpenDirectDraw(DriverState &state) {
    if (state.directDraw == nullptr && DirectDrawCreate(nullptr, &state.directDraw, nullptr) != DD_OK) {
        return ResultCode{RC_DIRECTDRAW_FAILED};
    }
    if (state.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
        return ResultCode{RC_DIRECTDRAW_FAILED};
    }
    return Ok(MakePrimarySurface(state)) ? RESULT_OK : ResultCode{RC_DIRECTDRAW_FAILED};
}

DdResult MakePrimarySurface(DriverState &state) {
    // A primary surface left by an open that failed later, or made in a mode
    // the display has left, is given up first.
    ReleaseObject(state.primarySurface);
    state.primaryDescribed = false;
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    const DdResult result{state.directDraw->CreateSurface(&desc, &state.primarySurface, nullptr)};
    if (!Ok(result)) {
        return result;
    }
    DescribePrimarySurface(state);
    return DD_DONE;
}

void DescribePrimarySurface(DriverState &state) {
    DDSURFACEDESC described;
    memset(&described, 0, sizeof described);
    described.dwSize = sizeof described;
    if (state.primarySurface->GetSurfaceDesc(&described) == DD_OK) {
        state.primaryDescribed = true;
        state.primaryWidth = described.dwWidth;
        state.primaryHeight = described.dwHeight;
        const bool told = (described.dwFlags & DDSD_PIXELFORMAT) != 0;
        state.primaryBits = told ? described.ddpfPixelFormat.dwRGBBitCount : 0;
    }
}

DDSURFACEDESC OverlayRequest(const DDSURFACEDESC &last, const ZelRect &surfaceRect, uint32_t pixelFormat) {
    DDSURFACEDESC desc = last;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY;
    desc.dwWidth = WidthOf(surfaceRect);
    desc.dwHeight = HeightOf(surfaceRect);
    DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    if (pixelFormat == PIXEL_FORMAT_YUY2) {
        pf.dwFlags = DDPF_FOURCC;
        pf.dwFourCC = FOURCC_YUY2;
    } else {
        // DDPF_RGB alone, asking for the display's own RGB layout; the bit
        // count and masks stay as the last description left them.
        pf.dwFlags = DDPF_RGB;
    }
    return desc;
}

DDSURFACEDESC ResizeRequest(const DDSURFACEDESC &record, const ZelRect &surfaceRect) {
    DDSURFACEDESC request = record;
    request.dwWidth = WidthOf(surfaceRect);
    request.dwHeight = HeightOf(surfaceRect);
    return request;
}

DdResult CreateOverlaySurface(IDirectDraw *directDraw, DDSURFACEDESC request, IDirectDrawSurface *&slot,
                              DDSURFACEDESC &record) {
    DdResult result{directDraw->CreateSurface(&request, &slot, nullptr)};
    DDPIXELFORMAT &pf = request.ddpfPixelFormat;
    // A display that takes an RGB surface only with its layout named.
    if (result.value == DDERR_INVALIDPIXELFORMAT && pf.dwFlags == DDPF_RGB && !NamesRgb565(pf)) {
        pf.dwRGBBitCount = RGB565_BITS;
        pf.dwRBitMask = RGB565_RED;
        pf.dwGBitMask = RGB565_GREEN;
        pf.dwBBitMask = RGB565_BLUE;
        result = DdResult{directDraw->CreateSurface(&request, &slot, nullptr)};
    }
    record = request;
    return result;
}

int64_t CopyableWidth(const DDSURFACEDESC &desc) {
    const int64_t width = desc.dwWidth;
    const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    // A YUY2 row holds whole pairs, Y0 U Y1 V: two bytes a pixel reach the
    // last pair's V only through the pixel past an odd width, where the
    // pitch holds that pixel.
    const bool pairs = (pf.dwFlags & DDPF_FOURCC) != 0 && pf.dwFourCC == FOURCC_YUY2;
    const int64_t paired = pairs ? (width + 1) / 2 * 2 : width;
    return paired * static_cast<int64_t>(BYTES_PER_PIXEL) <= static_cast<int64_t>(desc.lPitch) ? paired : width;
}

} // namespace zel
