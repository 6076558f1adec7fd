// The two helpers that work on the blocks inside a stream format record: the
// capability answer and the placement test.
#include <string.h>

#include "format/format.h"

namespace zel {

namespace {

// A capability word is a constant or one of the display's extents plus an
// addend, added modulo 2^32 (an extent of 0 less 1 is 0xFFFFFFFF).
enum class Source : uint8_t { Constant, ExtentA, ExtentB };

struct CapabilityWord {
    Source source;
    uint32_t addend;
    constexpr CapabilityWord(uint32_t constant) : source(Source::Constant), addend(constant) {}
    constexpr CapabilityWord(Source from, uint32_t value) : source(from), addend(value) {}
};

constexpr CapabilityWord operator-(CapabilityWord word, uint32_t value) { return {word.source, word.addend - value}; }

constexpr CapabilityWord EXTENT_A{Source::ExtentA, 0};
constexpr CapabilityWord EXTENT_B{Source::ExtentB, 0};

// The block word by word, four to a row, with the byte offset of each row.
// clang-format off
constexpr CapabilityWord CAPABILITY_TABLE[] = {
    /*   0 */ CAPABILITY_BLOCK_SIZE, 1, 2, 1,
    /*  16 */ 2, 1, 2, 4,
    /*  32 */ 2, 4, 2, 4,
    /*  48 */ 2, 4, 2, 4,
    /*  64 */ 2, 1, 2, 1,
    /*  80 */ 2, 0, 0, 0,
    /*  96 */ 8, 1024, 8, 1024,
    /* 112 */ 1023, 1023, 8, 2,
    /* 128 */ 1023, 1023, 4, 352,
    /* 144 */ 1, 1024, 0x1000000, 0x10000,
    /* 160 */ 0x1000000, 0x10000, 1023, 1023,
    /* 176 */ 4, 352, 1, 1024,
    /* 192 */ 0x10000, 0x400000, 0x10000, 0x400000,
    /* 208 */ EXTENT_A - 1, EXTENT_B - 1, 8, EXTENT_A,
    /* 224 */ 2, EXTENT_B, 0, 0,
    /* 240 */ 0, 0,
};
// clang-format on
constexpr size_t CAPABILITY_WORDS = sizeof CAPABILITY_TABLE / sizeof CAPABILITY_TABLE[0];
static_assert(CAPABILITY_WORDS * sizeof(uint32_t) == CAPABILITY_BLOCK_SIZE, "one table entry per block word");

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
    uint32_t words[CAPABILITY_WORDS];
    for (size_t i = 0; i < CAPABILITY_WORDS; ++i) {
        const CapabilityWord &entry = CAPABILITY_TABLE[i];
        const uint32_t base = entry.source == Source::ExtentA   ? display.extentA
                              : entry.source == Source::ExtentB ? display.extentB
                                                                : 0;
        words[i] = base + entry.addend;
    }
    memcpy(caps, words, sizeof words);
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
    // Widths and heights fit in 31 bits here, so none of this wraps; a byte
    // count past 32 bits is no surface the display could describe.
    const uint64_t width = (static_cast<uint64_t>(p.surfaceRect.right - p.surfaceRect.left) + SURFACE_WIDTH_ALIGN - 1) &
                           ~static_cast<uint64_t>(SURFACE_WIDTH_ALIGN - 1);
    const uint64_t height = static_cast<uint64_t>(p.surfaceRect.bottom - p.surfaceRect.top);
    const uint64_t need = width * height * BYTES_PER_PIXEL;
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
