#include "display/overlay.h"

#include <string.h>

#include "display/escape.h"
#include "format/format.h"

namespace zel {

namespace {

// An 8-bit display's stand-in for any key beyond its palette.
constexpr uint32_t PALETTE_COLOR_KEY = 253;
// DEFAULT_COLOR_KEY's magenta in 5-6-5 form.
constexpr uint32_t DEFAULT_COLOR_KEY_565 = 0xF81F;

void SendOverlayParams(HDC dc, const DDSURFACEDESC &desc, const StreamBlock &stream, const PlacementBlock &placement) {
    const ZelRect &target = placement.targetRect;
    const ZelRect &dest = placement.overlayDstRect;
    OverlayParams params;
    params.windowRect = placement.windowRect;
    params.targetRect = target;
    params.minWidth = RectWidth(target) < RectWidth(dest) ? RectWidth(target) : RectWidth(dest);
    params.minHeight = RectHeight(target) < RectHeight(dest) ? RectHeight(target) : RectHeight(dest);
    const uint32_t width = static_cast<uint32_t>(desc.dwWidth);
    params.bytesPerPixel = width == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(desc.lPitch) / width);
    params.pitch = static_cast<int32_t>(desc.lPitch);
    params.surfaceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc.lpSurface));
    params.mode = (stream.formatCopy.flags & (FLAG_MODE_ON | FLAG_MODE_OFF)) == FLAG_MODE_ON ? 1 : 0;
    SendEscape(dc, ESC_SET_OVERLAY, sizeof params, &params, 0, nullptr);
}

// The destination colour key that a format puts into effect on a display of
// the given depth.
uint32_t ColorKeyFor(const StreamFormat &format, uint32_t displayBits) {
    uint32_t key = (format.flags & FLAG_OWN_COLOR_KEY) != 0 && format.keySelect == KEY_SELECT_OWN ? format.colorKey
                                                                                                  : DEFAULT_COLOR_KEY;
    if (displayBits == 8 && key > 255) {
        key = PALETTE_COLOR_KEY;
    } else if (displayBits == 16 && key == DEFAULT_COLOR_KEY) {
        key = DEFAULT_COLOR_KEY_565;
    }
    return key;
}

} // namespace

int32_t ApplyFormat(DriverState &state, StreamBlock *stream, const StreamFormat *format) {
    const uint32_t key = ColorKeyFor(*format, state.displayInfo.displayBits);
    DDCOLORKEY colorKey;
    colorKey.dwColorSpaceLowValue = key;
    colorKey.dwColorSpaceHighValue = key;
    state.primarySurface->SetColorKey(DDCKEY_DESTOVERLAY, &colorKey);
    stream->colorKey = key;
    const int32_t rc = OverlayUpdate(state, stream, &format->placement, UPDATE_HIDE | UPDATE_PLACE);
    // Stored after the update, so that its ESC_SET_OVERLAY carries the mode
    // of the format before this one.
    memcpy(&stream->formatCopy, format, sizeof stream->formatCopy);
    return rc;
}

int32_t OverlayUpdate(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags) {
    IDirectDrawSurface *const surface = state.overlay.overlaySurface;
    if (surface == nullptr) {
        return RC_OVERLAY_FAILED; // lost in a failed resize: nothing to show, move or describe
    }
    const DWORD overlayFlags = (flags & UPDATE_SHOW) != 0 ? DDOVER_SHOW | DDOVER_DDFX : DDOVER_HIDE | DDOVER_DDFX;
    DDOVERLAYFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dckDestColorkey.dwColorSpaceLowValue = stream->colorKey;
    fx.dckDestColorkey.dwColorSpaceHighValue = stream->colorKey;
    if ((flags & UPDATE_PLACE) != 0) {
        state.activeSrcRect = placement->overlaySrcRect;
        state.activeDstRect = placement->overlayDstRect;
    }
    const HRESULT result =
        surface->UpdateOverlay(&state.activeSrcRect, state.primarySurface, &state.activeDstRect, overlayFlags, &fx);
    if ((flags & UPDATE_PLACE) != 0) {
        SendOverlayParams(state.displayDc, state.overlay.overlayDesc, *stream, *placement);
    }
    if (result != DD_OK) {
        return RC_OVERLAY_FAILED;
    }
    if ((flags & UPDATE_FILL) != 0) {
        DDBLTFX blt;
        memset(&blt, 0, sizeof blt);
        blt.dwSize = sizeof blt;
        blt.dwFillColor = stream->colorKey;
        state.primarySurface->Blt(&state.activeDstRect, nullptr, nullptr, DDBLT_COLORFILL, &blt);
    }
    return RC_OK;
}

} // namespace zel
