// Surfaces the display took away, and what the put-back owes: a mode
// change, a full-screen program, the lock screen or a remote session lose
// the primary and overlay surfaces, and their calls answer DDERR_SURFACELOST
// until they are restored; a restore, a remake or a call the display
// refused leaves debts (display/surface.h keeps them), which the next call
// that reaches the surfaces pays, until none is left.
#pragma once

#include "driver_api.h"
#include "platform/platform.h"
#include "state/driver_state.h"
#include "state/results.h"

namespace zel {

// One of the two surfaces has lost its memory, as IsLost tells, or may
// have: IsLost failed; or a remake cut short owes them.
bool SurfacesLost(const DriverState &state);

// Restores the lost surfaces, the primary first. Where the display changed
// its mode (DDERR_WRONGMODE) it reads DisplayInfo again, makes both surfaces
// anew in the new mode and takes every key in the new depth; an overlay
// surface the new mode does not make stays owed. Everything the
// presentation had is then owed: the overlay surface's description and
// announcement, the key, the overlay and its fill. True when the primary
// surface is back; the overlay surface's pixels are gone.
bool RestoreSurfaces(DriverState &state);

// A primary surface made in another depth than DisplayInfo told a moment
// before: the mode changed between the two, and the new primary is not
// lost, so nothing else would tell. DisplayInfo is read again and every key
// taken in the new depth; a display that now answers no overlay leaves it
// as it was, for the calls that need the overlay to find out.
void FollowPrimaryDepth(DriverState &state);

// There is something for the put-back to do: a debt, or a surface a remake owes.
bool OwesPutBack(const OverlaySurface &overlay);

// Pays the put-back's debts, each once, in order: the surfaces a remake
// owes, a lock the display kept, the overlay surface's description (a
// surface described anew is announced to the display driver), then
// ESC_SURFACE_READY and ESC_SET_OVERLAY, the key, the overlay and, where
// there is an overlay surface behind it, its fill. A refused one stays owed,
// for the next call that reaches the surfaces; one that finds a surface lost
// has the surfaces restored and the put-back made once more. True when
// nothing is owed.
bool PutBack(DriverState &state);

// The surfaces can be called: none owed by a remake, the overlay surface, if
// there is one, described and without a lock the display kept. The
// presentation may still owe.
bool SurfacesReady(const OverlaySurface &overlay);

// A restore, then its put-back; true when the surfaces are back and ready.
bool RecoverSurfaces(DriverState &state);

// A call on the display's surfaces, made once more after a recovery when it
// found one lost. call reads what it works on from the state at each try: a
// recovery may make the surfaces anew.
template <typename Call> DdResult Recovering(DriverState &state, Call call) {
    DdResult result = call();
    if (Lost(result) && RecoverSurfaces(state)) {
        result = call();
    }
    return result;
}

// The overlay surface for a new stream, obtained and described after the
// put-back: made at the format's size where the streams have none, else a
// duplicate of theirs. One found lost is given up, the driver's surfaces
// restored, and one obtained again. RC_OK, the stream's surface in the
// state until display/surface.h keeps or undoes it; RC_OVERLAY_FAILED,
// with a surface made anew left there as far as it got.
ResultCode ObtainStreamSurface(DriverState &state, const StreamFormat &format);

// The surface for the host's Lock: restored if lost, every debt paid, and
// its own lock taken where its memory lies only under it. RC_OK with the
// address and pitch of the memory to hand out; RC_SURFACE_LOST where there
// is no surface, or it cannot be restored, described, put back or locked:
// the next call tries again.
ResultCode HandOutSurface(DriverState &state, void *&address, int32_t &pitch);

} // namespace zel
