// Scan-out of the virtual display: the desktop's pixels in its depth, the
// keyed and scaled overlay over them, and the picture as a PNG file (through
// png_file.cpp).
#include "virtual_display/screen.h"

#include <string.h>

#include <algorithm>
#include <type_traits>

#include "virtual_display/control.h"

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

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

Rgb FromRgb565(uint32_t pixel) {
    return Rgb{Expand5((pixel >> 11) & 0x1F), Expand6((pixel >> 5) & 0x3F), Expand5(pixel & 0x1F)};
}

// BT.601, studio range: Y 16-235, U and V 16-240 around 128.
Rgb FromYuv(int y, int u, int v) {
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128;
    const int e = v - 128;
    auto channel = [](int scaled) { return static_cast<uint8_t>(std::min(255 << 8, std::max(0, scaled)) >> 8); };
    return Rgb{channel(c + 409 * e), channel(c - 100 * d - 208 * e), channel(c + 516 * d)};
}

// The bits of a pixel that scan-out reads: a 32-bit pixel's top byte is not colour.
uint32_t ColourBits() {
    const uint32_t bytes = DesktopBytesPerPixel();
    return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFu;
}

// Little-endian: the low bytes. Byte by byte, which the compiler makes one
// load where bytes is known, and neither a call nor a partial store where not.
uint32_t ReadPixel(const uint8_t *at, uint32_t bytes) {
    uint32_t pixel = at[0];
    if (bytes > 1) {
        pixel |= static_cast<uint32_t>(at[1]) << 8;
    }
    if (bytes > 2) {
        pixel |= static_cast<uint32_t>(at[2]) << 16;
    }
    if (bytes > 3) {
        pixel |= static_cast<uint32_t>(at[3]) << 24;
    }
    return pixel;
}

// A colour into a picture's three bytes; the scan-out's own, so that its
// loops need no call (Picture::Set is an exported function).
void Put(uint8_t *to, Rgb colour) {
    to[0] = colour.r;
    to[1] = colour.g;
    to[2] = colour.b;
}

// The desktop pixel at (x, y), given the display's bytes per pixel.
uint8_t *DesktopAt(const SurfaceView &desktop, uint32_t x, uint32_t y, uint32_t bytes) {
    return desktop.pixels + static_cast<size_t>(y) * static_cast<size_t>(desktop.pitch) +
           static_cast<size_t>(x) * bytes;
}

