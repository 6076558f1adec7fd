// Scan-out of the virtual display: the desktop's pixels in its depth, the
// keyed and scaled overlay over them, and the picture as a PNG file.
#include "virtual_display/screen.h"

#include <png.h>
#include <string.h>

#include <algorithm>

#include "virtual_display/display_state.h"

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

uint32_t ReadPixel(const uint8_t *at, uint32_t bytes) {
    uint32_t pixel = 0;
    memcpy(&pixel, at, bytes); // little-endian: the low bytes
    return pixel;
}

// The desktop pixel at (x, y), given the display's bytes per pixel.
uint8_t *DesktopAt(Display &d, uint32_t x, uint32_t y, uint32_t bytes) {
    return d.desktop.data() + static_cast<size_t>(y) * static_cast<size_t>(d.desktopPitch) +
           static_cast<size_t>(x) * bytes;
}

Rgb OverlayColour(const SurfaceMemory &m, uint32_t x, uint32_t y) {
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
    const Config &c = TheDisplay().config;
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

} // namespace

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

Rgb DesktopColour(uint32_t pixel) {
    switch (DesktopBytesPerPixel()) {
    case 1: return PaletteColour(static_cast<uint8_t>(pixel));
    case 2: return FromRgb565(pixel);
    default:
        return Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
    }
}

namespace {

// Paints the part of area on the desktop row by row: pixelOf(x, y) gives a
// pixel, and rows whose pixels are alike (sameRows(y) equal) are painted
// from one row made once.
template <typename PixelOf, typename SameRows> void PaintRows(const RECT &area, PixelOf pixelOf, SameRows sameRows) {
    Display &d = TheDisplay();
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
            memcpy(DesktopAt(d, s.x0, y, bytes), row.data(), row.size());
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
    const Config &c = TheDisplay().config;
    RestoreDesktop(RECT{0, 0, static_cast<int32_t>(c.desktopWidth), static_cast<int32_t>(c.desktopHeight)});
}

Picture ComposeScreen() {
    Display &d = TheDisplay();
    const uint32_t width = d.config.desktopWidth, height = d.config.desktopHeight;
    const uint32_t bytes = DesktopBytesPerPixel();
    Picture screen(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            screen.Set(x, y, DesktopColour(ReadPixel(DesktopAt(d, x, y, bytes), bytes)));
        }
    }
    const HardwareOverlay &o = d.overlay;
    if (!o.visible || !o.surface || o.surface->pixels == nullptr) {
        return screen;
    }
    const uint32_t bits = ColourBits();
    const uint32_t key = o.key & bits;
    const Span s = OnDesktop(o.dst);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint32_t sy = SourceUnder(o.src.top, o.src.bottom, o.dst.top, o.dst.bottom, y);
        for (uint32_t x = s.x0; x < s.x1; ++x) {
            if ((ReadPixel(DesktopAt(d, x, y, bytes), bytes) & bits) != key) {
                continue;
            }
            const uint32_t sx = SourceUnder(o.src.left, o.src.right, o.dst.left, o.dst.right, x);
            screen.Set(x, y, OverlayColour(*o.surface, sx, sy));
        }
    }
    return screen;
}

bool WritePng(const Picture &picture, const std::string &path, std::string *error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    if (picture.rgb.empty() || png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) == 0) {
        if (error != nullptr) {
            *error = picture.rgb.empty() ? "empty picture" : image.message;
        }
        png_image_free(&image);
        return false;
    }
    return true;
}

bool ReadPng(const std::string &path, Picture &picture, std::string *error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        image.format = PNG_FORMAT_RGB;
        Picture read(image.width, image.height);
        if (png_image_finish_read(&image, nullptr, read.rgb.data(), 0, nullptr) != 0) {
            picture = std::move(read);
            return true;
        }
    }
    if (error != nullptr) {
        *error = image.message;
    }
    png_image_free(&image);
    return false;
}

bool WriteScreenPng(const std::string &path, std::string *error) { return WritePng(ComposeScreen(), path, error); }

} // namespace vd
