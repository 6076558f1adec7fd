// Memory guarded for the host checks: overlay surface memory in pages of its
// own, read-only but while a write is let through, so that a write to it
// faults; the memory of surfaces that went, kept read-only a while; and the
// handler of those faults, which tells a write outside the host's lock, or
// to a surface that went, and lets it through. Scan-out only reads, so it
// never faults. The handler hands any other fault on to the handler before
// it (the sanitizers', or the default, which ends the process as it would
// have ended).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <utility>

namespace vd {

// What a write outside the host's lock met: the memory of a surface that is
// there, or of one that went.
enum class GuardedWrite { Surface, Gone };

class Guard {
  public:
    // Hears, on the thread that wrote and inside its fault's handler, a
    // write outside the host's lock: only what is safe in a signal's handler
    // (no memory allocated, no lock taken, write(2) for text).
    using Notice = void (*)(GuardedWrite kind, uintptr_t address);

    Guard() = default;
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    // On: surfaces made from now on are guarded, and the handler is
    // installed (once for the process). Off: memory made from now on is
    // plain. The memory guarded before stays so until it goes.
    void SetOn(bool on, Notice notice);
    bool on() const { return on_; }

    // Memory for a surface of bytes: whole pages, zero, read-only; null
    // where there is none, or no room to guard more. mapped is what is to
    // be handed back.
    uint8_t *MapSurface(size_t bytes, size_t &mapped);
    // A surface's memory goes: kept read-only while it is among the latest
    // GONE_KEPT, so that a write through an address of before is caught,
    // and then given back.
    void Retire(uint8_t *base, size_t mapped);
    // Every region given back, as after boot.
    void Reset();

    // The host's lock, as its calls tell it: taken, the surfaces read-only
    // again so that its first write shows (WrittenUnderLock); given back,
    // read-only, and whether a write came while it was held.
    void HostLocked();
    bool HostUnlocked();

    static constexpr size_t GONE_KEPT = 16;

  private:
    void ProtectSurfaces();

    bool on_ = false;
    std::deque<std::pair<uint8_t *, size_t>> gone_; // oldest first
};

} // namespace vd
