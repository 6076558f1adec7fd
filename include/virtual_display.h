/*
 * The virtual display's controls, for hosts and tools in C: the Linux
 * stand-in for the Windows display that libzel drives (libzelvd, which
 * libzel loads). A host needs none of this to use the library; it lets a
 * program choose the display it runs on, make the stop waits deterministic,
 * paint the desktop as a window owner does and see what the screen shows.
 *
 * Threads: every function here may be called from any thread at any
 * moment, also while another thread is inside the library, as a real
 * desktop's mode change or lock screen comes in the middle of a host's
 * call. The display serves one platform call or control at a time: a
 * desktop's event (zelVdChangeMode, zelVdLoseSurfaces, zelVdSetBlitterBusy,
 * the paints) comes between two of the library's platform calls, never
 * inside one, and memory the library was handed stays there until the
 * library gives it back (a lost surface keeps its memory until Restore). A
 * call listener hears each call on the thread that made it, with the
 * display held for it: it may call these functions, and other threads wait
 * for the display while it runs. A call that fails answers a negative VD_
 * code and says why in zelVdError(), the calling thread's own.
 *
 * Without a change to a host, the environment asks the display, when it
 * first boots, for what these controls do: ZEL_VD_TRACE (the trace file),
 * ZEL_VD_FAIL (faults, each with the result it answers), ZEL_VD_CLOCK (the
 * virtual clock), ZEL_VD_LEAKS (what is left open at exit), ZEL_VD_CHECK
 * (the host checks) and ZEL_VD_HANG (a host that makes no progress ended),
 * ZEL_VD_NO_YUY2 (no YUY2 overlay), ZEL_VD_REPORT (the counts for tools, as
 * ZelVdReport lays them out), ZEL_VD_WINDOW and ZEL_VD_WINDOW_SAVE (the
 * window). Each is described in one place, the
 * document "Testing a host" (docs/testing-a-host.md, installed in
 * share/doc/zel/docs/), under "The environment".
 */
#ifndef ZEL_VIRTUAL_DISPLAY_H
#define ZEL_VIRTUAL_DISPLAY_H

#include <stdio.h>
#include <string.h>

#include "driver_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VD_OK 0
#define VD_BAD_CONFIG (-1)   /* a configuration that makes no sense; nothing changed */
#define VD_NULL_POINTER (-2) /* a required pointer was null */
#define VD_BAD_SIZE (-3)     /* a record's size word is not its size */
#define VD_WRITE_FAILED (-4) /* a file (a PNG file, the trace file) could not be written */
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
    uint32_t noYuy2;          /* not 0: its DirectDraw makes no YUY2 overlay, RGB alone */
    uint32_t reserved[6];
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
 * and memory block freed, the real clock (or the one ZEL_VD_CLOCK chose),
 * the desktop's wallpaper painted, no call listener. The trace file, the
 * faults of ZEL_VD_FAIL and their count of calls go on across it. The
 * library's objects do not survive it: call it before the driver is opened
 * or after it is closed. A driver open that failed keeps its DirectDraw
 * object for the next open, which releases it when that driver is closed:
 * after a failed open, open the driver again and close it before a reset.
 * VD_OK, VD_BAD_SIZE, VD_BAD_CONFIG (a depth other than 8, 16, 24 or 32, a
 * pitchAlign of 0, a desktop without pixels or too large to address, an
 * unknown directDraw, a reserved word not 0) or VD_BUSY (a DirectDraw
 * object or surface made before is still held, as with the driver open or
 * after an open that failed, whose holder would go on calling it). A reset
 * refused for the configuration's values, or while objects are held,
 * changes nothing; one refused for want of memory for its desktop boots the
 * display again with the configuration it had. */
int32_t zelVdReset(const ZelVdConfig *config);

/* The configuration the display runs with now. */
void zelVdGetConfig(ZelVdConfig *config);

/* Why the calling thread's last call of this header that failed failed; ""
 * when none has. The text lies in the display's own storage for the thread
 * and stays valid until the thread's next call of a function of this
 * header, or its end (the library's calls into the display and other
 * threads' calls do not change it): copy it to keep it longer. */
const char *zelVdError(void);

/* What a desktop does to a host that runs on it, as the display is used:
 * another display mode, surfaces lost to a full-screen program or the lock
 * screen, a blitter busy with work of others. The library's objects live
 * through each: they are what it must recover from. */

