#include "display/overlay.h"

#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "driver/driver_state.h"
#include "format/format.h"

namespace zel {

namespace {

// An 8-bit display's stand-in for any key beyond its palette.
constexpr uint32_t PALETTE_COLOR_KEY = 253;
// DEFAULT_COLOR_KEY's magenta in 5-6-5 form.
constexpr uint32_t DEFAULT_COLOR_KEY_565 = 0xF81F;

void SendOverlayParams(const StreamBlock &stream, const PlacementBlock &placement) {
    const DDSURFACEDESC &desc = driverState.overlayDesc;
    const ZelRect &window = placement.windowRect;
    const ZelRect &target = placement.targetRect;
    const ZelRect &dest = placement.overlayDstRect;
    OverlayParams params;
    params.windowLeft = window.left;
    params.windowTop = window.top;
    params.windowRight = window.right;
    params.windowBottom = window.bottom;
    params.targetLeft = target.left;
    params.targetTop = target.top;
    params.targetRight = target.right;
    params.targetBottom = target.bottom;
    params.minWidth = RectWidth(target) < RectWidth(dest) ? RectWidth(target) : RectWidth(dest);
    params.minHeight = RectHeight(target) < RectHeight(dest) ? RectHeight(target) : RectHeight(dest);
    const uint32_t width = static_cast<uint32_t>(desc.dwWidth);
    params.bytesPerPixel = width == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(desc.lPitch) / width);
    params.pitch = static_cast<int32_t>(desc.lPitch);
    params.surfaceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc.lpSurface));
    params.mode = (stream.formatCopy.flags & (FLAG_MODE_ON | FLAG_MODE_OFF)) == FLAG_MODE_ON ? 1 : 0;
    SendEscape(ESC_SET_OVERLAY, sizeof params, &params, 0, nullptr);
}

// Re-creates the overlay surface at a new size; when the display refuses it,
// at the old size again. Without a surface there is nothing to release.
int32_t ResizeOverlaySurface(DWORD width, DWORD height) {
    DriverState &state = driverState;
    DDSURFACEDESC &desc = state.overlayDesc;
    const DWORD oldWidth = desc.dwWidth;
    const DWORD oldHeight = desc.dwHeight;
    desc.dwWidth = width;
    desc.dwHeight = height;
    ReleaseObject(state.overlaySurface);
    if (CreateOverlaySurface() != DD_OK) {
        desc.dwWidth = oldWidth;
        desc.dwHeight = oldHeight;
        if (CreateOverlaySurface() != DD_OK) {
            return RC_SURFACE_LOST;
        }
        DescribeOverlaySurface();
        return RC_NO_VIDEO_MEMORY;
    }
    return DescribeOverlaySurface() == DD_OK ? RC_OK : RC_NO_VIDEO_MEMORY;
}

} // namespace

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

int32_t ApplyFormat(StreamBlock *stream, const StreamFormat *format) {
    DriverState &state = driverState;
    const uint32_t key = ColorKeyFor(*format, state.displayInfo.displayBits);
    DDCOLORKEY colorKey;
    colorKey.dwColorSpaceLowValue = key;
    colorKey.dwColorSpaceHighValue = key;
    state.primarySurface->SetColorKey(DDCKEY_DESTOVERLAY, &colorKey);
    stream->colorKey = key;
    const int32_t rc = OverlayUpdate(stream, &format->placement, UPDATE_HIDE | UPDATE_PLACE);
    // Stored after the update, so its escape 6 still saw the previous format.
    memcpy(&stream->formatCopy, format, sizeof stream->formatCopy);
    return rc;
}

int32_t OverlayUpdate(StreamBlock *stream, const PlacementBlock *placement, uint32_t flags) {
    DriverState &state = driverState;
    if (state.overlaySurface == nullptr) {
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
    const HRESULT result = state.overlaySurface->UpdateOverlay(&state.activeSrcRect, state.primarySurface,
                                                               &state.activeDstRect, overlayFlags, &fx);
    if ((flags & UPDATE_PLACE) != 0) {
        SendOverlayParams(*stream, *placement);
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

int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement) {
    // No size word test; the lock is, so that a resize never releases a
    // surface whose address the host holds.
    if (const int32_t rc = CheckCall(stream == nullptr || placement == nullptr, false, LockRule::NoLockOutstanding);
        rc != RC_OK) {
        return rc;
    }
    DriverState &state = driverState;
    SetRunState(1);
    const DWORD width = static_cast<DWORD>(static_cast<uint32_t>(RectWidth(placement->surfaceRect)));
    const DWORD height = static_cast<DWORD>(static_cast<uint32_t>(RectHeight(placement->surfaceRect)));
    // A surface that was lost or never described is made again, whatever its size.
    if (!OverlaySurfaceDescribed() || width != state.overlayDesc.dwWidth || height != state.overlayDesc.dwHeight) {
        if (const int32_t rc = ResizeOverlaySurface(width, height); rc != RC_OK) {
            return rc;
        }
    }
    return OverlayUpdate(BlockOf(stream), placement, UPDATE_SHOW | UPDATE_PLACE | UPDATE_FILL);
}

} // namespace zel
