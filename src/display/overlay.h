// Overlay presentation: the colour key, and the one place where the overlay
// is shown, hidden and moved and its placement told to the display driver.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "state/driver_state.h"

namespace zel {

// Flags of OverlayUpdate; only UPDATE_SHOW, UPDATE_PLACE and UPDATE_FILL are
// tested, since a word without UPDATE_SHOW hides anyway.
enum : uint32_t {
    UPDATE_SHOW = 0x1,  // show; else hide
    UPDATE_HIDE = 0x2,  // what the callers that hide pass
    UPDATE_PLACE = 0x4, // take the placement's rectangles; then ESC_SET_OVERLAY
    UPDATE_FILL = 0x8,  // after a successful update, paint the destination with the key
};

// The destination colour key a format chooses, and that key as a display of
// the given depth takes it.
uint32_t ChosenKey(const StreamFormat &format);
uint32_t AdjustedKey(uint32_t key, uint32_t displayBits);

// Puts a format into effect for a stream: the key, adapted to the display's
// depth, on the primary surface and in the stream; the overlay hidden at the
// format's placement, with its ESC_SET_OVERLAY; and the format stored in the
// stream whatever the update answered. RC_OK or RC_OVERLAY_FAILED.
int32_t ApplyFormat(DriverState &state, StreamBlock *stream, const StreamFormat *format);

// Shows or hides the overlay at the stored rectangles, first taking new ones
// from placement with UPDATE_PLACE. RC_OK or RC_OVERLAY_FAILED (the update,
// or with UPDATE_FILL the fill, failed); without an overlay surface nothing
// is called and the answer is RC_OVERLAY_FAILED. The stream's key follows
// its format (format, while it is being put into effect; else the stored
// one) in the display's depth at each try.
int32_t OverlayUpdate(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags,
                      const StreamFormat *format = nullptr);

// The display calls that put the overlay on the screen, each made once and
// noted in the state's presentation when the display takes it. A surface
// that is missing answers as a lost one.
HRESULT SetPrimaryKey(DriverState &state, uint32_t key);
// The overlay at the active rectangles, shown or hidden, with key.
HRESULT PlaceOverlay(DriverState &state, bool show, uint32_t key);
// activeDstRect painted with key where it lies on the primary surface; a
// rectangle with nothing there paints nothing, and succeeds.
HRESULT FillDestination(DriverState &state, uint32_t key);
// ESC_SET_OVERLAY with params, the overlay surface's address, pitch and
// pixel size written into them from its description.
void AnnounceOverlay(DriverState &state, OverlayParams params);

} // namespace zel
