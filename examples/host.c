/*
 * A minimal zel host in C: open the driver, negotiate a format, open a
 * stream, lock the overlay surface, copy a frame into it and read it back,
 * unlock, close. Every failure names its step and closes what was opened.
 *
 * Built with ZEL_EXAMPLE_VIRTUAL_DISPLAY (Linux), it first chooses the
 * virtual display it runs on and writes the screen to the PNG file named by
 * its argument (default example.png). Built with ZEL_EXAMPLE_ESCAPE_RESPONDER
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

static int Ok(const char *step, int32_t rc) {
    printf("%-16s %s\n", step, zelResultName(rc));
    return rc == RC_OK;
}

int main(int argc, char **argv) {
    DriverTable *driver = NULL;
    StreamTable *stream = NULL;
    StreamFormat format;
    LockInfo lock;
    const ZelRect whole = {0, 0, WIDTH, HEIGHT};
    const ZelRect window = {100, 80, 100 + WIDTH, 80 + HEIGHT};
    int locked = 0, status = 1, x, y;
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
    zelVdUseVirtualClock(0, 1);                   /* stop waits take no real time */
    zelVdFillDesktop(&window, DEFAULT_COLOR_KEY); /* the window owner paints the key */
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

    /* The library's offer, then our own choice, tested with its placement:
     * the whole surface shown 1:1 in the window. */
    memset(&format, 0, sizeof format);
    format.size = STREAM_FORMAT_SIZE;
    if (!Ok("NegotiateFormat", driver->NegotiateFormat(driver, 0, &format, &format))) {
        goto close_driver;
    }
    format.pixelFormat = PIXEL_FORMAT_RGB_2;
    format.optionSet = OPTION_1;
    format.flags = FLAG_MODE_ON;
    format.placement.frameRect = window;
    format.placement.windowRect = window;
    format.placement.surfaceRect = whole;
    format.placement.targetRect = whole;
    format.placement.overlaySrcRect = whole;
    format.placement.overlayDstRect = window;
    if (!Ok("NegotiateFormat",
            driver->NegotiateFormat(driver, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT,
                                    &format, &format)) ||
        !Ok("OpenStream", driver->OpenStream(driver, &format, &stream)) ||
        !Ok("ShowOverlay", stream->ShowOverlay(stream)) || !Ok("Lock", stream->Lock(stream, &lock))) {
        goto close_stream;
    }
    locked = 1;

    /* A frame of RGB 5-6-5 gradients, BYTES_PER_PIXEL bytes a pixel. */
    for (y = 0; y < HEIGHT; ++y) {
        for (x = 0; x < WIDTH; ++x) {
            frame[y][x] = (uint16_t)((x * 31 / WIDTH) << 11 | (y * 63 / HEIGHT) << 5 | 16);
        }
    }
    if (!Ok("CopyToSurface", stream->CopyToSurface(stream, frame, WIDTH * BYTES_PER_PIXEL, &whole, &lock, &whole)) ||
        !Ok("CopyFromSurface",
            stream->CopyFromSurface(stream, &lock, &whole, readBack, WIDTH * BYTES_PER_PIXEL, &whole))) {
        goto close_stream;
    }
    if (memcmp(frame, readBack, sizeof frame) != 0) {
        printf("the frame read back differs from the one copied in\n");
        goto close_stream;
    }
    printf("%-16s %dx%d pixels in and out\n", "frame", WIDTH, HEIGHT);
    locked = 0;
    if (!Ok("Unlock", stream->Unlock(stream))) {
        goto close_stream;
    }
#ifdef ZEL_EXAMPLE_VIRTUAL_DISPLAY
    if (zelVdWriteScreenPng(argc > 1 ? argv[1] : "example.png") != VD_OK) {
        fprintf(stderr, "virtual display: %s\n", zelVdError());
        goto close_stream;
    }
#endif
    status = 0;

close_stream:
    if (locked) {
        Ok("Unlock", stream->Unlock(stream));
    }
    if (stream != NULL && !Ok("CloseStream", stream->CloseStream(stream))) {
        status = 1;
    }
close_driver:
    if (!Ok("CloseDriver", driver->CloseDriver(driver))) {
        status = 1;
    }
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
