/*
 * zel video-overlay driver: the interface a host application sees.
 *
 * The host calls zelDriverProc(MSG_OPEN_DRIVER, 0, &table) and from then on
 * works through the DriverTable it receives and, per stream, the StreamTable
 * that OpenStream hands out. Every record is a run of little-endian 32-bit
 * words whose byte offsets are part of the interface; each begins with its
 * own size in bytes. Plain C99 (or C++), 32-bit code only.
 *
 * A typical session, as docs/host-guide.md walks through it: open the
 * driver; NegotiateFormat (the library's offer, then the host's own choice
 * tested); OpenStream (overlay placed, hidden); SetPlacement (the overlay
 * shown, and the colour key painted where it shows: nothing else paints
 * it); StartVideo (the engine started: SetPlacement stops it); for each
 * frame Lock, CopyToSurface, Unlock; SetPlacement when the window moves or
 * is resized, then StartVideo again; StopVideo; CloseStream; CloseDriver.
 *
 * Calls. Everything is process-wide: one driver open at a time, one overlay
 * surface shared by every stream, one video engine and one lock for the
 * whole driver. Failures are told by result code alone.
 *
 * Threads. The library starts none. Every call of zelDriverProc and of a
 * table entry holds one process-wide lock of the library's from its start to
 * its return, so calls from several threads (a decode thread copying frames,
 * a window thread moving the overlay) wait for each other, whichever table
 * or stream they go through, and are answered as if made one after another.
 * A call that stops the video engine (StopVideo, CloseStream, SetPlacement)
 * waits up to about 400 ms for it and holds every other thread's call that
 * long. The driver's lock (Lock, Unlock) is no means of waiting: while one
 * thread holds it, another thread's Lock and the calls that need it free
 * answer RC_LOCK_STATE, and that thread asks again later. What stays the
 * host's to keep apart: a table or stream used after another thread closed
 * it, and a record or buffer another thread changes during a call, are
 * faults as they are from one thread.
 *
 * The desktop. A mode change, a full-screen program, the lock screen or a
 * remote session takes the display's surfaces away. The first call that
 * finds them lost (Lock asks each time) restores them, or after a change of
 * mode makes them anew with the key in the new depth, tells the display
 * driver, puts the key, the overlay and its fill back as they were, and
 * goes on: the next Lock hands out the surface's memory as it is now, the
 * frame's pixels gone, and a lock record of before is refused. A call that
 * answers RC_OK whatever the display says still does; one that cannot
 * restore the surfaces says so (Lock: RC_SURFACE_LOST; SetFormat,
 * SetPlacement: RC_OVERLAY_FAILED). What the display still refuses stays
 * owed, and so does what a call asked of it that it refused (an overlay
 * update, a fill, a key): the next call that reaches the surfaces does it
 * first, and Lock hands out memory only once nothing is owed, answering
 * RC_SURFACE_LOST meanwhile, so that a frame whose calls answer RC_OK
 * shows. A surface whose IsLost fails is taken for lost, and restored. A
 * mode whose overlay cannot hold the surface leaves it owed: the streams'
 * calls that need it fail, asking the display again, until it makes one or
 * a SetPlacement the mode holds does.
 *
 * Closed tables. A close that succeeds (CloseDriver, CloseStream) frees the
 * table's memory, which is then gone: the host must not read a closed table
 * or call through it (its entries lie in freed memory), and drops the
 * pointer. A closed table passed as the argument of a live table's entry is
 * refused (RC_BAD_SIZE), unless its address has been handed out again for a
 * new table since: that check catches a stale argument; it does not make a
 * call through freed memory safe.
 *
 * Unloading. Close every stream and then the driver (CloseDriver) before
 * the library is unloaded (FreeLibrary, dlclose): the unload gives back
 * only the library's own memory and lock. What a driver left open holds,
 * its DirectDraw object and surfaces, its display context and their memory,
 * is lost for the life of the process, since none of it may be given back
 * from a DLL's unload: under Wine 8.0, 3 GDI objects, 2 handles and about
 * 10 MB of heap at each load and unload, and from the 81st on every open
 * answers RC_DIRECTDRAW_FAILED. An open that failed keeps its display
 * context (and a DirectDraw object, where it made one) for the next open,
 * whose CloseDriver gives them back.
 *
 * Checks. Unless an entry says otherwise, an operation checks in this order
 * and the first failing check decides its result: a null pointer argument
 * (RC_NULL_POINTER); a table the library did not hand out or has taken
 * back, recognised by its address before anything is read through it (a
 * closed or copied table, one of the other kind: RC_BAD_SIZE); the size word
 * of its table or record (RC_BAD_SIZE); the lock state (RC_LOCK_STATE). A
 * refused call changes nothing.
 *
 * Rectangles (ZelRect) are left, top, right, bottom, with right and bottom
 * exclusive; a rectangle is empty when right <= left or bottom <= top.
 *   frameRect       the host window's frame, in desktop pixels
 *   windowRect      the window's client area, inside frameRect; told to
 *                   the display driver
 *   surfaceRect     only its width and height count: the size of the
 *                   overlay surface, in pixels
 *   targetRect      the part of the surface that holds the picture, inside
 *                   surfaceRect, in surface pixels; told to the display driver
 *   overlaySrcRect  the part of the surface the overlay shows, inside
 *                   surfaceRect, in surface pixels
 *   overlayDstRect  where the overlay shows on the desktop, in desktop
 *                   pixels; the overlay appears only on its pixels that hold
 *                   the colour key, which SetPlacement paints there
 *   the copies'     surfaceRect in surface pixels, bufferRect in the
 *   rectangles      host buffer's pixels
 */
