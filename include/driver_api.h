/*
 * zel video-overlay driver: the interface a host application sees.
 *
 * The host calls zelDriverProc(MSG_OPEN_DRIVER, 0, &table) and from then on
 * works through the DriverTable it receives and, per stream, the StreamTable
 * that OpenStream hands out. Every record is a run of little-endian 32-bit
 * words whose byte offsets are part of the interface; each begins with its
 * own size in bytes. Plain C, so that a C host can include it.
 */
#ifndef ZEL_DRIVER_API_H
#define ZEL_DRIVER_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#endif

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
#define ZEL_ASSERT(cond, msg) typedef char ZEL_ASSERT_JOIN(zel_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

ZEL_ASSERT(sizeof(void *) == 4, "the driver interface is 32-bit: build with -m32 (pointers must be 4 bytes)");

/* ---- Messages, result codes, request bits ------------------------------ */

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

/* The name of a result code, for messages; NULL for a value that is none. */
static inline const char *zelResultName(int32_t rc) {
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
    default: return NULL;
    }
}

/* NegotiateFormat: a set bit proposes the field's value for testing, a clear
 * bit asks for the library's answer. */
#define REQ_TAG 0x01u
#define REQ_FLAGS 0x02u
#define REQ_OPTIONS 0x04u
#define REQ_PIXEL_FORMAT 0x08u
#define REQ_PLACEMENT 0x40u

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

/* 62 words; all but the size are answers for the host. */
typedef struct CapabilityBlock {
    uint32_t size; /* 248 */
    uint32_t words[61];
} CapabilityBlock;

typedef struct PlacementBlock {
    uint32_t reservedHead;
    ZelRect frameRect;      /* contains windowRect */
    ZelRect windowRect;     /* sent to the display driver */
    ZelRect surfaceRect;    /* its size is the overlay surface's size */
    ZelRect targetRect;     /* inside surfaceRect; sent to the display driver */
    ZelRect overlaySrcRect; /* inside surfaceRect; the overlay's source */
    ZelRect overlayDstRect; /* the overlay's destination on the desktop */
    uint32_t reservedTail[7];
} PlacementBlock;

typedef struct StreamFormat {
    uint32_t size;      /* 436 */
    uint32_t keySelect; /* 0 with flags 0x100: the key comes from colorKey */
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t formatTag; /* 8 */
    uint32_t reserved3;
    uint32_t reserved4;
    uint32_t optionSet; /* one of 1, 2, 4; the library answers 7 */
    uint32_t reserved5;
    uint32_t pixelFormat; /* 1 or 2: RGB, 4: YUY2; the library answers 7 */
    uint32_t clearedWord;
    uint32_t flags; /* within 0x70F */
    uint32_t capabilityBits;
    uint32_t colorKey;
    uint32_t reserved6;
    CapabilityBlock capabilities;
    PlacementBlock placement;
} StreamFormat;

/* Filled by Lock; read by the copy operations. */
typedef struct LockInfo {
    uint32_t size; /* 20 */
    uint32_t reserved0;
    uint16_t reserved1;
    uint16_t hostReserved; /* Lock leaves this as the host wrote it */
    void *surfaceAddress;
    int32_t pitch;
} LockInfo;

/* ---- Operation tables --------------------------------------------------- */

typedef struct DriverTable DriverTable;
typedef struct StreamTable StreamTable;

struct DriverTable {
    uint32_t size; /* 32: this word, the six slots and the zero word */
    int32_t(ZEL_CALL *CloseDriver)(DriverTable *table);
    int32_t(ZEL_CALL *QueryStatus)(DriverTable *table); /* 1 or 2; 0 for a null table */
    int32_t(ZEL_CALL *NegotiateFormat)(DriverTable *table, uint32_t request, const StreamFormat *input,
                                       StreamFormat *output);
    int32_t(ZEL_CALL *OpenStream)(DriverTable *table, const StreamFormat *format, StreamTable **stream);
    int32_t(ZEL_CALL *Unsupported5)(DriverTable *table, uint32_t argument);
    int32_t(ZEL_CALL *Unsupported6)(DriverTable *table, uint32_t argument);
    uint32_t zero;
    void *blockHandle; /* the library's own: the allocation behind this table */
};

