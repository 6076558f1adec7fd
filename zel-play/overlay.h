// The player's session with the library, through driver_api.h alone, as a
// host makes it: negotiate YUY2 (else RGB), open a stream of the video's
// size, show, start; for each frame Lock, write straight into the surface,
// Unlock; stop and close. The display under it is the platform's.
#pragma once

#include <stdint.h>

#include <string>

#include "driver_api.h"
#include "picture.h"
#include "playback.h"

namespace play {

// What the display holds, for the words of a refusal: a video too large
// for it.
struct DisplayLimits {
    uint32_t desktopWidth = 0, desktopHeight = 0;
    uint32_t maxSurfaceWidth = 0, overlayMemory = 0;
};

enum class FormatChoice { Auto, Yuy2, Rgb565 };

// The window where the picture is shown: centred at 1:1, or scaled down in
// its shape to fit the desktop.
ZelRect CentredWindow(uint32_t w, uint32_t h, uint32_t desktopW, uint32_t desktopH);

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
    bool Open(uint32_t videoW, uint32_t videoH, const ZelRect &window, FormatChoice choice, const DisplayLimits &limits,
              std::string &why, bool &tooLarge);
    SurfaceFormat Format() const { return format_; }
    // Each picture turned so on its way into the surface, which is the
    // turned picture's size.
    void SetOrientation(Orientation orientation) { orientation_ = orientation; }

    // A surface the display took away and the library gave back has new
    // memory: Regained. One the library could not give back by itself (a
    // restore that failed; a mode that held no surface, since left) is made
    // again by placing the overlay once more, as the window was; Failed
    // when even that cannot make one.
    Locked Lock(std::string &why) override;
    Written Write(const Picture &picture, std::string &why) override;
    Unlocked Unlock(std::string &why) override;

    // The overlay placed in the window where it is now (it moved, or took
    // another size), and the engine started again: SetPlacement, as when
    // it opened. False and why.
    bool Move(const ZelRect &window, std::string &why);
    // StopVideo; false and why.
    bool Stop(std::string &why);
    // Unlocks what is locked, closes the stream and the driver; false and
    // why for the first that failed. Also after a failure, for what is open.
    bool Close(std::string &why);

  private:
    // The candidates' formats in turn: the first the display makes a
    // stream of. False and why when none.
    bool OpenStream(uint32_t videoW, uint32_t videoH, const ZelRect &window, FormatChoice choice,
                    const DisplayLimits &limits, std::string &why, bool &tooLarge);
    // SetPlacement at the window, and StartVideo: RC_OK or the first code
    // that was not.
    int32_t Place();

    DriverTable *driver_ = nullptr;
    StreamTable *stream_ = nullptr;
    PlacementBlock placement_{};
    LockInfo info_{};
    LockInfo last_{}; // the last lock taken; size 0 before the first
    bool locked_ = false;
    SurfaceFormat format_ = SurfaceFormat::Yuy2;
    Orientation orientation_;
    uint32_t width_ = 0, height_ = 0;
};

} // namespace play