#ifndef ZEL_DRIVER_API_H
#define ZEL_DRIVER_API_H

#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "driver_api.h needs C99 or later (for example -std=c99): it uses <stdint.h> and static inline"
#else /* the rest of the header, for C99 and C++ alone */

#include <stddef.h>
#include <stdint.h>

/* The records' words are the pointers' size: the first and only message of
 * a build for another size, in C99 as in C11 and C++. */
#if defined(UINTPTR_MAX) && UINTPTR_MAX != 0xFFFFFFFFu
#error "the driver interface is 32-bit: build with -m32 (pointers must be 4 bytes)"
#else /* the rest of the header, for 32-bit code alone */

#if defined(_WIN32)
#include <windows.h>
#endif

/* ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR, ZEL_VERSION_PATCH, ZEL_VERSION_STRING
 * and ZEL_LIBRARY_FILE, the file name a host loads. */
#include "zel_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The export and every table entry use this convention: __stdcall on 32-bit
 * Windows, the platform's default elsewhere. */
#if defined(_WIN32)
#define ZEL_CALL __stdcall
#else
#define ZEL_CALL
#endif

#if defined(__cplusplus)
#define ZEL_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZEL_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define ZEL_ASSERT_JOIN2(a, b) a##b
#define ZEL_ASSERT_JOIN(a, b) ZEL_ASSERT_JOIN2(a, b)
/* C99 takes no typedef twice: the counter keeps apart asserts that lie on
 * the same line of two headers. */
#ifdef __COUNTER__
#define ZEL_ASSERT_ID __COUNTER__
#else
#define ZEL_ASSERT_ID __LINE__
#endif
#define ZEL_ASSERT(cond, msg) typedef char ZEL_ASSERT_JOIN(zel_assert_, ZEL_ASSERT_ID)[(cond) ? 1 : -1]
#endif

ZEL_ASSERT(sizeof(void *) == 4, "the driver interface is 32-bit: build with -m32 (pointers must be 4 bytes)");

/* ---- Messages and result codes ------------------------------------------ */

/* The one message zelDriverProc understands. */
#define MSG_OPEN_DRIVER 0x4001

#define RC_OK 0
#define RC_UNKNOWN_MESSAGE (-1)
#define RC_OVERLAY_FAILED (-3)
#define RC_DIRECTDRAW_FAILED (-4)
#define RC_NULL_POINTER (-5)
#define RC_BAD_SIZE (-6)
#define RC_NOT_SUPPORTED (-7)
#define RC_SURFACE_LOST (-8)
#define RC_NO_MEMORY (-9)
#define RC_NO_VIDEO_MEMORY (-10)
#define RC_BAD_REQUEST (-11)
#define RC_BAD_FLAGS (-12)
#define RC_BAD_OPTION (-13)
#define RC_BAD_PIXEL_FORMAT (-14)
#define RC_BAD_PLACEMENT (-17)
#define RC_LOCK_STATE (-18)
#define RC_TOO_WIDE (-21)
#define RC_STREAMS_OPEN (-24)

/* Storage of the calling thread's own, where the compiler has it. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZEL_THREAD_LOCAL thread_local
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZEL_THREAD_LOCAL _Thread_local
#elif defined(__GNUC__)
#define ZEL_THREAD_LOCAL __thread
#elif defined(_MSC_VER)
#define ZEL_THREAD_LOCAL __declspec(thread)
#endif

/* Holds every text zelResultNameInto writes, its terminator included. */
#define ZEL_RESULT_NAME_SIZE 32u

/* The name of a result code, for messages: a string constant
 * ("RC_LOCK_STATE") for a code; for a value that is none, "unknown result
 * -42" written into buffer (size bytes, cut short to fit, terminated) and
 * buffer returned, or "unknown result" alone without a buffer. Never NULL. */
