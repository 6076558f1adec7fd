// Why NegotiateFormat answers a host's format as it does, on this display:
// the library's answer read with the display's limits, in numbers.
#pragma once

#include <stdint.h>

#include <string>

#include "driver_api.h"

namespace vd {

// Asks driver's NegotiateFormat about format (null for none) under request,
// and says in lines what its result means for this format, which check
// refused it and why, and for a format it accepts what OpenStream meets on
// this display. result gets NegotiateFormat's result.
std::string ExplainFormat(DriverTable *driver, uint32_t request, const StreamFormat *format, int32_t &result);

} // namespace vd
