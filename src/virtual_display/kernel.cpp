// Kernel memory and the millisecond timer.
#include <stdio.h>
#include <string.h>

#include "virtual_display/display_state.h"

namespace vd {
namespace {

MemoryBlock *Find(HGLOBAL handle) {
    auto &blocks = TheDisplay().blocks;
    auto it = blocks.find(handle);
    return it == blocks.end() ? nullptr : it->second.get();
}

// A block's handle as the trace names it.
std::string HandleText(HGLOBAL handle) {
    char text[48];
    snprintf(text, sizeof text, "%p", handle);
    return text;
}

// A block's handle is a token of its own, never its address.
HGLOBAL NewHandle() {
    static uintptr_t next = 0x10000;
    next += 0x10;
    return reinterpret_cast<HGLOBAL>(next);
}

} // namespace
} // namespace vd

using namespace vd;

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    const bool injected = ShouldFail("GlobalAlloc");
    HGLOBAL handle = nullptr;
    if (!injected && bytes > 0) {
        auto block = std::make_unique<MemoryBlock>();
        // Without GMEM_ZEROINIT the memory holds leftovers, as real memory does.
        block->bytes.assign(bytes, (flags & GMEM_ZEROINIT) != 0 ? 0x00 : 0xCD);
        handle = NewHandle();
        TheDisplay().blocks[handle] = std::move(block);
    }
    char detail[64];
    snprintf(detail, sizeof detail, "flags=0x%X, bytes=%lu", flags, static_cast<unsigned long>(bytes));
    return Record("GlobalAlloc", nullptr, detail, handle, injected);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalLock");
    MemoryBlock *block = injected ? nullptr : Find(handle);
    LPVOID address = nullptr;
    if (block != nullptr) {
        ++block->locks;
        address = block->bytes.data();
    }
    return Record("GlobalLock", nullptr, HandleText(handle), address, injected);
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalUnlock");
    MemoryBlock *block = injected ? nullptr : Find(handle);
    BOOL stillLocked = FALSE;
    if (block != nullptr && block->locks > 0) {
        stillLocked = --block->locks > 0;
    }
    return Record("GlobalUnlock", nullptr, HandleText(handle), stillLocked, injected);
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalFree");
    HGLOBAL result = handle; // the handle back means failure
    if (!injected && Find(handle) != nullptr) {
        TheDisplay().blocks.erase(handle);
        result = nullptr;
    }
    return Record("GlobalFree", nullptr, HandleText(handle), result, injected);
}

extern "C" DWORD WINAPI timeGetTime(void) {
    Display &d = TheDisplay();
    const uint32_t now = ClockNow();
    if (d.virtualClock) {
        d.clock += d.clockStep;
    }
    return Record("timeGetTime", nullptr, "", now, false);
}
