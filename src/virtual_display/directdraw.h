// The virtual DirectDraw: its objects, the desktop's memory behind the
// primary surface and the one hardware overlay that scan-out shows.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "virtual_display/guard.h"
#include "virtual_display/recorder.h"

namespace vd {

// What an overlay surface of a size and pixel format (a FourCC, 0 for RGB)
// takes of the overlay memory: rows padded to the configuration's
// alignment, and the bytes of all of them.
struct OverlayNeed {
    uint32_t width = 0, height = 0, fourCC = 0;
    uint64_t pitch = 0, bytes = 0;
    std::string Text() const; // "1280x720 YUY2"
};

// Its objects and their memory, handed to each object as it is made.
struct DirectDrawState;

class DirectDraw {
  public:
    DirectDraw(Recorder &recorder, const Config &config, Guard &guard);
    ~DirectDraw();
    DirectDraw(const DirectDraw &) = delete;
    DirectDraw &operator=(const DirectDraw &) = delete;

    // Every object gone, under the configuration they were made in, the
    // overlay off and the counts at 0, as after boot.
    void Reset();
    // The desktop's memory for the configuration now, not yet painted;
    // throws std::bad_alloc where there is none for it, and then keeps the
    // one it had.
    void NewDesktop();
    // Every surface of the kinds given (SurfaceKinds) loses its memory. With
    // newMode the display has just changed its mode: surfaces made before
    // can only be made again, and the old desktop's memory is gone.
    void LoseMemory(uint32_t kinds, bool newMode);
    void SetBlitterBusy(bool busy);

    // The objects and surfaces nobody released, into the leak report.
    void CountObjects(LiveObjects &live) const;
    HeldObjects Held() const;
    OverlayNeed NeedOf(uint32_t width, uint32_t height, uint32_t fourCC) const;
    // The overlay memory no surface holds now, in bytes.
    unsigned long OverlayMemoryFree() const;

    // The views control.h gives.
    OverlayView Overlay() const;
    SurfaceView SurfaceOf(const IDirectDrawSurface *surface) const;
    SurfaceView Desktop() const;
    uint32_t DesktopBytesPerPixel() const;
    DDCOLORKEY PrimaryDestKey() const;
    int DuplicateCount() const;
    int OverlaySurfacesCreated() const;
    int ReleasedKept() const;
    int UseAfterRelease() const;
    int UnlockedWrites();

    // Counts what wrote the desktop's memory: a new desktop, a colour fill
    // of the primary surface, and the screen's painting, which tells it so.
    uint64_t DesktopWrites() const;
    void DesktopWritten();

    // The stand-in.
    HRESULT DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer);

  private:
    std::unique_ptr<DirectDrawState> state_;
};

} // namespace vd
