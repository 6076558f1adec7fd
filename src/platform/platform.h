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

#include <stddef.h>

// The records the library fills for the platform, as the library relies on
// them on either side of the seam.
static_assert(sizeof(DDSURFACEDESC) == 108, "DDSURFACEDESC");
static_assert(offsetof(DDSURFACEDESC, lPitch) == 16 && offsetof(DDSURFACEDESC, lpSurface) == 36,
              "DDSURFACEDESC pitch and address");
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == 72 && sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT");
static_assert(sizeof(DDOVERLAYFX) == 56 && offsetof(DDOVERLAYFX, dckDestColorkey) == 32, "DDOVERLAYFX");
static_assert(sizeof(DDBLTFX) == 100 && offsetof(DDBLTFX, dwFillColor) == 80, "DDBLTFX");
// Values the library compares with or passes, as a real DirectDraw has them.
static_assert(DDERR_INVALIDPIXELFORMAT == static_cast<HRESULT>(0x88760091ul) && DDLOCK_WAIT == 1, "DirectDraw values");
static_assert(DDERR_SURFACELOST == static_cast<HRESULT>(0x887601C2ul) &&
                  DDERR_WRONGMODE == static_cast<HRESULT>(0x8876024Bul) &&
                  DDERR_WASSTILLDRAWING == static_cast<HRESULT>(0x8876021Cul) &&
                  DDERR_NOTLOCKED == static_cast<HRESULT>(0x88760248ul),
              "DirectDraw's answers of a surface lost, of another mode, of a busy blitter, of no lock");
static_assert(DDBLT_COLORFILL == 0x400 && DDBLT_WAIT == 0x01000000, "DirectDraw's fill that waits");
static_assert(sizeof(RECT) == 16 && sizeof(DWORD) == 4 && sizeof(LONG) == 4, "32-bit platform types");
