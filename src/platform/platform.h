// The one header through which the library reaches its platform: the real
// Windows API in a Windows build, the virtual display's stand-in elsewhere.
// Library code uses only the names declared in both, and either side brings
// the public header with it.
#pragma once

#if defined(_WIN32)
// <windows.h> comes first: the other two build on its types.
#include <windows.h>

#include <ddraw.h>
#include <mmsystem.h>

#include "driver_api.h"
#else
#include "virtual_display/platform_api.h"
#endif
