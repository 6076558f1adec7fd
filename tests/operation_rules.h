// The rules of the stream operations as a host relies on them, in one table
// that the suite and the fuzz target both read: the checks each makes first,
// in their order (a null pointer, then the size words, then the lock), and
// the state it needs past them. Written from the public header's contract,
// not from the library's own checks, so that it can find them wrong.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver_api.h"

namespace rules {

// The state an operation refuses outside of.
enum class Needs {
    Nothing,       // looks at nothing, not even its stream
    NoLock,        // refused while the driver's lock is held
    Lock,          // refused unless it is held
    NoSurfaceLock, // refused while a lock is held on memory reached only under the surface's own lock
};

// The stream table's entries, in the table's order, and OpenStream, which
// makes a stream on the overlay they share.
enum Operation : uint8_t {
    CLOSE_STREAM,
    START_VIDEO,
    STOP_VIDEO,
    SHOW_OVERLAY,
    HIDE_OVERLAY,
    GET_FORMAT,
    SET_FORMAT,
    UNSUPPORTED_8,
    SET_PLACEMENT,
    LOCK,
    UNLOCK,
    COPY_FROM_SURFACE,
    COPY_TO_SURFACE,
    UNSUPPORTED_14,
    OPEN_STREAM,
};

struct Rule {
    Operation operation;
    const char *name;
    Needs needs;
    // Whether a stream that is live is refused for its size word; one that
    // is not live is refused alike by every operation that looks at it.
    bool checksSize;
    // A further pointer argument, refused when null together with the stream.
    bool hasPointerArgument;
    // The lock record's size word, tested with the stream's, before the lock.
    bool checksLockRecord;
    // What a call answers past its checks, on a display that serves it.
    int32_t answer;
};

constexpr Rule RULES[] = {
    {CLOSE_STREAM, "CloseStream", Needs::NoLock, true, false, false, RC_OK},
    {START_VIDEO, "StartVideo", Needs::NoLock, true, false, false, RC_OK},
    {STOP_VIDEO, "StopVideo", Needs::NoLock, true, false, false, RC_OK},
    {SHOW_OVERLAY, "ShowOverlay", Needs::NoLock, true, false, false, RC_OK},
    {HIDE_OVERLAY, "HideOverlay", Needs::NoLock, true, false, false, RC_OK},
    {GET_FORMAT, "GetFormat", Needs::NoLock, true, true, false, RC_OK},
    {SET_FORMAT, "SetFormat", Needs::NoLock, true, true, false, RC_OK},
    {UNSUPPORTED_8, "Unsupported8", Needs::Nothing, false, false, false, RC_NOT_SUPPORTED},
    {SET_PLACEMENT, "SetPlacement", Needs::NoLock, false, true, false, RC_OK},
    {LOCK, "Lock", Needs::NoLock, true, true, false, RC_OK},
    {UNLOCK, "Unlock", Needs::Lock, true, false, false, RC_OK},
    {COPY_FROM_SURFACE, "CopyFromSurface", Needs::Lock, true, true, true, RC_OK},
    {COPY_TO_SURFACE, "CopyToSurface", Needs::Lock, true, true, true, RC_OK},
    {UNSUPPORTED_14, "Unsupported14", Needs::Nothing, false, false, false, RC_NOT_SUPPORTED},
    {OPEN_STREAM, "OpenStream", Needs::NoSurfaceLock, false, false, false, RC_OK},
};

constexpr bool InOrder() {
    for (size_t i = 0; i < sizeof RULES / sizeof RULES[0]; ++i) {
        if (RULES[i].operation != i) {
            return false;
        }
    }
    return true;
}
static_assert(InOrder() && sizeof RULES / sizeof RULES[0] == OPEN_STREAM + 1, "a rule for every operation, in order");

constexpr const Rule &RuleOf(Operation operation) { return RULES[operation]; }

// Whether the lock rule refuses a call: locked, the driver's one lock is
// held; surfaceLock, the memory it hands out is reached only under the
// surface's own lock.
constexpr bool LockRefuses(Needs needs, bool locked, bool surfaceLock) {
    switch (needs) {
    case Needs::NoLock: return locked;
    case Needs::Lock: return !locked;
    case Needs::NoSurfaceLock: return locked && surfaceLock;
    case Needs::Nothing: break;
    }
    return false;
}

} // namespace rules
