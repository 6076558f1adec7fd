// A small picture of the screen on a terminal that shows 24-bit colour: each
// character cell holds two pixels, one above the other.
#pragma once

#include <stdio.h>

#include "virtual_display/screen.h"

namespace demo {

void PrintPreview(FILE *out, const vd::Picture &picture, uint32_t columns);

} // namespace demo
