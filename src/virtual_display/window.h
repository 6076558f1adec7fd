// A window onto the virtual display's screen, for a person to watch the
// host play: the composed screen, shown again at every present. The window
// itself is a back-end's: SDL2 where the build has it (sdl_window.cpp), and
// otherwise one that never opens (no_window.cpp).
#pragma once

#include <stdint.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "virtual_display/control_types.h"
#include "virtual_display/screen.h"

namespace vd {

enum class WindowState : uint32_t {
    None = 0,   // not asked for, could not open, or closed by the host
    Open = 1,   // on the desktop, shown again at every present
    Closed = 2, // closed by its viewer (the close button, Escape or Q)
};

// The back-end, which keeps no state of the window's besides its own.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    // false, and why, when no window can open here.
    virtual bool Open(const std::string &title, std::string &why) = 0;
    virtual void Close() = 0;
    // Shows the screen, then takes the viewer's events, adding the keys it
    // typed to keys: false once the viewer asked for the window to close.
    virtual bool Present(std::vector<uint32_t> &keys) = 0;
    // Takes the viewer's events without showing the screen again (unless
    // the window asks to be drawn): false once the viewer asked for it to
    // close.
    virtual bool Hear(std::vector<uint32_t> &keys) = 0;
    // The desktop changed its size: the window takes the new one.
    virtual void Resize() = 0;
    virtual void SetTitle(const std::string &title) = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual Picture Read() = 0;
};
// The back-end this build has, showing what screen composes of a desktop
// of config's size.
std::unique_ptr<WindowBackend> MakeWindowBackend(const Config &config, Screen &screen);

// The display's own presents come from the window's listening to it: after
// a reset, the window opens when the environment asks for it (ZEL_VD_WINDOW)
// the first time, and shows the new desktop, as it does after a change of
// mode, at the desktop's new size. A platform call that changes what
// scan-out shows (an overlay update, a colour fill) makes the window owe a
// present, and the surface's own unlock (a documented DirectDraw's host is
// done with its frame then) presents; so that a frame costs one present
// whatever its calls, an owed present is made by the next present, by the
// host's hearing the window (its state, its keys), or by the first call
// heard OWED_FOR after it was owed, for a host that does neither.
class Window final : public Listener {
  public:
    Window(const Config &config, Screen &screen) : backend_(MakeWindowBackend(config, screen)) {}

    // Opens the window, showing the screen; true when it is open. On
    // failure the window stays shut and why says so in one line.
    bool Open(std::string *why);
    // The host closes it; ZEL_VD_WINDOW_SAVE is written first.
    void Close();
    // A window left open when the process ends is closed as the host would.
    void CloseAtExit();
    WindowState State() const { return state_; }

    // A present: the window shows the screen as composed now, then hears
    // its viewer. Answers the state after it; Closed once the viewer has
    // closed it.
    WindowState Present();
    // The state once an owed present is made.
    WindowState Heed();
    // The presents the back-end has made since the window was made (tests).
    uint64_t Presents() const { return presents_; }
    void SetTitle(const std::string &title);
    // The oldest key the viewer pressed (VD_KEY_NONE: none), after hearing
    // the window.
    uint32_t ReadKey();
    void KeyPressed(uint32_t key);
    // The window full screen or back; false when none is open.
    bool SetFullScreen(bool on);

    void Heard(const Call &call) override;
    void AfterReset() override;
    void AfterModeChange() override { ShowNewDesktop(); }

    // How long a present may stay owed while the host calls on.
    static constexpr std::chrono::milliseconds OWED_FOR{20};

  private:
    void Shut();
    void Owe();
    void ShowNewDesktop();
    void Keep(const std::vector<uint32_t> &keys);

    std::unique_ptr<WindowBackend> backend_;
    WindowState state_ = WindowState::None;
    bool environmentHeard_ = false;
    bool owed_ = false;
    std::chrono::steady_clock::time_point owedSince_;
    uint64_t presents_ = 0;
    std::deque<uint32_t> keys_;                 // pressed by the viewer, not yet read by the host
    std::string title_ = "zel virtual display"; // which a host may set before the window opens
};

} // namespace vd
