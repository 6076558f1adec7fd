// The player's side of the virtual display, where it plays on Linux: the
// desktop it boots to hold the video, and the viewer that watches it, the
// virtual display's window with its keys. Another platform gives its own
// display and viewer; the session (overlay.h) and the loop (playback.h)
// stay the same.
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
bool OpenScreenWindow(const std::string &title, std::string &why);
void CloseScreenWindow();
// The screen as it shows now, to a PNG file; false and why.
bool WriteScreen(const std::string &path, std::string &why);

// The window where the picture is shown: centred at 1:1, or scaled down in
// its shape to fit the desktop.
ZelRect CentredWindow(uint32_t w, uint32_t h, uint32_t desktopW, uint32_t desktopH);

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

} // namespace play
