// The CPU module's word as the suite narrows it, for as long as a test
// needs: the library's frame copy and zel-play's conversion, linked into the
// suite, choose from it at their next call. The virtual display's scan-out
// has a word of its own in libzelvd.so; its choice is tested through
// scanout::ScanoutPathFor, and a path of its own is given to ComposeScreen.
#pragma once

#include <stdint.h>

#include "cpu/cpu.h"

namespace library {

class MaskedCpu {
  public:
    explicit MaskedCpu(uint32_t keep) { cpu::MaskFeatures(keep); }
    ~MaskedCpu() { cpu::MaskFeatures(cpu::ALL_FEATURES); }
    MaskedCpu(const MaskedCpu &) = delete;
    MaskedCpu &operator=(const MaskedCpu &) = delete;
};

} // namespace library
