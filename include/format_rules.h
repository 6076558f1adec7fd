/*
 * The rules NegotiateFormat holds a host's choice to, written once: the
 * library tests a format by them (src/format/), and the virtual display's
 * explanation (zelVdExplainFormat, zel-explain) asks them which rule
 * refused a format and says what of the format broke it. A host learns the
 * rules from driver_api.h; this header is not installed. Plain C99 (or
 * C++), where the pure rules are constant expressions too.
 */
#ifndef ZEL_FORMAT_RULES_H
#define ZEL_FORMAT_RULES_H

/* The records, the result codes and DisplayInfo's limits. */
#include "escape_protocol.h"

#ifdef __cplusplus
#define ZEL_RULE constexpr
#else
#define ZEL_RULE static inline
#endif

/* For the lists below: a bit, or'ed into a word. */
#define ZEL_RULE_BIT_OF(name) | (name)

/* ---- optionSet and pixelFormat ------------------------------------------ */

/* The library answers a field's whole set of choices; a host's choice is
 * exactly one bit of it. */
ZEL_RULE int zelIsSingleChoice(uint32_t value, uint32_t choices) {
    return value != 0 && (value & ~choices) == 0 && (value & (value - 1u)) == 0;
}

/* The choices by name, lowest bit first: X(NAME). */
#define ZEL_OPTION_CHOICES(X) X(OPTION_1) X(OPTION_2) X(OPTION_4)
#define ZEL_PIXEL_FORMAT_CHOICES(X) X(PIXEL_FORMAT_RGB_1) X(PIXEL_FORMAT_RGB_2) X(PIXEL_FORMAT_YUY2)
ZEL_ASSERT((0u ZEL_OPTION_CHOICES(ZEL_RULE_BIT_OF)) == OPTIONS_ALL, "every option is named");
ZEL_ASSERT((0u ZEL_PIXEL_FORMAT_CHOICES(ZEL_RULE_BIT_OF)) == PIXEL_FORMATS_ALL, "every pixel format is named");

/* ---- flags ---------------------------------------------------------------- */

/* The pairs of bits a host's choice may not hold together:
 * X(PAIR, FIRST, SECOND). */
#define ZEL_FLAG_PAIRS(X)                                                                                              \
    X(FLAGS_MODE_PAIR, FLAG_MODE_ON, FLAG_MODE_OFF)                                                                    \
    X(FLAGS_LOW_HIGH_PAIR, FLAG_PAIR_LOW, FLAG_PAIR_HIGH)

