// A decoded picture as the player holds it, and the overlay surface it is
// converted into: the layouts taken as they come from the reader or the
// decoder, the colour they are in, and the two surface formats.
#pragma once

#include <stdint.h>

namespace play {

// Eight bits a sample. Planar layouts keep Y, U, V in planes 0, 1, 2; NV12
// keeps U and V interleaved in plane 1; the packed ones keep everything in
// plane 0, in the byte order of their name (Rgb565: little-endian words).
enum class Layout : uint8_t {
    I420,    // 4:2:0, chroma (w+1)/2 x (h+1)/2
    Nv12,    // 4:2:0, U V pairs
    Yuv422p, // 4:2:2, chroma (w+1)/2 x h
    Yuv444p, // 4:4:4
    Yuyv,    // 4:2:2 packed Y0 U Y1 V, as the YUY2 surface
    Rgb24,
    Bgr24,
    Rgba, // also RGB0: the fourth byte is not read
    Bgra,
    Argb,
    Abgr,
    Rgb565,
};

enum class Matrix : uint8_t { Bt601, Bt709 };
enum class Range : uint8_t { Limited, Full }; // limited: Y 16-235, U and V 16-240

struct Colour {
    Matrix matrix = Matrix::Bt601;
    Range range = Range::Limited;
    bool operator==(const Colour &other) const { return matrix == other.matrix && range == other.range; }
    bool operator!=(const Colour &other) const { return !(*this == other); }
};

// What a YUY2 overlay scans out as, and what a file that says nothing means.
constexpr Colour SURFACE_COLOUR{};

struct Picture {
    Layout layout = Layout::I420;
    uint32_t width = 0, height = 0;
    const uint8_t *plane[3] = {nullptr, nullptr, nullptr};
    int32_t stride[3] = {0, 0, 0}; // bytes from a row to the next, signed
    Colour colour;                 // of Y, U, V; RGB layouts have none
};

// How a picture is turned on its way into the surface, as a display matrix
// says it is to be shown: a number of quarter turns clockwise, and
// whether it is then mirrored left to right. The eight together are every
// turn and flip of a rectangle.
struct Orientation {
    uint8_t quarterTurns = 0; // 0 to 3
    bool mirrored = false;
    bool operator==(const Orientation &o) const { return quarterTurns == o.quarterTurns && mirrored == o.mirrored; }
    bool operator!=(const Orientation &o) const { return !(*this == o); }
    bool Turned() const { return quarterTurns != 0 || mirrored; }
    bool SidesSwapped() const { return quarterTurns % 2 != 0; }
};
// "turned 90 degrees clockwise", "mirrored", "turned 180 degrees and mirrored"; "" for none.
const char *OrientationName(Orientation o);

enum class SurfaceFormat : uint8_t { Yuy2, Rgb565 };

// The locked overlay surface: a row holds whole YUY2 pairs, (width + 1) / 2
// of them, or width RGB 5-6-5 words.
struct Surface {
    SurfaceFormat format = SurfaceFormat::Yuy2;
    uint8_t *pixels = nullptr;
    int32_t pitch = 0;
};

bool IsYuv(Layout layout);
// Bytes a pixel of a packed layout; planar layouts: 1 (their Y plane).
uint32_t PixelBytes(Layout layout);
// The picture's planes and the rows of each, for a buffer that holds them.
uint32_t PlaneCount(Layout layout);
uint32_t PlaneRowBytes(Layout layout, uint32_t width, uint32_t plane);
uint32_t PlaneRows(Layout layout, uint32_t height, uint32_t plane);
const char *LayoutName(Layout layout);
const char *ColourName(Colour colour);

// The bytes of a surface row in its format.
uint32_t SurfaceRowBytes(SurfaceFormat format, uint32_t width);

} // namespace play
