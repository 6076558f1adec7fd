#include "display/presentation.h"

#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/surface.h"
#include "format/format.h"

namespace zel {

namespace {

// An 8-bit display's stand-in for any key beyond its palette.
constexpr uint32_t PALETTE_COLOR_KEY = 253;
// DEFAULT_COLOR_KEY's magenta in 5-6-5 form.
constexpr uint32_t DEFAULT_COLOR_KEY_565 = 0xF81F;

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

DdResult SetPrimaryKey(DriverState &state, uint32_t key) {
    if (state.primarySurface == nullptr) {
        return DdResult{DDERR_SURFACELOST};
    }
    DDCOLORKEY colorKey;
    colorKey.dwColorSpaceLowValue = key;
    colorKey.dwColorSpaceHighValue = key;
    const DdResult result{state.primarySurface->SetColorKey(DDCKEY_DESTOVERLAY, &colorKey)};
    if (Ok(result)) {
        state.presentation.primaryKey = key;
        state.presentation.keySet = true;
        Clear(state.overlay, DEBT_KEY);
    }
    return result;
}

DdResult PlaceOverlay(DriverState &state, bool show, uint32_t key) {
    IDirectDrawSurface *const surface = Surface(state.overlay);
    if (surface == nullptr || state.primarySurface == nullptr) {
        return DdResult{DDERR_SURFACELOST};
    }
    const DWORD flags = show ? DDOVER_SHOW | DDOVER_DDFX : DDOVER_HIDE | DDOVER_DDFX;
    DDOVERLAYFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dckDestColorkey.dwColorSpaceLowValue = key;
    fx.dckDestColorkey.dwColorSpaceHighValue = key;
    const DdResult result{
        surface->UpdateOverlay(&state.activeSrcRect, state.primarySurface, &state.activeDstRect, flags, &fx)};
    if (Ok(result)) {
        Presentation &p = state.presentation;
        p.placed = true;
        p.shown = show;
        p.overlayKey = key;
        Clear(state.overlay, DEBT_OVERLAY);
    }
    return result;
}

DdResult FillDestination(DriverState &state, uint32_t key) {
    if (state.primarySurface == nullptr) {
        return DdResult{DDERR_SURFACELOST};
    }
    if (!state.primaryDescribed) {
        DescribePrimarySurface(state); // refused at the open or a remake: the fill is cut to its size
    }
    RECT area = OnPrimary(state, state.activeDstRect);
    DdResult result = DD_DONE;
    if (area.right > area.left && area.bottom > area.top) {
        DDBLTFX blt;
        memset(&blt, 0, sizeof blt);
        blt.dwSize = sizeof blt;
        blt.dwFillColor = key;
        // Waiting: a blitter busy with other work would otherwise refuse it.
        result = DdResult{state.primarySurface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &blt)};
    }
    if (Ok(result)) {
        state.presentation.filled = true;
        state.presentation.fillKey = key;
        Clear(state.overlay, DEBT_FILL);
    }
    return result;
}

void AnnounceSurface(DriverState &state) {
    SendEscape(state.displayDc, ESC_SURFACE_READY, 0, nullptr, 0, nullptr);
    Clear(state.overlay, DEBT_READY);
}

void AnnounceOverlay(DriverState &state, OverlayParams params) {
    const DDSURFACEDESC &desc = state.overlay.overlayDesc;
    params.bytesPerPixel = static_cast<int32_t>(BYTES_PER_PIXEL);
    params.pitch = static_cast<int32_t>(desc.lPitch);
    params.surfaceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc.lpSurface));
    state.presentation.overlayParams = params;
    state.presentation.announced = true;
    Clear(state.overlay, DEBT_ANNOUNCE);
    SendEscape(state.displayDc, ESC_SET_OVERLAY, sizeof params, &params, 0, nullptr);
}

} // namespace zel
