// The operations of the stream table, all but the copies (transfer/).
#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/overlay.h"
#include "state/driver_state.h"
#include "stream/stream.h"

namespace zel {

int32_t ZEL_CALL CloseStream(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(RUN_STATE_STOP);
    StreamBlock *block = BlockOf(stream);
    OverlayUpdate(block, nullptr, UPDATE_HIDE);
    *LiveStreamSlot(stream) = nullptr;
    FreeHostBlock(block->blockHandle); // the stream's address is dead from here on
    --driverState.openStreamCount;
    return RC_OK;
}

int32_t ZEL_CALL StartVideo(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(RUN_STATE_RUN);
    return RC_OK;
}

int32_t ZEL_CALL StopVideo(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    SetRunState(RUN_STATE_STOP);
    return RC_OK;
}

int32_t ZEL_CALL ShowOverlay(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    OverlayUpdate(BlockOf(stream), nullptr, UPDATE_SHOW);
    return RC_OK;
}

int32_t ZEL_CALL HideOverlay(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding); rc != RC_OK) {
        return rc;
    }
    OverlayUpdate(BlockOf(stream), nullptr, UPDATE_HIDE);
    return RC_OK;
}

int32_t ZEL_CALL GetFormat(StreamTable *stream, StreamFormat *format) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding, format == nullptr); rc != RC_OK) {
        return rc;
    }
    memcpy(format, &BlockOf(stream)->formatCopy, sizeof *format);
    format->capabilityBits = CAPABILITY_BITS;
    return RC_OK;
}

int32_t ZEL_CALL SetFormat(StreamTable *stream, const StreamFormat *format) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding, format == nullptr); rc != RC_OK) {
        return rc;
    }
    return ApplyFormat(BlockOf(stream), format);
}

int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement) {
    // Only a live stream, but no size word test; the lock is tested, so that
    // a resize never releases a surface whose address the host holds.
    if (const int32_t rc = CheckCall(stream == nullptr || placement == nullptr,
                                     stream != nullptr && !IsLiveStream(stream), LockRule::NoLockOutstanding);
        rc != RC_OK) {
        return rc;
    }
    SetRunState(RUN_STATE_STOP);
    if (const int32_t rc = ResizeOverlaySurface(placement->surfaceRect); rc != RC_OK) {
        return rc;
    }
    return OverlayUpdate(BlockOf(stream), placement, UPDATE_SHOW | UPDATE_PLACE | UPDATE_FILL);
}

int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info) {
    if (const int32_t rc = CheckStream(stream, LockRule::NoLockOutstanding, info == nullptr); rc != RC_OK) {
        return rc;
    }
    DriverState &state = driverState;
    // After a resize lost the surface, or a surface could not be described,
    // overlayDesc names no memory the host may write; memory reached only
    // under the surface's lock is handed out while that lock is held.
    if (!OverlaySurfaceDescribed() || (state.overlayUnderLock && LockOverlaySurface() != DD_OK)) {
        return RC_SURFACE_LOST;
    }
    info->size = LOCK_INFO_SIZE;
    info->reserved0 = 0;
    info->reserved1 = 0;
    info->surfaceAddress = state.overlayDesc.lpSurface;
    info->pitch = static_cast<int32_t>(state.overlayDesc.lPitch);
    ++state.lockCount;
    return RC_OK;
}

int32_t ZEL_CALL Unlock(StreamTable *stream) {
    if (const int32_t rc = CheckStream(stream, LockRule::LockOutstanding); rc != RC_OK) {
        return rc;
    }
    DriverState &state = driverState;
    // The host gives the memory back whatever the display answers: it can
    // do nothing about a lock the display would not release.
    if (state.overlayUnderLock && state.overlaySurface != nullptr) {
        UnlockOverlaySurface();
    }
    --state.lockCount;
    return RC_OK;
}

int32_t ZEL_CALL UnsupportedWithTwoArguments(StreamTable *, uint32_t, uint32_t) { return RC_NOT_SUPPORTED; }

int32_t ZEL_CALL UnsupportedWithOneArgument(StreamTable *, uint32_t) { return RC_NOT_SUPPORTED; }

} // namespace zel
