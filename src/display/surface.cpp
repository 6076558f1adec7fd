#include "display/surface.h"

#include <string.h>

#include "display/directdraw.h"

namespace zel {

namespace {

// The surface's own lock, taken and given back with its address: the
// address and pitch of the lock written into the record.
DdResult LockMemory(OverlaySurface &overlay) {
    DDSURFACEDESC locked;
    memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    const DdResult result{overlay.overlaySurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr)};
    if (Ok(result)) {
        overlay.overlayDesc.lpSurface = locked.lpSurface;
        overlay.overlayDesc.lPitch = locked.lPitch;
    }
    return result;
}

DdResult UnlockMemory(const OverlaySurface &overlay) {
    return DdResult{overlay.overlaySurface->Unlock(overlay.overlayDesc.lpSurface)};
}

// The surface's own lock given back, from the stage that holds it, to Made:
// also when the surface has no lock any more, a loss took it. The display's
// refusal otherwise, and the stage stays.
DdResult GiveBackLock(OverlaySurface &overlay, SurfaceStage holding) {
    if (overlay.stage != holding) {
        return DD_DONE;
    }
    const DdResult result = UnlockMemory(overlay);
    if (!Ok(result) && !Lost(result) && result.value != DDERR_NOTLOCKED) {
        return result;
    }
    overlay.stage = SurfaceStage::Made;
    return DD_DONE;
}

} // namespace

bool Owes(const OverlaySurface &overlay, uint32_t debts) { return (overlay.debts & debts) != 0; }

void Owe(OverlaySurface &overlay, uint32_t debts) { overlay.debts |= debts; }

void Clear(OverlaySurface &overlay, uint32_t debts) { overlay.debts &= ~debts; }

bool HasSurface(const OverlaySurface &overlay) {
    return overlay.stage == SurfaceStage::Made || overlay.stage == SurfaceStage::Locked ||
           overlay.stage == SurfaceStage::LockKept;
}

bool Described(const OverlaySurface &overlay) {
    return HasSurface(overlay) && !Owes(overlay, DEBT_DESCRIPTION) && overlay.overlayDesc.lpSurface != nullptr;
}

bool HeldForHost(const OverlaySurface &overlay) { return overlay.stage == SurfaceStage::Locked; }

IDirectDrawSurface *Surface(const OverlaySurface &overlay) { return overlay.overlaySurface; }

const DDSURFACEDESC *CopyTarget(const OverlaySurface &overlay) {
    return Described(overlay) ? &overlay.overlayDesc : nullptr;
}

DdResult MakeSurface(OverlaySurface &overlay, IDirectDraw *directDraw, const DDSURFACEDESC &request) {
    const DdResult result = CreateOverlaySurface(directDraw, request, overlay.overlaySurface, overlay.overlayDesc);
    if (Ok(result)) {
        overlay.stage = SurfaceStage::Made;
        Owe(overlay, DEBT_DESCRIPTION);
    }
    return result;
}

DdResult RemakeSurface(OverlaySurface &overlay, IDirectDraw *directDraw) {
    return MakeSurface(overlay, directDraw, overlay.overlayDesc);
}

DdResult DescribeSurface(OverlaySurface &overlay) {
    DdResult result{overlay.overlaySurface->GetSurfaceDesc(&overlay.overlayDesc)};
    // A description that fails tells nothing of how the memory is reached.
    if (Ok(result)) {
        overlay.underLock = overlay.overlayDesc.lpSurface == nullptr;
    }
    if (Ok(result) && overlay.underLock) {
        result = LockMemory(overlay);
        if (Ok(result)) {
            result = UnlockMemory(overlay);
            // A lock the display would not take back is kept with its
            // address, to be given back before the surface is locked again;
            // one a loss took is gone with the memory.
            if (!Ok(result) && !Lost(result)) {
                overlay.stage = SurfaceStage::LockKept;
                return result;
            }
        }
    }
    if (!Ok(result)) {
        // The address left in the description may be that of a released
        // surface; nothing may hand it out.
        overlay.overlayDesc.lpSurface = nullptr;
        return result;
    }
    Clear(overlay, DEBT_DESCRIPTION);
    return result;
}

void SurfaceRestored(OverlaySurface &overlay) {
    if (HasSurface(overlay)) {
        Owe(overlay, DEBT_DESCRIPTION);
    }
}

void GiveUpForRemake(OverlaySurface &overlay) {
    const bool had = overlay.stage != SurfaceStage::None;
    ReleaseObject(overlay.overlaySurface);     // surfaces before the primary, as at close
    ReleaseObject(overlay.superseded.surface); // its memory too, for the new mode's surface
    overlay.stage = had ? SurfaceStage::Owed : SurfaceStage::None;
    Clear(overlay, DEBT_DESCRIPTION);
}

void ReleaseSurface(OverlaySurface &overlay) {
    ReleaseObject(overlay.overlaySurface);
    overlay.stage = SurfaceStage::None;
    Clear(overlay, DEBT_DESCRIPTION);
}

void CloseDirectDraw(DriverState &state) {
    ReleaseObject(state.primarySurface);
    ReleaseSurface(state.overlay);
    ReleaseObject(state.overlay.superseded.surface);
    state.overlay.newStream = NewStreamSurface::None;
    state.overlay.debts = 0;
    ReleaseObject(state.directDraw);
}

