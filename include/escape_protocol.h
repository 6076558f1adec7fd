/*
 * zel's escape protocol: the six private escapes the library sends with
 * ExtEscape on the display's device context, the blocks they carry and the
 * words the display driver answers with. A display driver that serves zel
 * includes this header, as the library and the virtual display do. Plain C99
 * (or C++); every word is 32 bits, little-endian.
 *
 * The library examines no escape's result and reads each reply block as the
 * display driver left it. Every reply block is cleared before its escape,
 * so a driver that writes no reply answers 0: for DisplayInfo a present
 * word of 0, and no driver opens.
 *
 * A display driver answers ExtEscape as display drivers do: 1 for one of
 * the six that it took, -1 for one whose block it reads or writes is
 * missing or shorter than the table below gives (taking nothing and
 * writing nothing), and 0 for an escape it does not know.
 */
#ifndef ZEL_ESCAPE_PROTOCOL_H
#define ZEL_ESCAPE_PROTOCOL_H

/* uint32_t, ZelRect and the layout asserts. */
#include "driver_api.h"

/* 'Z' 'E' 'L' in the three high bytes, the function number in the low byte. */
#define ESC_GET_INFO 0x5A454C01u      /* out: DisplayInfo (32 bytes), at every driver open and display mode change */
#define ESC_GET_MODE 0x5A454C02u      /* out: the mode word (4), at every QueryStatus */
#define ESC_SET_RUN_STATE 0x5A454C03u /* in: the run-state word (4) */
#define ESC_POLL_STATUS 0x5A454C04u   /* in: a poll word of no defined content (4); out: the status word (4) */
#define ESC_SURFACE_READY 0x5A454C05u /* no blocks: a new stream's overlay surface, or one restored, is described */
#define ESC_SET_OVERLAY 0x5A454C06u   /* in: OverlayParams (56), each time a placement is applied or restored */

/* The mode word: only this bit is read (set: QUERY_MODE_ON). */
#define MODE_WORD_ON 0x01u

/* The run-state word, passed whole. A word with RUN_STATE_STOP's bit is sent
 * only after the two stop waits below. */
#define RUN_STATE_RUN 0  /* StartVideo */
#define RUN_STATE_STOP 1 /* StopVideo, CloseStream, SetPlacement */

/* The status word: the first stop wait ends when STATUS_VBLANK is set, the
 * second when STATUS_ACTIVE is clear; no other bit is read. */
#define STATUS_ACTIVE 0x01u
#define STATUS_VBLANK 0x08u

/* Each stop wait gives up after this many milliseconds of timeGetTime, and
 * the stop is sent all the same. Between two polls the library gives the
 * processor up (a Sleep of 0). */
#define RUN_STATE_WAIT_MS 200u

typedef struct DisplayInfo {
    uint32_t present; /* 0: the display offers no overlay, and no driver opens */
    uint32_t extentA; /* a display limit the library does not interpret: handed to the host in the capability block */
    uint32_t extentB; /* another, likewise */
    uint32_t reserved0;
    uint32_t displayBits;     /* bits per pixel of the display mode */
    uint32_t maxSurfaceWidth; /* the widest overlay surface, in pixels */
    uint32_t overlayMemory;   /* overlay memory, in bytes */
    uint32_t reserved1;
} DisplayInfo;
ZEL_ASSERT(sizeof(DisplayInfo) == 32, "DisplayInfo");
ZEL_AT(DisplayInfo, extentA, 4);
ZEL_AT(DisplayInfo, displayBits, 16);
ZEL_AT(DisplayInfo, maxSurfaceWidth, 20);
ZEL_AT(DisplayInfo, overlayMemory, 24);

/* The overlay as a placement puts it, and the surface behind it. */
typedef struct OverlayParams {
    ZelRect windowRect;      /* the placement's windowRect */
    ZelRect targetRect;      /* the placement's targetRect */
    int32_t minWidth;        /* the smaller of targetRect's and overlayDstRect's widths, unclamped */
    int32_t minHeight;       /* the smaller of their heights, likewise */
    int32_t bytesPerPixel;   /* BYTES_PER_PIXEL (2): every pixel the library makes is two bytes */
    int32_t pitch;           /* bytes from one surface row to the next */
    uint32_t surfaceAddress; /* the surface's first byte */
    /* 1 when the stream's flags hold FLAG_MODE_ON without FLAG_MODE_OFF,
     * else 0; while a format is being applied, the flags of the format
     * before it (0 for a stream being opened). */
    int32_t mode;
} OverlayParams;
ZEL_ASSERT(sizeof(OverlayParams) == 56, "OverlayParams");
ZEL_AT(OverlayParams, targetRect, 16);
ZEL_AT(OverlayParams, minWidth, 32);
ZEL_AT(OverlayParams, bytesPerPixel, 40);
ZEL_AT(OverlayParams, surfaceAddress, 48);
ZEL_AT(OverlayParams, mode, 52);

#endif /* ZEL_ESCAPE_PROTOCOL_H */
