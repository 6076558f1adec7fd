#include "display/overlay.h"

#include <string.h>

#include "display/escape.h"
#include "display/recovery.h"
#include "format/format.h"

namespace zel {

namespace {

// An 8-bit display's stand-in for any key beyond its palette.
constexpr uint32_t PALETTE_COLOR_KEY = 253;
// DEFAULT_COLOR_KEY's magenta in 5-6-5 form.
constexpr uint32_t DEFAULT_COLOR_KEY_565 = 0xF81F;

// The placement's share of ESC_SET_OVERLAY; the surface's is AnnounceOverlay's.
OverlayParams PlacementParams(const StreamBlock &stream, const PlacementBlock &placement) {
    const ZelRect &target = placement.targetRect;
    const ZelRect &dest = placement.overlayDstRect;
    OverlayParams params;
    memset(&params, 0, sizeof params);
    params.windowRect = placement.windowRect;
    params.targetRect = target;
    params.minWidth = RectWidth(target) < RectWidth(dest) ? RectWidth(target) : RectWidth(dest);
    params.minHeight = RectHeight(target) < RectHeight(dest) ? RectHeight(target) : RectHeight(dest);
    params.mode = (stream.formatCopy.flags & (FLAG_MODE_ON | FLAG_MODE_OFF)) == FLAG_MODE_ON ? 1 : 0;
    return params;
}

// The part of rect on the primary surface; a surface of unknown size cuts
// nothing.
RECT OnPrimary(const DriverState &state, const RECT &rect) {
    RECT cut = rect;
    const DWORD width = state.primaryWidth;
    const DWORD height = state.primaryHeight;
    if (state.primaryDescribed) {
        cut.left = cut.left < 0 ? 0 : cut.left;
        cut.top = cut.top < 0 ? 0 : cut.top;
        cut.right = static_cast<int64_t>(cut.right) > width ? static_cast<LONG>(width) : cut.right;
        cut.bottom = static_cast<int64_t>(cut.bottom) > height ? static_cast<LONG>(height) : cut.bottom;
    }
    return cut;
}

} // namespace

uint32_t ChosenKey(const StreamFormat &format) {
    return (format.flags & FLAG_OWN_COLOR_KEY) != 0 && format.keySelect == KEY_SELECT_OWN ? format.colorKey
                                                                                          : DEFAULT_COLOR_KEY;
}

uint32_t AdjustedKey(uint32_t key, uint32_t displayBits) {
    if (displayBits == 8 && key > 255) {
        return PALETTE_COLOR_KEY;
    }
    if (displayBits == 16 && key == DEFAULT_COLOR_KEY) {
        return DEFAULT_COLOR_KEY_565;
    }
    return key;
}

HRESULT SetPrimaryKey(DriverState &state, uint32_t key) {
    if (state.primarySurface == nullptr) {
        return DDERR_SURFACELOST;
    }
    DDCOLORKEY colorKey;
    colorKey.dwColorSpaceLowValue = key;
    colorKey.dwColorSpaceHighValue = key;
    const HRESULT result = state.primarySurface->SetColorKey(DDCKEY_DESTOVERLAY, &colorKey);
    if (result == DD_OK) {
        state.presentation.primaryKey = key;
        state.presentation.keySet = true;
    }
    return result;
}

HRESULT PlaceOverlay(DriverState &state, bool show, uint32_t key) {
    IDirectDrawSurface *const surface = state.overlay.overlaySurface;
    if (surface == nullptr || state.primarySurface == nullptr) {
        return DDERR_SURFACELOST;
    }
    const DWORD flags = show ? DDOVER_SHOW | DDOVER_DDFX : DDOVER_HIDE | DDOVER_DDFX;
    DDOVERLAYFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dckDestColorkey.dwColorSpaceLowValue = key;
    fx.dckDestColorkey.dwColorSpaceHighValue = key;
    const HRESULT result =
        surface->UpdateOverlay(&state.activeSrcRect, state.primarySurface, &state.activeDstRect, flags, &fx);
    if (result == DD_OK) {
        Presentation &p = state.presentation;
        p.placed = true;
        p.shown = show;
        p.overlayKey = key;
    }
    return result;
}

HRESULT FillDestination(DriverState &state, uint32_t key) {
    if (state.primarySurface == nullptr) {
        return DDERR_SURFACELOST;
    }
    RECT area = OnPrimary(state, state.activeDstRect);
    HRESULT result = DD_OK;
    if (area.right > area.left && area.bottom > area.top) {
        DDBLTFX blt;
        memset(&blt, 0, sizeof blt);
        blt.dwSize = sizeof blt;
        blt.dwFillColor = key;
        // Waiting: a blitter busy with other work would otherwise refuse it.
        result = state.primarySurface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &blt);
    }
    if (result == DD_OK) {
        state.presentation.filled = true;
        state.presentation.fillKey = key;
    }
    return result;
}

