/*
 * Writes the host guide's picture of a placement's six rectangles
 * (docs/rectangles.png): the virtual display's screen with a host's window
 * on the left, in which the overlay shows, and on the right the overlay
 * surface drawn 1:1 by the host on the desktop, so that the rectangles in
 * surface pixels can be seen too. Each rectangle that is not a painted area
 * of its own is outlined just outside it:
 *   frameRect       the window: grey frame, blue title bar
 *   windowRect      its client area, dark grey, with a strip of controls
 *   overlayDstRect  where the video shows, outlined in pink
 *   surfaceRect     the surface, black, outlined in light grey
 *   targetRect      the picture in it, colour bars, outlined in orange
 *   overlaySrcRect  the part of it shown, outlined in pink
 * The suite checks that the committed picture is the one this makes:
 *   build/tests/zel_rectangles_picture docs/rectangles.png
 */
#include <stdio.h>

#include "host_records.h"
#include "virtual_display.h"

#define SURFACE_W 256
#define SURFACE_H 200
#define OUTLINE 3

static const uint32_t BAR_COLOURS[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF0000, 0x0000FF};
#define BARS (sizeof BAR_COLOURS / sizeof BAR_COLOURS[0])

static uint16_t surface[SURFACE_H][SURFACE_W];

static uint16_t Rgb565(uint32_t rgb) {
    return (uint16_t)((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F));
}

/* rect moved by dx, dy. */
static ZelRect Moved(ZelRect rect, long dx, long dy) {
    return HostRect(rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy);
}

/* A frame of OUTLINE pixels just outside rect. */
static void Outline(ZelRect rect, uint32_t rgb) {
    const ZelRect sides[] = {
        HostRect(rect.left - OUTLINE, rect.top - OUTLINE, rect.right + OUTLINE, rect.top),
        HostRect(rect.left - OUTLINE, rect.bottom, rect.right + OUTLINE, rect.bottom + OUTLINE),
        HostRect(rect.left - OUTLINE, rect.top, rect.left, rect.bottom),
        HostRect(rect.right, rect.top, rect.right + OUTLINE, rect.bottom),
    };
    size_t i;
    for (i = 0; i < sizeof sides / sizeof sides[0]; ++i) {
        zelVdFillDesktop(&sides[i], rgb);
    }
}

/* The host's picture: colour bars across target; black elsewhere. The
 * surface's pixels, and the same drawn on the desktop at (x, y). */
static void DrawPicture(ZelRect target, long x, long y) {
    const long width = target.right - target.left;
    long row, column;
    size_t bar;
    for (row = target.top; row < target.bottom; ++row) {
        for (column = target.left; column < target.right; ++column) {
            surface[row][column] = Rgb565(BAR_COLOURS[(size_t)(column - target.left) * BARS / (size_t)width]);
        }
    }
    for (bar = 0; bar < BARS; ++bar) {
        const ZelRect area = HostRect(target.left + (long)(bar * (size_t)width / BARS), target.top,
                                      target.left + (long)((bar + 1) * (size_t)width / BARS), target.bottom);
        const ZelRect shown = Moved(area, x, y);
        zelVdFillDesktop(&shown, BAR_COLOURS[bar]);
    }
}

int main(int argc, char **argv) {
    const uint32_t FRAME_GREY = 0xC0C0C0, TITLE_BLUE = 0x003399, CLIENT_GREY = 0x404040, PINK = 0xFF66CC,
                   ORANGE = 0xFF9900, LIGHT_GREY = 0xE0E0E0;
    const ZelRect frame = HostRect(20, 32, 336, 336);
    const ZelRect client = HostRect(24, 56, 332, 332);
    const ZelRect title = HostRect(24, 36, 332, 54);
    const ZelRect controls = HostRect(24, 308, 332, 332);
    const ZelRect destination = HostRect(46, 66, 310, 264); /* 264 x 198: the source at 3/2 */
    const long panelX = 360, panelY = 56;                   /* where the surface is drawn 1:1 */
    const ZelRect whole = HostRect(0, 0, SURFACE_W, SURFACE_H);
    const ZelRect target = HostRect(16, 14, 240, 186); /* the picture, with a border */
    const ZelRect source = HostRect(40, 30, 216, 162); /* 176 x 132 of it shown */
    ZelVdConfig display;
    DriverTable *driver = NULL;
    StreamTable *stream = NULL;
    StreamFormat format;
    LockInfo lock;
    ZelRect drawn;
    int ok;

    if (argc != 2) {
        fprintf(stderr, "usage: zel_rectangles_picture PNG\n");
        return 2;
    }
    zelVdDefaultConfig(&display);
    display.desktopWidth = 640;
    display.desktopHeight = 360;
    display.displayBits = 32;
    if (zelVdReset(&display) != VD_OK) {
        fprintf(stderr, "virtual display: %s\n", zelVdError());
        return 1;
    }
    zelVdUseVirtualClock(0, 1);

    /* The window, as its owner paints it. */
    zelVdFillDesktop(&frame, FRAME_GREY);
    zelVdFillDesktop(&title, TITLE_BLUE);
    zelVdFillDesktop(&client, CLIENT_GREY);
    zelVdFillDesktop(&controls, FRAME_GREY);
    Outline(destination, PINK);

    /* The surface beside it, 1:1. */
    drawn = Moved(whole, panelX, panelY);
    Outline(drawn, LIGHT_GREY);
    zelVdFillDesktop(&drawn, 0x000000);
    DrawPicture(target, panelX, panelY);
    Outline(Moved(target, panelX, panelY), ORANGE);
    Outline(Moved(source, panelX, panelY), PINK);

    format = HostFormat(PIXEL_FORMAT_RGB_2, HostPlacement(SURFACE_W, SURFACE_H, frame, client));
    format.placement.targetRect = target;
    format.placement.overlaySrcRect = source;
    format.placement.overlayDstRect = destination;
    ok = zelDriverProc(MSG_OPEN_DRIVER, 0, &driver) == RC_OK;
    if (!ok) {
        fprintf(stderr, "the driver does not open\n");
        return 1;
    }
    ok = driver->NegotiateFormat(driver, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT, &format,
                                 &format) == RC_OK &&
         driver->OpenStream(driver, &format, &stream) == RC_OK &&
         stream->SetPlacement(stream, &format.placement) == RC_OK && stream->Lock(stream, &lock) == RC_OK;
    if (ok) {
        ok = stream->CopyToSurface(stream, surface, SURFACE_W * BYTES_PER_PIXEL, &whole, &lock, &whole) == RC_OK;
        ok = stream->Unlock(stream) == RC_OK && ok;
    }
    if (ok && zelVdWriteScreenPng(argv[1]) != VD_OK) {
        fprintf(stderr, "virtual display: %s\n", zelVdError());
        ok = 0;
    }
    if (stream != NULL) {
        stream->CloseStream(stream);
    }
    driver->CloseDriver(driver);
    if (!ok) {
        fprintf(stderr, "the session failed\n");
    }
    return ok ? 0 : 1;
}
