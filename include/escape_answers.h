/*
 * How a display driver answers zel's six escapes, written once for the two
 * that zel carries: the virtual display's display driver and the escape
 * responder (escape_responder.h). The blocks each escape reads and writes,
 * what ExtEscape answers, and one call that checks an escape's blocks and
 * hands its words to the driver's own answers, which say what the display
 * is and does. This header is not installed. Plain C99 (or C++).
 */
#ifndef ZEL_ESCAPE_ANSWERS_H
#define ZEL_ESCAPE_ANSWERS_H

#include <string.h>

#include "escape_protocol.h"

/* What ExtEscape answers, as a display driver's escape does: more than 0
 * for one it took, 0 for one it does not implement, less than 0 for an
 * error. The library examines none of them. */
#define ESCAPE_TAKEN 1        /* one of the six, taken, and its reply written */
#define ESCAPE_UNKNOWN 0      /* not one of the six */
#define ESCAPE_BAD_BLOCK (-1) /* one of the six, whose block is missing or too short: nothing taken or written */

/* The six, by name, with the bytes of input the driver reads and of output
 * it writes (0: none): X(CODE, READS, WRITES). The poll word of
 * ESC_POLL_STATUS has no defined content, so the driver reads none of it. */
#define ZEL_ESCAPES(X)                                                                                                 \
    X(ESC_GET_INFO, 0, sizeof(DisplayInfo))                                                                            \
    X(ESC_GET_MODE, 0, sizeof(uint32_t))                                                                               \
    X(ESC_SET_RUN_STATE, sizeof(int32_t), 0)                                                                           \
    X(ESC_POLL_STATUS, 0, sizeof(uint32_t))                                                                            \
    X(ESC_SURFACE_READY, 0, 0)                                                                                         \
    X(ESC_SET_OVERLAY, sizeof(OverlayParams), 0)

typedef struct ZelEscapeShape {
    uint32_t code;
    const char *name; /* "ESC_GET_INFO" */
    uint32_t reads;   /* bytes of the input block the driver reads */
    uint32_t writes;  /* bytes of the output block it writes */
} ZelEscapeShape;

/* The shape of the escape code into *shape: 1, or 0 for a code that is not
 * one of the six (*shape then names none). */
static inline int zelEscapeShape(uint32_t code, ZelEscapeShape *shape) {
    memset(shape, 0, sizeof *shape);
    shape->code = code;
    switch (code) {
#define ZEL_ESCAPE_CASE(escape, read, written)                                                                         \
    case escape:                                                                                                       \
        shape->name = #escape;                                                                                         \
        shape->reads = (uint32_t)(read);                                                                               \
        shape->writes = (uint32_t)(written);                                                                           \
        return 1;
        ZEL_ESCAPES(ZEL_ESCAPE_CASE)
#undef ZEL_ESCAPE_CASE
    default: return 0;
    }
}

/* Which block of an escape of this shape is missing or too short, if any. */
#define ESCAPE_BLOCKS_FIT 0
#define ESCAPE_INPUT_SHORT 1
#define ESCAPE_OUTPUT_SHORT 2
static inline int zelEscapeBlockFault(const ZelEscapeShape *shape, int inputSize, const void *input, int outputSize,
                                      const void *output) {
    if (shape->reads > 0 && (input == NULL || inputSize < 0 || (uint32_t)inputSize < shape->reads)) {
        return ESCAPE_INPUT_SHORT;
    }
    if (shape->writes > 0 && (output == NULL || outputSize < 0 || (uint32_t)outputSize < shape->writes)) {
        return ESCAPE_OUTPUT_SHORT;
    }
    return ESCAPE_BLOCKS_FIT;
}

/* A display driver's own answers, one for each escape, with its context:
 * what its display is (getInfo, getMode), what its engine shows
 * (pollStatus), and what it takes (setRunState, surfaceReady, setOverlay).
 * Each is called only for an escape whose blocks fit. */
typedef struct ZelEscapeDriver {
    void *context;
    void (*getInfo)(void *context, DisplayInfo *info);
    uint32_t (*getMode)(void *context);
    void (*setRunState)(void *context, int32_t state);
    uint32_t (*pollStatus)(void *context);
    void (*surfaceReady)(void *context);
    void (*setOverlay)(void *context, const OverlayParams *params);
} ZelEscapeDriver;

/* Answers one escape as ExtEscape does, through driver: ESCAPE_TAKEN once
 * the driver took it and its reply is in output; ESCAPE_UNKNOWN for a code
 * not of the six and ESCAPE_BAD_BLOCK for a block missing or too short
 * (zelEscapeBlockFault says which), neither asking the driver anything.
 * Only the bytes of the escape's shape are read and written. */
static inline int zelAnswerEscape(const ZelEscapeDriver *driver, uint32_t code, int inputSize, const void *input,
                                  int outputSize, void *output) {
    ZelEscapeShape shape;
    if (!zelEscapeShape(code, &shape)) {
        return ESCAPE_UNKNOWN;
    }
    if (zelEscapeBlockFault(&shape, inputSize, input, outputSize, output) != ESCAPE_BLOCKS_FIT) {
        return ESCAPE_BAD_BLOCK;
    }
    switch (code) {
    case ESC_GET_INFO: {
        DisplayInfo info;
        memset(&info, 0, sizeof info);
        driver->getInfo(driver->context, &info);
        memcpy(output, &info, sizeof info);
        break;
    }
    case ESC_GET_MODE: {
        const uint32_t mode = driver->getMode(driver->context);
        memcpy(output, &mode, sizeof mode);
        break;
    }
    case ESC_SET_RUN_STATE: {
        int32_t state;
        memcpy(&state, input, sizeof state);
        driver->setRunState(driver->context, state);
        break;
    }
    case ESC_POLL_STATUS: {
        const uint32_t status = driver->pollStatus(driver->context);
        memcpy(output, &status, sizeof status);
        break;
    }
    case ESC_SURFACE_READY: driver->surfaceReady(driver->context); break;
    case ESC_SET_OVERLAY: {
        OverlayParams params;
        memcpy(&params, input, sizeof params);
        driver->setOverlay(driver->context, &params);
        break;
    }
    default: return ESCAPE_UNKNOWN;
    }
    return ESCAPE_TAKEN;
}

#endif /* ZEL_ESCAPE_ANSWERS_H */
