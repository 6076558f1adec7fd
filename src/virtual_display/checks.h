// The host checks: the display watches the host's duties (docs/host-guide.md,
// "The host's duties") and tells each one broken once, on the standard
// error. It hears the platform's calls as a listener does; the host's own
// calls it hears through the tables the library hands out, whose entries it
// replaces, once the library has written them, by entries of its own that
// call the library's and hear what they answer; writes to the overlay
// surface, through the guard's read-only memory.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "virtual_display/control_types.h"
#include "virtual_display/directdraw.h"
#include "virtual_display/guard.h"
#include "virtual_display/kernel.h"
#include "virtual_display/recorder.h"

namespace vd {

// The entries of the two tables, in the tables' order.
enum class HostEntry : uint8_t {
    CloseDriver,
    QueryStatus,
    NegotiateFormat,
    OpenStream,
    Unsupported5,
    Unsupported6,
    CloseStream,
    StartVideo,
    StopVideo,
    ShowOverlay,
    HideOverlay,
    GetFormat,
    SetFormat,
    Unsupported8,
    SetPlacement,
    Lock,
    Unlock,
    CopyFromSurface,
    CopyToSurface,
    Unsupported14,
};
constexpr size_t HOST_ENTRIES = static_cast<size_t>(HostEntry::Unsupported14) + 1;
const char *EntryName(HostEntry entry);

class HostChecks final : public Listener {
  public:
    HostChecks(Recorder &recorder, Guard &guard, const Kernel &kernel, const DirectDraw &directDraw)
        : recorder_(recorder), guard_(guard), kernel_(kernel), directDraw_(directDraw) {}
    HostChecks(const HostChecks &) = delete;
    HostChecks &operator=(const HostChecks &) = delete;

    // On or off, for the driver opened next and the surfaces made next;
    // the owner switches them only while no DirectDraw object is held.
    void SetOn(bool on);
    // The environment's choice, which every reset goes back to.
    void KeepOn() { keptOn_ = true; }
    bool keptOn() const { return keptOn_; }
    bool on() const { return on_; }
    // The checks broken in the process (VD_CHECK_ bits), each told once
    // whatever resets come between, and their lines as told.
    uint32_t Broken() const { return broken_.load(); }
    std::vector<std::string> Lines() const;
    // None broken yet, for a test of its own.
    void Forget();

    void Heard(const Call &call) override;
    void AfterReset() override;
    void BeforeExit() override;

    // The tables the library wrote since it was last left, given the
    // checks' entries: run as the library's lock is left.
    void TakeNewTables();
    // A host's call through a table the checks gave their entries, made by
    // call, which answers the library's result.
    template <typename Made> int32_t Through(HostEntry entry, const void *table, Made call);

    // A host that makes no progress, calling one entry again and again as
    // it fails, is ended: the limit-th time in a row that an entry answers
    // the same failure, with no other call between, end hears the call
    // ("SetPlacement: RC_OVERLAY_FAILED") and the repeats, and ends the
    // process.
    void EndAfterRepeats(uint32_t limit, std::function<void(const std::string &call, uint32_t repeats)> end) {
        repeatLimit_ = limit;
        endWithoutProgress_ = std::move(end);
    }

    // Claims a check for its one report: true the first time.
    bool Claim(uint32_t check) { return (broken_.fetch_or(check) & check) == 0; }

  private:
    struct LockState {
        bool held = false;
        std::thread::id holder;
    };

    void Report(uint32_t check, const std::string &what);
    void Before(HostEntry entry, const void *table);
    void After(HostEntry entry, const void *table, int32_t rc);
    void CountRepeats(HostEntry entry, int32_t rc);
    void AfterLockCall(HostEntry entry, int32_t rc);
    void FrameWritten();
    bool KeyUnderOverlay(const OverlayView &overlay) const;
    void KeyLeftAtExit();

    Recorder &recorder_;
    Guard &guard_;
    const Kernel &kernel_;
    const DirectDraw &directDraw_;
    bool on_ = false, keptOn_ = false;
    std::atomic<uint32_t> broken_{0};
    std::vector<std::string> lines_;

    // Under the display's lock: the tables and what the host did with them.
    std::vector<const void *> newBlocks_;      // locked since the library was last left
    std::map<const void *, HostEntry> closed_; // tables closed, by the close that took them
    const void *driver_ = nullptr;             // the driver table open
    std::vector<const void *> streams_;        // the streams open
    bool started_ = false, placedSinceStart_ = false;
    bool shown_ = false, hiddenByHost_ = false; // the overlay, as the host's calls left it
    bool keySeen_ = false;
    uint32_t key_ = 0; // the key last set on the primary surface, in the desktop's depth
    // The host's last call, its answer and how often in a row it came so.
    HostEntry lastEntry_ = HostEntry::CloseDriver;
    int32_t lastResult_ = RC_OK;
    uint32_t repeats_ = 0, repeatLimit_ = 0;
    std::function<void(const std::string &, uint32_t)> endWithoutProgress_;

    // The host's lock, kept in step with the library's by order_, which a
    // Lock or Unlock holds across the library's call (and then takes the
    // display's lock, which guards lock_).
    std::mutex order_;
    LockState lock_;
};

} // namespace vd