void AnnounceOverlay(DriverState &state, OverlayParams params) {
    const DDSURFACEDESC &desc = state.overlay.overlayDesc;
    params.bytesPerPixel = static_cast<int32_t>(BYTES_PER_PIXEL);
    params.pitch = static_cast<int32_t>(desc.lPitch);
    params.surfaceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc.lpSurface));
    state.presentation.overlayParams = params;
    state.presentation.announced = true;
    SendEscape(state.displayDc, ESC_SET_OVERLAY, sizeof params, &params, 0, nullptr);
}

int32_t ApplyFormat(DriverState &state, StreamBlock *stream, const StreamFormat *format) {
    const uint32_t chosen = ChosenKey(*format);
    state.presentation.chosenKey = chosen;
    uint32_t key = 0;
    // Not judged; a surface found lost is restored first, and the key taken
    // in the depth the display then has.
    Recovering(state, [&] {
        key = AdjustedKey(chosen, state.displayInfo.displayBits);
        return SetPrimaryKey(state, key);
    });
    stream->colorKey = key;
    const int32_t rc = OverlayUpdate(state, stream, &format->placement, UPDATE_HIDE | UPDATE_PLACE, format);
    // Stored after the update, so that its ESC_SET_OVERLAY carries the mode
    // of the format before this one.
    memcpy(&stream->formatCopy, format, sizeof stream->formatCopy);
    return rc;
}

int32_t OverlayUpdate(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags,
                      const StreamFormat *format) {
    if (state.overlay.overlaySurface == nullptr) {
        return RC_OVERLAY_FAILED; // lost in a failed resize: nothing to show, move or describe
    }
    if ((flags & UPDATE_PLACE) != 0) {
        state.activeSrcRect = placement->overlaySrcRect;
        state.activeDstRect = placement->overlayDstRect;
        state.presentation.filled = false; // the new destination is not painted yet
    }
    // The key is taken at each try in the depth the display has then: a
    // restore may have made the surfaces anew in another mode, before the
    // stream is live or while its new format is not yet stored.
    const uint32_t chosen = ChosenKey(format != nullptr ? *format : stream->formatCopy);
    auto key = [&] { return stream->colorKey = AdjustedKey(chosen, state.displayInfo.displayBits); };
    const HRESULT result = Recovering(state, [&] { return PlaceOverlay(state, (flags & UPDATE_SHOW) != 0, key()); });
    if ((flags & UPDATE_PLACE) != 0) {
        AnnounceOverlay(state, PlacementParams(*stream, *placement));
    }
    if (result != DD_OK) {
        return RC_OVERLAY_FAILED;
    }
    if ((flags & UPDATE_FILL) != 0 && Recovering(state, [&] { return FillDestination(state, key()); }) != DD_OK) {
        return RC_OVERLAY_FAILED; // a window without its key shows no video
    }
    return RC_OK;
}

} // namespace zel
