// The two helpers that work on the blocks inside a stream format record: the
// capability answer, and the placement test by format_rules.h's rules.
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
    return zelPlacementRuleResult(zelPlacementRefusal(placement, &display));
}

} // namespace zel
