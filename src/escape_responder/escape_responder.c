/* The escape responder: zel.dll's import of gdi32!ExtEscape pointed at an
 * answer to the six escapes, as a display driver would give it. */
#include <string.h>

#include "escape_answers.h"
#include "escape_responder.h"
#include "escape_responder/import_slots.h"
#include "escape_responder/overlay_engine.h"
#include "escape_responder/responder_internal.h"
#include "escape_responder/responder_lock.h"

typedef int(WINAPI *ExtEscapeFn)(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

static struct {
    FirstUseLock lock;
    HMODULE module;       /* installed on, or NULL */
    DWORD *slot;          /* the module's import slot of ExtEscape */
    ExtEscapeFn platform; /* what the slot held: kept, for an escape already on its way when uninstalled */
    int ownInfo;          /* info is the host's, not the screen's */
    DisplayInfo info;
    /* runStates and overlays are rings, indexed by their totals. */
    ZelResponderLog log;
} responder;

/* An escape that is not one of the six. */
#define PASS_ON (-2)

static int WINAPI Respond(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

void zelResponderScreenDisplayInfo(DisplayInfo *info) {
    if (info == NULL) {
        return;
    }
    HDC screen = GetDC(NULL);
    const int bits = screen != NULL ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen != NULL) {
        ReleaseDC(NULL, screen);
    }
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int known = width > 0 && height > 0;
    memset(info, 0, sizeof *info);
    info->present = 1;
    info->extentA = known ? (uint32_t)width : 1024u;
    info->extentB = known ? (uint32_t)height : 768u;
    info->displayBits = bits > 0 ? (uint32_t)bits : 32u;
    info->maxSurfaceWidth = RESPONDER_MAX_SURFACE_WIDTH;
    info->overlayMemory = RESPONDER_OVERLAY_MEMORY;
}

void zelResponderSetDisplayInfo(const DisplayInfo *info) {
    LockFirstUse(&responder.lock);
    responder.ownInfo = info != NULL;
    if (info != NULL) {
        responder.info = *info;
    }
    UnlockFirstUse(&responder.lock);
}

static void CurrentDisplayInfo(DisplayInfo *info) {
    LockFirstUse(&responder.lock);
    const int own = responder.ownInfo;
    *info = responder.info;
    UnlockFirstUse(&responder.lock);
    if (!own) {
        /* Read at each answer, as a driver knows its present mode. */
        zelResponderScreenDisplayInfo(info);
    }
}

void zelResponderReadLog(ZelResponderLog *log) {
    if (log == NULL) {
        return;
    }
    LockFirstUse(&responder.lock);
    const ZelResponderLog *kept = &responder.log;
    *log = *kept;
    /* The rings, oldest first. */
    log->runStateCount = kept->setRunState < RESPONDER_KEPT ? kept->setRunState : RESPONDER_KEPT;
    for (uint32_t i = 0; i < log->runStateCount; ++i) {
        log->runStates[i] = kept->runStates[(kept->setRunState - log->runStateCount + i) % RESPONDER_KEPT];
    }
    log->overlayCount = kept->setOverlay < RESPONDER_KEPT ? kept->setOverlay : RESPONDER_KEPT;
    for (uint32_t i = 0; i < log->overlayCount; ++i) {
        log->overlays[i] = kept->overlays[(kept->setOverlay - log->overlayCount + i) % RESPONDER_KEPT];
    }
    UnlockFirstUse(&responder.lock);
}

/* ---- The import slot ---------------------------------------------------- */

/* The module installed on is still loaded and its slot still points at the
 * responder; a module freed without an uninstall is not, and its memory
 * must not be touched. The slot lies in the image mapped at the module's
 * address, as the system says of the slot's memory (where a module loaded
 * there again, its slot holds the platform's function). */
static int StillInstalled(void) {
    return responder.module != NULL &&
           zelResponderSlotHolds(responder.slot, (void *)responder.module, (DWORD)(uintptr_t)Respond);
}

int32_t zelResponderInstall(HMODULE module) {
    /* An engine left by a module freed without an uninstall ends first. */
    zelEngineStop();
    LockFirstUse(&responder.lock);
    int32_t result = RESPONDER_BUSY;
    if (!StillInstalled()) {
        DWORD *const slot = zelResponderImportSlot(module, "gdi32.dll", "ExtEscape", &result);
        const ExtEscapeFn platform = slot != NULL ? (ExtEscapeFn)(uintptr_t)*slot : NULL;
        if (slot != NULL && !zelResponderWriteSlot(slot, (DWORD)(uintptr_t)Respond)) {
            result = RESPONDER_BAD_MODULE;
        } else if (slot != NULL) {
            responder.module = module;
            responder.slot = slot;
            responder.platform = platform;
            memset(&responder.log, 0, sizeof responder.log);
            zelEngineReset(1);
            zelWatchInstall(module);
            result = RESPONDER_OK;
        }
    }
    UnlockFirstUse(&responder.lock);
    return result;
}

void zelResponderUninstall(void) {
    LockFirstUse(&responder.lock);
    if (StillInstalled()) {
        zelResponderWriteSlot(responder.slot, (DWORD)(uintptr_t)responder.platform);
        zelWatchUninstall();
    }
    responder.module = NULL;
    responder.slot = NULL;
    UnlockFirstUse(&responder.lock);
    /* Outside the lock: an escape on its way may hold it while the thread ends. */
    zelEngineStop();
    zelEngineOff();
}

void zelResponderSetOverlayEngine(int on) {
    zelEngineAllow(on != 0);
    if (!on) {
        zelEngineStop();
    }
}

void zelResponderReadEngine(ZelResponderEngine *engine) {
    if (engine != NULL) {
        zelEngineRead(engine);
    }
}

/* ---- The display driver ------------------------------------------------- */

/* A 60 Hz engine: active video while running, the blank in the last fifth
 * of each frame and whenever it is stopped, so that both stop waits end. */
static uint32_t EngineStatus(void) {
    if (!responder.log.running) {
        return STATUS_VBLANK;
    }
    return (timeGetTime() % 1000u) * 60u % 1000u >= 800u ? STATUS_VBLANK : STATUS_ACTIVE;
}

/* The responder's own answers, under the lock: the DisplayInfo read before
 * it, the engine, and the log of what it took. */
typedef struct Answering {
    const DisplayInfo *info;
    ZelResponderLog *log;
} Answering;

static void GetInfo(void *context, DisplayInfo *info) {
    Answering *a = (Answering *)context;
    *info = *a->info;
    ++a->log->getInfo;
}

static uint32_t GetMode(void *context) {
    ++((Answering *)context)->log->getMode;
    return MODE_WORD_ON;
}

static void SetRunState(void *context, int32_t state) {
    ZelResponderLog *log = ((Answering *)context)->log;
    log->running = (state & RUN_STATE_STOP) == 0;
    zelEngineSetRunning((int)log->running);
    log->runStates[log->setRunState % RESPONDER_KEPT] = state;
    ++log->setRunState;
}

static uint32_t PollStatus(void *context) {
    ++((Answering *)context)->log->pollStatus;
    return EngineStatus();
}

static void SurfaceReady(void *context) {
    ++((Answering *)context)->log->surfaceReady;
    zelEngineForgetMemory(NULL); /* the new or restored surface's address comes next */
}

static void SetOverlay(void *context, const OverlayParams *params) {
    ZelResponderLog *log = ((Answering *)context)->log;
    log->overlays[log->setOverlay % RESPONDER_KEPT] = *params;
    ++log->setOverlay;
    zelEngineSetMemory(params->surfaceAddress, params->pitch);
}

/* The answer to one escape, under the lock; PASS_ON for another code. */
static int Take(uint32_t code, int inputSize, const void *input, int outputSize, void *output,
                const DisplayInfo *info) {
    Answering answering = {info, &responder.log};
    const ZelEscapeDriver driver = {&answering, GetInfo, GetMode, SetRunState, PollStatus, SurfaceReady, SetOverlay};
    const int answer = zelAnswerEscape(&driver, code, inputSize, input, outputSize, output);
    if (answer == ESCAPE_UNKNOWN) {
        ++responder.log.passedOn;
        return PASS_ON;
    }
    responder.log.refused += answer == ESCAPE_BAD_BLOCK;
    return answer;
}

static int WINAPI Respond(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    const uint32_t code = (uint32_t)escape;
    DisplayInfo info;
    memset(&info, 0, sizeof info);
    if (code == ESC_GET_INFO) {
        /* Outside the lock: it may ask the screen. */
        CurrentDisplayInfo(&info);
    }
    LockFirstUse(&responder.lock);
    const int answer = Take(code, inputSize, input, outputSize, output, &info);
    if (answer != PASS_ON) {
        responder.log.dc = dc;
    }
    const ExtEscapeFn platform = responder.platform;
    UnlockFirstUse(&responder.lock);
    return answer == PASS_ON ? platform(dc, escape, inputSize, input, outputSize, output) : answer;
}
