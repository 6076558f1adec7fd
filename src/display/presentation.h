// What puts the overlay on the screen: the colour key, and the display calls
// that show it, each made once, noted in the state's presentation and
// taking its debt off when the display takes it. Both a call of the host's
// and the put-back of a restore are made of these.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "escape_protocol.h"
#include "state/driver_state.h"
#include "state/results.h"

namespace zel {

// The destination colour key a format chooses, and that key as a display of
// the given depth takes it.
uint32_t ChosenKey(const StreamFormat &format);
uint32_t AdjustedKey(uint32_t key, uint32_t displayBits);

// The key on the primary surface. A surface that is missing answers as a
// lost one.
DdResult SetPrimaryKey(DriverState &state, uint32_t key);
// The overlay at the active rectangles, shown or hidden, with key.
DdResult PlaceOverlay(DriverState &state, bool show, uint32_t key);
// activeDstRect painted with key where it lies on the primary surface; a
// rectangle with nothing there paints nothing, and succeeds.
DdResult FillDestination(DriverState &state, uint32_t key);
// ESC_SURFACE_READY: the overlay surface is new, or has new memory.
void AnnounceSurface(DriverState &state);
// ESC_SET_OVERLAY with params, the overlay surface's address, pitch and
// pixel size written into them from its description.
void AnnounceOverlay(DriverState &state, OverlayParams params);

} // namespace zel
