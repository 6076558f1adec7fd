/* The escape responder's overlay engine: what the overlay hardware is told,
 * from the escapes (the surface's memory, the run state) and from zel.dll's
 * DirectDraw calls (the surface's format and size, the rectangles, the key,
 * shown or hidden), and a thread of its own that, while the overlay is
 * shown and the engine runs, paints the overlay on the screen through GDI
 * at the display's rate, on the desktop pixels that hold the key.
 * Each call may come from any thread, none under the loader lock. */
#ifndef ZEL_OVERLAY_ENGINE_H
#define ZEL_OVERLAY_ENGINE_H

#include <windows.h>

#include "escape_responder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What UpdateOverlay told of an overlay surface of zel.dll's. */
typedef struct ZelEngineOverlay {
    const void *surface; /* the interface, told again at its Release */
    uint32_t shown;      /* 1: DDOVER_SHOW */
    uint32_t format;     /* RESPONDER_RGB565 or RESPONDER_YUY2 */
    uint32_t width, height;
    ZelRect src, dst;
    uint32_t keyed; /* 1 where the update names a destination key */
    uint32_t key;
} ZelEngineOverlay;

/* A fresh start, at each install: the engine's state forgotten, its counts
 * zero, on (1) or off (0, at an uninstall: nothing starts it again). The
 * thread must be stopped first. */
void zelEngineReset(int on);
/* Off, at an uninstall, with what it held and did kept to be read: nothing
 * starts the thread again. */
void zelEngineOff(void);
/* The host's choice, which installs keep: shown (1, at the start) or not. */
void zelEngineAllow(int allowed);
/* ESC_SET_OVERLAY: the surface's first byte and pitch. */
void zelEngineSetMemory(uint32_t address, int32_t pitch);
/* ESC_SURFACE_READY (a new or restored surface, whose address comes next),
 * or the Release of the surface shown: its memory is not read again until
 * the next ESC_SET_OVERLAY. */
void zelEngineForgetMemory(const void *surface);
/* ESC_SET_RUN_STATE: 1 while the engine runs. */
void zelEngineSetRunning(int running);
/* A successful UpdateOverlay of one of zel.dll's overlay surfaces. */
void zelEngineSetOverlay(const ZelEngineOverlay *overlay);
/* The thread stopped and joined, what it painted given back to the desktop;
 * nothing where none runs. Not while holding a lock the thread takes. */
void zelEngineStop(void);
void zelEngineRead(ZelResponderEngine *engine);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_OVERLAY_ENGINE_H */