/* A display mode: the desktop's size and depth, and the overlay's limits in it. */
typedef struct ZelVdMode {
    uint32_t size;            /* sizeof(ZelVdMode) */
    uint32_t desktopWidth;    /* pixels, at least 1 */
    uint32_t desktopHeight;   /* pixels, at least 1 */
    uint32_t displayBits;     /* 8, 16, 24 or 32 */
    uint32_t maxSurfaceWidth; /* the widest overlay surface, in pixels */
    uint32_t overlayMemory;   /* bytes of overlay memory */
    uint32_t reserved[2];
} ZelVdMode;
ZEL_ASSERT(sizeof(ZelVdMode) == 32, "ZelVdMode is eight 32-bit words");

/* The mode the display is in now. */
void zelVdGetMode(ZelVdMode *mode);

/* The display goes to another mode, as a user or a program changes it: a
 * new desktop, painted with the wallpaper, and the display driver's
 * DisplayInfo of the new depth and limits, with the desktop's width and
 * height as its extents. Every surface loses its memory (see
 * zelVdLoseSurfaces), and Restore of a surface made before answers
 * DDERR_WRONGMODE: it must be made again. VD_OK, VD_NULL_POINTER,
 * VD_BAD_SIZE or VD_BAD_CONFIG (what zelVdReset refuses, a reserved word not
 * 0, or no memory for the desktop), which changes nothing. */
int32_t zelVdChangeMode(const ZelVdMode *mode);

/* zelVdLoseSurfaces' kinds: the primary surface, every overlay surface. */
#define VD_PRIMARY_SURFACE 0x1u
#define VD_OVERLAY_SURFACES 0x2u
#define VD_ALL_SURFACES 0x3u

/* Surfaces of the kinds given lose their memory, as on a switch to a
 * full-screen program, the lock screen or a remote session: their methods
 * but Release, IsLost and Restore answer DDERR_SURFACELOST (a lock goes with
 * the memory) until Restore gives them memory again, without its pixels.
 * An overlay shown from a lost surface goes dark; a lost primary surface
 * loses its colour key, and the desktop is painted again with the
 * wallpaper. VD_OK, or VD_BAD_CONFIG for no kind or a bit of none. */
int32_t zelVdLoseSurfaces(uint32_t kinds);

/* Not 0: the blitter is busy with work of others, and a Blt without
 * DDBLT_WAIT answers DDERR_WASSTILLDRAWING; one with it waits and is done.
 * 0: the blitter is free. zelVdReset frees it. */
void zelVdSetBlitterBusy(uint32_t busy);

/* The millisecond clock the library reads (timeGetTime). On the virtual
 * clock each reading returns the clock and then advances it by step, so
 * that the stop waits take no real time, and a Sleep takes none either but
 * moves the clock on by its length. A step of 0, a clock that never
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
 * VD_OK, VD_NULL_POINTER or VD_SMALL_BUFFER (also for a mode another thread
 * changed since the buffer was sized: the size is checked and the screen
 * written in one step). zelVdWriteScreenPng writes it
 * to a PNG file: VD_OK, VD_NULL_POINTER or VD_WRITE_FAILED. */
int32_t zelVdReadScreen(uint8_t *rgb, uint32_t bytes);
int32_t zelVdWriteScreenPng(const char *path);

/* Every platform call the library makes, as it is made. kind tells the
 * calls of the stop waits apart, which poll the engine's status, read the
 * clock and yield, often thousands of times. */
#define VD_CALL_OTHER 0u
#define VD_CALL_STATUS_POLL 1u /* the escape that reads the engine's status word */
#define VD_CALL_CLOCK 2u       /* a reading of the millisecond clock */
#define VD_CALL_YIELD 3u       /* a Sleep of 0 between two polls, giving the processor up */
typedef struct ZelVdCall {
    uint32_t size;           /* sizeof(ZelVdCall) */
    uint32_t kind;           /* VD_CALL_ */
    uint32_t status;         /* VD_CALL_STATUS_POLL: the status word answered */
    const char *name;        /* "ExtEscape", "IDirectDrawSurface::UpdateOverlay", ... */
    const char *description; /* the call, its arguments as the display reads them and its result */
} ZelVdCall;

