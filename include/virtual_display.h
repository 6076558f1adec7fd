/*
 * The virtual display's controls, for hosts and tools in C: the Linux
 * stand-in for the Windows display that libzel drives (libzelvd, which
 * libzel loads). A host needs none of this to use the library; it lets a
 * program choose the display it runs on, make the stop waits deterministic,
 * paint the desktop as a window owner does and see what the screen shows.
 *
 * The library's calls of the display are made under the library's own lock,
 * so they come one at a time whatever threads a host calls the library
 * from. The controls here are not serialised, with each other or with the
 * library's calls: make them from one thread, while no other thread is in
 * the library. A call that fails answers a negative VD_ code and says why
 * in zelVdError().
 */
#ifndef ZEL_VIRTUAL_DISPLAY_H
#define ZEL_VIRTUAL_DISPLAY_H

#include "driver_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VD_OK 0
#define VD_BAD_CONFIG (-1)   /* a configuration that makes no sense; nothing changed */
#define VD_NULL_POINTER (-2) /* a required pointer was null */
#define VD_BAD_SIZE (-3)     /* a record's size word is not its size */
#define VD_WRITE_FAILED (-4) /* the PNG file could not be written */
#define VD_SMALL_BUFFER (-5) /* a buffer too small for the screen */
#define VD_NO_WINDOW (-6)    /* no window can open here; the run goes on without it */
#define VD_BUSY (-7)         /* the display's objects are still held; nothing changed */

/* A display as it boots. Start from zelVdDefaultConfig and change what
 * matters; reserved words stay 0, so that later choices can take them with
 * 0 meaning the display of today. */
typedef struct ZelVdConfig {
    uint32_t size;          /* sizeof(ZelVdConfig) */
    uint32_t desktopWidth;  /* pixels, at least 1 */
    uint32_t desktopHeight; /* pixels, at least 1 */
    uint32_t displayBits;   /* the desktop's depth: 8, 16, 24 or 32 */
    uint32_t present;       /* 0: a display that offers no overlay */
    uint32_t extentA;       /* the two extents the capability block reports */
    uint32_t extentB;
    uint32_t maxSurfaceWidth; /* the widest overlay surface, in pixels */
    uint32_t overlayMemory;   /* bytes of overlay memory */
    uint32_t pitchAlign;      /* overlay rows start on multiples of this many bytes; not 0 */
    uint32_t modeWord;        /* what the display driver answers as its mode (QueryStatus) */
    uint32_t answerEscapes;   /* 0: a display driver that knows none of the library's escapes */
    uint32_t directDraw;      /* VD_DIRECTDRAW_DEFAULT or VD_DIRECTDRAW_DOCUMENTED */
    uint32_t reserved[7];
} ZelVdConfig;
ZEL_ASSERT(sizeof(ZelVdConfig) == 80, "ZelVdConfig is twenty 32-bit words");

/* ZelVdConfig.directDraw: how its DirectDraw behaves. DEFAULT takes an RGB
 * overlay request without a layout and describes a surface with its
 * address; DOCUMENTED does as DirectDraw is documented (and as Wine's does):
 * an RGB request names its bit count and masks, and a surface's address is
 * given only by its own Lock, valid until Unlock. */
#define VD_DIRECTDRAW_DEFAULT 0u
#define VD_DIRECTDRAW_DOCUMENTED 1u

/* The configuration the display boots with: a 1024 x 768 16-bit desktop,
 * 4 MiB of overlay memory, surfaces up to 1024 pixels wide. */
void zelVdDefaultConfig(ZelVdConfig *config);

/* Boots the display again with config (NULL: the default): every object
 * and memory block freed, the real clock, the desktop's wallpaper painted,
 * no call listener. The library's objects do not survive it: call it before
 * the driver is opened or after it is closed. A driver open that failed
 * keeps its DirectDraw object for the next open, which releases it when that
 * driver is closed: after a failed open, open the driver again and close it
 * before a reset. VD_OK, VD_BAD_SIZE, VD_BAD_CONFIG (a depth other than 8,
 * 16, 24 or 32, a pitchAlign of 0, a desktop without pixels or too large to
 * address, an unknown directDraw, a reserved word not 0) or VD_BUSY (a
 * DirectDraw object or surface made before is still held, as with the
 * driver open or after an open that failed, whose holder would go on
 * calling it). A reset refused for the configuration's values, or while
 * objects are held, changes nothing; one refused for want of memory for its
 * desktop boots the display again with the configuration it had. */
int32_t zelVdReset(const ZelVdConfig *config);

/* The configuration the display runs with now. */
void zelVdGetConfig(ZelVdConfig *config);

/* Why the last call that failed failed; "" when none has. */
const char *zelVdError(void);

/* The millisecond clock the library reads (timeGetTime). On the virtual
 * clock each reading returns the clock and then advances it by step, so
 * that the stop waits take no real time. A step of 0, a clock that never
 * advances, answers VD_BAD_CONFIG and leaves the clock as it was; else
 * VD_OK. zelVdReset goes back to the real clock. */
int32_t zelVdUseVirtualClock(uint32_t start, uint32_t step);
void zelVdUseRealClock(void);

