/*
 * A zel host in C, the one docs/host-guide.md walks through: open the
 * driver, negotiate a format, open a stream, place and show the overlay,
 * start the engine, play a frame and read it back, move and enlarge the
 * window, start again and play another frame, stop, close. Every failure
 * names its step and closes what was opened.
 *
 * Built with ZEL_EXAMPLE_VIRTUAL_DISPLAY (Linux), it first chooses the
 * virtual display it runs on, paints the desktop where its window was as a
 * window owner does, and writes the screen to the PNG file named by its
 * argument (default example.png). Built with ZEL_EXAMPLE_ESCAPE_RESPONDER
 * (a Windows debug build), it answers zel.dll's display-driver escapes
 * itself, so that it runs where no display driver does, as under Wine.
 */
#include <stdio.h>
#include <string.h>

#include "driver_api.h"
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
#include "virtual_display.h"
#endif
#ifdef ZEL_EXAMPLE_ESCAPE_RESPONDER
#include "escape_responder.h"
#endif

#define WIDTH 320
#define HEIGHT 240

static uint16_t frame[HEIGHT][WIDTH], readBack[HEIGHT][WIDTH];
static const ZelRect whole = {0, 0, WIDTH, HEIGHT};

static int Ok(const char *step, int32_t rc) {
    printf("%-16s %s\n", step, zelResultName(rc));
    return rc == RC_OK;
}

/* The whole video, on a surface of its size, shown in the window's client
 * area; the window has no frame of its own here. */
static PlacementBlock PlacementIn(ZelRect window) {
    PlacementBlock placement;
    memset(&placement, 0, sizeof placement);
    placement.frameRect = window;
    placement.windowRect = window;
    placement.surfaceRect = whole;
    placement.targetRect = whole;
    placement.overlaySrcRect = whole;
    placement.overlayDstRect = window;
    return placement;
}

/* One frame: drawn, locked, copied in (and read back), unlocked. The lock
 * is the driver's one lock, given back whatever the copy answered. */
static int PlayFrame(StreamTable *stream, const PlacementBlock *placement, int number, int check) {
    LockInfo lock;
    int32_t rc;
    int ok, x, y;
    for (y = 0; y < HEIGHT; ++y) { /* RGB 5-6-5 gradients, BYTES_PER_PIXEL bytes a pixel */
        for (x = 0; x < WIDTH; ++x) {
            frame[y][x] = (uint16_t)(((x + 8 * number) % WIDTH * 31 / WIDTH) << 11 | (y * 63 / HEIGHT) << 5 | 16);
        }
    }
    rc = stream->Lock(stream, &lock);
    if (rc == RC_SURFACE_LOST) {
        /* No surface to hand out: the display took it away and it could not
         * be given back, or its mode holds none. Placing the overlay again
         * makes one where the mode can. */
        if (!Ok("Lock", rc) || !Ok("SetPlacement", stream->SetPlacement(stream, placement)) ||
            !Ok("StartVideo", stream->StartVideo(stream))) {
            return 0;
        }
        rc = stream->Lock(stream, &lock);
    }
    if (!Ok("Lock", rc)) {
        return 0;
    }
    ok = Ok("CopyToSurface", stream->CopyToSurface(stream, frame, WIDTH * BYTES_PER_PIXEL, &whole, &lock, &whole));
    if (ok && check) {
        ok = Ok("CopyFromSurface",
                stream->CopyFromSurface(stream, &lock, &whole, readBack, WIDTH * BYTES_PER_PIXEL, &whole));
        if (ok && memcmp(frame, readBack, sizeof frame) != 0) {
            printf("the frame read back differs from the one copied in\n");
            ok = 0;
        }
    }
    if (!Ok("Unlock", stream->Unlock(stream))) {
        ok = 0;
    }
    if (ok) {
        printf("%-16s %d: %dx%d pixels\n", "frame", number, WIDTH, HEIGHT);
    }
    return ok;
}

