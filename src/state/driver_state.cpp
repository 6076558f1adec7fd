#include "state/driver_state.h"

namespace zel {

DriverState driverState;

namespace {

// Statically initialised, and the lock made at the first entry: a DLL does
// no work at load.
INIT_ONCE driverLockReady = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION driverLock;

BOOL CALLBACK MakeDriverLock(PINIT_ONCE, PVOID, PVOID *) {
    InitializeCriticalSection(&driverLock);
    return TRUE;
}

} // namespace

// The lock is a lock of the library's own, not a call of the display: a
// host's trace of the display's calls is the same with it as without it.
DriverEntry::DriverEntry() : state(driverState) {
    InitOnceExecuteOnce(&driverLockReady, MakeDriverLock, nullptr, nullptr);
    EnterCriticalSection(&driverLock);
}

DriverEntry::~DriverEntry() { LeaveCriticalSection(&driverLock); }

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
