/*
 * A small X client for the window tests, which see the virtual display's
 * window as the X server holds it, not as SDL drew it.
 *   x_window close ID   closes the window as its close button does
 *                       (WM_DELETE_WINDOW, as a window manager sends it)
 *   x_window read ID    writes what the window shows to the standard
 *                       output as a binary PPM, every pixel through the
 *                       window's visual and, for DirectColor, its colormap
 *   x_window compare ID X Y W H FILE
 *                       compares the part of the window at (X, Y), W x H
 *                       pixels, with FILE, W x H pixels of R, G, B bytes:
 *                       the mean difference of each channel, and status 0
 *                       when none is above 8 (1 when one is)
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

/* The window's pixels in [x, x + w) x [y, y + h) as R, G, B bytes into rgb
 * (w x h x 3); 0 on success. w 0: the whole window, its size in *w, *h. */
static int Pixels(Display *display, Window window, int x, int y, int *w, int *h, unsigned char **rgb) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        fprintf(stderr, "x_window: no window 0x%lx\n", (unsigned long)window);
        return 1;
    }
    if (*w == 0) {
        *w = attributes.width;
        *h = attributes.height;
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
    XImage *image = XGetImage(display, window, x, y, (unsigned)*w, (unsigned)*h, AllPlanes, ZPixmap);
    if (image == NULL) {
        fprintf(stderr, "x_window: XGetImage failed\n");
        return 1;
    }
    *rgb = (unsigned char *)malloc((size_t)*w * (size_t)*h * 3);
    if (*rgb == NULL) {
        XDestroyImage(image);
        return 1;
    }
    unsigned char *at = *rgb;
    int px, py;
    for (py = 0; py < *h; ++py) {
        for (px = 0; px < *w; ++px, at += 3) {
            const unsigned long pixel = XGetPixel(image, px, py);
            for (c = 0; c < 3; ++c) {
                at[c] = Channel((pixel & masks[c]) >> shifts[c], bits[c], direct ? ramps[c] : NULL);
            }
        }
    }
    XDestroyImage(image);
    return 0;
}

static int Read(Display *display, Window window) {
    int w = 0, h = 0;
    unsigned char *rgb = NULL;
    if (Pixels(display, window, 0, 0, &w, &h, &rgb) != 0) {
        return 1;
    }
    printf("P6\n%d %d\n255\n", w, h);
    fwrite(rgb, 1, (size_t)w * (size_t)h * 3, stdout);
    free(rgb);
    return fflush(stdout) == 0 ? 0 : 1;
}

static int Compare(Display *display, Window window, char **place, const char *path) {
    int x = atoi(place[0]), y = atoi(place[1]), w = atoi(place[2]), h = atoi(place[3]);
    if (w <= 0 || h <= 0) {
        fprintf(stderr, "x_window: compare wants a size\n");
        return 2;
    }
    unsigned char *rgb = NULL;
    if (Pixels(display, window, x, y, &w, &h, &rgb) != 0) {
        return 1;
    }
    const size_t size = (size_t)w * (size_t)h * 3;
    unsigned char *wanted = (unsigned char *)malloc(size);
    FILE *file = fopen(path, "rb");
    const int read = file != NULL && wanted != NULL && fread(wanted, 1, size, file) == size;
    if (file != NULL) {
        fclose(file);
    }
    if (!read) {
        fprintf(stderr, "x_window: %s does not hold %dx%d pixels\n", path, w, h);
        free(rgb);
        free(wanted);
        return 1;
    }
    double sums[3] = {0, 0, 0};
    size_t i;
    for (i = 0; i < size; ++i) {
        sums[i % 3] += abs((int)rgb[i] - (int)wanted[i]);
    }
    const double pixels = (double)w * h;
    printf("mean difference a channel: R %.2f, G %.2f, B %.2f\n", sums[0] / pixels, sums[1] / pixels, sums[2] / pixels);
    free(rgb);
    free(wanted);
    return sums[0] / pixels <= 8 && sums[1] / pixels <= 8 && sums[2] / pixels <= 8 ? 0 : 1;
}

int main(int argc, char **argv) {
    const int compare = argc == 8 && strcmp(argv[1], "compare") == 0;
    if (!compare && (argc != 3 || (strcmp(argv[1], "close") != 0 && strcmp(argv[1], "read") != 0))) {
        fprintf(stderr, "usage: x_window close|read WINDOW_ID, or x_window compare WINDOW_ID X Y W H FILE\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x_window: cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    const int status = compare                         ? Compare(display, window, argv + 3, argv[7])
                       : strcmp(argv[1], "close") == 0 ? Close(display, window)
                                                       : Read(display, window);
    XCloseDisplay(display);
    return status;
}
