#include "state/driver_state.h"

namespace zel {

DriverState driverState;

void AddLiveStream(DriverState &state, StreamBlock *block) {
    block->nextLive = state.liveStreams;
    state.liveStreams = block;
}

void RemoveLiveStream(DriverState &state, const StreamBlock *block) {
    for (StreamBlock **link = &state.liveStreams; *link != nullptr; link = &(*link)->nextLive) {
        if (*link == block) {
            *link = block->nextLive;
            return;
        }
    }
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
