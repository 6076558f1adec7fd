// Scan-out of the virtual display: the desktop's pixels in its depth, the
// keyed and scaled overlay over them, and the picture as a PNG file (through
// png_file.cpp).
#include "virtual_display/screen.h"

#include <string.h>

#include <algorithm>

#include "virtual_display/directdraw.h"

namespace vd {

Picture::Picture(uint32_t w, uint32_t h, Rgb fill) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = fill.r;
        rgb[i + 1] = fill.g;
        rgb[i + 2] = fill.b;
    }
}

Rgb Picture::At(uint32_t x, uint32_t y) const {
    const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

void Picture::Set(uint32_t x, uint32_t y, Rgb colour) {
    uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

namespace {

// The desktop pixel at (x, y), given the display's bytes per pixel.
uint8_t *DesktopAt(const SurfaceView &desktop, uint32_t x, uint32_t y, uint32_t bytes) {
    return desktop.pixels + static_cast<size_t>(y) * static_cast<size_t>(desktop.pitch) +
           static_cast<size_t>(x) * bytes;
}

// The desktop's own look: a checker of two slate blues, colours that every
// depth holds exactly or nearly and that no colour key ever equals.
constexpr uint32_t TILE = 32;
constexpr Rgb WALLPAPER_DARK{51, 102, 153};
constexpr Rgb WALLPAPER_LIGHT{102, 153, 204};

// The part of area that lies on the desktop, as [x0, x1) x [y0, y1).
struct Span {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Span OnDesktop(const Config &c, const RECT &area) {
    auto clip = [](int64_t v, uint32_t limit) {
        return static_cast<uint32_t>(std::min<int64_t>(limit, std::max<int64_t>(0, v)));
    };
    Span s{clip(area.left, c.desktopWidth), clip(area.top, c.desktopHeight), clip(area.right, c.desktopWidth),
           clip(area.bottom, c.desktopHeight)};
    if (s.x1 < s.x0) {
        s.x1 = s.x0;
    }
    if (s.y1 < s.y0) {
        s.y1 = s.y0;
    }
    return s;
}

// The fixed palette of an 8-bit display: a 6x6x6 colour cube at 0-215
// (index 36r + 6g + b, levels 0, 51 ... 255), greys at 216-247, and at
// 248-255 grey, red, green, yellow, blue, magenta (253), cyan, white (255).
Rgb PaletteColour(uint8_t index) {
    if (index < 216) {
        const uint8_t step = 51;
        return Rgb{static_cast<uint8_t>(index / 36 * step), static_cast<uint8_t>(index / 6 % 6 * step),
                   static_cast<uint8_t>(index % 6 * step)};
    }
    if (index < 248) {
        const uint8_t grey = static_cast<uint8_t>(4 + 8 * (index - 216));
        return Rgb{grey, grey, grey};
    }
    static const Rgb named[8] = {{128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    return named[index - 248];
}

} // namespace

uint32_t Screen::DesktopPixel(Rgb colour) const {
    switch (directDraw_.DesktopBytesPerPixel()) {
    case 1: {
        int best = 255;
        long bestDistance = -1;
        for (int i = 255; i >= 0; --i) {
            const Rgb p = PaletteColour(static_cast<uint8_t>(i));
            const long dr = p.r - colour.r, dg = p.g - colour.g, db = p.b - colour.b;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return static_cast<uint32_t>(best);
    }
    case 2: return static_cast<uint32_t>(((colour.r >> 3) << 11) | ((colour.g >> 2) << 5) | (colour.b >> 3));
    default: return (static_cast<uint32_t>(colour.r) << 16) | (static_cast<uint32_t>(colour.g) << 8) | colour.b;
    }
}

namespace {

// The palette as colours, for the kernels.
const uint32_t *PaletteColours() {
    static const struct Table {
        uint32_t colours[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i) {
                const Rgb c = PaletteColour(static_cast<uint8_t>(i));
                colours[i] = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
            }
        }
    } table;
    return table.colours;
}

// Paints the part s of the desktop row by row: pixelOf(x, y) gives a pixel,
// and rows whose pixels are alike (sameRows(y) equal) are painted from one
// row made once.
template <typename PixelOf, typename SameRows>
void PaintRows(const SurfaceView &desktop, const Span &s, PixelOf pixelOf, SameRows sameRows) {
    const uint32_t bytes = desktop.bitsPerPixel / 8;
    std::vector<uint8_t> row(static_cast<size_t>(s.x1 - s.x0) * bytes);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        if (y == s.y0 || sameRows(y) != sameRows(y - 1)) {
            for (uint32_t x = s.x0; x < s.x1; ++x) {
                const uint32_t pixel = pixelOf(x, y);
                memcpy(&row[static_cast<size_t>(x - s.x0) * bytes], &pixel, bytes); // little-endian: the low bytes
            }
        }
        if (!row.empty()) {
            memcpy(DesktopAt(desktop, s.x0, y, bytes), row.data(), row.size());
        }
    }
}

template <typename T> T *Sized(std::vector<T> &v, size_t n) {
    if (v.size() < n) {
        v.resize(n);
    }
    return v.data();
}

// What a compose needs of the overlay, and where it lands on the desktop.
struct Shown {
    bool on = false;
    OverlayView o;
    Span span;
};

Shown ShownOverlay(const Config &config, const DirectDraw &directDraw) {
    Shown shown;
    shown.o = directDraw.Overlay();
    shown.span = OnDesktop(config, shown.o.dst);
    shown.on = shown.o.visible && shown.span.x0 < shown.span.x1 && shown.span.y0 < shown.span.y1;
    return shown;
}

ScreenStamp StampOf(uint64_t desktopWrites, const SurfaceView &desktop, const ScreenTarget &target,
                    const Shown &shown) {
    ScreenStamp stamp;
    stamp.desktopWrites = desktopWrites;
    stamp.desktop = desktop.pixels;
    stamp.pixels = target.pixels;
    stamp.pitch = target.pitch;
    stamp.layout = target.layout;
    stamp.width = desktop.width;
    stamp.height = desktop.height;
    stamp.bytesPerPixel = desktop.bitsPerPixel / 8;
    stamp.overlay = shown.on;
    if (shown.on) {
        stamp.source = shown.o.surface.pixels;
        stamp.sourcePitch = shown.o.surface.pitch;
        stamp.fourCC = shown.o.surface.fourCC;
        stamp.key = shown.o.key;
        stamp.src = shown.o.src;
        stamp.dst = shown.o.dst;
    }
    return stamp;
}

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameStamp(const ScreenStamp &a, const ScreenStamp &b) {
    return a.desktopWrites == b.desktopWrites && a.desktop == b.desktop && a.pixels == b.pixels && a.pitch == b.pitch &&
           a.layout == b.layout && a.width == b.width && a.height == b.height && a.bytesPerPixel == b.bytesPerPixel &&
           a.overlay == b.overlay && a.source == b.source && a.sourcePitch == b.sourcePitch && a.fourCC == b.fourCC &&
           a.key == b.key && SameRect(a.src, b.src) && SameRect(a.dst, b.dst);
}

// What composing a region of the screen needs to know once: the region's
// n columns, the overlay's columns in it ([a, a + m) of them, none where
// it is not shown there), and how its source row becomes colours. The
// source lies in the surface, whose coordinates fit in 31 bits.
struct RegionPlan {
    const SurfaceView *desktop = nullptr;
    const ScreenTarget *target = nullptr;
    const Span *region = nullptr;
    const Shown *shown = nullptr;
    const ScanoutKernels *k = nullptr;
    const uint32_t *palette = nullptr;
    uint32_t bytes = 0, n = 0, outBytes = 0;
    size_t pitch = 0;
    bool packed = false, overlay = false, oneToOne = false;
    uint32_t a = 0, m = 0;
    int64_t srcW = 0;
    // YUY2 is made colours from its first whole pair: the source columns
    // before the first one shown.
    uint32_t lead = 0;
};

RegionPlan PlanRegion(const SurfaceView &desktop, const ScreenTarget &target, const Span &region, const Shown &shown,
                      const ScanoutKernels &k) {
    RegionPlan p;
    p.desktop = &desktop;
    p.target = &target;
    p.region = &region;
    p.shown = &shown;
    p.k = &k;
    p.palette = PaletteColours();
    p.bytes = desktop.bitsPerPixel / 8;
    p.n = region.x1 - region.x0;
    p.packed = target.layout == ScreenLayout::Rgb24;
    p.outBytes = p.packed ? 3 : 4;
    p.pitch = static_cast<size_t>(desktop.pitch);
    const OverlayView &o = shown.o;
    const Span s = shown.span;
    p.overlay = shown.on && s.x0 < region.x1 && region.x0 < s.x1 && s.y0 < region.y1 && region.y0 < s.y1;
    p.a = p.overlay ? std::max(s.x0, region.x0) - region.x0 : 0;
    p.m = p.overlay ? std::min(s.x1, region.x1) - region.x0 - p.a : 0;
    p.srcW = o.src.right - o.src.left;
    p.oneToOne = p.srcW == static_cast<int64_t>(o.dst.right) - o.dst.left;
    p.lead = p.overlay && o.surface.fourCC == FOURCC_YUY2 ? static_cast<uint32_t>(o.src.left) & 1u : 0;
    return p;
}

// Scaled, each screen column takes the source column under its centre:
// the offsets into the source row, worked out again only for another
// scale or another stretch of columns.
void PlanScaling(const RegionPlan &p, ScreenScratch &scratch) {
    const RECT &src = p.shown->o.src, &dst = p.shown->o.dst;
    const int64_t from = p.region->x0 + p.a;
    const int64_t wanted[6] = {src.left, src.right, dst.left, dst.right, from, from + p.m};
    uint32_t *offsets = Sized(scratch.offsets, p.m);
    if (!std::equal(wanted, wanted + 6, scratch.offsetsFor)) {
        for (uint32_t i = 0; i < p.m; ++i) {
            const uint32_t sx = SourceUnder(src.left, src.right, dst.left, dst.right, p.region->x0 + p.a + i);
            offsets[i] = sx - static_cast<uint32_t>(src.left) + p.lead;
        }
        std::copy(wanted, wanted + 6, scratch.offsetsFor);
    }
    Sized(scratch.scaled, p.m);
}

// The source pixel under the overlay's first column in a row shown 1:1.
uint32_t FirstSourceColumn(const RegionPlan &p) {
    const OverlayView &o = p.shown->o;
    return static_cast<uint32_t>(o.src.left + (p.region->x0 + p.a - o.dst.left));
}

// Where a row shown 1:1 starts at a YUY2 pair's second pixel, that one made
// and keyed alone into colour, so that the rest starts at a pair: answers
// how many pixels it did (0 or 1).
uint32_t KeyHalfPair(const RegionPlan &p, const uint8_t *row, const uint8_t *under, uint32_t first, uint32_t *colour) {
    const OverlayView &o = p.shown->o;
    if (o.surface.fourCC != FOURCC_YUY2 || (first & 1u) == 0) {
        return 0;
    }
    uint32_t pair[2];
    p.k->yuy2(row + static_cast<size_t>(first / 2) * 4, 1, pair);
    p.k->keyed[p.bytes - 1](under, pair + 1, 1, o.key, p.palette, colour);
    return 1;
}

// The overlay's columns of a row shown 1:1: the source pixel under the
// first column, and from a YUY2 pair's second pixel, that one alone first.
void KeyStraight(const RegionPlan &p, const uint8_t *row, const uint8_t *under, uint32_t *colours) {
    const OverlayView &o = p.shown->o;
    const bool yuy2 = o.surface.fourCC == FOURCC_YUY2;
    const uint32_t first = FirstSourceColumn(p);
    const uint32_t done = KeyHalfPair(p, row, under, first, colours + p.a);
    p.k->straight[yuy2][p.bytes - 1](row + static_cast<size_t>(first + done) * 2, under + done * p.bytes, p.m - done,
                                     o.key, p.palette, colours + p.a + done);
}

// The overlay's columns of a row scaled: the source row made colours and
// scaled when it is another than the one made last (made), then keyed.
void KeyScaled(const RegionPlan &p, const uint8_t *row, int64_t shows, const uint8_t *under, uint32_t *colours,
               ScreenScratch &scratch, int64_t &made) {
    const OverlayView &o = p.shown->o;
    const ScanoutKernels &k = *p.k;
    if (shows != made) {
        made = shows;
        // The desktop row the key test reads next, fetched while the source
        // row is made colours.
        for (size_t at = 0; at < static_cast<size_t>(p.m) * p.bytes; at += 64) {
            __builtin_prefetch(under + at);
        }
        uint32_t *sourceRow = scratch.source.data();
        if (o.surface.fourCC == FOURCC_YUY2) {
            const uint32_t pair = static_cast<uint32_t>(o.src.left) / 2;
            const uint32_t end = (static_cast<uint32_t>(o.src.right) + 1) / 2;
            k.yuy2(row + static_cast<size_t>(pair) * 4, end - pair, sourceRow);
        } else {
            k.rgb565(row + static_cast<size_t>(o.src.left) * 2, static_cast<uint32_t>(p.srcW), sourceRow);
        }
        k.gather(sourceRow, static_cast<uint32_t>(p.srcW) + p.lead, scratch.offsets.data(), p.m, scratch.scaled.data());
    }
    k.keyed[p.bytes - 1](under, scratch.scaled.data(), p.m, o.key, p.palette, colours + p.a);
}

// A row that shows source row shows: the desktop before the overlay's
// columns, the keyed overlay, the desktop after them.
void ComposeOverlayRow(const RegionPlan &p, const uint8_t *pixels, int64_t shows, uint32_t *colours,
                       ScreenScratch &scratch, int64_t &made) {
    const SurfaceView &surface = p.shown->o.surface;
    const ScanoutKernels &k = *p.k;
    const uint8_t *row = surface.pixels + static_cast<ptrdiff_t>(shows) * surface.pitch;
    const uint8_t *under = pixels + static_cast<size_t>(p.a) * p.bytes; // the desktop under the overlay
    k.desktop[p.bytes - 1](pixels, p.a, p.palette, colours);
    if (p.oneToOne) {
        KeyStraight(p, row, under, colours);
    } else {
        KeyScaled(p, row, shows, under, colours, scratch, made);
    }
    k.desktop[p.bytes - 1](pixels + static_cast<size_t>(p.a + p.m) * p.bytes, p.n - p.a - p.m, p.palette,
                           colours + p.a + p.m);
}

// A row shown 1:1 into R, G, B bytes: the desktop's columns made colours
// and packed, and the overlay's made, keyed and packed in one pass, so that
// the row's reads and writes interleave (at 3840 x 2160, where the memory
// is the bound, its colours made first and packed after took 2.76 ms, the
// read 2.1 ms as it made the window's words).
void ComposePackedRow(const RegionPlan &p, const uint8_t *pixels, int64_t shows, uint32_t *line, uint8_t *to) {
    const OverlayView &o = p.shown->o;
    const ScanoutKernels &k = *p.k;
    const bool yuy2 = o.surface.fourCC == FOURCC_YUY2;
    const uint8_t *row = o.surface.pixels + static_cast<ptrdiff_t>(shows) * o.surface.pitch;
    const uint8_t *under = pixels + static_cast<size_t>(p.a) * p.bytes;
    k.desktop[p.bytes - 1](pixels, p.a, p.palette, line);
    k.pack(line, p.a, to);
    const uint32_t first = FirstSourceColumn(p);
    const uint32_t done = KeyHalfPair(p, row, under, first, line + p.a);
    k.pack(line + p.a, done, to + static_cast<size_t>(p.a) * 3);
    k.straightPacked[yuy2][p.bytes - 1](row + static_cast<size_t>(first + done) * 2, under + done * p.bytes, p.m - done,
                                        o.key, p.palette, to + static_cast<size_t>(p.a + done) * 3);
    const uint32_t after = p.a + p.m;
    k.desktop[p.bytes - 1](pixels + static_cast<size_t>(after) * p.bytes, p.n - after, p.palette, line + after);
    k.pack(line + after, p.n - after, to + static_cast<size_t>(after) * 3);
}

// Composes the part region of the screen into target, a row at a time. A
// row over a desktop row like the one above it that shows the same source
// row (or none) is a copy of the row above; a source row is made colours
// (and scaled) once for the rows it shows on.
void ComposeRegion(const SurfaceView &desktop, const ScreenTarget &target, const Span &region, const Shown &shown,
                   const ScanoutKernels &k, ScreenScratch &scratch) {
    if (region.x1 == region.x0 || region.y0 >= region.y1) {
        return;
    }
    const RegionPlan p = PlanRegion(desktop, target, region, shown, k);
    uint32_t *const line = Sized(scratch.line, p.n);
    Sized(scratch.source, p.overlay && !p.oneToOne ? static_cast<size_t>(p.srcW) + 1 + p.lead : 1);
    if (p.overlay && !p.oneToOne) {
        PlanScaling(p, scratch);
    }
    const OverlayView &o = shown.o;
    const Span s = shown.span;
    int64_t made = -1;     // the source row made colours last
    int64_t previous = -2; // the source row the row above showed, -1 for none
    for (uint32_t y = region.y0; y < region.y1; ++y) {
        const uint8_t *pixels = desktop.pixels + y * p.pitch + static_cast<size_t>(region.x0) * p.bytes;
        uint8_t *to = target.pixels + y * target.pitch + static_cast<size_t>(region.x0) * p.outBytes;
        const int64_t shows =
            p.overlay && y >= s.y0 && y < s.y1
                ? static_cast<int64_t>(SourceUnder(o.src.top, o.src.bottom, o.dst.top, o.dst.bottom, y))
                : -1;
        if (y > region.y0 && shows == previous &&
            memcmp(pixels, pixels - p.pitch, static_cast<size_t>(p.n) * p.bytes) == 0) {
            memcpy(to, to - target.pitch, static_cast<size_t>(p.n) * p.outBytes);
            continue;
        }
        previous = shows;
        if (shows >= 0 && p.packed && p.oneToOne) {
            ComposePackedRow(p, pixels, shows, line, to);
            continue;
        }
        uint32_t *colours = p.packed ? line : reinterpret_cast<uint32_t *>(to);
        if (shows < 0) {
            k.desktop[p.bytes - 1](pixels, p.n, p.palette, colours);
        } else {
            ComposeOverlayRow(p, pixels, shows, colours, scratch, made);
        }
        if (p.packed) {
            k.pack(colours, p.n, to);
        }
    }
}

} // namespace

void Screen::FillDesktop(const RECT &area, Rgb colour) {
    const SurfaceView desktop = directDraw_.Desktop();
    const uint32_t bytes = desktop.bitsPerPixel / 8;
    const Span s = OnDesktop(config_, area);
    if (s.x0 < s.x1 && s.y0 < s.y1) {
        FillRows(DesktopAt(desktop, s.x0, s.y0, bytes), desktop.pitch, s.x1 - s.x0, s.y1 - s.y0, bytes,
                 DesktopPixel(colour));
    }
    directDraw_.DesktopWritten();
}

void Screen::RestoreDesktop(const RECT &area) {
    const uint32_t tones[2] = {DesktopPixel(WALLPAPER_LIGHT), DesktopPixel(WALLPAPER_DARK)};
    PaintRows(
        directDraw_.Desktop(), OnDesktop(config_, area),
        [&tones](uint32_t x, uint32_t y) { return tones[(x / TILE + y / TILE) & 1]; },
        [](uint32_t y) { return y / TILE; });
    directDraw_.DesktopWritten();
}

void Screen::PaintWallpaper() {
    RestoreDesktop(RECT{0, 0, static_cast<int32_t>(config_.desktopWidth), static_cast<int32_t>(config_.desktopHeight)});
}

void Screen::Compose(Picture &screen) {
    const Config &c = config_;
    // Every pixel is written: the memory is only made the right size.
    screen.width = c.desktopWidth;
    screen.height = c.desktopHeight;
    screen.rgb.resize(static_cast<size_t>(c.desktopWidth) * c.desktopHeight * 3);
    Compose(ScreenTarget{screen.rgb.data(), static_cast<size_t>(c.desktopWidth) * 3, ScreenLayout::Rgb24}, nullptr,
            SCANOUT_FOR_SCREEN);
}

void Screen::Compose(const ScreenTarget &target, ScreenStamp *held, ScanoutPath path) {
    const SurfaceView desktop = directDraw_.Desktop();
    const Shown shown = ShownOverlay(config_, directDraw_);
    const ScreenStamp now = StampOf(directDraw_.DesktopWrites(), desktop, target, shown);
    const ScanoutKernels &kernels =
        ScanoutKernelsOf(path == SCANOUT_FOR_SCREEN
                             ? scanout::SupportedScanoutPathForScreen(
                                   static_cast<uint64_t>(desktop.width) * desktop.height, desktop.bitsPerPixel / 8)
                             : path);
    if (held != nullptr && SameStamp(*held, now)) {
        if (shown.on) {
            ComposeRegion(desktop, target, shown.span, shown, kernels, scratch_);
        }
        return;
    }
    ComposeRegion(desktop, target, Span{0, 0, desktop.width, desktop.height}, shown, kernels, scratch_);
    if (held != nullptr) {
        *held = now;
    }
}

} // namespace vd
