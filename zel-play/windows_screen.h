// The player's side of Windows, behind virtual_screen.h's declarations: the
// desktop is the system's screen, answered by zel's display driver or, with
// --responder, by the escape responder, which then shows the overlay too;
// the viewer is the player's own plain Win32 window, opened where the
// overlay is placed, painted in the colour key and never with a frame, whose
// moves and new sizes place the overlay anew.
#pragma once

#include <string>

#include "virtual_screen.h"

namespace play {

class ScreenViewer : public Viewer {
  public:
    // Its messages handled; false once it is closed (its close button,
    // Escape or Q).
    bool Present() override;
    bool NextKey(uint32_t &key) override;
    void SetTitle(const std::string &title) override;
    void SetFullScreen(bool on) override;
};

} // namespace play
