/* What the escape responder's own files share: the watch over the
 * DirectDraw of the module installed on. */
#ifndef ZEL_RESPONDER_INTERNAL_H
#define ZEL_RESPONDER_INTERNAL_H

#include <windows.h>

#include "escape_responder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The watch over zel.dll's DirectDraw, as a display driver behind it sees
 * it: module's imports of ddraw!DirectDrawCreate and gdi32!DeleteDC taken
 * (each where the module has it), and through the first the methods of
 * the DirectDraw object and of the surfaces it makes. */
void zelWatchInstall(HMODULE module);
/* Every import and method given back where it still holds the watch's. */
void zelWatchUninstall(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_RESPONDER_INTERNAL_H */
