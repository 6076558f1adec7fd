/*
 * The private escape protocol between the library and the display driver:
 * the six escape codes, the blocks they carry and the status bits the stop
 * waits read. Plain C, so that a display driver written in C shares it with
 * the library and the virtual display; written down once.
 */
#ifndef ZEL_ESCAPE_PROTOCOL_H
#define ZEL_ESCAPE_PROTOCOL_H

#include "driver_api.h"

/* 'Z' 'E' 'L' in the three high bytes, the function number in the low byte. */
#define ESC_GET_INFO 0x5A454C01u      /* out: DisplayInfo (32) */
#define ESC_GET_MODE 0x5A454C02u      /* out: mode word (4) */
#define ESC_SET_RUN_STATE 0x5A454C03u /* in: run-state word (4) */
#define ESC_POLL_STATUS 0x5A454C04u   /* in: poll word (4), out: status word (4) */
#define ESC_SURFACE_READY 0x5A454C05u /* no blocks */
#define ESC_SET_OVERLAY 0x5A454C06u   /* in: OverlayParams (56) */

/* Bits of the status word that the stop waits for. */
#define STATUS_ACTIVE 0x01u /* clear ends the second wait */
#define STATUS_VBLANK 0x08u /* set ends the first wait */

/* Each stop wait gives up after this many milliseconds. */
#define RUN_STATE_WAIT_MS 200u

typedef struct DisplayInfo {
    uint32_t present; /* 0: no overlay on this display */
    uint32_t extentA;
    uint32_t extentB;
    uint32_t reserved0;
    uint32_t displayBits; /* bits per pixel of the display mode */
    uint32_t maxSurfaceWidth;
    uint32_t overlayMemory; /* bytes */
    uint32_t reserved1;
} DisplayInfo;
ZEL_ASSERT(sizeof(DisplayInfo) == 32, "DisplayInfo");
ZEL_AT(DisplayInfo, displayBits, 16);
ZEL_AT(DisplayInfo, overlayMemory, 24);

typedef struct OverlayParams {
    int32_t windowLeft, windowTop, windowRight, windowBottom;
    int32_t targetLeft, targetTop, targetRight, targetBottom;
    int32_t minWidth;
    int32_t minHeight;
    int32_t bytesPerPixel;
    int32_t pitch;
    uint32_t surfaceAddress;
    int32_t mode;
} OverlayParams;
ZEL_ASSERT(sizeof(OverlayParams) == 56, "OverlayParams");
ZEL_AT(OverlayParams, minWidth, 32);
ZEL_AT(OverlayParams, surfaceAddress, 48);
ZEL_AT(OverlayParams, mode, 52);

#endif /* ZEL_ESCAPE_PROTOCOL_H */
