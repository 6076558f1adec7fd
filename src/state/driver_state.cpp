#include "state/driver_state.h"

namespace zel {

DriverState driverState;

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
