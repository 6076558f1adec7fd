// The virtual DirectDraw: its objects, the desktop's memory behind the
// primary surface and the one hardware overlay that scan-out shows.
#pragma once

#include "virtual_display/control.h"

namespace vd {

// Every object gone, under the configuration they were made in, the overlay
// off and the counts at 0, as after boot.
void ReleaseDirectDraw();
// The desktop's memory for the configuration now, not yet painted; throws
// std::bad_alloc where there is none for it.
void NewDesktop();
// The objects and surfaces nobody released, into the leak report.
void CountObjects(LiveObjects &live);

} // namespace vd
