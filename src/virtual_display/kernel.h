// Kernel memory: the blocks GlobalAlloc hands out, by handle.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "virtual_display/guard.h"
#include "virtual_display/recorder.h"

namespace vd {

class Kernel {
  public:
    Kernel(Recorder &recorder, const Guard &guard) : recorder_(recorder), guard_(guard) {}

    // Every block gone, as after boot; handles are never given twice.
    void Reset() {
        blocks_.clear();
        freed_.clear();
    }
    // The blocks nobody freed, into the leak report, each told by what it
    // holds: a table the library handed out (a driver's, a stream's), or
    // other memory.
    void CountBlocks(LiveObjects &live) const;
    // The bytes of the block whose memory starts at address, and whether it
    // is one nobody freed; 0 where none starts there.
    size_t BlockAt(const void *address) const;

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
    const Guard &guard_;
    std::map<HGLOBAL, std::unique_ptr<MemoryBlock>> blocks_;
    // While the host checks are on, the latest FREED_KEPT blocks freed stay
    // in memory as they were, so that a table read after its close reads
    // what it held, and the checks see the call made through it.
    std::deque<std::unique_ptr<MemoryBlock>> freed_;
    static constexpr size_t FREED_KEPT = 64;
    uintptr_t lastHandle_ = 0x10000; // across resets
};

} // namespace vd
