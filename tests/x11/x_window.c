/*
 * A small X client for the window tests, which see the virtual display's
 * window as the X server holds it, not as SDL drew it.
 *   x_window close ID   closes the window as its close button does
 *                       (WM_DELETE_WINDOW, as a window manager sends it)
 *   x_window read ID    writes what the window shows to the standard
 *                       output as a binary PPM, every pixel through the
 *                       window's visual and, for DirectColor, its colormap
 * DISPLAY names the server. The exit status is 0 on success.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Close(Display *display, Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

static unsigned Shift(unsigned long mask) {
    unsigned shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

static unsigned Bits(unsigned long mask) {
    unsigned bits = 0;
    for (; mask != 0; mask >>= 1) {
        bits += (unsigned)(mask & 1);
    }
    return bits;
}

/* 8 bits of a channel: from the colormap's ramp, or its own bits widened. */
static unsigned char Channel(unsigned long value, unsigned bits, const unsigned char *ramp) {
    if (ramp != NULL) {
        return ramp[value];
    }
    return bits >= 8 ? (unsigned char)(value >> (bits - 8))
                     : (unsigned char)((value << (8 - bits)) | (value >> (2 * bits > 8 ? 2 * bits - 8 : 0)));
}

static int Read(Display *display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        fprintf(stderr, "x_window: no window 0x%lx\n", (unsigned long)window);
        return 1;
    }
    const Visual *visual = attributes.visual;
    if (visual->class != TrueColor && visual->class != DirectColor) {
        fprintf(stderr, "x_window: a visual of class %d, neither TrueColor nor DirectColor\n", visual->class);
        return 1;
    }
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    unsigned shifts[3], bits[3];
    int c;
    for (c = 0; c < 3; ++c) {
        shifts[c] = Shift(masks[c]);
        bits[c] = Bits(masks[c]);
        if (bits[c] == 0 || bits[c] > 8) {
            fprintf(stderr, "x_window: a channel of %u bits\n", bits[c]);
            return 1;
        }
    }
    /* DirectColor: each channel indexes its own ramp in the colormap. */
    static unsigned char ramps[3][256];
    const int direct = visual->class == DirectColor;
    for (c = 0; direct && c < 3; ++c) {
        XColor colours[256];
        const int entries = 1 << bits[c];
        int i;
        for (i = 0; i < entries; ++i) {
            colours[i].pixel = (unsigned long)i << shifts[c];
        }
        XQueryColors(display, attributes.colormap, colours, entries);
        for (i = 0; i < entries; ++i) {
            const unsigned short level = c == 0 ? colours[i].red : c == 1 ? colours[i].green : colours[i].blue;
            ramps[c][i] = (unsigned char)(level >> 8);
        }
    }
    XImage *image =
        XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (image == NULL) {
        fprintf(stderr, "x_window: XGetImage failed\n");
        return 1;
    }
    printf("P6\n%d %d\n255\n", attributes.width, attributes.height);
    int x, y;
    for (y = 0; y < attributes.height; ++y) {
        for (x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char rgb[3];
            for (c = 0; c < 3; ++c) {
                rgb[c] = Channel((pixel & masks[c]) >> shifts[c], bits[c], direct ? ramps[c] : NULL);
            }
            fwrite(rgb, 1, 3, stdout);
        }
    }
    XDestroyImage(image);
    return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[1], "close") != 0 && strcmp(argv[1], "read") != 0)) {
        fprintf(stderr, "usage: x_window close|read WINDOW_ID\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x_window: cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    const int status = strcmp(argv[1], "close") == 0 ? Close(display, window) : Read(display, window);
    XCloseDisplay(display);
    return status;
}
