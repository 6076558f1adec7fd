/*
 * zel's escape responder, for trying a Windows host where no display driver
 * answers zel's escapes (under Wine, say): a small static library
 * (libzelresponder.a, zel::escape_responder) that a host links in its debug
 * builds. Installed on the loaded zel.dll with one call, it answers the six
 * escapes of escape_protocol.h as a well-behaved display driver does, and
 * keeps what it received for the host to read:
 *   ESC_GET_INFO       the screen's depth and size (zelResponderScreenDisplayInfo),
 *                      or the DisplayInfo the host set
 *   ESC_GET_MODE       MODE_WORD_ON
 *   ESC_SET_RUN_STATE  the engine runs while the word's RUN_STATE_STOP bit is clear
 *   ESC_POLL_STATUS    a 60 Hz engine: STATUS_ACTIVE in each frame's active
 *                      video, STATUS_VBLANK alone in its blank and while it is
 *                      stopped, so every stop ends within a frame
 *   ESC_SURFACE_READY, ESC_SET_OVERLAY  taken and kept
 * It takes the place of gdi32!ExtEscape in that module's import table
 * alone: zel.dll's other escapes, and every other module's, still reach
 * the platform.
 *
 *   zelResponderInstall(GetModuleHandleA(ZEL_LIBRARY_FILE)); // once zel.dll is loaded
 *   ... the host's session ...
 *   zelResponderUninstall();                                 // before FreeLibrary
 *
 * Every function may be called from any thread, also while zel.dll sends an
 * escape on another.
 */
#ifndef ZEL_ESCAPE_RESPONDER_H
#define ZEL_ESCAPE_RESPONDER_H

#if !defined(_WIN32)
#error "escape_responder.h is for Windows hosts: on Linux the virtual display answers the escapes"
#else

#include <windows.h>

/* DisplayInfo, OverlayParams and the escapes' words. */
#include "escape_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RESPONDER_OK 0
#define RESPONDER_BAD_MODULE (-1) /* null, or not an image whose import table can be written */
#define RESPONDER_NO_IMPORT (-2)  /* the module does not import gdi32!ExtEscape by name */
#define RESPONDER_BUSY (-3)       /* installed already, on a module still loaded: uninstall first */

/* What the screen's DisplayInfo holds besides its size and depth. */
#define RESPONDER_MAX_SURFACE_WIDTH 2048u
#define RESPONDER_OVERLAY_MEMORY (8u << 20)

/* The last this many run-state words and OverlayParams are kept. */
#define RESPONDER_KEPT 16

/* What the responder received since it was last installed. */
typedef struct ZelResponderLog {
    uint32_t getInfo;                  /* ESC_GET_INFO answered */
    uint32_t getMode;                  /* ESC_GET_MODE answered */
    uint32_t setRunState;              /* ESC_SET_RUN_STATE taken */
    uint32_t pollStatus;               /* ESC_POLL_STATUS answered */
    uint32_t surfaceReady;             /* ESC_SURFACE_READY taken */
    uint32_t setOverlay;               /* ESC_SET_OVERLAY taken */
    uint32_t refused;                  /* one of the six with its block missing or short: answered -1, nothing kept */
    uint32_t passedOn;                 /* escapes of other codes, handed to the platform's ExtEscape */
    uint32_t running;                  /* 1 while the engine runs */
    uint32_t runStateCount;            /* words in runStates: setRunState, at most RESPONDER_KEPT */
    int32_t runStates[RESPONDER_KEPT]; /* the last run-state words, oldest first */
    uint32_t overlayCount;             /* blocks in overlays: setOverlay, at most RESPONDER_KEPT */
    OverlayParams overlays[RESPONDER_KEPT]; /* the last OverlayParams, oldest first */
    /* The device context the last of the six came on, or NULL: GDI tells
     * whether it still lives (GetObjectType answers 0 once it is deleted). */
    HDC dc;
} ZelResponderLog;
ZEL_AT(ZelResponderLog, refused, 24);
ZEL_AT(ZelResponderLog, runStateCount, 36);
ZEL_AT(ZelResponderLog, runStates, 40);
ZEL_AT(ZelResponderLog, overlayCount, 40 + 4 * RESPONDER_KEPT);
ZEL_AT(ZelResponderLog, overlays, 44 + 4 * RESPONDER_KEPT);
ZEL_AT(ZelResponderLog, dc, 44 + (4 + 56) * RESPONDER_KEPT);
ZEL_ASSERT(sizeof(ZelResponderLog) == 48 + (4 + 56) * RESPONDER_KEPT, "ZelResponderLog size");

