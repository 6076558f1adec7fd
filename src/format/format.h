// The stream format record's helpers and format negotiation.
#pragma once

#include "driver_api.h"

namespace zel {

constexpr uint32_t STREAM_FORMAT_SIZE = sizeof(StreamFormat);

// The destination colour key when a format does not select its own: magenta.
constexpr uint32_t DEFAULT_COLOR_KEY = 0xFF00FF;

int32_t ZEL_CALL NegotiateFormat(DriverTable *table, uint32_t request, const StreamFormat *input, StreamFormat *output);

} // namespace zel
