// Kernel memory: the blocks GlobalAlloc hands out, by handle.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "virtual_display/recorder.h"

namespace vd {

class Kernel {
  public:
    explicit Kernel(Recorder &recorder) : recorder_(recorder) {}

    // Every block gone, as after boot; handles are never given twice.
    void Reset() { blocks_.clear(); }
    // The blocks nobody freed, into the leak report.
    void CountBlocks(LiveObjects &live) const;

    // The stand-ins.
    HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
    LPVOID GlobalLock(HGLOBAL handle);
    BOOL GlobalUnlock(HGLOBAL handle);
    HGLOBAL GlobalFree(HGLOBAL handle);

  private:
    struct MemoryBlock {
        std::vector<uint8_t> bytes;
        int locks = 0;
        bool freeRefused = false; // a fault refused its GlobalFree
    };

    MemoryBlock *Find(HGLOBAL handle);
    HGLOBAL NewHandle();

    Recorder &recorder_;
    std::map<HGLOBAL, std::unique_ptr<MemoryBlock>> blocks_;
    uintptr_t lastHandle_ = 0x10000; // across resets
};

} // namespace vd
