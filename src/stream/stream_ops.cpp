// The operations of the stream table, all but the copies (transfer/).
#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/overlay.h"
#include "display/recovery.h"
#include "state/driver_state.h"
#include "stream/stream.h"

namespace zel {

int32_t ZEL_CALL CloseStream(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(state.displayDc, RUN_STATE_STOP);
    StreamBlock *block = BlockOf(stream);
    OverlayUpdate(state, block, nullptr, UPDATE_HIDE);
    RemoveLiveStream(state, block);
    FreeHostBlock(block->blockHandle); // the stream's address is dead from here on
    --state.openStreamCount;
    return RC_OK;
}

int32_t ZEL_CALL StartVideo(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(state.displayDc, RUN_STATE_RUN);
    return RC_OK;
}

int32_t ZEL_CALL StopVideo(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(state.displayDc, RUN_STATE_STOP);
    return RC_OK;
}

int32_t ZEL_CALL ShowOverlay(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    OverlayUpdate(state, BlockOf(stream), nullptr, UPDATE_SHOW);
    return RC_OK;
}

int32_t ZEL_CALL HideOverlay(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    OverlayUpdate(state, BlockOf(stream), nullptr, UPDATE_HIDE);
    return RC_OK;
}

int32_t ZEL_CALL GetFormat(StreamTable *stream, StreamFormat *format) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding, format == nullptr); rc != RC_OK) {
        return rc;
    }
    memcpy(format, &BlockOf(stream)->formatCopy, sizeof *format);
    format->capabilityBits = CAPABILITY_BITS;
    return RC_OK;
}

int32_t ZEL_CALL SetFormat(StreamTable *stream, const StreamFormat *format) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding, format == nullptr); rc != RC_OK) {
        return rc;
    }
    return ApplyFormat(state, BlockOf(stream), format);
}

int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    // Only a live stream, but no size word test; the lock is tested, so that
    // a resize never releases a surface whose address the host holds.
    if (const int32_t rc = CheckCall(state, stream == nullptr || placement == nullptr,
                                     stream != nullptr && !IsLiveStream(state, stream), LockRule::NoLockOutstanding);
        rc != RC_OK) {
        return rc;
    }
    SetRunState(state.displayDc, RUN_STATE_STOP);
    if (const int32_t rc = ResizeOverlaySurface(state, placement->surfaceRect); rc != RC_OK) {
        return rc;
    }
    return OverlayUpdate(state, BlockOf(stream), placement, UPDATE_SHOW | UPDATE_PLACE | UPDATE_FILL);
}

int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding, info == nullptr); rc != RC_OK) {
        return rc;
    }
    OverlaySurface &overlay = state.overlay;
    // Surfaces the display took away are restored first: the host writes
    // into the memory they have now. What a restore cut short still owes,
    // and a surface that a resize or a new stream could not describe, are
    // done now, as the display may answer this time. After a
    // resize lost the surface its record names no memory the host may
    // write; memory reached only under the surface's lock is handed out
    // while that lock is held.
    if (SurfacesLost(state) && !RecoverSurfaces(state)) {
        return RC_SURFACE_LOST;
    }
    if ((state.presentation.owed || (overlay.overlaySurface != nullptr && !OverlaySurfaceDescribed(overlay))) &&
        !ReinstateSurfaces(state)) {
        return RC_SURFACE_LOST;
    }
    if (!OverlaySurfaceDescribed(overlay) ||
        (overlay.underLock && (GiveBackKeptLock(overlay) != DD_OK ||
                               Recovering(state, [&] { return LockOverlaySurface(overlay); }) != DD_OK ||
                               !OverlaySurfaceDescribed(overlay)))) {
        return RC_SURFACE_LOST;
    }
    info->size = LOCK_INFO_SIZE;
    info->reserved0 = 0;
    info->reserved1 = 0;
    info->surfaceAddress = overlay.overlayDesc.lpSurface;
    info->pitch = static_cast<int32_t>(overlay.overlayDesc.lPitch);
    ++state.lockCount;
    return RC_OK;
}

int32_t ZEL_CALL Unlock(StreamTable *stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::LockOutstanding); rc != RC_OK) {
        return rc;
    }
    // The host's lock is given back whatever the display answers: the host
    // can do nothing about the surface's lock. One the display would not
    // take back is kept, told, and given back before the next is taken;
    // a surface that was lost has no lock left to give.
    int32_t rc = RC_OK;
    OverlaySurface &overlay = state.overlay;
    if (overlay.underLock && overlay.overlaySurface != nullptr) {
        const HRESULT result = UnlockOverlaySurface(overlay);
        if (result != DD_OK && result != DDERR_SURFACELOST) {
            overlay.lockKept = true;
            rc = RC_SURFACE_LOST;
        }
    }
    --state.lockCount;
    return rc;
}

int32_t ZEL_CALL UnsupportedWithTwoArguments(StreamTable *, uint32_t, uint32_t) {
    const DriverEntry entry;
    return RC_NOT_SUPPORTED;
}

int32_t ZEL_CALL UnsupportedWithOneArgument(StreamTable *, uint32_t) {
    const DriverEntry entry;
    return RC_NOT_SUPPORTED;
}

} // namespace zel
