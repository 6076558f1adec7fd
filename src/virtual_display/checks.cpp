// The host checks: the tables' entries replaced by the checks' own, the
// host's calls heard through them, the writes the guard catches told, and
// what is left at exit.
#include "virtual_display/checks.h"

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "virtual_display.h"
#include "virtual_display/synchronisation.h"

namespace vd {
namespace {

// What a host's call through a table reaches, and what a fault's handler
// reads: at namespace scope, as neither carries the checks with it.
std::atomic<HostChecks *> watching{nullptr};
std::atomic<void *> originals[HOST_ENTRIES];

// The host's lock as the handler tells a write outside it.
enum LockContext : int { NO_LOCK_YET, AFTER_UNLOCK, AFTER_FAILED_LOCK };
std::atomic<int> lockContext{NO_LOCK_YET};
std::atomic<int32_t> failedLockResult{RC_OK};

// The lines the handler told, kept for Lines(): written once each.
constexpr size_t TOLD_SIZE = 400;
char toldByHandler[2][TOLD_SIZE];
std::atomic<bool> toldSet[2];

constexpr const char *NAMES[HOST_ENTRIES] = {
    "CloseDriver",  "QueryStatus", "NegotiateFormat", "OpenStream",    "Unsupported5",
    "Unsupported6", "CloseStream", "StartVideo",      "StopVideo",     "ShowOverlay",
    "HideOverlay",  "GetFormat",   "SetFormat",       "Unsupported8",  "SetPlacement",
    "Lock",         "Unlock",      "CopyFromSurface", "CopyToSurface", "Unsupported14",
};

// Each check's duty in the host guide, by its number there and its words.
struct Duty {
    uint32_t check;
    int number;
    const char *title;
};
constexpr Duty DUTIES[] = {
    {VD_CHECK_PLACE, 1, "place the overlay after opening the stream"},
    {VD_CHECK_START, 2, "StartVideo after every SetPlacement"},
    {VD_CHECK_KEY_LEFT, 3, "paint where your window was"},
    {VD_CHECK_LOCK, 4, "one lock at a time"},
    {VD_CHECK_UNLOCKED_WRITE, 4, "one lock at a time"},
    {VD_CHECK_STALE_LOCK, 5, "lock again after a resize"},
    {VD_CHECK_CLOSED_TABLE, 7, "a closed table is gone"},
    {VD_CHECK_CLOSE_ORDER, 7, "a closed table is gone"},
    {VD_CHECK_LEFT_OPEN, 8, "close before you unload or exit"},
};

const Duty &DutyOf(uint32_t check) {
    for (const Duty &duty : DUTIES) {
        if (duty.check == check) {
            return duty;
        }
    }
    return DUTIES[0];
}

// "zel virtual display: check: lock (duty 4, one lock at a time): ".
std::string Heading(uint32_t check) {
    const Duty &duty = DutyOf(check);
    return Printed("zel virtual display: check: %s (duty %d, %s): ", zelVdCheckName(check), duty.number, duty.title);
}

// ---- Told inside a fault's handler: no memory allocated, no lock taken ----

struct Text {
    char *at;
    char *end;
    void Add(const char *s) {
        while (*s != '\0' && at + 1 < end) {
            *at++ = *s++;
        }
        *at = '\0';
    }
    void AddHex(uintptr_t value) {
        char digits[2 * sizeof value + 3] = "0x";
        int n = 2;
        for (int shift = 8 * sizeof value - 4; shift >= 0; shift -= 4) {
            digits[n++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
        }
        digits[n] = '\0';
        Add(digits);
    }
};

// The guard's word of a write outside the host's lock, or to a surface
// that went: its check claimed, its line written straight to the standard
// error.
void WriteCaught(GuardedWrite kind, uintptr_t address) {
    HostChecks *checks = watching.load();
    const uint32_t check = kind == GuardedWrite::Surface ? VD_CHECK_UNLOCKED_WRITE : VD_CHECK_STALE_LOCK;
    const int slot = kind == GuardedWrite::Surface ? 0 : 1;
    if (checks == nullptr || !checks->Claim(check)) {
        return;
    }
    const Duty &duty = DutyOf(check);
    char line[TOLD_SIZE];
    Text text{line, line + sizeof line};
    text.Add("zel virtual display: check: ");
    text.Add(zelVdCheckName(check));
    text.Add(" (duty ");
    const char number[2] = {static_cast<char>('0' + duty.number), '\0'};
    text.Add(number);
    text.Add(", ");
    text.Add(duty.title);
    if (kind == GuardedWrite::Surface) {
        text.Add("): a write to the overlay surface at ");
        text.AddHex(address);
        const int context = lockContext.load();
        text.Add(context == NO_LOCK_YET    ? " outside a lock, before any Lock"
                 : context == AFTER_UNLOCK ? " outside a lock, after Unlock"
                                           : " outside a lock, after a Lock that answered ");
        if (context == AFTER_FAILED_LOCK) {
            text.Add(zelResultNameInto(failedLockResult.load(), nullptr, 0));
        }
        text.Add("; write the surface only between a Lock that answered RC_OK and its Unlock, at the address that "
                 "Lock gave\n");
    } else {
        text.Add("): a write at ");
        text.AddHex(address);
        text.Add(" to the memory of an overlay surface that went (made again by a resize, or restored in new memory "
                 "after the display took it); Lock again for every frame, and write at the address it gives\n");
    }
    memcpy(toldByHandler[slot], line, sizeof line);
    toldSet[slot].store(true);
    const ssize_t written = write(STDERR_FILENO, line, strlen(line));
    (void)written;
}

// ---- The checks' entries ----

template <typename Fn> struct Entries;
template <typename Table, typename... Args> struct Entries<int32_t(ZEL_CALL *)(Table *, Args...)> {
    using Fn = int32_t(ZEL_CALL *)(Table *, Args...);
    // The host's call of entry: the library's entry, heard.
    template <HostEntry entry> static int32_t ZEL_CALL Call(Table *table, Args... args) {
        const Fn original = reinterpret_cast<Fn>(originals[static_cast<size_t>(entry)].load());
        HostChecks *checks = watching.load();
        if (checks == nullptr) {
            return original(table, args...);
        }
        return checks->Through(entry, table, [&] { return original(table, args...); });
    }
};

// The table's entry replaced by the checks' own, the library's kept for it.
template <auto member, HostEntry entry, typename Table> void Replace(Table &table) {
    using Fn = std::remove_reference_t<decltype(table.*member)>;
    const Fn own = &Entries<Fn>::template Call<entry>;
    if (table.*member != own && table.*member != nullptr) {
        originals[static_cast<size_t>(entry)].store(reinterpret_cast<void *>(table.*member));
        table.*member = own;
    }
}

void ReplaceEntries(DriverTable &t) {
    Replace<&DriverTable::CloseDriver, HostEntry::CloseDriver>(t);
    Replace<&DriverTable::QueryStatus, HostEntry::QueryStatus>(t);
    Replace<&DriverTable::NegotiateFormat, HostEntry::NegotiateFormat>(t);
    Replace<&DriverTable::OpenStream, HostEntry::OpenStream>(t);
    Replace<&DriverTable::Unsupported5, HostEntry::Unsupported5>(t);
    Replace<&DriverTable::Unsupported6, HostEntry::Unsupported6>(t);
}

void ReplaceEntries(StreamTable &t) {
    Replace<&StreamTable::CloseStream, HostEntry::CloseStream>(t);
    Replace<&StreamTable::StartVideo, HostEntry::StartVideo>(t);
    Replace<&StreamTable::StopVideo, HostEntry::StopVideo>(t);
    Replace<&StreamTable::ShowOverlay, HostEntry::ShowOverlay>(t);
    Replace<&StreamTable::HideOverlay, HostEntry::HideOverlay>(t);
    Replace<&StreamTable::GetFormat, HostEntry::GetFormat>(t);
    Replace<&StreamTable::SetFormat, HostEntry::SetFormat>(t);
    Replace<&StreamTable::Unsupported8, HostEntry::Unsupported8>(t);
    Replace<&StreamTable::SetPlacement, HostEntry::SetPlacement>(t);
    Replace<&StreamTable::Lock, HostEntry::Lock>(t);
    Replace<&StreamTable::Unlock, HostEntry::Unlock>(t);
    Replace<&StreamTable::CopyFromSurface, HostEntry::CopyFromSurface>(t);
    Replace<&StreamTable::CopyToSurface, HostEntry::CopyToSurface>(t);
    Replace<&StreamTable::Unsupported14, HostEntry::Unsupported14>(t);
}

// As the library's lock is left, at the end of every entry.
void LibraryLeft() {
    if (HostChecks *checks = watching.load()) {
        checks->TakeNewTables();
    }
}

// The entries that need no lock held, and answer RC_LOCK_STATE while it is.
bool NeedsNoLock(HostEntry entry) {
    switch (entry) {
    case HostEntry::OpenStream:
    case HostEntry::CloseStream:
    case HostEntry::StartVideo:
    case HostEntry::StopVideo:
    case HostEntry::ShowOverlay:
    case HostEntry::HideOverlay:
    case HostEntry::GetFormat:
    case HostEntry::SetFormat:
    case HostEntry::SetPlacement:
    case HostEntry::Lock: return true;
    default: return false;
    }
}

// A call past the checks every entry makes first.
bool PastItsChecks(int32_t rc) { return rc != RC_NULL_POINTER && rc != RC_BAD_SIZE && rc != RC_LOCK_STATE; }

// A pixel of a surface's memory, in its depth.
uint32_t PixelAt(const SurfaceView &view, uint32_t x, uint32_t y) {
    const uint32_t bytes = view.bitsPerPixel / 8;
    const uint8_t *at = view.pixels + static_cast<size_t>(y) * static_cast<size_t>(view.pitch) + x * bytes;
    uint32_t value = 0;
    memcpy(&value, at, bytes);
    return value;
}

} // namespace

const char *EntryName(HostEntry entry) { return NAMES[static_cast<size_t>(entry)]; }

void HostChecks::SetOn(bool on) {
    on_ = on;
    guard_.SetOn(on, WriteCaught);
    watching.store(on ? this : nullptr);
    OnLockLeaving(on ? LibraryLeft : nullptr);
}

std::vector<std::string> HostChecks::Lines() const {
    std::vector<std::string> lines = lines_;
    for (int slot = 0; slot < 2; ++slot) {
        if (toldSet[slot].load()) {
            lines.push_back(toldByHandler[slot]);
        }
    }
    return lines;
}

void HostChecks::Report(uint32_t check, const std::string &what) {
    if (!Claim(check)) {
        return;
    }
    const std::string line = Heading(check) + what + "\n";
    lines_.push_back(line);
    fputs(line.c_str(), stderr);
}

void HostChecks::Heard(const Call &call) {
    if (!on_) {
        return;
    }
    if (call.id == CallId::GlobalLock && call.result != 0) {
        newBlocks_.push_back(reinterpret_cast<const void *>(call.result));
    } else if (call.id == CallId::SetColorKey && call.result == DD_OK) {
        key_ = directDraw_.PrimaryDestKey().dwColorSpaceLowValue;
        keySeen_ = true;
    }
}

void HostChecks::Forget() {
    broken_.store(0);
    lines_.clear();
    toldSet[0].store(false);
    toldSet[1].store(false);
}

void HostChecks::AfterReset() {
    SetOn(keptOn_);
    newBlocks_.clear();
    closed_.clear();
    driver_ = nullptr;
    streams_.clear();
    started_ = placedSinceStart_ = shown_ = hiddenByHost_ = keySeen_ = false;
    lock_ = LockState{};
    lockContext.store(NO_LOCK_YET);
    repeats_ = 0;
}

void HostChecks::TakeNewTables() {
    const std::lock_guard<std::recursive_mutex> hold(recorder_.lock());
    for (const void *address : newBlocks_) {
        const size_t bytes = kernel_.BlockAt(address);
        const BlockHolds holds = bytes == 0 ? BlockHolds::Other : HeldIn(static_cast<const uint8_t *>(address), bytes);
        if (holds == BlockHolds::DriverTable) {
            ReplaceEntries(*static_cast<DriverTable *>(const_cast<void *>(address)));
            driver_ = address;
            started_ = placedSinceStart_ = shown_ = hiddenByHost_ = false;
        } else if (holds == BlockHolds::Stream) {
            ReplaceEntries(*static_cast<StreamTable *>(const_cast<void *>(address)));
            streams_.push_back(address);
        }
        closed_.erase(address); // its address handed out again
    }
    newBlocks_.clear();
}

template <typename Made> int32_t HostChecks::Through(HostEntry entry, const void *table, Made call) {
    Before(entry, table);
    if (entry != HostEntry::Lock && entry != HostEntry::Unlock) {
        const int32_t rc = call();
        After(entry, table, rc);
        return rc;
    }
    // The lock's state changes with the library's, and no other Lock or
    // Unlock comes between.
    const std::lock_guard<std::mutex> order(order_);
    const int32_t rc = call();
    AfterLockCall(entry, rc);
    After(entry, table, rc);
    return rc;
}

void HostChecks::Before(HostEntry entry, const void *table) {
    const std::lock_guard<std::recursive_mutex> hold(recorder_.lock());
    const auto closed = closed_.find(table);
    if (closed != closed_.end()) {
        const bool driver = closed->second == HostEntry::CloseDriver;
        Report(VD_CHECK_CLOSED_TABLE,
               Printed("%s was called with %s that %s closed: its memory is freed, and reading it, even to call "
                       "through it, reads freed memory; drop the pointer as you close",
                       EntryName(entry), driver ? "the driver table" : "a stream", EntryName(closed->second)));
    }
}

void HostChecks::AfterLockCall(HostEntry entry, int32_t rc) {
    const std::lock_guard<std::recursive_mutex> hold(recorder_.lock());
    if (entry == HostEntry::Lock && rc == RC_OK) {
        lock_.held = true;
        lock_.holder = std::this_thread::get_id();
        guard_.HostLocked();
        return;
    }
    if (entry == HostEntry::Lock) {
        if (!lock_.held) {
            failedLockResult.store(rc);
            lockContext.store(AFTER_FAILED_LOCK);
        }
        return;
    }
    if (rc == RC_OK || rc == RC_SURFACE_LOST) {
        // Given back, whatever the display said of the surface's own lock.
        lock_.held = false;
        lockContext.store(AFTER_UNLOCK);
        if (guard_.HostUnlocked()) {
            FrameWritten();
        }
    }
}

// The same entry answering the same failure, with nothing called between:
// a retry that may never end. QueryStatus answers no result code.
void HostChecks::CountRepeats(HostEntry entry, int32_t rc) {
    const bool again = rc != RC_OK && entry != HostEntry::QueryStatus && entry == lastEntry_ && rc == lastResult_;
    repeats_ = again ? repeats_ + 1 : 1;
    lastEntry_ = entry;
    lastResult_ = rc;
    if (again && repeatLimit_ != 0 && repeats_ >= repeatLimit_) {
        endWithoutProgress_(std::string(EntryName(entry)) + ": " + zelResultName(rc), repeats_);
    }
}

void HostChecks::After(HostEntry entry, const void *table, int32_t rc) {
    const std::lock_guard<std::recursive_mutex> hold(recorder_.lock());
    CountRepeats(entry, rc);
    const bool held = lock_.held, mine = held && lock_.holder == std::this_thread::get_id();
    const char *name = EntryName(entry);
    if (rc == RC_LOCK_STATE && NeedsNoLock(entry) && mine) {
        Report(VD_CHECK_LOCK, Printed("%s answered RC_LOCK_STATE, called with the lock this thread took at Lock and "
                                      "has not given back; Unlock first: while it is held only the copies and Unlock "
                                      "are served",
                                      name));
    }
    switch (entry) {
    case HostEntry::CloseDriver:
        if (rc == RC_OK) {
            closed_[table] = entry;
            driver_ = nullptr;
        } else if (rc == RC_STREAMS_OPEN) {
            Report(VD_CHECK_CLOSE_ORDER, Printed("CloseDriver answered RC_STREAMS_OPEN with %zu stream%s open; "
                                                 "CloseStream every stream before CloseDriver",
                                                 streams_.size(), streams_.size() == 1 ? "" : "s"));
        }
        break;
    case HostEntry::CloseStream:
        if (rc == RC_OK) {
            closed_[table] = entry;
            streams_.erase(std::remove(streams_.begin(), streams_.end(), table), streams_.end());
        }
        break;
    case HostEntry::OpenStream:
    case HostEntry::SetFormat: // both leave the overlay hidden
        if (PastItsChecks(rc)) {
            shown_ = hiddenByHost_ = false;
        }
        break;
    case HostEntry::StartVideo:
        started_ = started_ || rc == RC_OK;
        placedSinceStart_ = placedSinceStart_ && rc != RC_OK;
        break;
    case HostEntry::StopVideo: placedSinceStart_ = placedSinceStart_ && rc != RC_OK; break;
    case HostEntry::SetPlacement:
        if (PastItsChecks(rc)) {
            placedSinceStart_ = true; // it stops the engine
            shown_ = rc == RC_OK;
            hiddenByHost_ = false;
        }
        break;
    case HostEntry::ShowOverlay: shown_ = shown_ || rc == RC_OK; break;
    case HostEntry::HideOverlay: hiddenByHost_ = hiddenByHost_ || rc == RC_OK; break;
    case HostEntry::Unlock:
        if (rc == RC_LOCK_STATE) {
            Report(VD_CHECK_LOCK, "Unlock answered RC_LOCK_STATE: no lock was held; Unlock only after a Lock that "
                                  "answered RC_OK, once");
        }
        break;
    case HostEntry::CopyFromSurface:
    case HostEntry::CopyToSurface:
        if (rc == RC_LOCK_STATE && held) {
            Report(VD_CHECK_STALE_LOCK, Printed("%s answered RC_LOCK_STATE: its LockInfo is not of the surface as it "
                                                "is now, but of a Lock before a resize or a restore; copy through "
                                                "the record of the Lock that holds the lock",
                                                name));
        } else if (rc == RC_LOCK_STATE) {
            Report(VD_CHECK_LOCK, Printed("%s answered RC_LOCK_STATE: no lock was held; copy only between a Lock "
                                          "that answered RC_OK and its Unlock",
                                          name));
        }
        break;
    default: break;
    }
}

// A frame written, Lock to Unlock: is the video to be seen?
void HostChecks::FrameWritten() {
    if (!started_) {
        Report(VD_CHECK_START, "a frame was written (Lock, a write to the surface, Unlock) with the video engine "
                               "never started, so no video plays; StartVideo after SetPlacement");
    } else if (placedSinceStart_) {
        Report(VD_CHECK_START, "a frame was written with the video engine stopped by the SetPlacement before it and "
                               "not started again; StartVideo after every SetPlacement");
    }
    const OverlayView overlay = directDraw_.Overlay();
    if (!shown_ && !hiddenByHost_) {
        Report(VD_CHECK_PLACE, "a frame was written with the overlay never shown since the stream opened, hidden; "
                               "SetPlacement after OpenStream shows it and paints the key");
    } else if (overlay.visible && !KeyUnderOverlay(overlay)) {
        Report(VD_CHECK_PLACE, Printed("a frame was written with the overlay shown but no desktop pixel within its "
                                       "overlayDstRect holding the key (0x%X), so none of it shows; SetPlacement "
                                       "paints the key, or paint it yourself after ShowOverlay",
                                       overlay.key));
    }
}

// Whether a pixel of the desktop under the overlay holds its key; an
// overlay wholly off the desktop has nothing to show it on.
bool HostChecks::KeyUnderOverlay(const OverlayView &overlay) const {
    const SurfaceView desktop = directDraw_.Desktop();
    const int32_t left = std::max<int32_t>(overlay.dst.left, 0), top = std::max<int32_t>(overlay.dst.top, 0);
    const int32_t right = std::min<int32_t>(overlay.dst.right, static_cast<int32_t>(desktop.width));
    const int32_t bottom = std::min<int32_t>(overlay.dst.bottom, static_cast<int32_t>(desktop.height));
    if (desktop.pixels == nullptr || left >= right || top >= bottom) {
        return true;
    }
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            if (PixelAt(desktop, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == overlay.key) {
                return true;
            }
        }
    }
    return false;
}

// At exit, with the driver closed: the key where no overlay shows any more.
void HostChecks::KeyLeftAtExit() {
    const SurfaceView desktop = directDraw_.Desktop();
    if (!keySeen_ || desktop.pixels == nullptr) {
        return;
    }
    uint32_t left = desktop.width, top = desktop.height, right = 0, bottom = 0;
    unsigned long covered = 0;
    for (uint32_t y = 0; y < desktop.height; ++y) {
        for (uint32_t x = 0; x < desktop.width; ++x) {
            if (PixelAt(desktop, x, y) == key_) {
                ++covered;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (covered > 0) {
        Report(VD_CHECK_KEY_LEFT, Printed("at exit the colour key 0x%X still covers %lu desktop pixels within "
                                          "(%u,%u)-(%u,%u), where no overlay shows; paint the area again after "
                                          "CloseStream, as the window system would (zelVdRestoreDesktop on the "
                                          "virtual display)",
                                          key_, covered, left, top, right, bottom));
    }
}

void HostChecks::BeforeExit() {
    if (!on_) {
        return;
    }
    if (driver_ == nullptr) {
        KeyLeftAtExit();
        return;
    }
    Dl_info library;
    const bool loaded = dladdr(originals[static_cast<size_t>(HostEntry::CloseDriver)].load(), &library) != 0;
    const std::string streams =
        streams_.empty() ? "" : Printed(", with %zu stream%s open", streams_.size(), streams_.size() == 1 ? "" : "s");
    Report(VD_CHECK_LEFT_OPEN, Printed("the driver is still open as the process exits or the library is unloaded%s%s; "
                                       "CloseStream every stream, then CloseDriver, before you leave: what the "
                                       "driver holds is lost with it",
                                       loaded ? "" : " (libzel was unloaded with it open)", streams.c_str()));
}

} // namespace vd
