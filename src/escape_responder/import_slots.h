/* The import slots of a module's image: where a module's call of another
 * DLL's function goes, found by name, pointed elsewhere and checked, for
 * the responder's answer to the escapes and its watch over DirectDraw. */
#ifndef ZEL_RESPONDER_IMPORT_SLOTS_H
#define ZEL_RESPONDER_IMPORT_SLOTS_H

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

#ifdef __cplusplus
}
#endif

#endif /* ZEL_RESPONDER_IMPORT_SLOTS_H */