/* Points module's import of gdi32!ExtEscape at the responder and starts a
 * new log, with the engine stopped. module is the loaded zel.dll (from
 * LoadLibrary, or GetModuleHandleA(ZEL_LIBRARY_FILE) for a host linked
 * with its import library); install again after each load. RESPONDER_OK,
 * RESPONDER_BAD_MODULE, RESPONDER_NO_IMPORT or RESPONDER_BUSY; a refused
 * install changes nothing. */
int32_t zelResponderInstall(HMODULE module);

/* Gives the module its import of gdi32!ExtEscape back; call it before the
 * module is freed. Once the module is gone it only forgets it; nothing when
 * none is installed. The log stays to be read. */
void zelResponderUninstall(void);

/* The screen's DisplayInfo: present 1, the extents the screen's width and
 * height, displayBits its depth, RESPONDER_MAX_SURFACE_WIDTH and
 * RESPONDER_OVERLAY_MEMORY; 1024 x 768 at 32 bits where Windows tells
 * none. */
void zelResponderScreenDisplayInfo(DisplayInfo *info);

/* ESC_GET_INFO answers a copy of *info from now on, whether installed or
 * not (present 0: a display that offers no overlay); NULL goes back to the
 * screen's, read at each answer, as it is at the start. */
void zelResponderSetDisplayInfo(const DisplayInfo *info);

/* Copies the log into *log. */
void zelResponderReadLog(ZelResponderLog *log);

/* The overlay engine: the responder plays the overlay hardware's part too.
 * From the escapes it learns the overlay surface's memory (ESC_SET_OVERLAY)
 * and the run state; from zel.dll's own DirectDraw calls, as a display
 * driver behind DirectDraw sees them, the surface's pixel format and size
 * (CreateSurface, DuplicateSurface), the source and destination rectangles,
 * the key and whether the overlay is shown (UpdateOverlay). While it is
 * shown and the engine runs, a thread of the responder's own paints it on
 * the screen through GDI at the display's rate: the source rectangle
 * scaled (nearest) to the destination, YUY2 (BT.601, studio range) or RGB
 * 5-6-5 made colours, only on the desktop pixels that hold the key, as the
 * virtual display's scan-out shows it. The thread starts when there is
 * something to show, and is stopped and joined when zel.dll closes the
 * driver (its DeleteDC of the display context) and at the uninstall, which
 * therefore must not be called from a DllMain. On 16-, 24- and 32-bit
 * displays; on others it paints nothing. Install before the driver opens:
 * the DirectDraw object of an open made before is not seen. */
#define RESPONDER_RGB565 0u
#define RESPONDER_YUY2 1u
#define RESPONDER_NO_FORMAT 0xFFFFFFFFu

typedef struct ZelResponderEngine {
    uint32_t threadAlive;    /* 1 while the engine's thread runs */
    uint32_t showing;        /* 1 while it paints the overlay */
    uint32_t threadsStarted; /* since the install */
    uint32_t threadsJoined;
    uint32_t refreshes;      /* screens painted since the install */
    uint32_t refreshHz;      /* the display's rate, at which it paints */
    uint32_t shown;          /* the last UpdateOverlay showed the overlay */
    uint32_t running;        /* the run state says the engine runs */
    uint32_t surfaceAddress; /* from ESC_SET_OVERLAY; 0 while there is no memory to read */
    int32_t pitch;
    uint32_t format; /* RESPONDER_RGB565, RESPONDER_YUY2 or RESPONDER_NO_FORMAT */
    uint32_t width, height;
    ZelRect src, dst;
    uint32_t keyed; /* 1: the update named a destination key */
    uint32_t key;
    /* The time the refreshes painted took, in microseconds (wrapping past
     * 2^32): reading the screen through GDI, composing the overlay (its
     * conversion, scaling and key test), and painting it through GDI. */
    uint32_t readMicroseconds, composeMicroseconds, paintMicroseconds;
} ZelResponderEngine;
ZEL_AT(ZelResponderEngine, surfaceAddress, 32);
ZEL_AT(ZelResponderEngine, src, 52);
ZEL_AT(ZelResponderEngine, readMicroseconds, 92);
ZEL_ASSERT(sizeof(ZelResponderEngine) == 104, "ZelResponderEngine size");

/* The overlay engine on (1, as it is at the start) or off (0: its thread
 * stopped and joined, and nothing shown, as on a display without overlay
 * hardware, whose screen keeps the key), from now on, installs and
 * uninstalls alike: a host whose checks read the key on the screen turns
 * it off. What it learns it keeps either way. Not from a DllMain. */
void zelResponderSetOverlayEngine(int on);

/* Copies what the engine holds and has done into *engine. */
void zelResponderReadEngine(ZelResponderEngine *engine);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* ZEL_ESCAPE_RESPONDER_H */
