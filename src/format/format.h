// The stream format record: its rules, the capability answer, the placement
// test, the rectangles' measures, and format negotiation.
#pragma once

#include "driver_api.h"
#include "escape_protocol.h"
#include "format_rules.h"

namespace zel {

// The record's values (FORMAT_TAG, the FLAG_ bits, the choices, the sizes)
// are the public header's, and the rules a choice is tested by are
// format_rules.h's, which the virtual display's explanation reads too.

// optionSet and pixelFormat: the library answers with the whole set of
// choices, a host picks exactly one bit of it.
constexpr bool IsSingleChoice(uint32_t value, uint32_t choices) { return zelIsSingleChoice(value, choices) != 0; }
static_assert(IsSingleChoice(PIXEL_FORMAT_YUY2, PIXEL_FORMATS_ALL) && !IsSingleChoice(3, OPTIONS_ALL) &&
                  !IsSingleChoice(8, OPTIONS_ALL) && !IsSingleChoice(0, OPTIONS_ALL),
              "a single choice is one bit of the set");

// A rectangle's width and height as signed 32-bit differences that wrap.
inline int32_t RectWidth(const ZelRect &r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left));
}
inline int32_t RectHeight(const ZelRect &r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top));
}

// Writes the whole capability block: constants, and four words from the
// display's extents as the driver read them at open.
void FillCapabilities(const DisplayInfo &display, CapabilityBlock *caps);

// Tests a placement's rectangles and the display's limits; reads only.
// RC_OK, RC_BAD_PLACEMENT, RC_NO_VIDEO_MEMORY or RC_TOO_WIDE.
int32_t ValidatePlacement(const DisplayInfo &display, const PlacementBlock *placement);

int32_t ZEL_CALL NegotiateFormat(DriverTable *table, uint32_t request, const StreamFormat *input, StreamFormat *output);

} // namespace zel