/* listener (NULL: none) is called with every call and context; the record
 * and its strings last until it returns. zelVdReset removes it. A
 * refusal's description ends with why, in numbers:
 *   IDirectDraw::CreateSurface(..., 1280x720, ...) -> VDERR_OUTOFVIDEOMEMORY:
 *   1843200 bytes asked, 1048576 free of 1048576 (1280x720 YUY2, rows of
 *   2560 bytes) */
typedef void (*ZelVdCallListener)(const ZelVdCall *call, void *context);
void zelVdSetCallListener(ZelVdCallListener listener, void *context);

/* The trace file: every platform call from now on written to the file at
 * path (made anew), one line each as it is made, across zelVdReset, until
 * the process leaves or zelVdTraceFile(NULL) closes it. VD_OK, or
 * VD_WRITE_FAILED with why in zelVdError(); the file written before is
 * closed either way.
 *
 * The file is text. Lines that start with "--" tell of the display: the
 * first two the process and the display that runs, then one for every
 * reset and every change of mode with the display it gives (its
 * DisplayInfo, with the limits maxSurfaceWidth and overlayMemory), and at
 * the end what was left open.
 * Every other line is a call, as a call listener's description gives it:
 *   #17 IDirectDraw::CreateSurface(...) -> VDERR_TOOWIDE: 1280 pixels
 *   wide, the widest surface is 1024
 * "#17": the 17th call of the process that can fail, as ZEL_VD_FAIL counts
 * them; a call that cannot fail (a reading of the clock, a Release) starts
 * with spaces instead. A result is a handle or flag in hexadecimal, a
 * count in decimal, or an HRESULT by its name; a refusal ends with why, in
 * numbers, and a fault that was injected with "[injected fault]". The
 * lines of the stop waits' status polls and clock readings reach the file
 * with the next call of another kind; every other line at once, so that
 * the file of a host that crashes ends with its last call. */
int32_t zelVdTraceFile(const char *path);

/* Reads faults as the display reads ZEL_VD_FAIL at its boot, and arms
 * none: VD_OK, VD_NULL_POINTER, or VD_BAD_CONFIG with why in zelVdError(),
 * which begins with the fault it could not read, in quotes. For a tool
 * that hands faults on to the hosts it runs, as zel-walk does. */
int32_t zelVdCheckFaults(const char *faults);

/* The counts the display writes to ZEL_VD_REPORT's file when the process
 * leaves, for tools such as zel-walk: a line each, as zelVdWriteReport
 * writes them and zelVdReadReport reads them back. */
#define VD_REPORT_NAME_WIDTH 47
typedef struct ZelVdReport {
    unsigned calls;                                /* "calls N": the calls that could fail */
    unsigned faults;                               /* "faults N": the faults that struck */
    unsigned firstFault;                           /* "first-fault N NAME": the first, by its number (0: none) */
    char firstFaultName[VD_REPORT_NAME_WIDTH + 1]; /* and its call's name as the trace gives it ("-": none) */
    unsigned blocks;                               /* "blocks N BYTES": memory blocks left open */
    unsigned blockBytes;                           /* and their bytes */
    unsigned refusedFrees; /* "refused-frees N": of the blocks, those kept by a GlobalFree that a fault refused */
    unsigned directDraws;  /* "directdraws N": DirectDraw objects left open */
    unsigned surfaces;     /* "surfaces N": surfaces left open */
    unsigned driverTables; /* "driver-tables N": of the blocks, driver tables (the others' but refused frees) */
    unsigned streams;      /* "streams N": of the blocks, streams */
    /* "hung N CALL": a host ended for making one failed call N times in a
     * row (ZEL_VD_HANG; 0: none), the entry and its answer
     * ("SetPlacement: RC_OVERLAY_FAILED"; "-" for none) */
    unsigned hungRepeats;
    char hungCall[VD_REPORT_NAME_WIDTH + 1];
    unsigned checks; /* "checks 0xN": the host checks broken, VD_CHECK_ bits */
} ZelVdReport;

/* The report's lines, with the conversions of a call's name (word) and of
 * a name that runs to the end of its line. */
#define VD_REPORT_TEXT(word, line)                                                                                     \
    "calls %u\nfaults %u\nfirst-fault %u %" word "\nblocks %u %u\nrefused-frees %u\ndirectdraws %u\n"                  \
    "surfaces %u\ndriver-tables %u\nstreams %u\nhung %u %" line "\nchecks 0x%X\n"