/* The window owner's painting: a solid fill of area with a colour given as
 * 0xRRGGBB, in the desktop's depth, and the wallpaper painted again where a
 * window was. Both are clipped to the desktop. */
void zelVdFillDesktop(const ZelRect *area, uint32_t rgb);
void zelVdRestoreDesktop(const ZelRect *area);

/* The screen as scan-out shows it now: the desktop, and where the overlay
 * is shown, its source rectangle scaled to its destination on the desktop
 * pixels that hold the colour key. zelVdReadScreen writes it as rows of
 * 8-bit R, G, B from the top (desktopWidth x desktopHeight x 3 bytes):
 * VD_OK, VD_NULL_POINTER or VD_SMALL_BUFFER. zelVdWriteScreenPng writes it
 * to a PNG file: VD_OK, VD_NULL_POINTER or VD_WRITE_FAILED. */
int32_t zelVdReadScreen(uint8_t *rgb, uint32_t bytes);
int32_t zelVdWriteScreenPng(const char *path);

/* Every platform call the library makes, as it is made. kind tells the
 * calls of the stop waits apart, which poll the engine's status and read
 * the clock without pause, often thousands of times. */
#define VD_CALL_OTHER 0u
#define VD_CALL_STATUS_POLL 1u /* the escape that reads the engine's status word */
#define VD_CALL_CLOCK 2u       /* a reading of the millisecond clock */
typedef struct ZelVdCall {
    uint32_t size;           /* sizeof(ZelVdCall) */
    uint32_t kind;           /* VD_CALL_ */
    uint32_t status;         /* VD_CALL_STATUS_POLL: the status word answered */
    const char *name;        /* "ExtEscape", "IDirectDrawSurface::UpdateOverlay", ... */
    const char *description; /* the call, its arguments as the display reads them and its result */
} ZelVdCall;

/* listener (NULL: none) is called with every call and context; the record
 * and its strings last until it returns. zelVdReset removes it. */
typedef void (*ZelVdCallListener)(const ZelVdCall *call, void *context);
void zelVdSetCallListener(ZelVdCallListener listener, void *context);

/* A window onto the screen, for a person to watch the host play: exactly
 * the picture zelVdReadScreen gives, at the desktop's size (smaller in its
 * own shape where the desktop it opens on is smaller, and scaled when its
 * viewer makes it another size). It needs a display (X11, also over SSH
 * with X forwarding, or Wayland) and a virtual display built with SDL2.
 *
 * The window shows the screen again at every present:
 *   - zelVdPresent: the host's word that a frame is done, after Unlock.
 *     The overlay's pixels need no call to be scanned out, so a frame
 *     copied into the surface shows at the next present;
 *   - every overlay update that succeeds (show, hide, move) and every colour
 *     fill, as the library makes them, the unlock of a surface's own lock
 *     where DirectDraw has one, and zelVdReset.
 * Its viewer closes it with its close button, Escape or Q: it goes at once,
 * and zelVdPresent and zelVdWindowState answer VD_WINDOW_CLOSED from then
 * on, the host's cue to end playback.
 *
 * Without changing a host: ZEL_VD_WINDOW=1 in the environment opens the
 * window when the display first boots (a host that never presents sees the
 * library's overlay updates and fills). Where it cannot open, one line on
 * the standard error says why and the run goes on.
 * ZEL_VD_WINDOW_SAVE=PATH writes what the window showed last to PATH as a
 * PNG file when it closes, read back from SDL, not composed again. */
#define VD_WINDOW_NONE 0u   /* not asked for, could not open, or closed by the host */
#define VD_WINDOW_OPEN 1u   /* on the desktop, shown again at every present */
#define VD_WINDOW_CLOSED 2u /* closed by its viewer */

/* Opens the window, showing the screen. VD_OK (also when it is open
 * already) or VD_NO_WINDOW, with why in zelVdError(): "no window: DISPLAY
 * is not set", SDL's own words, or a build without SDL2. */
int32_t zelVdOpenWindow(void);
/* The host closes the window; nothing when none is open. */
void zelVdCloseWindow(void);
/* The host presents a frame: the window shows the screen as it is now,
 * then hears its viewer. Answers the window's state after it; without a
 * window it does nothing and answers VD_WINDOW_NONE. */
uint32_t zelVdPresent(void);
uint32_t zelVdWindowState(void);
/* The window's title, also when set before it opens; NULL is ignored. */
void zelVdSetWindowTitle(const char *title);

/* The keys the window's viewer pressed, oldest first, for a host that
 * answers them (Space to pause, say). The window hears its viewer at every
 * present and at every zelVdReadKey, which draws nothing, so that a host
 * that presents nothing (paused) still hears its window. A key that types
 * an ASCII character is kept as that character, letters in lower case
 * (' ', 'p', '1'; Return 13, Escape 27); a key held down counts once, and
 * other keys (arrows, function keys) are not kept. At most VD_KEYS_KEPT
 * wait, the oldest going first. Escape and Q also close the window, as
 * ever. Answers the oldest key and forgets it, or VD_KEY_NONE when none
 * waits; the window opening or the host closing it forgets them all. */
#define VD_KEY_NONE 0u
#define VD_KEYS_KEPT 64u
uint32_t zelVdReadKey(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VIRTUAL_DISPLAY_H */