static inline const char *zelResultNameInto(int32_t rc, char *buffer, size_t size) {
    static const char unknown[] = "unknown result ";
    switch (rc) {
    case RC_OK: return "RC_OK";
    case RC_UNKNOWN_MESSAGE: return "RC_UNKNOWN_MESSAGE";
    case RC_OVERLAY_FAILED: return "RC_OVERLAY_FAILED";
    case RC_DIRECTDRAW_FAILED: return "RC_DIRECTDRAW_FAILED";
    case RC_NULL_POINTER: return "RC_NULL_POINTER";
    case RC_BAD_SIZE: return "RC_BAD_SIZE";
    case RC_NOT_SUPPORTED: return "RC_NOT_SUPPORTED";
    case RC_SURFACE_LOST: return "RC_SURFACE_LOST";
    case RC_NO_MEMORY: return "RC_NO_MEMORY";
    case RC_NO_VIDEO_MEMORY: return "RC_NO_VIDEO_MEMORY";
    case RC_BAD_REQUEST: return "RC_BAD_REQUEST";
    case RC_BAD_FLAGS: return "RC_BAD_FLAGS";
    case RC_BAD_OPTION: return "RC_BAD_OPTION";
    case RC_BAD_PIXEL_FORMAT: return "RC_BAD_PIXEL_FORMAT";
    case RC_BAD_PLACEMENT: return "RC_BAD_PLACEMENT";
    case RC_LOCK_STATE: return "RC_LOCK_STATE";
    case RC_TOO_WIDE: return "RC_TOO_WIDE";
    case RC_STREAMS_OPEN: return "RC_STREAMS_OPEN";
    default: break;
    }
    if (buffer == NULL || size == 0) {
        return "unknown result";
    }
    /* The text from its last digit back, then as much of it as fits. */
    char text[ZEL_RESULT_NAME_SIZE];
    size_t at = sizeof text - 1, i;
    uint32_t magnitude = rc < 0 ? 0u - (uint32_t)rc : (uint32_t)rc;
    text[at] = '\0';
    do {
        text[--at] = (char)('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (rc < 0) {
        text[--at] = '-';
    }
    for (i = sizeof unknown - 1; i > 0; --i) {
        text[--at] = unknown[i - 1];
    }
    for (i = 0; i + 1 < size && text[at + i] != '\0'; ++i) {
        buffer[i] = text[at + i];
    }
    buffer[i] = '\0';
    return buffer;
}

/* The name of a result code, for messages, as zelResultNameInto gives it;
 * never NULL. A code's name is a string constant. The text for a value that
 * is none lies in storage of the calling thread's own, valid until that
 * thread's next zelResultName of such a value (to keep several, give each
 * a buffer of its own through zelResultNameInto); with a compiler that has
 * no such storage it is "unknown result" alone. */
static inline const char *zelResultName(int32_t rc) {
#ifdef ZEL_THREAD_LOCAL
    static ZEL_THREAD_LOCAL char text[ZEL_RESULT_NAME_SIZE];
    return zelResultNameInto(rc, text, sizeof text);
#else
    return zelResultNameInto(rc, NULL, 0);
#endif
}

/* QueryStatus answers these, which are not result codes. */
#define QUERY_NULL_TABLE 0    /* the table was null */
#define QUERY_MODE_ON 1       /* bit 0 of the display driver's mode word is set */
#define QUERY_MODE_OFF 2      /* it is clear */

/* ---- Values of the records ------------------------------------------------ */

/* The size words. */
#define DRIVER_TABLE_SIZE 32u /* the size word, the six entries and the zero word */
#define STREAM_TABLE_SIZE 64u /* the size word, fourteen entries and the zero word */
#define STREAM_FORMAT_SIZE 436u
#define CAPABILITY_BLOCK_SIZE 248u
#define LOCK_INFO_SIZE 20u

/* No longer a limit: streams open as long as memory lasts. Kept for hosts
 * that name it; it was the number of streams open at once. */
#define MAX_OPEN_STREAMS 32

/* NegotiateFormat's request word: a set bit proposes the field's value for
 * testing, a clear bit asks for the library's answer. Other bits are ignored. */
#define REQ_TAG 0x01u          /* formatTag */
#define REQ_FLAGS 0x02u        /* flags */
#define REQ_OPTIONS 0x04u      /* optionSet */
#define REQ_PIXEL_FORMAT 0x08u /* pixelFormat */
#define REQ_PLACEMENT 0x40u    /* placement, tested against the display's limits */

/* StreamFormat.formatTag: the only tag there is. */
#define FORMAT_TAG 8u

/* StreamFormat.flags. A host's choice holds at least one bit of FLAGS_MASK
 * and not both bits of either pair; the library's own answer is FLAGS_MASK. */
#define FLAG_MODE_ON 0x001u       /* without FLAG_MODE_OFF: the display driver's overlay mode is 1, else 0 */
#define FLAG_MODE_OFF 0x002u      /* the other half of FLAGS_MODE_PAIR */
#define FLAG_SPARE_4 0x004u       /* accepted and carried; nothing reads it */
#define FLAG_SPARE_8 0x008u       /* accepted and carried; nothing reads it */
#define FLAG_OWN_COLOR_KEY 0x100u /* with keySelect KEY_SELECT_OWN: the key is the format's colorKey */
#define FLAG_PAIR_LOW 0x200u      /* one half of FLAGS_LOW_HIGH_PAIR; nothing else reads it */
#define FLAG_PAIR_HIGH 0x400u     /* the other half */
#define FLAGS_MASK 0x70Fu         /* every bit that means anything; others are cleared in an answer */
#define FLAGS_MODE_PAIR (FLAG_MODE_ON | FLAG_MODE_OFF)
#define FLAGS_LOW_HIGH_PAIR (FLAG_PAIR_LOW | FLAG_PAIR_HIGH)

/* StreamFormat.keySelect: this value with FLAG_OWN_COLOR_KEY selects the
 * format's own colorKey; any other value, or no such flag, the default. */
#define KEY_SELECT_OWN 0u
/* The destination colour key (magenta) unless the format selects its own;
 * the library puts it into effect as 0xF81F on a 16-bit display and as 253
 * on an 8-bit one (where any key above 255 becomes 253). */
#define DEFAULT_COLOR_KEY 0xFF00FFu

/* StreamFormat.optionSet: the library answers OPTIONS_ALL, a host chooses
 * exactly one. Nothing but NegotiateFormat reads it. */
#define OPTION_1 0x1u
#define OPTION_2 0x2u
#define OPTION_4 0x4u
#define OPTIONS_ALL 0x7u

/* StreamFormat.pixelFormat: the library answers PIXEL_FORMATS_ALL, a host
 * chooses exactly one. Both RGB values ask for an RGB overlay surface in
 * the display's own layout. Every pixel is BYTES_PER_PIXEL bytes. */
#define PIXEL_FORMAT_RGB_1 0x1u
#define PIXEL_FORMAT_RGB_2 0x2u
#define PIXEL_FORMAT_YUY2 0x4u /* Y0 U Y1 V: two pixels in four bytes */
#define PIXEL_FORMATS_ALL 0x7u
#define BYTES_PER_PIXEL 2u

/* StreamFormat.capabilityBits: the library's fixed answer. */
#define CAPABILITY_BITS 0x3303u

/* Overlay surface widths are counted in whole groups of this many pixels
 * when REQ_PLACEMENT tests a placement against the display's memory and
 * widest surface. */
#define SURFACE_WIDTH_ALIGN 4u

/* ---- Records ------------------------------------------------------------ */

/* Four signed 32-bit words; right and bottom are exclusive. On Windows it is
 * the platform's own RECT; elsewhere its members have RECT's type too (LONG,
 * a 32-bit long), so code that compiles against one compiles against both. */
#if defined(_WIN32)
typedef RECT ZelRect;
#else
typedef struct ZelRect {
    long left;
    long top;
    long right;
    long bottom;
} ZelRect;
#endif
ZEL_ASSERT(sizeof(ZelRect) == 16, "ZelRect is four 32-bit words");

/* The capability block: 62 words that NegotiateFormat writes whole into
 * every answer it completes. Four come from the display: its two extents
 * (extentA and extentB of the display driver's DisplayInfo,
 * escape_protocol.h), as they are and less 1, modulo 2^32. Every other word
 * is a constant of the library's, the same on every display and at every
 * call: a host may rely on that, and on no meaning of theirs. The library
 * never reads the block back.
 *
 * The limits that refuse a placement are not in the block. They are two
 * words of the display driver's DisplayInfo, read at every driver open:
 *   maxSurfaceWidth  the widest overlay surface, in pixels. NegotiateFormat
 *                    with REQ_PLACEMENT answers RC_TOO_WIDE for a
 *                    surfaceRect wider, its width rounded up to
 *                    SURFACE_WIDTH_ALIGN (zelSurfaceWidth).
 *   overlayMemory    the overlay memory, in bytes. NegotiateFormat with
 *                    REQ_PLACEMENT answers RC_NO_VIDEO_MEMORY for a surface
 *                    that needs more (zelSurfaceBytes).
 * A surface the display itself refuses, wider or larger than it can make
 * (its rows may be padded past what zelSurfaceBytes counts), fails
 * OpenStream with RC_OVERLAY_FAILED, and SetPlacement with
 * RC_NO_VIDEO_MEMORY or RC_SURFACE_LOST. On the virtual display a host
 * learns the limits from zelVdGetConfig, from the trace file
 * (ZEL_VD_TRACE, which shows the driver's DisplayInfo and every refusal
 * with its numbers), and from zelVdExplainFormat or the zel-explain
 * command, which say which check refuses a format and why
 * (virtual_display.h). */
typedef struct CapabilityBlock {
    uint32_t size;              /* CAPABILITY_BLOCK_SIZE */
    uint32_t fixedPairs[10][2]; /* ten pairs, each a constant and then 2 */
    uint32_t zerosAfterPairs[3];
    uint32_t fixedWords[28];
    uint32_t extentALess1; /* extentA - 1: 0xFFFFFFFF for an extentA of 0 */
    uint32_t extentBLess1; /* extentB - 1 */
    uint32_t fixed216;
    uint32_t extentA;
    uint32_t fixed224;
    uint32_t extentB;
    uint32_t zerosAtEnd[4];
} CapabilityBlock;

/* Six rectangles, as the header's opening comment describes them. The
 * library never changes a placement. */
typedef struct PlacementBlock {
    uint32_t reservedHead;
    ZelRect frameRect;
    ZelRect windowRect;
    ZelRect surfaceRect;
    ZelRect targetRect;
    ZelRect overlaySrcRect;
    ZelRect overlayDstRect;
    uint32_t reservedTail[7];
} PlacementBlock;

/* What NegotiateFormat's REQ_PLACEMENT test counts of a placement's
 * surface, for comparing with the display's limits (see CapabilityBlock):
 * the width, surfaceRect's rounded up to SURFACE_WIDTH_ALIGN, against
 * maxSurfaceWidth; the bytes, that width times the rows times
 * BYTES_PER_PIXEL, against overlayMemory. Both are 0 for an empty
 * rectangle and UINT64_MAX for a count past 64 bits; the test refuses a
 * surface of more than UINT32_MAX bytes as RC_BAD_PLACEMENT. */
static inline uint64_t zelSurfaceWidth(const ZelRect *surfaceRect) {
    const int64_t span = (int64_t)surfaceRect->right - (int64_t)surfaceRect->left;
    return span <= 0 ? 0u : ((uint64_t)span + SURFACE_WIDTH_ALIGN - 1u) & ~(uint64_t)(SURFACE_WIDTH_ALIGN - 1u);
}
static inline uint64_t zelSurfaceBytes(const ZelRect *surfaceRect) {
    const int64_t rows = (int64_t)surfaceRect->bottom - (int64_t)surfaceRect->top;
    const uint64_t width = zelSurfaceWidth(surfaceRect);
    if (rows <= 0 || width == 0) {
        return 0u;
    }
    return width > UINT64_MAX / BYTES_PER_PIXEL / (uint64_t)rows ? UINT64_MAX
                                                                 : width * (uint64_t)rows * BYTES_PER_PIXEL;
}

/* Words named reserved are carried through unchanged: negotiation answers
 * hold the input's, GetFormat gives back what the host set. */
typedef struct StreamFormat {
    uint32_t size;      /* STREAM_FORMAT_SIZE */
    uint32_t keySelect; /* KEY_SELECT_OWN, with FLAG_OWN_COLOR_KEY: the key is colorKey */
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t formatTag; /* FORMAT_TAG */
    uint32_t reserved3;
    uint32_t reserved4;
    uint32_t optionSet; /* one of OPTION_1, OPTION_2, OPTION_4; the library answers OPTIONS_ALL */
    uint32_t reserved5;
    uint32_t pixelFormat;    /* one of the PIXEL_FORMAT_ values; the library answers PIXEL_FORMATS_ALL */
    uint32_t clearedWord;    /* the library answers 0 */
    uint32_t flags;          /* FLAG_ bits within FLAGS_MASK */
    uint32_t capabilityBits; /* the library answers CAPABILITY_BITS */
    uint32_t colorKey;       /* the key asked for; the library answers DEFAULT_COLOR_KEY */
    uint32_t reserved6;
    CapabilityBlock capabilities; /* written by NegotiateFormat, never read */
    PlacementBlock placement;
} StreamFormat;

/* Filled by Lock; read by the copy operations, which take it unchanged. */
typedef struct LockInfo {
    uint32_t size; /* LOCK_INFO_SIZE */
    uint32_t reserved0;
    uint16_t reserved1;
    uint16_t hostReserved; /* Lock leaves this as the host wrote it */
    void *surfaceAddress;  /* the overlay surface's first byte */
    int32_t pitch;         /* bytes from one surface row to the next */
} LockInfo;

/* ---- Operation tables --------------------------------------------------- */

typedef struct DriverTable DriverTable;
typedef struct StreamTable StreamTable;

/* Handed out by zelDriverProc; valid until CloseDriver succeeds. Each entry
 * takes the table first; QueryStatus and NegotiateFormat read nothing
 * through it and answer any table that is not null. */
struct DriverTable {
    uint32_t size; /* DRIVER_TABLE_SIZE */

    /* Closes the driver: releases the DirectDraw objects and the overlay
     * surface, deletes the display's device context and frees the table,
     * whose memory is then gone: the host must not read it or call through
     * it again.
     * Requires: no stream open.
     * RC_OK, RC_NULL_POINTER, RC_BAD_SIZE (not the open driver's table, or
     * its size word not DRIVER_TABLE_SIZE), RC_STREAMS_OPEN. On failure
     * nothing changes and the table stays valid. */
    int32_t(ZEL_CALL *CloseDriver)(DriverTable *table);

    /* The display driver's mode: QUERY_MODE_ON or QUERY_MODE_OFF, read from
     * the display at every call; QUERY_NULL_TABLE for a null table. Only null
     * is checked. Changes nothing; any state. With no driver open, and no
     * failed open's device context left, there is no display to ask:
     * QUERY_MODE_OFF. */
    int32_t(ZEL_CALL *QueryStatus)(DriverTable *table);

    /* Copies input into output (all STREAM_FORMAT_SIZE bytes; the two may be
     * the same record), then settles formatTag, flags, optionSet and
     * pixelFormat in that order: tests the input's value where the request
     * word proposes it, else writes the library's answer. A complete answer
     * also holds capabilityBits CAPABILITY_BITS, clearedWord 0, colorKey
     * DEFAULT_COLOR_KEY and the capability block; with REQ_PLACEMENT the
     * placement is then tested. Changes no state of the driver or a stream;
     * any state.
     * RC_OK; RC_BAD_REQUEST (a null argument or an input size other than
     * STREAM_FORMAT_SIZE: output untouched; a proposed formatTag other than
     * FORMAT_TAG); RC_BAD_FLAGS (a proposed flags word with both bits of a
     * pair or no bit of FLAGS_MASK); RC_BAD_OPTION, RC_BAD_PIXEL_FORMAT (a
     * proposal that is not exactly one choice; the field gets the library's
     * set); RC_BAD_PLACEMENT (an empty rectangle, a windowRect outside
     * frameRect, a targetRect or overlaySrcRect outside surfaceRect, or a
     * rectangle or surface too large to measure in 32 bits);
     * RC_NO_VIDEO_MEMORY (the surface, its width rounded up to
     * SURFACE_WIDTH_ALIGN, needs more than the display's overlay memory);
     * RC_TOO_WIDE (that width exceeds the display's widest surface). A failure
     * leaves the answer as far as it got: fields up to the failing one
     * settled, later ones still the input's; a failed placement leaves the
     * complete answer. */
    int32_t(ZEL_CALL *NegotiateFormat)(DriverTable *table, uint32_t request, const StreamFormat *input,
                                       StreamFormat *output);

    /* Opens a stream for format, which need not have been negotiated: the
     * first stream creates the overlay surface at surfaceRect's size, later
     * ones share the surface at its present size. Sets the colour key,
     * places the overlay at the format's placement, hidden, and writes the
     * new stream to *stream. The engine is not started. Any lock state,
     * except on a display that gives the surface's address only under the
     * surface's own lock: there the lock must not be held (RC_LOCK_STATE).
     * RC_OK, RC_NULL_POINTER, RC_BAD_SIZE (not the open driver's table, or
     * format size not STREAM_FORMAT_SIZE), RC_BAD_PIXEL_FORMAT (not exactly
     * one pixel format), RC_NO_MEMORY (no memory for the stream; there is
     * no other limit to the streams open),
     * RC_OVERLAY_FAILED (the surface could not be made, shared or described,
     * or the overlay could not be placed). On failure *stream is not written
     * and no stream is counted; a failure in placing the overlay leaves the
     * new colour key and overlay rectangles in effect. */
    int32_t(ZEL_CALL *OpenStream)(DriverTable *table, const StreamFormat *format, StreamTable **stream);

    /* Not supported: RC_NOT_SUPPORTED, whatever the arguments. */
    int32_t(ZEL_CALL *Unsupported5)(DriverTable *table, uint32_t argument);
    int32_t(ZEL_CALL *Unsupported6)(DriverTable *table, uint32_t argument);

    uint32_t zero;
    /* The allocation behind this table, written at open; nothing reads it
     * back: CloseDriver frees the table it handed out, whatever this word
     * holds. */
    void *blockHandle;
};

/* Handed out by OpenStream; valid until CloseStream succeeds, which frees
 * its memory (see "Closed tables" above). Any other pointer passed to an
 * entry (a closed stream, a copy of a table, the driver's table) answers
 * RC_BAD_SIZE. The engine, the overlay, the surface and the lock are the
 * driver's, shared by every stream. */
struct StreamTable {
    uint32_t size; /* STREAM_TABLE_SIZE */

    /* Stops the engine (waiting up to about 400 ms for it, as StopVideo),
     * hides the overlay for every stream and frees the stream, whose table
     * the host must not call through again. The overlay surface stays for
     * the next stream.
     * Requires: no lock. RC_OK or a check's code. */
    int32_t(ZEL_CALL *CloseStream)(StreamTable *stream);

    /* Starts the video engine. Requires: no lock. RC_OK or a check's code. */
    int32_t(ZEL_CALL *StartVideo)(StreamTable *stream);

    /* Stops the video engine, first waiting twice, up to 200 ms each, for it
     * to reach its blank. Requires: no lock. RC_OK or a check's code. */
    int32_t(ZEL_CALL *StopVideo)(StreamTable *stream);

    /* Shows or hides the overlay at the rectangles last placed. Requires: no
     * lock. RC_OK or a check's code, whatever the display answered. */
    int32_t(ZEL_CALL *ShowOverlay)(StreamTable *stream);
    int32_t(ZEL_CALL *HideOverlay)(StreamTable *stream);

    /* Writes the format last given to OpenStream or SetFormat, with
     * capabilityBits CAPABILITY_BITS, into format (STREAM_FORMAT_SIZE
     * bytes). Its placement is that format's, not SetPlacement's.
     * Requires: no lock. RC_OK or a check's code (a null format:
     * RC_NULL_POINTER). */
    int32_t(ZEL_CALL *GetFormat)(StreamTable *stream, StreamFormat *format);

    /* Puts format into effect: the colour key, the overlay placed at its
     * placement and hidden. Nothing of it is tested, and the surface keeps
     * its size and pixel format. Requires: no lock.
     * RC_OK, a check's code (a null format: RC_NULL_POINTER), or
     * RC_OVERLAY_FAILED when the overlay could not be placed; the new format
     * and key are in effect all the same. */
    int32_t(ZEL_CALL *SetFormat)(StreamTable *stream, const StreamFormat *format);

    /* Not supported: RC_NOT_SUPPORTED, whatever the arguments. */
    int32_t(ZEL_CALL *Unsupported8)(StreamTable *stream, uint32_t a, uint32_t b);

    /* Moves and resizes the overlay: stops the engine (waiting as
     * StopVideo), makes the surface again when surfaceRect's size differs
     * from the surface's (or when there is no surface), shows the overlay at
     * the new rectangles and paints overlayDstRect with the colour key. The
     * engine stays stopped: the host calls StartVideo. The stream's format
     * keeps its placement. The size word is not checked.
     * Requires: no lock. RC_OK; RC_NULL_POINTER (stream or placement null);
     * RC_BAD_SIZE (not a stream the library handed out); RC_LOCK_STATE;
     * RC_NO_VIDEO_MEMORY (the new size was refused and the surface made
     * again at the old size, or the new surface could not be described);
     * RC_SURFACE_LOST (the surface could be made at neither size: there is
     * none until a SetPlacement succeeds); RC_OVERLAY_FAILED (the overlay
     * could not be shown, the key not painted, or the key not set on the
     * display: the next call that reaches the surfaces tries again). After a
     * resize that failed the overlay is not shown. The key is painted where
     * overlayDstRect lies on the desktop: a window partly off it shows the
     * video on its part on it, one wholly off paints nothing, and neither
     * fails. */
    int32_t(ZEL_CALL *SetPlacement)(StreamTable *stream, const PlacementBlock *placement);

    /* Takes the driver's one lock and fills info: size LOCK_INFO_SIZE, the
     * reserved words 0, the surface's address and pitch (hostReserved is
     * left alone). It first asks whether the display took the surfaces away
     * and restores them (see "The desktop" above), and does what is still
     * owed: a restore or a remake cut short, a surface that a resize or a new
     * stream could not describe (told to the display driver once described),
     * the key, the overlay and its fill that a loss took or a call the
     * display refused left undone; on a display that gives the address only
     * under the surface's own lock it then takes that lock, waiting, and
     * hands out its address and pitch. Requires: no lock.
     * RC_OK, a check's code (a null info: RC_NULL_POINTER), or
     * RC_SURFACE_LOST when there is no surface, it cannot be made or
     * described, the surfaces could not be restored, the display still
     * refuses what is owed, or it refuses the surface's lock: the next Lock
     * tries again. */
    int32_t(ZEL_CALL *Lock)(StreamTable *stream, LockInfo *info);

    /* Gives the lock back, through any stream, and with it the surface's
     * own lock where Lock took one. Requires: the lock. RC_OK, a check's
     * code, or RC_SURFACE_LOST when the display would not take the surface's
     * own lock back: the host's lock is given back all the same (copy no
     * more; Lock again), and the library gives the surface's back before it
     * next takes it. */
    int32_t(ZEL_CALL *Unlock)(StreamTable *stream);

    /* Copy a rectangle of pixels between the surface and a host buffer, one
     * row move at a time: surfaceRect's width and height set the size, and
     * of bufferRect only left and, by the stride's sign, top (stride >= 0)
     * or bottom (stride < 0: rows bottom first; the surface's top row pairs
     * with buffer row bottom - 1) are read. stride is the signed distance in
     * bytes between buffer rows (0: one row for all). The library does not
     * know the buffer's size: the host keeps every row the copy reaches
     * inside it. A YUY2 row holds whole pairs (Y0 U Y1 V): on a surface of
     * odd width surfaceRect may reach one pixel past the width, the second
     * half of the last pair, whose V byte the last pixel shows; that pixel
     * itself is never shown. Without it the last pixel's colour is not the
     * host's.
     * Requires: the lock, and info as Lock filled it for the present
     * surface. RC_OK (an empty surfaceRect copies nothing); RC_NULL_POINTER
     * (any pointer null); RC_BAD_SIZE (not a live stream, its size word, or
     * info size not LOCK_INFO_SIZE); RC_LOCK_STATE (no lock, no surface, or
     * info's address or pitch not the present surface's, as after a resize:
     * lock again);
     * RC_BAD_PLACEMENT (surfaceRect reaches outside the surface, its last
     * YUY2 pair included). On failure
     * nothing is copied. */
    int32_t(ZEL_CALL *CopyFromSurface)(StreamTable *stream, const LockInfo *info, const ZelRect *surfaceRect,
                                       void *buffer, int32_t stride, const ZelRect *bufferRect);
    int32_t(ZEL_CALL *CopyToSurface)(StreamTable *stream, const void *buffer, int32_t stride,
                                     const ZelRect *surfaceRect, const LockInfo *info, const ZelRect *bufferRect);

    /* Not supported: RC_NOT_SUPPORTED, whatever the argument. */
    int32_t(ZEL_CALL *Unsupported14)(StreamTable *stream, uint32_t a);
    uint32_t zero;
};

/* The library's one export. MSG_OPEN_DRIVER opens the driver against the
 * display and writes its table to *table; argument is never read.
 * Requires: no driver open.
 * RC_OK; RC_UNKNOWN_MESSAGE (any other message); RC_NULL_POINTER (table
 * null); RC_OVERLAY_FAILED (the display offers no overlay, its device
 * context cannot be made, its driver answers no escape, or a driver is
 * already open: what an earlier open left stays as it was);
 * RC_DIRECTDRAW_FAILED; RC_NO_MEMORY. On failure *table is not written and
 * no driver is open. */
#if defined(_WIN32)
#define ZEL_EXPORT
#else
#define ZEL_EXPORT __attribute__((visibility("default")))
#endif
ZEL_EXPORT int32_t ZEL_CALL zelDriverProc(uint32_t message, uint32_t argument, DriverTable **table);
typedef int32_t(ZEL_CALL *ZelDriverProcFn)(uint32_t message, uint32_t argument, DriverTable **table);

/* ---- Layout ------------------------------------------------------------- */

#define ZEL_AT(type, member, offset) ZEL_ASSERT(offsetof(type, member) == (offset), #type "." #member)

ZEL_ASSERT(sizeof(CapabilityBlock) == CAPABILITY_BLOCK_SIZE, "CapabilityBlock size");
ZEL_AT(CapabilityBlock, fixedPairs, 4);
ZEL_AT(CapabilityBlock, zerosAfterPairs, 84);
ZEL_AT(CapabilityBlock, fixedWords, 96);
ZEL_AT(CapabilityBlock, extentALess1, 208);
ZEL_AT(CapabilityBlock, extentBLess1, 212);
ZEL_AT(CapabilityBlock, fixed216, 216);
ZEL_AT(CapabilityBlock, extentA, 220);
ZEL_AT(CapabilityBlock, fixed224, 224);
ZEL_AT(CapabilityBlock, extentB, 228);
ZEL_AT(CapabilityBlock, zerosAtEnd, 232);
ZEL_ASSERT(sizeof(PlacementBlock) == 128, "PlacementBlock size");
ZEL_AT(PlacementBlock, frameRect, 4);
ZEL_AT(PlacementBlock, windowRect, 20);
ZEL_AT(PlacementBlock, surfaceRect, 36);
ZEL_AT(PlacementBlock, targetRect, 52);
ZEL_AT(PlacementBlock, overlaySrcRect, 68);
ZEL_AT(PlacementBlock, overlayDstRect, 84);
ZEL_AT(PlacementBlock, reservedTail, 100);

ZEL_ASSERT(sizeof(StreamFormat) == STREAM_FORMAT_SIZE, "StreamFormat size");
ZEL_AT(StreamFormat, keySelect, 4);
ZEL_AT(StreamFormat, reserved1, 8);
ZEL_AT(StreamFormat, reserved2, 12);
ZEL_AT(StreamFormat, formatTag, 16);
ZEL_AT(StreamFormat, reserved3, 20);
ZEL_AT(StreamFormat, reserved4, 24);
ZEL_AT(StreamFormat, optionSet, 28);
ZEL_AT(StreamFormat, reserved5, 32);
ZEL_AT(StreamFormat, pixelFormat, 36);
ZEL_AT(StreamFormat, clearedWord, 40);
ZEL_AT(StreamFormat, flags, 44);
ZEL_AT(StreamFormat, capabilityBits, 48);
ZEL_AT(StreamFormat, colorKey, 52);
ZEL_AT(StreamFormat, reserved6, 56);
ZEL_AT(StreamFormat, capabilities, 60);
ZEL_AT(StreamFormat, placement, 308);

ZEL_ASSERT(sizeof(LockInfo) == LOCK_INFO_SIZE, "LockInfo size");
ZEL_AT(LockInfo, reserved0, 4);
ZEL_AT(LockInfo, reserved1, 8);
ZEL_AT(LockInfo, hostReserved, 10);
ZEL_AT(LockInfo, surfaceAddress, 12);
ZEL_AT(LockInfo, pitch, 16);

/* The block behind a driver table is four bytes longer than its size word
 * says: the handle is not counted. */
ZEL_ASSERT(sizeof(DriverTable) == DRIVER_TABLE_SIZE + 4, "DriverTable block size");
ZEL_AT(DriverTable, CloseDriver, 4);
ZEL_AT(DriverTable, QueryStatus, 8);
ZEL_AT(DriverTable, NegotiateFormat, 12);
ZEL_AT(DriverTable, OpenStream, 16);
ZEL_AT(DriverTable, Unsupported5, 20);
ZEL_AT(DriverTable, Unsupported6, 24);
ZEL_AT(DriverTable, zero, 28);
ZEL_AT(DriverTable, blockHandle, DRIVER_TABLE_SIZE);

ZEL_ASSERT(sizeof(StreamTable) == STREAM_TABLE_SIZE, "StreamTable size");
ZEL_AT(StreamTable, CloseStream, 4);
ZEL_AT(StreamTable, StartVideo, 8);
ZEL_AT(StreamTable, StopVideo, 12);
ZEL_AT(StreamTable, ShowOverlay, 16);
ZEL_AT(StreamTable, HideOverlay, 20);
ZEL_AT(StreamTable, GetFormat, 24);
ZEL_AT(StreamTable, SetFormat, 28);
ZEL_AT(StreamTable, Unsupported8, 32);
ZEL_AT(StreamTable, SetPlacement, 36);
ZEL_AT(StreamTable, Lock, 40);
ZEL_AT(StreamTable, Unlock, 44);
ZEL_AT(StreamTable, CopyFromSurface, 48);
ZEL_AT(StreamTable, CopyToSurface, 52);
ZEL_AT(StreamTable, Unsupported14, 56);
ZEL_AT(StreamTable, zero, 60);

#ifdef __cplusplus
}
#endif

#endif /* 32-bit code */
#endif /* C99 or C++ */
#endif /* ZEL_DRIVER_API_H */
