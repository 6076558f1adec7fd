// The operations of the stream table, all but the copies (transfer/).
#include <string.h>

#include "display/escape.h"
#include "display/overlay.h"
#include "display/recovery.h"
#include "display/surface.h"
#include "state/driver_state.h"
#include "stream/stream.h"

namespace zel {

namespace {

// What an operation's first checks ask of its arguments: the lock rule,
// whether its one further pointer argument is null, and whether the
// stream's size word is tested (SetPlacement's is not).
struct StreamChecks {
    LockRule rule;
    bool nullArgument;
    bool sizeWord;
};

constexpr StreamChecks UNLOCKED{LockRule::NoLockOutstanding, false, true};

// Every operation of this file opens so: the library's lock for the whole
// call, then the checks; the first that fails answers, else work does, with
// the state and the stream's block.
template <typename Work> int32_t StreamOperation(StreamTable *stream, const StreamChecks &checks, Work work) {
    const DriverEntry entry;
    if (const int32_t rc = CheckStream(entry.state, stream, checks.rule, checks.nullArgument, checks.sizeWord);
        rc != RC_OK) {
        return rc;
    }
    return work(entry.state, *BlockOf(stream));
}

} // namespace

int32_t ZEL_CALL CloseStream(StreamTable *stream) {
    return StreamOperation(stream, UNLOCKED, [](DriverState &state, StreamBlock &block) {
        SetRunState(state.displayDc, RUN_STATE_STOP);
        OverlayUpdate(state, &block, nullptr, UPDATE_HIDE);
        RemoveLiveStream(state, &block);
        FreeHostBlock(block.blockHandle); // the stream's address is dead from here on
        --state.openStreamCount;
        return RC_OK;
    });
}

int32_t ZEL_CALL StartVideo(StreamTable *stream) {
    return StreamOperation(stream, UNLOCKED, [](DriverState &state, StreamBlock &) {
        SetRunState(state.displayDc, RUN_STATE_RUN);
        return RC_OK;
    });
}

int32_t ZEL_CALL StopVideo(StreamTable *stream) {
    return StreamOperation(stream, UNLOCKED, [](DriverState &state, StreamBlock &) {
        SetRunState(state.displayDc, RUN_STATE_STOP);
        return RC_OK;
    });
}

int32_t ZEL_CALL ShowOverlay(StreamTable *stream) {
    return StreamOperation(stream, UNLOCKED, [](DriverState &state, StreamBlock &block) {
        OverlayUpdate(state, &block, nullptr, UPDATE_SHOW);
        return RC_OK;
    });
}

int32_t ZEL_CALL HideOverlay(StreamTable *stream) {
    return StreamOperation(stream, UNLOCKED, [](DriverState &state, StreamBlock &block) {
        OverlayUpdate(state, &block, nullptr, UPDATE_HIDE);
        return RC_OK;
    });
}

int32_t ZEL_CALL GetFormat(StreamTable *stream, StreamFormat *format) {
    const StreamChecks checks{LockRule::NoLockOutstanding, format == nullptr, true};
    return StreamOperation(stream, checks, [format](DriverState &, StreamBlock &block) {
        memcpy(format, &block.formatCopy, sizeof *format);
        format->capabilityBits = CAPABILITY_BITS;
        return RC_OK;
    });
}

int32_t ZEL_CALL SetFormat(StreamTable *stream, const StreamFormat *format) {
    const StreamChecks checks{LockRule::NoLockOutstanding, format == nullptr, true};
    return StreamOperation(stream, checks, [format](DriverState &state, StreamBlock &block) {
        return ApplyFormat(state, &block, format).code;
    });
}

int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement) {
    // Only a live stream, but no size word test; the lock is tested, so that
    // a resize never releases a surface whose address the host holds.
    const StreamChecks checks{LockRule::NoLockOutstanding, placement == nullptr, false};
    return StreamOperation(stream, checks, [placement](DriverState &state, StreamBlock &block) {
        SetRunState(state.displayDc, RUN_STATE_STOP);
        return PlaceStream(state, &block, *placement).code;
    });
}

int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info) {
    const StreamChecks checks{LockRule::NoLockOutstanding, info == nullptr, true};
    return StreamOperation(stream, checks, [info](DriverState &state, StreamBlock &) {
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
    });
}

int32_t ZEL_CALL Unlock(StreamTable *stream) {
    const StreamChecks checks{LockRule::LockOutstanding, false, true};
    return StreamOperation(stream, checks, [](DriverState &state, StreamBlock &) {
        // The host's lock is given back whatever the display answers: the
        // host can do nothing about the surface's lock, which the owner
        // keeps and gives back before the next is taken.
        const ResultCode rc = UnlockForHost(state.overlay);
        --state.lockCount;
        return rc.code;
    });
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