#define ZEL_RULE_PAIR_OF(pair, first, second)                                                                          \
    ZEL_ASSERT((pair) == ((first) | (second)), #pair " is " #first " and " #second);
ZEL_FLAG_PAIRS(ZEL_RULE_PAIR_OF)
#undef ZEL_RULE_PAIR_OF

ZEL_RULE int zelFlagsHoldPair(uint32_t flags, uint32_t pair) { return (flags & pair) == pair; }
ZEL_RULE int zelFlagsMeanSomething(uint32_t flags) { return (flags & FLAGS_MASK) != 0; }

/* A host's proposed flags: at least one bit of FLAGS_MASK, and not both
 * bits of either pair. */
ZEL_RULE int zelFlagsAcceptable(uint32_t flags) {
#define ZEL_RULE_NOT_PAIR(pair, first, second) &&!zelFlagsHoldPair(flags, pair)
    return zelFlagsMeanSomething(flags) ZEL_FLAG_PAIRS(ZEL_RULE_NOT_PAIR);
#undef ZEL_RULE_NOT_PAIR
}

/* ---- The placement's rectangles ------------------------------------------ */

/* The rectangles the placement test takes, in its order: X(FIELD). */
#define ZEL_PLACEMENT_RECTS(X)                                                                                         \
    X(frameRect) X(windowRect) X(surfaceRect) X(targetRect) X(overlaySrcRect) X(overlayDstRect)

/* The rectangles that must lie inside another, in the test's order:
 * X(INNER, OUTER). Nothing else is compared: not the desktop's size, and
 * overlayDstRect only with itself. */
#define ZEL_PLACEMENT_CONTAINMENTS(X)                                                                                  \
    X(windowRect, frameRect)                                                                                           \
    X(targetRect, surfaceRect)                                                                                         \
    X(overlaySrcRect, surfaceRect)

/* What keeps a rectangle from being measured: its width or height (right
 * and bottom exclusive) is not at least 1, or past a signed 32-bit count. */
#define RECT_FAULT_NONE 0
#define RECT_FAULT_NO_WIDTH 1  /* right <= left */
#define RECT_FAULT_NO_HEIGHT 2 /* bottom <= top */
#define RECT_FAULT_TOO_LARGE 3 /* a width or height past INT32_MAX */

ZEL_RULE int zelRectFault(const ZelRect *rect) {
    return (int64_t)rect->right <= (int64_t)rect->left     ? RECT_FAULT_NO_WIDTH
           : (int64_t)rect->bottom <= (int64_t)rect->top   ? RECT_FAULT_NO_HEIGHT
           : (int64_t)rect->right - rect->left > INT32_MAX ? RECT_FAULT_TOO_LARGE
           : (int64_t)rect->bottom - rect->top > INT32_MAX ? RECT_FAULT_TOO_LARGE
                                                           : RECT_FAULT_NONE;
}

/* The edges of inner that lie outside outer, as RECT_EDGE_ bits: 0 when
 * outer holds inner (shared edges are inside). */
#define RECT_EDGE_LEFT 0x1u
#define RECT_EDGE_TOP 0x2u
#define RECT_EDGE_RIGHT 0x4u
#define RECT_EDGE_BOTTOM 0x8u

ZEL_RULE uint32_t zelRectOutside(const ZelRect *outer, const ZelRect *inner) {
    return (inner->left < outer->left ? RECT_EDGE_LEFT : 0u) | (inner->top < outer->top ? RECT_EDGE_TOP : 0u) |
           (inner->right > outer->right ? RECT_EDGE_RIGHT : 0u) |
           (inner->bottom > outer->bottom ? RECT_EDGE_BOTTOM : 0u);
}

/* ---- The placement test ---------------------------------------------------- */

/* The rules of NegotiateFormat's REQ_PLACEMENT test, in its order; the
 * first that a placement breaks decides the result. */
#define PLACEMENT_RULE_NONE 0      /* RC_OK: the placement passes */
#define PLACEMENT_RULE_MEASURED 1  /* RC_BAD_PLACEMENT: a rectangle that has a RECT_FAULT_ */
#define PLACEMENT_RULE_CONTAINED 2 /* RC_BAD_PLACEMENT: a rectangle outside the one that must hold it */
#define PLACEMENT_RULE_COUNTED 3   /* RC_BAD_PLACEMENT: the surface's bytes (zelSurfaceBytes) past 32 bits */
#define PLACEMENT_RULE_MEMORY 4    /* RC_NO_VIDEO_MEMORY: the surface's bytes past overlayMemory */
#define PLACEMENT_RULE_WIDTH 5     /* RC_TOO_WIDE: the surface's width (zelSurfaceWidth) past maxSurfaceWidth */

ZEL_RULE int32_t zelPlacementRuleResult(int rule) {
    return rule == PLACEMENT_RULE_NONE     ? RC_OK
           : rule == PLACEMENT_RULE_MEMORY ? RC_NO_VIDEO_MEMORY
           : rule == PLACEMENT_RULE_WIDTH  ? RC_TOO_WIDE
                                           : RC_BAD_PLACEMENT;
}

/* The display's two limits, each on its own. */
static inline int zelSurfaceTooLarge(const ZelRect *surfaceRect, const DisplayInfo *display) {
    return display->overlayMemory < zelSurfaceBytes(surfaceRect);
}
static inline int zelSurfaceTooWide(const ZelRect *surfaceRect, const DisplayInfo *display) {
    return display->maxSurfaceWidth < zelSurfaceWidth(surfaceRect);
}

/* The first rule placement breaks on display, PLACEMENT_RULE_NONE when it
 * passes; zelPlacementRuleResult gives its result. */
static inline int zelPlacementRefusal(const PlacementBlock *placement, const DisplayInfo *display) {
#define ZEL_RULE_MEASURED(field)                                                                                       \
    if (zelRectFault(&placement->field) != RECT_FAULT_NONE) {                                                          \
        return PLACEMENT_RULE_MEASURED;                                                                                \
    }
#define ZEL_RULE_CONTAINED(inner, outer)                                                                               \
    if (zelRectOutside(&placement->outer, &placement->inner) != 0) {                                                   \
        return PLACEMENT_RULE_CONTAINED;                                                                               \
    }
    ZEL_PLACEMENT_RECTS(ZEL_RULE_MEASURED)
    ZEL_PLACEMENT_CONTAINMENTS(ZEL_RULE_CONTAINED)
#undef ZEL_RULE_MEASURED
#undef ZEL_RULE_CONTAINED
    /* Widths and heights fit in 31 bits here, so neither count wraps; a
     * byte count past 32 bits is no surface the display could describe. */
    if (zelSurfaceBytes(&placement->surfaceRect) > UINT32_MAX) {
        return PLACEMENT_RULE_COUNTED;
    }
    if (zelSurfaceTooLarge(&placement->surfaceRect, display)) {
        return PLACEMENT_RULE_MEMORY;
    }
    if (zelSurfaceTooWide(&placement->surfaceRect, display)) {
        return PLACEMENT_RULE_WIDTH;
    }
    return PLACEMENT_RULE_NONE;
}

#endif /* ZEL_FORMAT_RULES_H */
