// Kernel memory: the blocks GlobalAlloc hands out, by handle.
#pragma once

#include "virtual_display/control.h"

namespace vd {

// Every block gone, as after boot.
void ResetKernelMemory();
// The blocks nobody freed, into the leak report.
void CountBlocks(LiveObjects &live);

} // namespace vd
