// The player's side of the library and the virtual display: a display that
// holds the video, and the session a host makes: negotiate YUY2 (else RGB),
// open a stream of the video's size, show, start; for each frame Lock,
// write straight into the surface, Unlock, present; stop and close.
#pragma once

#include <stdint.h>

#include <string>

#include "driver_api.h"
#include "picture.h"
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

// The window where the picture is shown: centred at 1:1, or scaled down in
// its shape to fit the desktop.
ZelRect CentredWindow(uint32_t w, uint32_t h, uint32_t desktopW, uint32_t desktopH);

enum class FormatChoice { Auto, Yuy2, Rgb565 };

class OverlaySession : public Sink {
  public:
    OverlaySession() = default;
    OverlaySession(const OverlaySession &) = delete;
    OverlaySession &operator=(const OverlaySession &) = delete;
    ~OverlaySession() override;

    // Opens the driver, negotiates, opens the stream, places and shows the
    // overlay in the window, which the library paints in the colour key,
    // and starts the engine. False and why when a step fails; tooLarge when
    // it is the video's size that the display cannot hold.
    bool Open(uint32_t videoW, uint32_t videoH, const ZelRect &window, FormatChoice choice, std::string &why,
              bool &tooLarge);
    SurfaceFormat Format() const { return format_; }

    // A surface the display took away and the library gave back has new
    // memory: Regained. One the library could not give back by itself (a
    // restore that failed; a mode that held no surface, since left) is made
    // again by placing the overlay once more, as the window was; Failed
    // when even that cannot make one.
    Locked Lock(std::string &why) override;
    Written Write(const Picture &picture, std::string &why) override;
    Unlocked Unlock(std::string &why) override;
    bool Present() override;
    bool NextKey(uint32_t &key) override;

    // StopVideo; false and why.
    bool Stop(std::string &why);
    // Unlocks what is locked, closes the stream and the driver; false and
    // why for the first that failed. Also after a failure, for what is open.
    bool Close(std::string &why);

  private:
    // SetPlacement at the window, and StartVideo: RC_OK or the first code
    // that was not.
    int32_t Place();

    DriverTable *driver_ = nullptr;
    StreamTable *stream_ = nullptr;
    PlacementBlock placement_{};
    LockInfo info_{};
    LockInfo last_{}; // the last lock taken; size 0 before the first
    bool locked_ = false;
    bool documented_ = false;
    SurfaceFormat format_ = SurfaceFormat::Yuy2;
    uint32_t width_ = 0, height_ = 0;
};

} // namespace play
