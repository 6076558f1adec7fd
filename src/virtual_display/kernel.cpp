// Kernel memory: GlobalAlloc, GlobalLock, GlobalUnlock and GlobalFree.
#include "virtual_display/kernel.h"

#include <stdio.h>

namespace vd {
namespace {

constexpr const char *NOT_A_BLOCK = "not the handle of a block: freed already, or never given";

// A block's handle as the trace names it.
std::string HandleText(HGLOBAL handle) {
    char text[48];
    snprintf(text, sizeof text, "%p", handle);
    return text;
}

} // namespace

Kernel::MemoryBlock *Kernel::Find(HGLOBAL handle) {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : it->second.get();
}

// A block's handle is a token of its own, never its address.
HGLOBAL Kernel::NewHandle() {
    lastHandle_ += 0x10;
    return reinterpret_cast<HGLOBAL>(lastHandle_);
}

void Kernel::CountBlocks(LiveObjects &live) const {
    for (const auto &block : blocks_) {
        const std::vector<uint8_t> &bytes = block.second->bytes;
        const bool refused = block.second->freeRefused;
        ++live.blocks;
        live.blockBytes += static_cast<unsigned long>(bytes.size());
        live.refusedFrees += refused ? 1 : 0;
        if (!refused) {
            live.held.push_back(HeldBlock{bytes.data(), bytes.size(), HeldIn(bytes.data(), bytes.size())});
        }
    }
}

size_t Kernel::BlockAt(const void *address) const {
    for (const auto &block : blocks_) {
        if (block.second->bytes.data() == address) {
            return block.second->bytes.size();
        }
    }
    return 0;
}

HGLOBAL Kernel::GlobalAlloc(UINT flags, SIZE_T bytes) {
    char detail[64];
    snprintf(detail, sizeof detail, "flags=0x%X, bytes=%lu", flags, static_cast<unsigned long>(bytes));
    return Traced(recorder_, CallId::GlobalAlloc, detail, HGLOBAL{nullptr}, [&]() -> HGLOBAL {
        if (bytes == 0) {
            return Refuse(HGLOBAL{nullptr}, "0 bytes asked");
        }
        auto block = std::make_unique<MemoryBlock>();
        // Without GMEM_ZEROINIT the memory holds leftovers, as real memory does.
        block->bytes.assign(bytes, (flags & GMEM_ZEROINIT) != 0 ? 0x00 : 0xCD);
        const HGLOBAL handle = NewHandle();
        blocks_[handle] = std::move(block);
        return handle;
    });
}

LPVOID Kernel::GlobalLock(HGLOBAL handle) {
    return Traced(recorder_, CallId::GlobalLock, HandleText(handle), LPVOID{nullptr}, [&]() -> LPVOID {
        MemoryBlock *block = Find(handle);
        if (block == nullptr) {
            return Refuse(LPVOID{nullptr}, NOT_A_BLOCK);
        }
        ++block->locks;
        return block->bytes.data();
    });
}

BOOL Kernel::GlobalUnlock(HGLOBAL handle) {
    return Traced(recorder_, CallId::GlobalUnlock, HandleText(handle), BOOL{FALSE}, [&]() -> BOOL {
        MemoryBlock *block = Find(handle);
        if (block == nullptr || block->locks <= 0) {
            return Refuse(BOOL{FALSE}, block == nullptr ? NOT_A_BLOCK : "the block is not locked");
        }
        return --block->locks > 0; // still locked
    });
}

HGLOBAL Kernel::GlobalFree(HGLOBAL handle) {
    // The handle back means failure. A block a fault kept is told apart in
    // the leak report: its holder could not have freed it.
    PlatformCall call(recorder_, CallId::GlobalFree, nullptr, HandleText(handle));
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
    if (guard_.on()) {
        freed_.push_back(std::move(blocks_[handle]));
        if (freed_.size() > FREED_KEPT) {
            freed_.pop_front();
        }
    }
    blocks_.erase(handle);
    return call.Answer(HGLOBAL{nullptr});
}

} // namespace vd