#define VD_REPORT_QUOTED(width) #width
#define VD_REPORT_WIDTH(width) VD_REPORT_QUOTED(width)

/* Writes report's lines into text, as snprintf does: the length of the
 * whole text, which fits when it is less than size. */
static inline int zelVdWriteReport(const ZelVdReport *report, char *text, size_t size) {
    return snprintf(text, size, VD_REPORT_TEXT("s", "s"), report->calls, report->faults, report->firstFault,
                    report->firstFaultName, report->blocks, report->blockBytes, report->refusedFrees,
                    report->directDraws, report->surfaces, report->driverTables, report->streams, report->hungRepeats,
                    report->hungCall, report->checks);
}

/* Reads a report's lines from text into *report: 1 when it holds them all,
 * else 0. */
static inline int zelVdReadReport(const char *text, ZelVdReport *report) {
    memset(report, 0, sizeof *report);
    return sscanf(
               text,
               VD_REPORT_TEXT(VD_REPORT_WIDTH(VD_REPORT_NAME_WIDTH) "s", VD_REPORT_WIDTH(VD_REPORT_NAME_WIDTH) "[^\n]"),
               &report->calls, &report->faults, &report->firstFault, report->firstFaultName, &report->blocks,
               &report->blockBytes, &report->refusedFrees, &report->directDraws, &report->surfaces,
               &report->driverTables, &report->streams, &report->hungRepeats, report->hungCall, &report->checks) == 14;
}

/* The host checks: with them on, the display watches the host's duties (the
 * host guide, docs/host-guide.md, "The host's duties") and tells each one
 * broken once, as a line on the standard error that names the check, the
 * duty, the call and what to do:
 *   zel virtual display: check: lock (duty 4, one lock at a time):
 *   SetPlacement answered RC_LOCK_STATE, called with the lock this thread
 *   took at Lock; Unlock first
 * To see them, the display keeps the overlay surface's memory read-only
 * while the host holds no lock (a write is caught, told and let through),
 * the tables' memory as it was after their close, and hears every call a
 * host makes through the tables the library hands out while they are on.
 * Each check, by its bit in zelVdChecksBroken and its name: */
/* "place": a frame written with the overlay never shown since OpenStream,
 * or shown with no key under it (duty 1) */
#define VD_CHECK_PLACE 0x001u
/* "start": a frame written with the engine never started, or stopped by
 * SetPlacement (duty 2) */
#define VD_CHECK_START 0x002u
/* "key-left": the key still painted at exit where no overlay shows (duty 3) */
#define VD_CHECK_KEY_LEFT 0x004u
/* "lock": a call answered RC_LOCK_STATE for the host's own lock: made with
 * the lock its thread holds, or a copy or Unlock with none held (duty 4) */
#define VD_CHECK_LOCK 0x008u
/* "unlocked-write": a write to the overlay surface outside a lock (duty 4) */
#define VD_CHECK_UNLOCKED_WRITE 0x010u
/* "stale-lock": a write to a surface that went, or a copy through a
 * LockInfo of before (duty 5) */
#define VD_CHECK_STALE_LOCK 0x020u
/* "closed-table": a table called through, or passed, after its close (duty 7) */
#define VD_CHECK_CLOSED_TABLE 0x040u
/* "close-order": CloseDriver with streams open (duty 7) */
#define VD_CHECK_CLOSE_ORDER 0x080u
/* "left-open": the driver still open as the process exits or the library is
 * unloaded (duty 8) */
#define VD_CHECK_LEFT_OPEN 0x100u
#define VD_CHECKS_ALL 0x1FFu

/* A check's name, as its line and zel-walk give it; "?" for a value that is
 * no one check. */
static inline const char *zelVdCheckName(uint32_t check) {
    switch (check) {
    case VD_CHECK_PLACE: return "place";
    case VD_CHECK_START: return "start";
    case VD_CHECK_KEY_LEFT: return "key-left";
    case VD_CHECK_LOCK: return "lock";
    case VD_CHECK_UNLOCKED_WRITE: return "unlocked-write";
    case VD_CHECK_STALE_LOCK: return "stale-lock";
    case VD_CHECK_CLOSED_TABLE: return "closed-table";
    case VD_CHECK_CLOSE_ORDER: return "close-order";
    case VD_CHECK_LEFT_OPEN: return "left-open";
    default: return "?";
    }
}

