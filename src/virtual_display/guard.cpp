// Guarded memory and the handler of its faults. What the handler reads lies
// at namespace scope, in atomics, as a signal's handler can reach nothing
// else: the regions guarded, whether the host's lock is held, and whom a
// write outside it is told to.
#include "virtual_display/guard.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vd {
namespace {

enum RegionKind : int { EMPTY, SURFACE, GONE };

struct Region {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> length{0};
    std::atomic<int> kind{EMPTY};
};

// Every surface alive and every one kept after it went, with room to spare.
constexpr size_t REGIONS = 64;
Region regions[REGIONS];
std::atomic<bool> hostLockHeld{false};
std::atomic<bool> writtenUnderLock{false};
std::atomic<Guard::Notice> notice{nullptr};
struct sigaction before; // the handler the guard's own replaced
std::atomic<bool> installed{false};

size_t PageSize() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096;
}

Region *RegionAt(uintptr_t address) {
    for (Region &r : regions) {
        const int kind = r.kind.load(std::memory_order_acquire);
        const uintptr_t base = r.base.load(std::memory_order_relaxed);
        if (kind != EMPTY && address >= base && address - base < r.length.load(std::memory_order_relaxed)) {
            return &r;
        }
    }
    return nullptr;
}

// The fault a write to guarded memory makes: noted or told, then let
// through by making the region writable, so that the write, made again on
// return, lands. Any other fault goes to the handler before.
void OnFault(int signal, siginfo_t *info, void *context) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    Region *region = info->si_code == SEGV_ACCERR ? RegionAt(address) : nullptr;
    if (region != nullptr) {
        const int kind = region->kind.load(std::memory_order_acquire);
        if (kind == SURFACE && hostLockHeld.load(std::memory_order_acquire)) {
            writtenUnderLock.store(true, std::memory_order_release);
        } else if (const Guard::Notice tell = notice.load(std::memory_order_acquire); tell != nullptr) {
            tell(kind == SURFACE ? GuardedWrite::Surface : GuardedWrite::Gone, address);
        }
        const int saved = errno;
        const bool opened =
            mprotect(reinterpret_cast<void *>(region->base.load()), region->length.load(), PROT_READ | PROT_WRITE) == 0;
        errno = saved;
        if (opened) {
            return;
        }
    }
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else {
        // The fault comes again on return, and ends the process as it would have.
        sigaction(SIGSEGV, &before, nullptr);
    }
}

void Install() {
    if (installed.exchange(true)) {
        return;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &before);
}

Region *Claim(uint8_t *base, size_t length, int kind) {
    for (Region &r : regions) {
        int empty = EMPTY;
        if (r.kind.load() == EMPTY) {
            r.base.store(reinterpret_cast<uintptr_t>(base));
            r.length.store(length);
            if (r.kind.compare_exchange_strong(empty, kind)) {
                return &r;
            }
        }
    }
    return nullptr;
}

Region *Find(const uint8_t *base) {
    for (Region &r : regions) {
        if (r.kind.load() != EMPTY && r.base.load() == reinterpret_cast<uintptr_t>(base)) {
            return &r;
        }
    }
    return nullptr;
}

void Unmap(uint8_t *base, size_t length) {
    if (Region *r = Find(base)) {
        r->kind.store(EMPTY, std::memory_order_release);
    }
    munmap(base, length);
}

} // namespace

void Guard::SetOn(bool on, Notice tell) {
    on_ = on;
    notice.store(tell, std::memory_order_release);
    if (on) {
        Install();
    }
}

uint8_t *Guard::MapSurface(size_t bytes, size_t &mapped) {
    const size_t page = PageSize();
    mapped = (bytes + page - 1) / page * page;
    void *memory = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    uint8_t *base = static_cast<uint8_t *>(memory);
    if (Claim(base, mapped, SURFACE) == nullptr) {
        munmap(base, mapped);
        return nullptr;
    }
    return base;
}

void Guard::Retire(uint8_t *base, size_t mapped) {
    Region *r = Find(base);
    if (r == nullptr) {
        munmap(base, mapped);
        return;
    }
    mprotect(base, mapped, PROT_READ);
    r->kind.store(GONE, std::memory_order_release);
    gone_.emplace_back(base, mapped);
    while (gone_.size() > GONE_KEPT) {
        Unmap(gone_.front().first, gone_.front().second);
        gone_.pop_front();
    }
}

void Guard::Reset() {
    for (const auto &kept : gone_) {
        Unmap(kept.first, kept.second);
    }
    gone_.clear();
    hostLockHeld.store(false);
    writtenUnderLock.store(false);
}

void Guard::ProtectSurfaces() {
    for (Region &r : regions) {
        if (r.kind.load(std::memory_order_acquire) == SURFACE) {
            mprotect(reinterpret_cast<void *>(r.base.load()), r.length.load(), PROT_READ);
        }
    }
}

void Guard::HostLocked() {
    writtenUnderLock.store(false, std::memory_order_release);
    hostLockHeld.store(true, std::memory_order_release);
    ProtectSurfaces();
}

bool Guard::HostUnlocked() {
    hostLockHeld.store(false, std::memory_order_release);
    ProtectSurfaces();
    return writtenUnderLock.exchange(false, std::memory_order_acq_rel);
}

} // namespace vd
