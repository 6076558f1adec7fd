// The two helpers that work on the blocks inside a stream format record: the
// capability answer and the placement test.
#include "format/format.h"

namespace zel {

namespace {

// The block's constants, row by row with each row's byte offset; the four
// words from the display's extents are 0 here and written at each call.
// clang-format off
constexpr CapabilityBlock FIXED_CAPABILITIES = {
    /*   0 */ CAPABILITY_BLOCK_SIZE,
    /*   4 */ {{1, 2}, {1, 2}, {1, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}, {1, 2}, {1, 2}},
    /*  84 */ {0, 0, 0},
    /*  96 */ {8, 1024, 8, 1024,
    /* 112 */  1023, 1023, 8, 2,
    /* 128 */  1023, 1023, 4, 352,
    /* 144 */  1, 1024, 0x1000000, 0x10000,
    /* 160 */  0x1000000, 0x10000, 1023, 1023,
    /* 176 */  4, 352, 1, 1024,
    /* 192 */  0x10000, 0x400000, 0x10000, 0x400000},
    /* 208 */ 0, 0, 8, 0,
    /* 224 */ 2, 0, {0, 0, 0, 0},
};
// clang-format on

constexpr int64_t INT32_LIMIT = INT32_MAX;

// Both spans are taken without wrapping: a rectangle that is empty, or too
// large for its width or height to be a signed 32-bit value, is unusable.
bool IsUsable(const ZelRect &rect) {
    return rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<int64_t>(rect.right) - rect.left <= INT32_LIMIT &&
           static_cast<int64_t>(rect.bottom) - rect.top <= INT32_LIMIT;
}

// Shared edges count as inside.
bool Contains(const ZelRect &outer, const ZelRect &inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

void FillCapabilities(const DisplayInfo &display, CapabilityBlock *caps) {
    CapabilityBlock block = FIXED_CAPABILITIES;
    // Modulo 2^32: an extent of 0 less 1 is 0xFFFFFFFF.
    block.extentALess1 = display.extentA - 1u;
    block.extentBLess1 = display.extentB - 1u;
    block.extentA = display.extentA;
    block.extentB = display.extentB;
    *caps = block;
}

int32_t ValidatePlacement(const DisplayInfo &display, const PlacementBlock *placement) {
    const PlacementBlock &p = *placement;
    const ZelRect *const rects[] = {&p.frameRect,  &p.windowRect,     &p.surfaceRect,
                                    &p.targetRect, &p.overlaySrcRect, &p.overlayDstRect};
    for (const ZelRect *rect : rects) {
        if (!IsUsable(*rect)) {
            return RC_BAD_PLACEMENT;
        }
    }
    if (!Contains(p.frameRect, p.windowRect) || !Contains(p.surfaceRect, p.targetRect) ||
        !Contains(p.surfaceRect, p.overlaySrcRect)) {
        return RC_BAD_PLACEMENT;
    }
    // Widths and heights fit in 31 bits here, so neither count wraps; a byte
    // count past 32 bits is no surface the display could describe.
    const uint64_t width = zelSurfaceWidth(&p.surfaceRect);
    const uint64_t need = zelSurfaceBytes(&p.surfaceRect);
    if (need > UINT32_MAX) {
        return RC_BAD_PLACEMENT;
    }
    if (display.overlayMemory < need) {
        return RC_NO_VIDEO_MEMORY;
    }
    if (display.maxSurfaceWidth < width) {
        return RC_TOO_WIDE;
    }
    return RC_OK;
}

} // namespace zel
