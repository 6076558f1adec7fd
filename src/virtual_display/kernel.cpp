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

void RecordMemory(const char *name, HGLOBAL handle, long result, bool injected) {
    char detail[48];
    snprintf(detail, sizeof detail, "%p", handle);
    Call call;
    call.name = name;
    call.detail = detail;
    call.result = result;
    call.injected = injected;
    Record(std::move(call));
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
    Call call;
    call.name = "GlobalAlloc";
    call.detail = detail;
    call.result = reinterpret_cast<long>(handle);
    call.injected = injected;
    Record(std::move(call));
    return handle;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalLock");
    MemoryBlock *block = injected ? nullptr : Find(handle);
    LPVOID address = nullptr;
    if (block != nullptr) {
        ++block->locks;
        address = block->bytes.data();
    }
    RecordMemory("GlobalLock", handle, reinterpret_cast<long>(address), injected);
    return address;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalUnlock");
    MemoryBlock *block = injected ? nullptr : Find(handle);
    BOOL stillLocked = FALSE;
    if (block != nullptr && block->locks > 0) {
        stillLocked = --block->locks > 0;
    }
    RecordMemory("GlobalUnlock", handle, stillLocked, injected);
    return stillLocked;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    const bool injected = ShouldFail("GlobalFree");
    HGLOBAL result = handle; // the handle back means failure
    if (!injected && Find(handle) != nullptr) {
        TheDisplay().blocks.erase(handle);
        result = nullptr;
    }
    RecordMemory("GlobalFree", handle, reinterpret_cast<long>(result), injected);
    return result;
}

extern "C" DWORD WINAPI timeGetTime(void) {
    Display &d = TheDisplay();
    const uint32_t now = ClockNow();
    if (d.virtualClock) {
        d.clock += d.clockStep;
    }
    Call call;
    call.name = "timeGetTime";
    call.result = static_cast<long>(now);
    Record(std::move(call));
    return now;
}
