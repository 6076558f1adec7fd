#include "display/recovery.h"

#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/presentation.h"
#include "display/surface.h"

namespace zel {

namespace {

// Every key in the new depth: what each format chose, adjusted anew.
void KeysInDepth(DriverState &state, uint32_t displayBits) {
    Presentation &p = state.presentation;
    const uint32_t key = AdjustedKey(p.chosenKey, displayBits);
    p.primaryKey = p.overlayKey = p.fillKey = key;
    for (uint32_t i = 0; i < state.liveStreamCount; ++i) {
        StreamBlock *block = state.liveStreams[i];
        block->colorKey = AdjustedKey(ChosenKey(block->formatCopy), displayBits);
    }
}

// A lost surface of a mode the display has left cannot be restored; the
// display is asked what it is now, the primary surface is made in it and
// the overlay surface owed, which the put-back makes. A primary the display
// refuses leaves both owed, for the next call that reaches the surfaces.
DdResult RemakeSurfaces(DriverState &state) {
    DisplayInfo info;
    memset(&info, 0, sizeof info);
    if (GetDisplayInfo(state.displayDc, info) == 0) {
        return DdResult{DDERR_WRONGMODE}; // no overlay in this mode, or no answer: nothing is made
    }
    state.displayInfo = info;
    KeysInDepth(state, info.displayBits);
    OverlaySurface &overlay = state.overlay;
    GiveUpForRemake(overlay);
    Owe(overlay, DEBT_REMAKE);
    if (const DdResult result = MakePrimarySurface(state); !Ok(result)) {
        return result;
    }
    FollowPrimaryDepth(state);
    Clear(overlay, DEBT_REMAKE);
    return DD_DONE;
}

// What a surface described anew owes the display driver: that it is ready,
// and the overlay's geometry with its address and pitch.
void OweAnnouncements(DriverState &state) {
    Owe(state.overlay, DEBT_READY | (state.presentation.announced ? DEBT_ANNOUNCE : 0));
}

// The overlay surface as the put-back needs it: made if a remake owes it,
// a lock the display kept given back, described. False while it is not;
// lost notes a surface found lost on the way.
bool SurfaceUsable(DriverState &state, bool &lost) {
    OverlaySurface &overlay = state.overlay;
    // Refused, it stays owed: the display may make it at the next call, and
    // where the mode cannot hold it the calls that need it say so until a
    // placement the mode holds makes one.
    if (overlay.stage == SurfaceStage::Owed && !Ok(RemakeSurface(overlay, state.directDraw))) {
        return false;
    }
    if (!Ok(GiveBackKeptLock(overlay))) {
        return false;
    }
    if (Owes(overlay, DEBT_DESCRIPTION)) {
        const DdResult described = DescribeSurface(overlay);
        lost = Lost(described);
        if (!Ok(described)) {
            return false;
        }
        OweAnnouncements(state);
    }
    return true;
}

// One pass of the put-back, each debt once; lost notes a surface one of its
// calls found lost.
bool PutBackOnce(DriverState &state, bool &lost) {
    OverlaySurface &overlay = state.overlay;
    if (Owes(overlay, DEBT_REMAKE) && !RestoreSurfaces(state)) {
        return false;
    }
    if (!SurfaceUsable(state, lost)) {
        return false;
    }
    if (!HasSurface(overlay)) {
        // None since a resize made one at neither size: nothing to tell of
        // it or show, until a placement or a new stream makes one.
        Clear(overlay, DEBT_READY | DEBT_ANNOUNCE | DEBT_OVERLAY);
    }
    if (Owes(overlay, DEBT_READY)) {
        AnnounceSurface(state);
    }
    if (Owes(overlay, DEBT_ANNOUNCE)) {
        AnnounceOverlay(state, state.presentation.overlayParams);
    }
    // As they were, each once: what the display refuses stays owed.
    const Presentation p = state.presentation;
    auto made = [&lost](DdResult result) { lost = lost || Lost(result); };
    if (Owes(overlay, DEBT_KEY)) {
        made(SetPrimaryKey(state, p.primaryKey));
    }
    if (Owes(overlay, DEBT_OVERLAY)) {
        made(PlaceOverlay(state, p.shown, p.overlayKey));
    }
    // The key painted where no overlay is behind it would show the key's
    // colour, not video: the fill waits for a surface.
    if (Owes(overlay, DEBT_FILL) && HasSurface(overlay)) {
        made(FillDestination(state, p.fillKey));
    }
    return overlay.debts == 0;
}

} // namespace

void FollowPrimaryDepth(DriverState &state) {
    if (!state.primaryDescribed || state.primaryBits == 0 || state.primaryBits == state.displayInfo.displayBits) {
        return;
    }
    DisplayInfo info;
    memset(&info, 0, sizeof info);
    if (GetDisplayInfo(state.displayDc, info) == 0) {
        return;
    }
    state.displayInfo = info;
    KeysInDepth(state, info.displayBits);
}

// An IsLost that fails tells nothing: the surface may be lost, and a
// restore of one that is not changes nothing.
bool SurfacesLost(const DriverState &state) {
    IDirectDrawSurface *const overlay = Surface(state.overlay);
    return Owes(state.overlay, DEBT_REMAKE) || state.primarySurface == nullptr ||
           state.primarySurface->IsLost() != DD_OK || (overlay != nullptr && overlay->IsLost() != DD_OK);
}

bool RestoreSurfaces(DriverState &state) {
    OverlaySurface &overlay = state.overlay;
    // Surfaces a remake cut short owes are made with the rest.
    DdResult result{DDERR_WRONGMODE};
    if (!Owes(overlay, DEBT_REMAKE) && state.primarySurface != nullptr) {
        result = DdResult{state.primarySurface->Restore()};
        if (Ok(result) && Surface(overlay) != nullptr) {
            result = DdResult{Surface(overlay)->Restore()};
        }
    }
    if (result.value == DDERR_WRONGMODE) {
        result = RemakeSurfaces(state);
    }
    if (!Ok(result)) {
        return false;
    }
    // New memory, perhaps elsewhere: the lock records of before no longer
    // match it, and nothing of the presentation is on the screen.
    SurfaceRestored(overlay);
    const Presentation &p = state.presentation;
    OweAnnouncements(state);
    Owe(overlay, (p.keySet ? DEBT_KEY : 0) | (p.placed ? DEBT_OVERLAY : 0) | (p.filled ? DEBT_FILL : 0));
    return true;
}

bool OwesPutBack(const OverlaySurface &overlay) { return overlay.debts != 0 || overlay.stage == SurfaceStage::Owed; }

bool PutBack(DriverState &state) {
    bool lost = false;
    const bool done = PutBackOnce(state, lost);
    // A surface the put-back finds lost is restored, and what is owed then
    // put back once more: no more, for a display that keeps losing them.
    if (!lost || !RestoreSurfaces(state)) {
        return done;
    }
    lost = false;
    return PutBackOnce(state, lost);
}

bool SurfacesReady(const OverlaySurface &overlay) {
    return !Owes(overlay, DEBT_REMAKE) && !Owes(overlay, DEBT_DESCRIPTION) && overlay.stage != SurfaceStage::Owed &&
           overlay.stage != SurfaceStage::LockKept;
}

bool RecoverSurfaces(DriverState &state) {
    if (!RestoreSurfaces(state)) {
        return false;
    }
    PutBack(state);
    return SurfacesReady(state.overlay);
}

ResultCode ObtainStreamSurface(DriverState &state, const StreamFormat &format) {
    OverlaySurface &overlay = state.overlay;
    // What a remake owes first: the surface the streams hold is made from
    // its own record, at their size, never at the new stream's. A duplicate
    // could not take the surface's own lock while one is kept.
    PutBack(state);
    if (overlay.stage == SurfaceStage::LockKept || overlay.stage == SurfaceStage::Owed) {
        return ResultCode{RC_OVERLAY_FAILED};
    }
    for (int tries = 1;; ++tries) {
        const DdResult described =
            ObtainForStream(overlay, state.directDraw, format.placement.surfaceRect, format.pixelFormat);
        if (Ok(described)) {
            return RESULT_OK;
        }
        if (!Lost(described) || tries > 1 || overlay.newStream == NewStreamSurface::None) {
            AbandonObtained(overlay);
            return ResultCode{RC_OVERLAY_FAILED};
        }
        DropObtained(overlay);
        if (!RecoverSurfaces(state)) {
            return ResultCode{RC_OVERLAY_FAILED};
        }
    }
}

ResultCode HandOutSurface(DriverState &state, void *&address, int32_t &pitch) {
    OverlaySurface &overlay = state.overlay;
    // Surfaces the display took away are restored first: the host writes
    // into the memory they have now. What a restore, a remake or a refused
    // call still owes is paid now, as the display may take it this time:
    // memory handed out is memory the screen shows.
    if (SurfacesLost(state) && !RestoreSurfaces(state)) {
        return ResultCode{RC_SURFACE_LOST};
    }
    if (!PutBack(state) || !Described(overlay)) {
        return ResultCode{RC_SURFACE_LOST};
    }
    // Memory reached only under the surface's lock is handed out while that
    // lock is held.
    if (!Ok(Recovering(state, [&] { return LockForHost(overlay); }))) {
        return ResultCode{RC_SURFACE_LOST};
    }
    if (overlay.debts != 0 || !Described(overlay)) {
        UnlockForHost(overlay); // a restore on the way was cut short
        return ResultCode{RC_SURFACE_LOST};
    }
    address = overlay.overlayDesc.lpSurface;
    pitch = static_cast<int32_t>(overlay.overlayDesc.lPitch);
    return RESULT_OK;
}

} // namespace zel