Resized ResizeSurface(OverlaySurface &overlay, IDirectDraw *directDraw, const ZelRect &surfaceRect) {
    // The record of the surface is the request: every member but the size
    // as the last description left it.
    const DDSURFACEDESC request = ResizeRequest(overlay.overlayDesc, surfaceRect);
    const DWORD oldWidth = overlay.overlayDesc.dwWidth;
    const DWORD oldHeight = overlay.overlayDesc.dwHeight;
    // A surface that was lost, owed or never described is made again,
    // whatever its size.
    if (Described(overlay) && request.dwWidth == oldWidth && request.dwHeight == oldHeight) {
        return Resized::Kept;
    }
    ReleaseSurface(overlay);
    if (!Ok(MakeSurface(overlay, directDraw, request))) {
        // Again at the old size, from the record the refused request left.
        DDSURFACEDESC old = overlay.overlayDesc;
        old.dwWidth = oldWidth;
        old.dwHeight = oldHeight;
        if (!Ok(MakeSurface(overlay, directDraw, old))) {
            return Resized::None;
        }
        DescribeSurface(overlay);
        return Resized::AtOldSize;
    }
    return Ok(DescribeSurface(overlay)) ? Resized::Made : Resized::Undescribed;
}

DdResult LockForHost(OverlaySurface &overlay) {
    if (!HasSurface(overlay)) {
        return DdResult{DDERR_SURFACELOST}; // none made again after a loss
    }
    if (!overlay.underLock) {
        return DD_DONE; // the description gave the memory
    }
    const DdResult result = LockMemory(overlay);
    if (Ok(result)) {
        overlay.stage = SurfaceStage::Locked;
    }
    return result;
}

ResultCode UnlockForHost(OverlaySurface &overlay) {
    if (!Ok(GiveBackLock(overlay, SurfaceStage::Locked))) {
        overlay.stage = SurfaceStage::LockKept;
        return ResultCode{RC_SURFACE_LOST};
    }
    return RESULT_OK;
}

DdResult GiveBackKeptLock(OverlaySurface &overlay) { return GiveBackLock(overlay, SurfaceStage::LockKept); }

DdResult ObtainForStream(OverlaySurface &overlay, IDirectDraw *directDraw, const ZelRect &surfaceRect,
                         uint32_t pixelFormat) {
    if (!HasSurface(overlay)) {
        const DdResult made =
            MakeSurface(overlay, directDraw, OverlayRequest(overlay.overlayDesc, surfaceRect, pixelFormat));
        if (!Ok(made)) {
            return made;
        }
        overlay.newStream = NewStreamSurface::MadeAnew;
    } else {
        IDirectDrawSurface *duplicate = nullptr;
        const DdResult duplicated{directDraw->DuplicateSurface(overlay.overlaySurface, &duplicate)};
        if (!Ok(duplicated)) {
            return duplicated;
        }
        overlay.superseded =
            SupersededSurface{overlay.overlaySurface, overlay.overlayDesc, Owes(overlay, DEBT_DESCRIPTION)};
        overlay.overlaySurface = duplicate;
        overlay.stage = SurfaceStage::Made;
        Owe(overlay, DEBT_DESCRIPTION);
        overlay.newStream = NewStreamSurface::Duplicate;
    }
    return DescribeSurface(overlay);
}

void DropObtained(OverlaySurface &overlay) {
    if (overlay.newStream == NewStreamSurface::Duplicate) {
        // The same memory: a lock the display kept through the duplicate is
        // given back through the surface before the next.
        const bool kept = overlay.stage == SurfaceStage::LockKept;
        ReleaseObject(overlay.overlaySurface);
        const SupersededSurface earlier = overlay.superseded;
        overlay.superseded = SupersededSurface{};
        overlay.overlaySurface = earlier.surface;
        overlay.overlayDesc = earlier.desc;
        overlay.stage = kept ? SurfaceStage::LockKept : SurfaceStage::Made;
        Clear(overlay, DEBT_DESCRIPTION);
        Owe(overlay, earlier.undescribed ? DEBT_DESCRIPTION : 0);
    } else if (overlay.newStream == NewStreamSurface::MadeAnew) {
        ReleaseSurface(overlay);
    }
    overlay.newStream = NewStreamSurface::None;
}

void AbandonObtained(OverlaySurface &overlay) {
    if (overlay.newStream == NewStreamSurface::Duplicate) {
        DropObtained(overlay);
    }
    overlay.newStream = NewStreamSurface::None;
}

void KeepObtained(OverlaySurface &overlay) {
    ReleaseObject(overlay.superseded.surface);
    overlay.superseded = SupersededSurface{};
    overlay.newStream = NewStreamSurface::None;
}

void UndoObtained(OverlaySurface &overlay) {
    if (overlay.newStream == NewStreamSurface::MadeAnew) {
        ReleaseSurface(overlay);
    } else if (overlay.newStream == NewStreamSurface::Duplicate && overlay.superseded.surface != nullptr) {
        // The same memory, described as the duplicate last was.
        ReleaseObject(overlay.overlaySurface);
        overlay.overlaySurface = overlay.superseded.surface;
        overlay.superseded = SupersededSurface{};
    }
    overlay.newStream = NewStreamSurface::None;
}

} // namespace zel
