// The operations of the stream table, all but the copies (transfer/).
#include <string.h>

#include "display/escape.h"
#include "display/overlay.h"
#include "display/recovery.h"
#include "display/surface.h"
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
    return ApplyFormat(state, BlockOf(stream), format).code;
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
    return PlaceStream(state, BlockOf(stream), *placement).code;
}

int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (const int32_t rc = CheckStream(state, stream, LockRule::NoLockOutstanding, info == nullptr); rc != RC_OK) {
        return rc;
    }
    void *address = nullptr;
    int32_t pitch = 0;
    if (const ResultCode rc = HandOutSurface(state, address, pitch); !Ok(rc)) {
        return rc.code;
    }
    info->size = LOCK_INFO_SIZE;
    info->reserved0 = 0;
    info->reserved1 = 0;
    info->surfaceAddress = address;
    info->pitch = pitch;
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
    // can do nothing about the surface's lock, which the owner keeps and
    // gives back before the next is taken.
    const ResultCode rc = UnlockForHost(state.overlay);
    --state.lockCount;
    return rc.code;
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
