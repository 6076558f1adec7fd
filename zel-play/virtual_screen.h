// The player's side of the virtual display, where it plays on Linux: the
// desktop it boots to hold the video, and the viewer that watches it, the
// virtual display's window with its keys. Another platform gives its own
// display and viewer behind these declarations (windows_screen.cpp: the
// system's screen and the player's own window); the session (overlay.h)
// and the loop (playback.h) stay the same.
#pragma once

#include <stdint.h>

#include <string>

#include "driver_api.h"
#include "overlay.h"
#include "playback.h"

namespace play {

struct DisplayPlan {
    uint32_t width = 0, height = 0, bits = 32;
    uint32_t directDraw = 0; // VD_DIRECTDRAW_DEFAULT or _DOCUMENTED
    bool responder = false;  // Windows: the escape responder answers the display driver's escapes
};

// The smallest common desktop (1024x768 up to 3840x2160, then the video's
// own size) that shows a picture of w x h at 1:1.
void FitDesktop(uint32_t w, uint32_t h, DisplayPlan &plan);
// Boots the virtual display with the plan's desktop; its overlay limits
// follow the desktop's size: surfaces as wide as the desktop (1024 at the
// least) and memory for two of the desktop's size. False, and why.
bool BootDisplay(const DisplayPlan &plan, std::string &why);
// What the booted display holds, for the session's messages.
DisplayLimits BootedLimits();

// "1024x768 32-bit virtual display; overlay surfaces up to 1024 pixels
// wide, 4.0 MiB": the display booted.
std::string DescribeDisplay();
// The viewer's window opened with its title; false and why.
// window: where on the desktop the overlay is shown (the virtual display's
// window shows the whole desktop; the player's own window on Windows is
// that window).
bool OpenScreenWindow(const std::string &title, const ZelRect &window, std::string &why);
// From now on the overlay follows the window where it moves or takes
// another size (the virtual display's does neither).
void FollowWindow(OverlaySession &session);
void CloseScreenWindow();
// Once the driver is closed, the desktop is given back where the overlay's
// window was, key and all, as a window owner paints what its window
// covered (on Windows the system does, as the window goes).
void GiveBackDesktop(const ZelRect &window);
// The screen as it shows now, to a PNG file; false and why.
bool WriteScreen(const std::string &path, std::string &why);

// The virtual display's window: a present composes the screen and shows
// it (on a DirectDraw that shows a frame at its own unlock, that has been
// done); its keys are the window's.
class VirtualScreenViewer : public Viewer {
  public:
    VirtualScreenViewer(); // of the display booted
    bool Present() override;
    bool NextKey(uint32_t &key) override;
    void SetTitle(const std::string &title) override;
    void SetFullScreen(bool on) override;

  private:
    bool documented_ = false;
};
#if !defined(_WIN32)
using ScreenViewer = VirtualScreenViewer; // windows_screen.h: the player's own window
#endif

} // namespace play