struct StreamTable {
    uint32_t size; /* 64: this word, fourteen entries and the closing zero */
    int32_t(ZEL_CALL *CloseStream)(StreamTable *stream);
    int32_t(ZEL_CALL *StartVideo)(StreamTable *stream);
    int32_t(ZEL_CALL *StopVideo)(StreamTable *stream);
    int32_t(ZEL_CALL *ShowOverlay)(StreamTable *stream);
    int32_t(ZEL_CALL *HideOverlay)(StreamTable *stream);
    int32_t(ZEL_CALL *GetFormat)(StreamTable *stream, StreamFormat *format);
    int32_t(ZEL_CALL *SetFormat)(StreamTable *stream, const StreamFormat *format);
    int32_t(ZEL_CALL *Unsupported8)(StreamTable *stream, uint32_t a, uint32_t b);
    int32_t(ZEL_CALL *SetPlacement)(StreamTable *stream, const PlacementBlock *placement);
    int32_t(ZEL_CALL *Lock)(StreamTable *stream, LockInfo *info);
    int32_t(ZEL_CALL *Unlock)(StreamTable *stream);
    int32_t(ZEL_CALL *CopyFromSurface)(StreamTable *stream, const LockInfo *info, const ZelRect *surfaceRect,
                                       void *buffer, int32_t stride, const ZelRect *bufferRect);
    int32_t(ZEL_CALL *CopyToSurface)(StreamTable *stream, const void *buffer, int32_t stride,
                                     const ZelRect *surfaceRect, const LockInfo *info, const ZelRect *bufferRect);
    int32_t(ZEL_CALL *Unsupported14)(StreamTable *stream, uint32_t a);
    uint32_t zero;
};

/* The library's one export. argument is never read; table receives the
 * DriverTable only when the open succeeds. */
#if defined(_WIN32)
#define ZEL_EXPORT
#else
#define ZEL_EXPORT __attribute__((visibility("default")))
#endif
ZEL_EXPORT int32_t ZEL_CALL zelDriverProc(uint32_t message, uint32_t argument, DriverTable **table);
typedef int32_t(ZEL_CALL *ZelDriverProcFn)(uint32_t message, uint32_t argument, DriverTable **table);

/* ---- Layout ------------------------------------------------------------- */

#define ZEL_AT(type, member, offset) ZEL_ASSERT(offsetof(type, member) == (offset), #type "." #member)

ZEL_ASSERT(sizeof(CapabilityBlock) == 248, "CapabilityBlock size");
ZEL_ASSERT(sizeof(PlacementBlock) == 128, "PlacementBlock size");
ZEL_AT(PlacementBlock, frameRect, 4);
ZEL_AT(PlacementBlock, windowRect, 20);
ZEL_AT(PlacementBlock, surfaceRect, 36);
ZEL_AT(PlacementBlock, targetRect, 52);
ZEL_AT(PlacementBlock, overlaySrcRect, 68);
ZEL_AT(PlacementBlock, overlayDstRect, 84);
ZEL_AT(PlacementBlock, reservedTail, 100);

ZEL_ASSERT(sizeof(StreamFormat) == 436, "StreamFormat size");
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

ZEL_ASSERT(sizeof(LockInfo) == 20, "LockInfo size");
ZEL_AT(LockInfo, reserved0, 4);
ZEL_AT(LockInfo, reserved1, 8);
ZEL_AT(LockInfo, hostReserved, 10);
ZEL_AT(LockInfo, surfaceAddress, 12);
ZEL_AT(LockInfo, pitch, 16);

ZEL_ASSERT(sizeof(DriverTable) == 36, "DriverTable block size");
ZEL_AT(DriverTable, CloseDriver, 4);
ZEL_AT(DriverTable, QueryStatus, 8);
ZEL_AT(DriverTable, NegotiateFormat, 12);
ZEL_AT(DriverTable, OpenStream, 16);
ZEL_AT(DriverTable, Unsupported5, 20);
ZEL_AT(DriverTable, Unsupported6, 24);
ZEL_AT(DriverTable, zero, 28);
ZEL_AT(DriverTable, blockHandle, 32);

ZEL_ASSERT(sizeof(StreamTable) == 64, "StreamTable size");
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

#endif /* ZEL_DRIVER_API_H */
