#include "transfer/frame_copy.h"

#include "display/directdraw.h"
#include "display/surface.h"
#include "state/driver_state.h"
#include "transfer/copy_rows.h"

namespace zel {
namespace {

constexpr int32_t PIXEL_BYTES = static_cast<int32_t>(BYTES_PER_PIXEL); // signed, for the arithmetic below

// The copy's address arithmetic is signed 32-bit and wraps as the target's
// does; it goes through unsigned values so that a wrap stays defined.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Where a copy starts on each side and how much it moves; rowCount 0 when
// it moves nothing.
struct CopyPlan {
    unsigned char *surface;
    unsigned char *buffer;
    uint32_t rowLength;
    int32_t rowCount;
};

// The checks of both directions, in their order, then the plan.
int32_t PlanCopy(DriverState &state, const StreamTable *stream, const LockInfo *info, const ZelRect *surfaceRect,
                 const void *buffer, int32_t stride, const ZelRect *bufferRect, CopyPlan &plan) {
    const bool nullPointer =
        stream == nullptr || info == nullptr || surfaceRect == nullptr || buffer == nullptr || bufferRect == nullptr;
    const bool badSize = !nullPointer && (BadStream(state, stream) || info->size != LOCK_INFO_SIZE);
    if (const int32_t rc = CheckCall(state, nullPointer, badSize, LockRule::LockOutstanding); rc != RC_OK) {
        return rc;
    }
    // An address or pitch kept from an earlier surface would reach memory
    // that is no longer the overlay's.
    const DDSURFACEDESC *const desc = CopyTarget(state.overlay);
    if (desc == nullptr || info->surfaceAddress != desc->lpSurface || info->pitch != desc->lPitch) {
        return RC_LOCK_STATE;
    }
    plan = CopyPlan{};
    const ZelRect &rect = *surfaceRect;
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return RC_OK;
    }
    if (rect.left < 0 || rect.top < 0 || rect.right > CopyableWidth(*desc) ||
        rect.bottom > static_cast<int64_t>(desc->dwHeight)) {
        return RC_BAD_PLACEMENT;
    }
    plan.surface = Advance(info->surfaceAddress, Add(Mul(rect.top, info->pitch), Mul(rect.left, PIXEL_BYTES)));
    // A negative stride counts memory rows from the base: the surface's top
    // row pairs with the buffer rectangle's bottom row.
    const int32_t bufferRow =
        stride >= 0 ? Mul(bufferRect->top, stride) : Mul(Sub(bufferRect->bottom, 1), Sub(0, stride));
    plan.buffer = Advance(buffer, Add(bufferRow, Mul(bufferRect->left, PIXEL_BYTES)));
    plan.rowLength = static_cast<uint32_t>(Mul(Sub(rect.right, rect.left), PIXEL_BYTES));
    plan.rowCount = Sub(rect.bottom, rect.top);
    return RC_OK;
}

} // namespace

int32_t ZEL_CALL CopyFromSurface(StreamTable *stream, const LockInfo *info, const ZelRect *surfaceRect, void *buffer,
                                 int32_t stride, const ZelRect *bufferRect) {
    const DriverEntry entry;
    CopyPlan plan;
    const int32_t rc = PlanCopy(entry.state, stream, info, surfaceRect, buffer, stride, bufferRect, plan);
    if (rc == RC_OK) {
        CopyRows(plan.buffer, stride, plan.rowLength, plan.rowCount, plan.surface, info->pitch);
    }
    return rc;
}

int32_t ZEL_CALL CopyToSurface(StreamTable *stream, const void *buffer, int32_t stride, const ZelRect *surfaceRect,
                               const LockInfo *info, const ZelRect *bufferRect) {
    const DriverEntry entry;
    CopyPlan plan;
    const int32_t rc = PlanCopy(entry.state, stream, info, surfaceRect, buffer, stride, bufferRect, plan);
    if (rc == RC_OK) {
        CopyRows(plan.surface, info->pitch, plan.rowLength, plan.rowCount, plan.buffer, stride);
    }
    return rc;
}

} // namespace zel
