// A small picture of the screen on a terminal that shows 24-bit colour: each
// character cell holds two pixels, one above the other.
#pragma once

#include <stdio.h>

#include "picture.h"

namespace demo {

void PrintPreview(FILE *out, const Picture &picture, uint32_t columns);

} // namespace demo
