// GDI's device contexts and the display driver that answers the library's
// escapes through them.
#pragma once

namespace vd {

// No device context, and the driver's side as after boot.
void ResetDisplayDriver();

} // namespace vd
