// Surfaces the display took away: a mode change, a full-screen program, the
// lock screen or a remote session lose the primary and overlay surfaces, and
// their calls answer DDERR_SURFACELOST until they are restored.
#pragma once

#include "platform/platform.h"
#include "state/driver_state.h"

namespace zel {

// Restores the lost surfaces, the primary first. Where the display changed
// its mode (DDERR_WRONGMODE) it reads DisplayInfo again, makes both surfaces
// anew in the new mode and takes every key in the new depth; an overlay
// surface the new mode cannot hold is left unmade. Then it describes the
// overlay surface again, announces it and its geometry to the display
// driver (ESC_SURFACE_READY, ESC_SET_OVERLAY), and puts back the key, the
// overlay and its fill as the presentation had them, without judging those.
// True when the primary surface is back and the overlay surface, if there is
// one, described; its pixels are gone.
bool RecoverSurfaces(DriverState &state);

// What follows a restore: the overlay surface described, announced and its
// geometry told again (ESC_SURFACE_READY, ESC_SET_OVERLAY), then the key,
// the overlay and its fill put back as the presentation had them, without
// judging those. Also for a surface that a resize or a new stream could not
// describe: it is described now, and shown as it was. True when the overlay
// surface, if there is one, is described; otherwise what a restore owes
// stays owed (Presentation::owed) for the next call that reaches the
// surfaces.
bool ReinstateSurfaces(DriverState &state);

// One of the two surfaces has lost its memory, as IsLost tells, or may
// have: IsLost failed.
bool SurfacesLost(const DriverState &state);

// A call on the display's surfaces, made once more after a recovery when it
// found one lost, and after what an earlier restore still owes. call reads
// what it works on from the state at each try: a recovery may make the
// surfaces anew.
template <typename Call> HRESULT Recovering(DriverState &state, Call call) {
    if (state.presentation.owed) {
        ReinstateSurfaces(state); // cut short again, it stays owed
    }
    HRESULT result = call();
    if (result == DDERR_SURFACELOST && RecoverSurfaces(state)) {
        result = call();
    }
    return result;
}

} // namespace zel
