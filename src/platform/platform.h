// The one header through which the library reaches its platform: the real
// Windows API in a Windows build, the virtual display's stand-in elsewhere.
// Library code uses only the names declared in both.
#pragma once

#if defined(_WIN32)
#include <ddraw.h>
#include <mmsystem.h>
#include <windows.h>
#else
#include "virtual_display/platform_api.h"
#endif
