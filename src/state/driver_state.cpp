#include "state/driver_state.h"

#include <stdint.h>
#include <stdlib.h>

namespace zel {

DriverState driverState;

namespace {

constexpr LONG LOCK_NOT_MADE = 0, LOCK_BEING_MADE = 1, LOCK_READY = 2;

// Zero at load: a DLL does no work there.
FirstUseLock driverLock;

} // namespace

// One-time initialisation came with Vista: an interlocked word does its work
// on every NT. The exchange that reads the word is also the barrier after
// which the maker's work is seen.
void EnterFirstUseLock(FirstUseLock &lock) {
    const LONG found = InterlockedCompareExchange(&lock.readiness, LOCK_BEING_MADE, LOCK_NOT_MADE);
    if (found == LOCK_NOT_MADE) {
        InitializeCriticalSection(&lock.section);
        InterlockedCompareExchange(&lock.readiness, LOCK_READY, LOCK_BEING_MADE);
    } else {
        // Only ever for as long as one InitializeCriticalSection takes.
        // SwitchToThread gives way to a maker of lower priority too, which
        // Sleep(0) does not, and it is no call of the display's: those are
        // made under the lock.
        while (InterlockedCompareExchange(&lock.readiness, LOCK_READY, LOCK_READY) != LOCK_READY) {
            SwitchToThread();
        }
    }
    EnterCriticalSection(&lock.section);
}

void LeaveFirstUseLock(FirstUseLock &lock) { LeaveCriticalSection(&lock.section); }

void DeleteFirstUseLock(FirstUseLock &lock) {
    if (InterlockedCompareExchange(&lock.readiness, LOCK_NOT_MADE, LOCK_READY) == LOCK_READY) {
        DeleteCriticalSection(&lock.section);
    }
}

void DeleteDriverLock() { DeleteFirstUseLock(driverLock); }

// The lock is a lock of the library's own, not a call of the display: a
// host's trace of the display's calls is the same with it as without it.
DriverEntry::DriverEntry() : state(driverState) { EnterFirstUseLock(driverLock); }

DriverEntry::~DriverEntry() { LeaveFirstUseLock(driverLock); }

bool MakeRoomForLiveStream(DriverState &state) {
    if (state.liveStreamCount < state.liveStreamRoom) {
        return true;
    }
    constexpr uint32_t FIRST_ROOM = 4;
    if (state.liveStreamRoom > SIZE_MAX / sizeof(StreamBlock *) / 2) {
        return false;
    }
    const uint32_t room = state.liveStreamRoom == 0 ? FIRST_ROOM : state.liveStreamRoom * 2;
    // realloc keeps the record as it was when it fails.
    void *grown = realloc(state.liveStreams, room * sizeof(StreamBlock *));
    if (grown == nullptr) {
        return false;
    }
    state.liveStreams = static_cast<StreamBlock **>(grown);
    state.liveStreamRoom = room;
    return true;
}

void AddLiveStream(DriverState &state, StreamBlock *block) { state.liveStreams[state.liveStreamCount++] = block; }

void RemoveLiveStream(DriverState &state, const StreamBlock *block) {
    for (uint32_t i = 0; i < state.liveStreamCount; ++i) {
        if (state.liveStreams[i] == block) {
            // Their order means nothing: the last takes the place.
            state.liveStreams[i] = state.liveStreams[--state.liveStreamCount];
            break;
        }
    }
    FreeLiveStreamsIfNone(state);
}

void FreeLiveStreamsIfNone(DriverState &state) {
    if (state.liveStreamCount == 0) {
        FreeLiveStreams(state);
    }
}

void FreeLiveStreams(DriverState &state) {
    free(state.liveStreams);
    state.liveStreams = nullptr;
    state.liveStreamCount = 0;
    state.liveStreamRoom = 0;
}

void *AllocateHostBlock(SIZE_T bytes, HGLOBAL &handle) {
    handle = GlobalAlloc(BLOCK_ALLOC_FLAGS, bytes);
    if (handle == nullptr) {
        return nullptr;
    }
    void *block = GlobalLock(handle);
    if (block == nullptr) {
        GlobalFree(handle);
    }
    return block;
}

void FreeHostBlock(HGLOBAL handle) {
    GlobalUnlock(handle);
    GlobalFree(handle);
}

} // namespace zel
