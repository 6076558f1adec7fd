// Overlay presentation: a format put into effect, the one place where the
// overlay is shown, hidden and moved and its placement told to the display
// driver, and a stream's placement with the surface's resize. Each begins
// with what the put-back owes.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "state/driver_state.h"
#include "state/results.h"

namespace zel {

// Flags of OverlayUpdate; only UPDATE_SHOW, UPDATE_PLACE and UPDATE_FILL are
// tested, since a word without UPDATE_SHOW hides anyway.
enum : uint32_t {
    UPDATE_SHOW = 0x1,  // show; else hide
    UPDATE_HIDE = 0x2,  // what the callers that hide pass
    UPDATE_PLACE = 0x4, // take the placement's rectangles; then ESC_SET_OVERLAY
    UPDATE_FILL = 0x8,  // after a successful update, paint the destination with the key
};

// Puts a format into effect for a stream: the key, adapted to the display's
// depth, on the primary surface and in the stream; the overlay hidden at the
// format's placement, with its ESC_SET_OVERLAY; and the format stored in the
// stream whatever the update answered. RC_OK or RC_OVERLAY_FAILED. A key
// the display refuses is not told, and is owed.
ResultCode ApplyFormat(DriverState &state, StreamBlock *stream, const StreamFormat *format);

// Shows or hides the overlay at the stored rectangles, first taking new ones
// from placement with UPDATE_PLACE. RC_OK or RC_OVERLAY_FAILED (the update,
// or with UPDATE_FILL the fill, failed, and is owed); without an overlay
// surface nothing is called and the answer is RC_OVERLAY_FAILED. The
// stream's key follows its stored format in the display's depth at each
// try.
ResultCode OverlayUpdate(DriverState &state, StreamBlock *stream, const PlacementBlock *placement, uint32_t flags);

// SetPlacement's work once the engine is stopped: the surface given the
// placement's size, then shown at its rectangles with a fresh fill. RC_OK
// only when the display then shows all the presentation asks;
// RC_OVERLAY_FAILED, RC_NO_VIDEO_MEMORY or RC_SURFACE_LOST otherwise.
ResultCode PlaceStream(DriverState &state, StreamBlock *stream, const PlacementBlock &placement);

} // namespace zel
