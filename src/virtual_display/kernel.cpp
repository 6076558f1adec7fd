// Kernel memory: GlobalAlloc, GlobalLock, GlobalUnlock and GlobalFree.
#include "virtual_display/kernel.h"

#include <stdio.h>

#include <map>
#include <memory>
#include <vector>

#include "virtual_display/recorder.h"

namespace vd {
namespace {

struct MemoryBlock {
    std::vector<uint8_t> bytes;
    int locks = 0;
    bool freeRefused = false; // a fault refused its GlobalFree
};

constexpr const char *NOT_A_BLOCK = "not the handle of a block: freed already, or never given";

struct KernelMemory {
    std::map<HGLOBAL, std::unique_ptr<MemoryBlock>> blocks;
};

KernelMemory &Memory() {
    static KernelMemory memory;
    Boot();
    return memory;
}

MemoryBlock *Find(HGLOBAL handle) {
    auto &blocks = Memory().blocks;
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

void ResetKernelMemory() { Memory().blocks.clear(); }

void CountBlocks(LiveObjects &live) {
    for (const auto &block : Memory().blocks) {
        ++live.blocks;
        live.blockBytes += static_cast<unsigned long>(block.second->bytes.size());
        live.refusedFrees += block.second->freeRefused ? 1 : 0;
    }
}

} // namespace vd

using namespace vd;

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    char detail[64];
    snprintf(detail, sizeof detail, "flags=0x%X, bytes=%lu", flags, static_cast<unsigned long>(bytes));
    return Traced(CallId::GlobalAlloc, detail, HGLOBAL{nullptr}, [&]() -> HGLOBAL {
        if (bytes == 0) {
            return Refuse(HGLOBAL{nullptr}, "0 bytes asked");
        }
        auto block = std::make_unique<MemoryBlock>();
        // Without GMEM_ZEROINIT the memory holds leftovers, as real memory does.
        block->bytes.assign(bytes, (flags & GMEM_ZEROINIT) != 0 ? 0x00 : 0xCD);
        const HGLOBAL handle = NewHandle();
        Memory().blocks[handle] = std::move(block);
        return handle;
    });
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    return Traced(CallId::GlobalLock, HandleText(handle), LPVOID{nullptr}, [&]() -> LPVOID {
        MemoryBlock *block = Find(handle);
        if (block == nullptr) {
            return Refuse(LPVOID{nullptr}, NOT_A_BLOCK);
        }
        ++block->locks;
        return block->bytes.data();
    });
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    return Traced(CallId::GlobalUnlock, HandleText(handle), BOOL{FALSE}, [&]() -> BOOL {
        MemoryBlock *block = Find(handle);
        if (block == nullptr || block->locks <= 0) {
            return Refuse(BOOL{FALSE}, block == nullptr ? NOT_A_BLOCK : "the block is not locked");
        }
        return --block->locks > 0; // still locked
    });
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    // The handle back means failure. A block a fault kept is told apart in
    // the leak report: its holder could not have freed it.
    PlatformCall call(CallId::GlobalFree, nullptr, HandleText(handle));
    MemoryBlock *block = Find(handle);
    if (call.FaultStrikes()) {
        if (block != nullptr) {
            block->freeRefused = true;
        }
        return call.Answer(handle);
    }
    if (block == nullptr) {
        return call.Answer(Refuse(handle, NOT_A_BLOCK));
    }
    Memory().blocks.erase(handle);
    return call.Answer(HGLOBAL{nullptr});
}
