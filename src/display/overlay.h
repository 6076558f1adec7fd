// Overlay presentation: the colour key, the one place where the overlay is
// shown, hidden and moved, and the resizing of the overlay surface.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "format/format.h"
#include "stream/stream.h"

namespace zel {

// Flags of OverlayUpdate; only UPDATE_SHOW, UPDATE_PLACE and UPDATE_FILL are
// tested, since a word without UPDATE_SHOW hides anyway.
enum : uint32_t {
    UPDATE_SHOW = 0x1,  // show; else hide
    UPDATE_HIDE = 0x2,  // what the callers that hide pass
    UPDATE_PLACE = 0x4, // take the placement's rectangles; then escape 6
    UPDATE_FILL = 0x8,  // after a successful update, paint the destination with the key
};

// A rectangle's width and height as signed 32-bit differences that wrap.
inline int32_t RectWidth(const ZelRect &r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left));
}
inline int32_t RectHeight(const ZelRect &r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top));
}

// The destination colour key that a format puts into effect on a display of
// the given depth.
uint32_t ColorKeyFor(const StreamFormat &format, uint32_t displayBits);

// Puts a format into effect for a stream: the key on the primary surface and
// in the stream, the overlay hidden at the format's placement, escape 6, and
// the format stored in the stream whatever the update answered. RC_OK or
// RC_OVERLAY_FAILED.
int32_t ApplyFormat(StreamBlock *stream, const StreamFormat *format);

// Shows or hides the overlay at the stored rectangles, first taking new ones
// from placement with UPDATE_PLACE. RC_OK or RC_OVERLAY_FAILED; without an
// overlay surface nothing is called and the answer is RC_OVERLAY_FAILED.
int32_t OverlayUpdate(StreamBlock *stream, const PlacementBlock *placement, uint32_t flags);

// The stream operation that moves and resizes the overlay.
int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement);

} // namespace zel
