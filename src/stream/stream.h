// Streams: the block behind each stream table, the checks every stream
// operation makes first, and the stream operations.
#pragma once

#include "driver/driver_state.h"
#include "driver_api.h"
#include "platform/platform.h"

namespace zel {

// What the host receives from OpenStream is the table at its head.
struct StreamBlock {
    StreamTable table;
    HGLOBAL blockHandle;
    uint32_t colorKey;       // the destination key in effect for this stream
    StreamFormat formatCopy; // the format last applied
};
static_assert(sizeof(StreamBlock) == 508, "StreamBlock");
static_assert(offsetof(StreamBlock, blockHandle) == 64, "StreamBlock.blockHandle");
static_assert(offsetof(StreamBlock, colorKey) == 68, "StreamBlock.colorKey");
static_assert(offsetof(StreamBlock, formatCopy) == 72, "StreamBlock.formatCopy");

inline StreamBlock *BlockOf(StreamTable *stream) { return reinterpret_cast<StreamBlock *>(stream); }

// What an operation requires of the driver's one lock before it goes on.
enum class LockRule {
    NoLockOutstanding, // refused while lockCount > 0
    LockOutstanding,   // refused while lockCount <= 0
};

inline bool LockRuleHolds(LockRule rule) {
    const bool locked = driverState.lockCount > 0;
    return rule == LockRule::LockOutstanding ? locked : !locked;
}

// The checks that come before anything else, in their order: a null pointer,
// then a wrong size word, then the lock rule. The first that fails decides.
// The caller computes badSize before the call, so it guards its own reads
// through pointers that may be null.
inline int32_t CheckCall(bool nullPointer, bool badSize, LockRule rule) {
    if (nullPointer) {
        return RC_NULL_POINTER;
    }
    if (badSize) {
        return RC_BAD_SIZE;
    }
    return LockRuleHolds(rule) ? RC_OK : RC_LOCK_STATE;
}

// The checks of a stream operation: the stream and its one further pointer
// argument, if it has one, then the stream's size word, then the lock rule.
inline int32_t CheckStream(const StreamTable *stream, LockRule rule, bool nullArgument = false) {
    return CheckCall(stream == nullptr || nullArgument, stream != nullptr && stream->size != STREAM_TABLE_SIZE, rule);
}

int32_t ZEL_CALL OpenStream(DriverTable *table, const StreamFormat *format, StreamTable **stream);

int32_t ZEL_CALL CloseStream(StreamTable *stream);
int32_t ZEL_CALL StartVideo(StreamTable *stream);
int32_t ZEL_CALL StopVideo(StreamTable *stream);
int32_t ZEL_CALL ShowOverlay(StreamTable *stream);
int32_t ZEL_CALL HideOverlay(StreamTable *stream);
int32_t ZEL_CALL GetFormat(StreamTable *stream, StreamFormat *format);
int32_t ZEL_CALL SetFormat(StreamTable *stream, const StreamFormat *format);
int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info);
int32_t ZEL_CALL Unlock(StreamTable *stream);
int32_t ZEL_CALL UnsupportedWithTwoArguments(StreamTable *stream, uint32_t a, uint32_t b);
int32_t ZEL_CALL UnsupportedWithOneArgument(StreamTable *stream, uint32_t a);

} // namespace zel
