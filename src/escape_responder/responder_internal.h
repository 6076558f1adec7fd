/* What the escape responder's own files share: the import slots of the
 * module installed on, and the watch over its DirectDraw. */
#ifndef ZEL_RESPONDER_INTERNAL_H
#define ZEL_RESPONDER_INTERNAL_H

#include <windows.h>

#include "escape_responder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* module's import address slot of function from dll, taken by name; NULL,
 * with the reason in *why (RESPONDER_BAD_MODULE, RESPONDER_NO_IMPORT), when
 * there is none. */
DWORD *zelResponderImportSlot(HMODULE module, const char *dll, const char *function, int32_t *why);
/* A word of an image's memory written, its protection kept: 1, or 0 where
 * the system refused. */
int zelResponderWriteSlot(DWORD *slot, DWORD value);
/* slot still lies in committed image memory of the image it lay in when
 * base was taken (a module unloaded since is not touched), and holds value. */
int zelResponderSlotHolds(const DWORD *slot, const void *base, DWORD value);
/* The image slot lies in, or NULL. */
void *zelResponderImageOf(const void *slot);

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
