// The stream format record's constants and helpers, and format negotiation.
#pragma once

#include "driver_api.h"

namespace zel {

constexpr uint32_t STREAM_FORMAT_SIZE = sizeof(StreamFormat);
constexpr uint32_t CAPABILITY_BLOCK_SIZE = sizeof(CapabilityBlock);
static_assert(STREAM_FORMAT_SIZE == 436 && CAPABILITY_BLOCK_SIZE == 248, "record sizes");

// The only formatTag there is.
constexpr uint32_t FORMAT_TAG = 8;

// Bits of the format's flags that the library reads.
constexpr uint32_t FLAG_MODE_ON = 0x001;       // alone of the pair: OverlayParams.mode 1
constexpr uint32_t FLAG_MODE_OFF = 0x002;      // excludes FLAG_MODE_ON
constexpr uint32_t FLAG_OWN_COLOR_KEY = 0x100; // with keySelect 0: the key is colorKey
constexpr uint32_t FLAG_PAIR_LOW = 0x200;      // excludes FLAG_PAIR_HIGH
constexpr uint32_t FLAG_PAIR_HIGH = 0x400;

// The flags bits that mean anything; the library's own answer sets them all.
constexpr uint32_t FLAGS_MASK = 0x70F;
// Pairs of flags bits that a host's choice may not hold together.
constexpr uint32_t FLAGS_EXCLUSIVE_PAIRS[] = {FLAG_MODE_ON | FLAG_MODE_OFF, FLAG_PAIR_LOW | FLAG_PAIR_HIGH};

// The library's fixed answer in capabilityBits.
constexpr uint32_t CAPABILITY_BITS = 0x3303;

// optionSet and pixelFormat: the library answers with every choice, a host
// picks exactly one of them.
constexpr uint32_t ALL_CHOICES = 1 | 2 | 4;
constexpr bool IsSingleChoice(uint32_t value) { return value == 1 || value == 2 || value == 4; }
// The pixelFormat that asks for a YUY2 overlay surface; 1 and 2 ask for RGB.
constexpr uint32_t PIXEL_FORMAT_YUY2 = 4;

// The destination colour key unless the format selects its own.
constexpr uint32_t DEFAULT_COLOR_KEY = 0xFF00FF;

// Every pixel format has two-byte pixels.
constexpr uint32_t BYTES_PER_PIXEL = 2;
// Overlay surface widths are counted in whole groups of four pixels.
constexpr uint32_t SURFACE_WIDTH_ALIGN = 4;

// Writes the whole capability block: constants, and four words from the
// display's extents as the driver read them at open.
void FillCapabilities(CapabilityBlock *caps);

// Tests a placement's rectangles and the display's limits; reads only.
// RC_OK, RC_BAD_PLACEMENT, RC_NO_VIDEO_MEMORY or RC_TOO_WIDE.
int32_t ValidatePlacement(const PlacementBlock *placement);

int32_t ZEL_CALL NegotiateFormat(DriverTable *table, uint32_t request, const StreamFormat *input, StreamFormat *output);

} // namespace zel
