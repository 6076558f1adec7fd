#include "display/recovery.h"

#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/overlay.h"

namespace zel {

namespace {

// A lost surface of a mode the display has left cannot be restored; the
// display is asked what it is now, and both surfaces are made in it.
HRESULT RemakeSurfaces(DriverState &state) {
    DisplayInfo info;
    memset(&info, 0, sizeof info);
    if (GetDisplayInfo(state.displayDc, info) == 0) {
        return DDERR_WRONGMODE; // no overlay in this mode, or no answer: nothing is made
    }
    state.displayInfo = info;
    // Every key in the new depth: what each format chose, adjusted anew.
    Presentation &p = state.presentation;
    const uint32_t key = AdjustedKey(p.chosenKey, info.displayBits);
    p.primaryKey = p.overlayKey = p.fillKey = key;
    for (uint32_t i = 0; i < state.liveStreamCount; ++i) {
        StreamBlock *block = state.liveStreams[i];
        block->colorKey = AdjustedKey(ChosenKey(block->formatCopy), info.displayBits);
    }
    const bool hadOverlay = state.overlay.overlaySurface != nullptr || p.overlayOwed;
    ReleaseObject(state.overlay.overlaySurface); // surfaces before the primary, as at close
    ReleaseObject(state.supersededOverlay);      // its memory too, for the new mode's surface
    // A primary the display refuses now leaves the overlay surface to the
    // next remake, which the next call that reaches the surfaces makes.
    p.overlayOwed = hadOverlay;
    if (const HRESULT result = MakePrimarySurface(state); result != DD_OK) {
        return result;
    }
    p.overlayOwed = false;
    if (hadOverlay && RemakeOverlaySurface(state.directDraw, state.overlay) != DD_OK) {
        // The new mode cannot hold the surface: the streams' next calls fail
        // for want of it, and a placement the mode holds makes one again.
        p.placed = false;
        p.shown = false;
    }
    return DD_OK;
}

} // namespace

// An IsLost that fails tells nothing: the surface may be lost, and a
// restore of one that is not changes nothing.
bool SurfacesLost(const DriverState &state) {
    IDirectDrawSurface *const overlay = state.overlay.overlaySurface;
    return state.primarySurface == nullptr || state.primarySurface->IsLost() != DD_OK ||
           (overlay != nullptr && overlay->IsLost() != DD_OK);
}

bool RecoverSurfaces(DriverState &state) {
    const OverlaySurface &overlay = state.overlay;
    // A primary surface a failed remake left unmade is made with the rest.
    HRESULT result = state.primarySurface != nullptr ? state.primarySurface->Restore() : DDERR_WRONGMODE;
    if (result == DD_OK && overlay.overlaySurface != nullptr) {
        result = overlay.overlaySurface->Restore();
    }
    if (result == DDERR_WRONGMODE) {
        result = RemakeSurfaces(state);
    }
    if (result != DD_OK) {
        return false;
    }
    // Owed until done: a reinstatement cut short is the next call's.
    state.presentation.owed = true;
    return ReinstateSurfaces(state);
}

bool ReinstateSurfaces(DriverState &state) {
    OverlaySurface &overlay = state.overlay;
    if (overlay.overlaySurface != nullptr) {
        // New memory, perhaps elsewhere: the lock records of before no longer match it.
        if (GiveBackKeptLock(overlay) != DD_OK || DescribeOverlaySurface(overlay) != DD_OK) {
            return false;
        }
        SendEscape(state.displayDc, ESC_SURFACE_READY, 0, nullptr, 0, nullptr);
        if (state.presentation.announced) {
            AnnounceOverlay(state, state.presentation.overlayParams);
        }
    }
    // As they were, each once: a failure here is the next call's to find.
    const Presentation p = state.presentation;
    if (p.keySet) {
        SetPrimaryKey(state, p.primaryKey);
    }
    if (p.placed) {
        PlaceOverlay(state, p.shown, p.overlayKey);
    }
    if (p.filled) {
        FillDestination(state, p.fillKey);
    }
    state.presentation.owed = false;
    return true;
}

} // namespace zel