/* Not 0: the checks on, from the driver opened next and the surfaces made
 * next; 0: off. zelVdReset goes back to what ZEL_VD_CHECK chose. VD_OK, or
 * VD_BUSY while a DirectDraw object or surface is held, as with the driver
 * open or after an open that failed (see zelVdReset): call it before the
 * driver is opened or after it is closed. */
int32_t zelVdSetChecks(uint32_t on);
/* The checks broken in the process, as VD_CHECK_ bits: each is told once,
 * whatever resets come between. */
uint32_t zelVdChecksBroken(void);

/* Writes format's STREAM_FORMAT_SIZE bytes to the file at path as the dump
 * zel-explain reads: two hexadecimal digits a byte, in the record's order,
 * as xxd -p writes them. VD_OK, VD_NULL_POINTER or VD_WRITE_FAILED. */
int32_t zelVdWriteFormat(const StreamFormat *format, const char *path);

/* Why NegotiateFormat answers a host's format as it does on this display:
 * calls driver's NegotiateFormat with request and format, writes its
 * result to *result (when result is not NULL) and answers text that says
 * what the result means for this format, in numbers: which check refused
 * it and what of the format it met ("the surface is too wide for the
 * display: surfaceRect is 1280 pixels wide, counted as 1280 (...); the
 * display's widest surface (maxSurfaceWidth) is 1024 pixels"), and for a
 * format it accepts, what OpenStream meets: the surface this display's
 * DirectDraw makes and the overlay memory free. The first line names the
 * result and the request, each further line starts with two spaces. The
 * text lies in the display's own storage for the calling thread, valid
 * until its next call of a function of this header. The zel-explain command does the same for a
 * record given as a hexadecimal dump. */
const char *zelVdExplainFormat(DriverTable *driver, uint32_t request, const StreamFormat *format, int32_t *result);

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
 *   - the unlock of a surface's own lock where DirectDraw has one, and
 *     zelVdReset.
 * An overlay update that succeeds (show, hide, move) or a colour fill, as
 * the library makes them, owes a present, so that a frame costs one
 * whatever its calls: the next present makes it, or the host's hearing
 * the window (zelVdWindowState, zelVdReadKey), or else the first call the
 * display hears 20 ms after it was owed.
 * Its viewer closes it with its close button, Escape or Q: it goes at once,
 * and zelVdPresent and zelVdWindowState answer VD_WINDOW_CLOSED from then
 * on, the host's cue to end playback.
 *
 * Without changing a host, ZEL_VD_WINDOW opens it and ZEL_VD_WINDOW_SAVE
 * keeps what it showed last (the environment, at the top). */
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
/* The window's state, once a present it owes is made. */
uint32_t zelVdWindowState(void);
/* The window's title, also when set before it opens; NULL is ignored. */
void zelVdSetWindowTitle(const char *title);

/* The keys the window's viewer pressed, oldest first, for a host that
 * answers them (Space to pause, say). The window hears its viewer at every
 * present and at every zelVdReadKey, which draws nothing, so that a host
 * that presents nothing (paused) still hears its window. A key that types
 * an ASCII character is kept as that character, letters in lower case
 * (' ', 'p', '1'; Return 13, Escape 27), the arrows as VD_KEY_LEFT to
 * VD_KEY_DOWN; a key held down counts once, and other keys (function
 * keys) are not kept. At most VD_KEYS_KEPT
 * wait, the oldest going first. Escape and Q also close the window, as
 * ever. Answers the oldest key and forgets it, or VD_KEY_NONE when none
 * waits; the window opening or the host closing it forgets them all. */
#define VD_KEY_NONE 0u
#define VD_KEY_LEFT 0x100u
#define VD_KEY_RIGHT 0x101u
#define VD_KEY_UP 0x102u
#define VD_KEY_DOWN 0x103u
#define VD_KEYS_KEPT 64u
uint32_t zelVdReadKey(void);

/* The window fills the screen it is on (nonzero), or goes back to its
 * size (0), the picture scaled in its shape either way. VD_OK, or
 * VD_NO_WINDOW when none is open. */
int32_t zelVdSetWindowFullScreen(uint32_t on);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VIRTUAL_DISPLAY_H */
