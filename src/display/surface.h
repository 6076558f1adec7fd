// The overlay surface's life, in one owner: the stage it is at (none, owed,
// made, locked, lock kept), what the put-back still owes, and its record
// (DriverState's OverlaySurface, which nothing else writes), with every move
// from one stage to another a function of its own. Recovery asks it what is
// owed and does it; stream/ obtains, resizes, locks and unlocks the surface
// through it; presentation and the copies ask it for the surface to show
// and the memory to reach. docs/design.md draws the stages.
#pragma once

#include <stdint.h>

#include "driver_api.h"
#include "platform/platform.h"
#include "state/driver_state.h"
#include "state/results.h"

namespace zel {

// ---- What it is and what it owes ----

// One of debts is owed; Owe adds them, Clear takes them off (paid, or no
// longer wanted).
bool Owes(const OverlaySurface &overlay, uint32_t debts);
void Owe(OverlaySurface &overlay, uint32_t debts);
void Clear(OverlaySurface &overlay, uint32_t debts);

// There is a surface: made, locked or with a lock kept.
bool HasSurface(const OverlaySurface &overlay);
// There is a surface and its record names its memory: its description is
// not owed and gave an address.
bool Described(const OverlaySurface &overlay);
// Its own lock is held for the host.
bool HeldForHost(const OverlaySurface &overlay);
// The surface, null when there is none.
IDirectDrawSurface *Surface(const OverlaySurface &overlay);
// The record of a described surface, for a copy; null otherwise.
const DDSURFACEDESC *CopyTarget(const OverlaySurface &overlay);

// ---- Made, described, given up ----

// None or Owed to Made, from request: the description owed. A refusal
// leaves the stage as it was, with the request as the record.
DdResult MakeSurface(OverlaySurface &overlay, IDirectDraw *directDraw, const DDSURFACEDESC &request);
// Owed to Made: the surface a remake gave up, made again from its record.
DdResult RemakeSurface(OverlaySurface &overlay, IDirectDraw *directDraw);
// Reads the description into the record: the surface's true size, pitch
// and address, and the description's debt paid. A description without an
// address makes the surface one reached only under its own lock
// (underLock), and the address is that of a lock taken and given back at
// once; a lock the display would not take back is kept (LockKept) with its
// address, and the description stays owed. Another failed reading leaves
// no address in the record, and underLock as it was.
DdResult DescribeSurface(OverlaySurface &overlay);
// The display gave the surface new memory: its description is owed.
void SurfaceRestored(OverlaySurface &overlay);
// Any stage to Owed, or None to None: a remake gives the surface up, and the
// one a new stream's duplicate took the place of with it, to make it again
// in the new mode from its record.
void GiveUpForRemake(OverlaySurface &overlay);
// Any stage to None: the surface released and nothing owed of it.
void ReleaseSurface(OverlaySurface &overlay);
// Driver close: the surfaces, then the DirectDraw object that made them;
// nothing owed.
void CloseDirectDraw(DriverState &state);

// What a resize did to the overlay surface.
enum class Resized {
    Kept,        // described, at the size asked: untouched
    Made,        // made anew at the size asked, and described
    Undescribed, // made anew at the size asked, its description owed
    AtOldSize,   // the size asked refused: made again at the old one
    None,        // made at neither: there is none
};

// Gives the overlay surface surfaceRect's size. A described surface of that
// size stays; any other, or none, is released and made again at the new
// size, or, when the display refuses that, at the old one. A surface a
// remake owed is the one made here, or there is none.
Resized ResizeSurface(OverlaySurface &overlay, IDirectDraw *directDraw, const ZelRect &surfaceRect);

// ---- Locks ----

// Made to Locked: the surface's own lock taken for the host, waiting for
// it, its address and pitch in the record, where its memory lies only under
// that lock; otherwise nothing to take. No surface answers as a lost one.
DdResult LockForHost(OverlaySurface &overlay);
// Locked to Made: the host's lock given back. One the display would not
// take back is kept (LockKept) and told: RC_SURFACE_LOST. A loss took it
// already.
ResultCode UnlockForHost(OverlaySurface &overlay);
// LockKept to Made: a lock the display would not take back before, given
// back; also when the surface has no lock any more, lost or restored since.
// The display's refusal otherwise, and it stays kept.
DdResult GiveBackKeptLock(OverlaySurface &overlay);

// ---- A new stream's surface ----

// The surface for a new stream, described: made at surfaceRect's size in
// the pixel format where there is none (MadeAnew), else a duplicate in the
// place of the one there, which is kept aside (Duplicate). A refused
// creation or duplication changes nothing; a description that fails leaves
// the obtained surface in place, for DropObtained or AbandonObtained.
DdResult ObtainForStream(OverlaySurface &overlay, IDirectDraw *directDraw, const ZelRect &surfaceRect,
                         uint32_t pixelFormat);
// The obtained surface given up, to obtain one again: a duplicate's place
// goes back to the surface it took, with its record; one made anew goes.
void DropObtained(OverlaySurface &overlay);
// The stream cannot open before its format: a duplicate goes as in
// DropObtained; one made anew stays, with its record as far as it got.
void AbandonObtained(OverlaySurface &overlay);
// The stream's format is in effect: the surface a duplicate took the place
// of goes, the duplicate serving every stream.
void KeepObtained(OverlaySurface &overlay);
// The stream's format failed: one made anew goes; a duplicate gives its
// place back to the surface it took, unless a remake gave that one up and
// made the surface anew, which stays.
void UndoObtained(OverlaySurface &overlay);

} // namespace zel