int main(int argc, char **argv) {
    DriverTable *driver = NULL;
    StreamTable *stream = NULL;
    StreamFormat format, choice;
    PlacementBlock moved;
    const uint32_t request = REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT;
    const ZelRect window = {100, 80, 100 + WIDTH, 80 + HEIGHT};
    const ZelRect larger = {140, 100, 140 + WIDTH * 3 / 2, 100 + HEIGHT * 3 / 2};
    int status = 1;
    (void)argc;
    (void)argv;

#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
    ZelVdConfig display;
    zelVdDefaultConfig(&display);
    display.desktopWidth = 640;
    display.desktopHeight = 480;
    display.displayBits = 32;
    if (zelVdReset(&display) != VD_OK) {
        fprintf(stderr, "virtual display: %s\n", zelVdError());
        return 1;
    }
    zelVdUseVirtualClock(0, 1); /* stop waits take no real time */
#endif
#ifdef ZEL_EXAMPLE_ESCAPE_RESPONDER
    /* zel.dll is loaded with the program, through its import library. */
    if (zelResponderInstall(GetModuleHandleA(ZEL_LIBRARY_FILE)) != RESPONDER_OK) {
        fprintf(stderr, "escape responder: cannot answer the escapes of %s\n", ZEL_LIBRARY_FILE);
        return 1;
    }
#endif

    printf("zel %s, %s\n", ZEL_VERSION_STRING, ZEL_LIBRARY_FILE);
    if (!Ok("open driver", zelDriverProc(MSG_OPEN_DRIVER, 0, &driver))) {
        return 1;
    }

    /* The library's offer first; then our own choice, tested with its
     * placement against the display's limits. */
    memset(&format, 0, sizeof format);
    format.size = STREAM_FORMAT_SIZE;
    if (!Ok("NegotiateFormat", driver->NegotiateFormat(driver, 0, &format, &format))) {
        goto close_driver;
    }
    choice = format;
    choice.pixelFormat = PIXEL_FORMAT_RGB_2;
    choice.optionSet = OPTION_1;
    choice.flags = FLAG_MODE_ON;
    choice.placement = PlacementIn(window);
    if (!Ok("NegotiateFormat", driver->NegotiateFormat(driver, request, &choice, &format))) {
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
        /* Which check refused the choice, and why, in numbers. */
        fprintf(stderr, "%s\n", zelVdExplainFormat(driver, request, &choice, NULL));
#endif
        goto close_driver;
    }

    /* The stream opens with its overlay placed and hidden; SetPlacement
     * shows it and paints the window's key, and the engine is started. */
    if (!Ok("OpenStream", driver->OpenStream(driver, &format, &stream)) ||
        !Ok("SetPlacement", stream->SetPlacement(stream, &format.placement)) ||
        !Ok("StartVideo", stream->StartVideo(stream)) || !PlayFrame(stream, &format.placement, 1, 1)) {
        goto close_stream;
    }

    /* The window moves and grows: the desktop is painted again where it
     * was, the overlay placed anew (the engine stops) and started again. */
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
    zelVdRestoreDesktop(&window);
#endif
    moved = PlacementIn(larger);
    if (!Ok("SetPlacement", stream->SetPlacement(stream, &moved)) || !Ok("StartVideo", stream->StartVideo(stream)) ||
        !PlayFrame(stream, &moved, 2, 0)) {
        goto close_stream;
    }
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
    if (zelVdWriteScreenPng(argc > 1 ? argv[1] : "example.png") != VD_OK) {
        fprintf(stderr, "virtual display: %s\n", zelVdError());
        goto close_stream;
    }
#endif
    if (Ok("StopVideo", stream->StopVideo(stream))) {
        status = 0;
    }

close_stream:
    if (stream != NULL && !Ok("CloseStream", stream->CloseStream(stream))) {
        status = 1;
    }
close_driver:
    if (!Ok("CloseDriver", driver->CloseDriver(driver))) {
        status = 1;
    }
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
    /* The window goes: the desktop is painted again where it was, key and all. */
    zelVdRestoreDesktop(&window);
    zelVdRestoreDesktop(&larger);
#endif
#ifdef ZEL_EXAMPLE_ESCAPE_RESPONDER
    {
        ZelResponderLog heard;
        zelResponderReadLog(&heard);
        printf("%-16s %lu placements, %lu run states, %lu status polls\n", "display driver",
               (unsigned long)heard.setOverlay, (unsigned long)heard.setRunState, (unsigned long)heard.pollStatus);
    }
#endif
    return status;
}
