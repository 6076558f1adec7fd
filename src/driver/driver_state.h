// The driver's process-wide state, shared by every operation.
#pragma once

#include "display/escape.h"
#include "driver_api.h"
#include "platform/platform.h"

namespace zel {

// Flags of every block handed to the host.
constexpr UINT BLOCK_ALLOC_FLAGS = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
static_assert(BLOCK_ALLOC_FLAGS == 0x2042, "block allocation flags");

// Zero when the library is loaded; never reset as a whole.
struct DriverState {
    HDC displayDc;
    DisplayInfo displayInfo;
    IDirectDraw *directDraw;
    IDirectDrawSurface *primarySurface;
    IDirectDrawSurface *overlaySurface; // one surface, shared by every stream
    DDSURFACEDESC overlayDesc;
    // The overlay's memory is reached only under the surface's own lock: its
    // description gives no address.
    bool overlayUnderLock;
    RECT activeSrcRect;
    RECT activeDstRect;
    int32_t openStreamCount;
    int32_t lockCount;      // 0 or 1: one lock for the whole driver
    DriverTable *openTable; // the driver that is open, if any: one at a time
};

extern DriverState driverState;

// A block for the host: allocated with BLOCK_ALLOC_FLAGS and locked for its
// whole life. Null when it cannot be allocated or locked; nothing is kept.
void *AllocateHostBlock(SIZE_T bytes, HGLOBAL &handle);

// Unlocks and frees a block of AllocateHostBlock through its handle.
void FreeHostBlock(HGLOBAL handle);

int32_t ZEL_CALL CloseDriver(DriverTable *table);
int32_t ZEL_CALL QueryStatus(DriverTable *table);

} // namespace zel
