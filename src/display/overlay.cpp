#include "display/overlay.h"

#include <string.h>

#include "display/directdraw.h"
#include "display/presentation.h"
#include "display/recovery.h"
#include "display/surface.h"
#include "format/format.h"

namespace zel {

namespace {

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

// What a call asked of the display and the display refused: kept as the
// presentation to show, and owed.
void OweKey(DriverState &state, uint32_t key) {
    state.presentation.keySet = true;
    state.presentation.primaryKey = key;
    Owe(state.overlay, DEBT_KEY);
}

void OweOverlay(DriverState &state, bool show, uint32_t key) {
    Presentation &p = state.presentation;
    p.placed = true;
    p.shown = show;
    p.overlayKey = key;
    Owe(state.overlay, DEBT_OVERLAY);
}

void OweFill(DriverState &state, uint32_t key) {
    state.presentation.filled = true;
    state.presentation.fillKey = key;
    Owe(state.overlay, DEBT_FILL);
}

// OverlayUpdate once the put-back is done. format is the one being put into
// effect, whose key the update takes; otherwise the stream's stored one.
ResultCode UpdateOverlay(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags,
                         const StreamFormat &format) {
    if (state.overlay.stage == SurfaceStage::None) {
        return ResultCode{RC_OVERLAY_FAILED}; // lost in a failed resize: nothing to show, move or describe
    }
    const bool place = (flags & UPDATE_PLACE) != 0;
    if (place) {
        state.activeSrcRect = placement->overlaySrcRect;
        state.activeDstRect = placement->overlayDstRect;
        state.presentation.filled = false; // the new destination is not painted yet
        Clear(state.overlay, DEBT_FILL);
    }
    // The key is taken at each try in the depth the display has then: a
    // restore may have made the surfaces anew in another mode, before the
    // stream is live or while its new format is not yet stored.
    const uint32_t chosen = ChosenKey(format);
    auto key = [&] { return stream->colorKey = AdjustedKey(chosen, state.displayInfo.displayBits); };
    const bool show = (flags & UPDATE_SHOW) != 0;
    const bool fill = (flags & UPDATE_FILL) != 0;
    if (!HasSurface(state.overlay)) {
        // Owed by a remake, which shows what was asked meanwhile once it
        // makes the surface.
        OweOverlay(state, show, key());
        if (fill) {
            OweFill(state, stream->colorKey);
        }
        if (place) {
            state.presentation.overlayParams = PlacementParams(*stream, *placement);
            state.presentation.announced = true;
        }
        return ResultCode{RC_OVERLAY_FAILED};
    }
    const DdResult placed = Recovering(state, [&] { return PlaceOverlay(state, show, key()); });
    if (place) {
        AnnounceOverlay(state, PlacementParams(*stream, *placement));
    }
    if (!Ok(placed)) {
        OweOverlay(state, show, stream->colorKey);
        if (fill) {
            OweFill(state, stream->colorKey);
        }
        return ResultCode{RC_OVERLAY_FAILED};
    }
    if (fill && !Ok(Recovering(state, [&] { return FillDestination(state, key()); }))) {
        OweFill(state, stream->colorKey);
        return ResultCode{RC_OVERLAY_FAILED}; // a window without its key shows no video
    }
    return RESULT_OK;
}

} // namespace

ResultCode ApplyFormat(DriverState &state, StreamBlock *stream, const StreamFormat *format) {
    PutBack(state);
    const uint32_t chosen = ChosenKey(*format);
    state.presentation.chosenKey = chosen;
    uint32_t key = 0;
    // Not told, but owed when refused; a surface found lost is restored
    // first, and the key taken in the depth the display then has.
    const DdResult keyed = Recovering(state, [&] {
        key = AdjustedKey(chosen, state.displayInfo.displayBits);
        return SetPrimaryKey(state, key);
    });
    stream->colorKey = key;
    const ResultCode rc = UpdateOverlay(state, stream, &format->placement, UPDATE_HIDE | UPDATE_PLACE, *format);
    if (!Ok(keyed)) {
        OweKey(state, stream->colorKey);
    }
    // Stored after the update, so that its ESC_SET_OVERLAY carries the mode
    // of the format before this one.
    memcpy(&stream->formatCopy, format, sizeof stream->formatCopy);
    return rc;
}

ResultCode OverlayUpdate(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags) {
    PutBack(state);
    return UpdateOverlay(state, stream, placement, flags, stream->formatCopy);
}

ResultCode PlaceStream(DriverState &state, StreamBlock *stream, const PlacementBlock &placement) {
    PutBack(state);
    const Resized resized = ResizeSurface(state.overlay, state.directDraw, placement.surfaceRect);
    if (resized != Resized::Kept) {
        // What was on the screen went with the surface.
        state.presentation.placed = false;
        state.presentation.shown = false;
        Clear(state.overlay, DEBT_OVERLAY);
    }
    if (resized == Resized::Undescribed) {
        // Made for this placement: its announcement, once it is described,
        // pairs the surface with the placement it was made for.
        state.presentation.overlayParams = PlacementParams(*stream, placement);
        state.presentation.announced = true;
    }
    if (resized == Resized::AtOldSize || resized == Resized::Undescribed) {
        return ResultCode{RC_NO_VIDEO_MEMORY};
    }
    if (resized == Resized::None) {
        return ResultCode{RC_SURFACE_LOST};
    }
    const ResultCode rc =
        UpdateOverlay(state, stream, &placement, UPDATE_SHOW | UPDATE_PLACE | UPDATE_FILL, stream->formatCopy);
    // A key the put-back could not set leaves the window without video.
    return Ok(rc) && OwesPutBack(state.overlay) ? ResultCode{RC_OVERLAY_FAILED} : rc;
}

} // namespace zel