Rgb OverlayColour(const SurfaceView &m, uint32_t x, uint32_t y) {
    const uint8_t *row = m.pixels + static_cast<ptrdiff_t>(y) * m.pitch;
    if (m.fourCC == FOURCC_YUY2) {
        const uint8_t *pair = row + static_cast<size_t>(x & ~1u) * 2; // Y0 U Y1 V
        return FromYuv(pair[(x & 1u) * 2], pair[1], pair[3]);
    }
    return FromRgb565(ReadPixel(row + static_cast<size_t>(x) * 2, 2));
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

Span OnDesktop(const RECT &area) {
    const Config &c = CurrentConfig();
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

// The source pixel under the centre of screen pixel at, along one axis, for
// a source [srcFrom, srcTo) scaled to a destination [dstFrom, dstTo) that
// holds at. Defined for any edges a host may pass: the sizes are taken in
// 64 bits, and twice the offset into the destination (below 2^33) times the
// source's size (a surface's, below 2^31) fits in 64 unsigned bits.
uint32_t SourceUnder(int64_t srcFrom, int64_t srcTo, int64_t dstFrom, int64_t dstTo, uint32_t at) {
    const uint64_t srcSize = static_cast<uint64_t>(srcTo - srcFrom);
    const uint64_t dstSize = static_cast<uint64_t>(dstTo - dstFrom);
    const uint64_t offset = static_cast<uint64_t>(at - dstFrom);
    return static_cast<uint32_t>(srcFrom + static_cast<int64_t>((2 * offset + 1) * srcSize / (2 * dstSize)));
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

uint32_t DesktopPixel(Rgb colour) {
    switch (DesktopBytesPerPixel()) {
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

// A desktop pixel's colour at a depth of BYTES bytes a pixel.
template <uint32_t BYTES> Rgb ColourAt(uint32_t pixel) {
    if constexpr (BYTES == 1) {
        return PaletteColour(static_cast<uint8_t>(pixel));
    } else if constexpr (BYTES == 2) {
        return FromRgb565(pixel);
    } else {
        return Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
    }
}

// The whole desktop into the picture, its depth chosen once for every
// pixel. A desktop is runs of a colour (wallpaper, windows): a row like the
// one above it takes that one's colours, and a pixel like the one before it
// that one's colour.
template <uint32_t BYTES> void ReadDesktop(const SurfaceView &desktop, Picture &screen) {
    if (screen.width == 0) {
        return; // rows without pixels: nothing to read, not even a first one
    }
    const size_t pitch = static_cast<size_t>(desktop.pitch), rowBytes = static_cast<size_t>(screen.width) * 3;
    for (uint32_t y = 0; y < screen.height; ++y) {
        const uint8_t *from = desktop.pixels + y * pitch;
        uint8_t *to = screen.rgb.data() + y * rowBytes;
        if (y > 0 && memcmp(from, from - pitch, static_cast<size_t>(screen.width) * BYTES) == 0) {
            memcpy(to, to - rowBytes, rowBytes);
            continue;
        }
        uint32_t last = ReadPixel(from, BYTES);
        Rgb colour = ColourAt<BYTES>(last);
        for (uint32_t x = 0; x < screen.width; ++x, from += BYTES, to += 3) {
            const uint32_t pixel = ReadPixel(from, BYTES);
            if (pixel != last) {
                last = pixel;
                colour = ColourAt<BYTES>(pixel);
            }
            Put(to, colour);
        }
    }
}

// Runs f with the depth's bytes a pixel as a constant of its type, so that
// the loop f runs reads each pixel in one load.
template <typename F> void WithPixelBytes(uint32_t bytes, F f) {
    switch (bytes) {
    case 1: f(std::integral_constant<uint32_t, 1>{}); break;
    case 2: f(std::integral_constant<uint32_t, 2>{}); break;
    case 3: f(std::integral_constant<uint32_t, 3>{}); break;
    default: f(std::integral_constant<uint32_t, 4>{}); break;
    }
}

// One screen row of the overlay's destination: the source's colour where
// the desktop pixel (of BYTES bytes) holds the key.
template <uint32_t BYTES>
void KeyedRow(const uint8_t *desktop, uint8_t *to, const std::vector<size_t> &columns, const uint8_t *source,
              uint32_t bits, uint32_t key) {
    for (size_t column : columns) {
        if ((ReadPixel(desktop, BYTES) & bits) == key) {
            memcpy(to, source + column, 3);
        }
        desktop += BYTES;
        to += 3;
    }
}

// Paints the part of area on the desktop row by row: pixelOf(x, y) gives a
// pixel, and rows whose pixels are alike (sameRows(y) equal) are painted
// from one row made once.
template <typename PixelOf, typename SameRows> void PaintRows(const RECT &area, PixelOf pixelOf, SameRows sameRows) {
    const SurfaceView desktop = Desktop();
    const uint32_t bytes = DesktopBytesPerPixel();
    const Span s = OnDesktop(area);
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

} // namespace

void FillDesktop(const RECT &area, Rgb colour) {
    const uint32_t pixel = DesktopPixel(colour);
    PaintRows(
        area, [pixel](uint32_t, uint32_t) { return pixel; }, [](uint32_t) { return 0u; });
}

void RestoreDesktop(const RECT &area) {
    const uint32_t tones[2] = {DesktopPixel(WALLPAPER_LIGHT), DesktopPixel(WALLPAPER_DARK)};
    PaintRows(
        area, [&tones](uint32_t x, uint32_t y) { return tones[(x / TILE + y / TILE) & 1]; },
        [](uint32_t y) { return y / TILE; });
}

void PaintDesktopPattern() {
    const Config &c = CurrentConfig();
    RestoreDesktop(RECT{0, 0, static_cast<int32_t>(c.desktopWidth), static_cast<int32_t>(c.desktopHeight)});
}

Picture ComposeScreen() {
    Picture screen;
    ComposeScreen(screen);
    return screen;
}

void ComposeScreen(Picture &screen) {
    const SurfaceView desktop = Desktop();
    const uint32_t width = desktop.width, height = desktop.height;
    const uint32_t bytes = DesktopBytesPerPixel();
    // Every pixel is written below: the memory is only made the right size.
    screen.width = width;
    screen.height = height;
    screen.rgb.resize(static_cast<size_t>(width) * height * 3);
    WithPixelBytes(bytes, [&](auto size) { ReadDesktop<decltype(size)::value>(desktop, screen); });
    const OverlayView o = Overlay();
    if (!o.visible) {
        return;
    }
    const uint32_t bits = ColourBits();
    const uint32_t key = o.key & bits;
    const Span s = OnDesktop(o.dst);
    // Each screen pixel takes the source pixel under its centre. A column's
    // is found once for all rows (as its offset in a row of the source made
    // RGB), and a source row is made RGB once for the screen rows it shows on.
    // The source lies in the surface, whose coordinates fit in 31 bits.
    std::vector<size_t> columns(s.x1 - s.x0);
    for (uint32_t x = s.x0; x < s.x1; ++x) {
        const uint32_t sx = SourceUnder(o.src.left, o.src.right, o.dst.left, o.dst.right, x);
        columns[x - s.x0] = static_cast<size_t>(sx - static_cast<uint32_t>(o.src.left)) * 3;
    }
    std::vector<uint8_t> source(static_cast<size_t>(o.src.right - o.src.left) * 3);
    int64_t made = -1; // the source row in source
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint32_t sy = SourceUnder(o.src.top, o.src.bottom, o.dst.top, o.dst.bottom, y);
        if (sy != made) {
            made = sy;
            for (int64_t sx = o.src.left; sx < o.src.right; ++sx) {
                Put(&source[static_cast<size_t>(sx - o.src.left) * 3],
                    OverlayColour(o.surface, static_cast<uint32_t>(sx), sy));
            }
        }
        const uint8_t *from = DesktopAt(desktop, s.x0, y, bytes);
        uint8_t *to = screen.rgb.data() + (static_cast<size_t>(y) * width + s.x0) * 3;
        WithPixelBytes(
            bytes, [&](auto size) { KeyedRow<decltype(size)::value>(from, to, columns, source.data(), bits, key); });
    }
}

bool WriteScreenPng(const std::string &path, std::string *error) { return WritePng(ComposeScreen(), path, error); }

} // namespace vd
