// The arithmetic of every conversion, one sample at a time: the scalar
// reference and every row kernel compute with these, so that each path gives
// the same bytes. Integers in 16-bit fixed point, rounded to nearest, then
// clamped to 0-255.
#pragma once

#include <stdint.h>

#include "picture.h"

namespace play {

constexpr int32_t FIXED_BITS = 16;
constexpr int32_t FIXED_HALF = 1 << (FIXED_BITS - 1);

inline uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Y'CbCr of a colour into the surface's (BT.601, limited range). Chroma
// depends on chroma alone; luma also on its pixel pair's chroma.
struct YuvToSurface {
    int32_t yIn;        // the source's black: 16 limited, 0 full
    int32_t yy, yu, yv; // luma from Y - yIn, U - 128, V - 128
    int32_t uu, uv, vu, vv;
};

// Y'CbCr of a colour into 8-bit RGB.
struct YuvToRgb {
    int32_t yIn;
    int32_t y, rv, gu, gv, bu; // gu and gv are subtracted
};

// RGB into the surface's Y'CbCr; chroma from the sum of a pixel pair.
struct RgbToSurface {
    int32_t yr, yg, yb;
    int32_t ur, ug, ub, vr, vg, vb;
};

const YuvToSurface &YuvToSurfaceFor(Colour from);
const YuvToRgb &YuvToRgbFor(Colour from);
const RgbToSurface &RgbToSurfaceCoefficients();

// What a pair's chroma adds to the luma of each of its pixels, rounding
// and the surface's black included.
inline int32_t ChromaInLuma(const YuvToSurface &t, int32_t u, int32_t v) {
    return t.yu * (u - 128) + t.yv * (v - 128) + (16 << FIXED_BITS) + FIXED_HALF;
}
inline uint8_t SurfaceY(const YuvToSurface &t, int32_t y, int32_t chromaInLuma) {
    return Clamp8((t.yy * (y - t.yIn) + chromaInLuma) >> FIXED_BITS);
}
inline uint8_t SurfaceU(const YuvToSurface &t, int32_t u, int32_t v) {
    return Clamp8((t.uu * (u - 128) + t.uv * (v - 128) + (128 << FIXED_BITS) + FIXED_HALF) >> FIXED_BITS);
}
inline uint8_t SurfaceV(const YuvToSurface &t, int32_t u, int32_t v) {
    return Clamp8((t.vu * (u - 128) + t.vv * (v - 128) + (128 << FIXED_BITS) + FIXED_HALF) >> FIXED_BITS);
}

inline uint8_t RgbY(const RgbToSurface &t, int32_t r, int32_t g, int32_t b) {
    return Clamp8((t.yr * r + t.yg * g + t.yb * b + (16 << FIXED_BITS) + FIXED_HALF) >> FIXED_BITS);
}
// r, g, b: the sums of the pair's two pixels.
inline uint8_t RgbU(const RgbToSurface &t, int32_t r, int32_t g, int32_t b) {
    return Clamp8((t.ur * r + t.ug * g + t.ub * b + (128 << (FIXED_BITS + 1)) + (1 << FIXED_BITS)) >> (FIXED_BITS + 1));
}
inline uint8_t RgbV(const RgbToSurface &t, int32_t r, int32_t g, int32_t b) {
    return Clamp8((t.vr * r + t.vg * g + t.vb * b + (128 << (FIXED_BITS + 1)) + (1 << FIXED_BITS)) >> (FIXED_BITS + 1));
}

// RGB 5-6-5, each channel rounded to its nearest level.
inline uint16_t Pack565(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint16_t>(((r * 249 + 1014) >> 11) << 11 | ((g * 253 + 505) >> 10) << 5 |
                                 (b * 249 + 1014) >> 11);
}

// What a pixel's chroma adds to each of its channels, rounding included.
struct ChromaInRgb {
    int32_t r, g, b;
};
inline ChromaInRgb ChromaOf(const YuvToRgb &t, int32_t u, int32_t v) {
    return ChromaInRgb{t.rv * (v - 128) + FIXED_HALF, FIXED_HALF - t.gu * (u - 128) - t.gv * (v - 128),
                       t.bu * (u - 128) + FIXED_HALF};
}
inline uint16_t YuvTo565(const YuvToRgb &t, int32_t y, const ChromaInRgb &c) {
    const int32_t luma = t.y * (y - t.yIn);
    return Pack565(Clamp8((luma + c.r) >> FIXED_BITS), Clamp8((luma + c.g) >> FIXED_BITS),
                   Clamp8((luma + c.b) >> FIXED_BITS));
}

// An RGB 5-6-5 word's channels at eight bits, as scan-out shows them.
inline uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Where an RGB layout keeps its channels in a pixel's bytes.
struct RgbOrder {
    uint32_t bytes, r, g, b;
};
RgbOrder OrderOf(Layout layout); // for Rgb24 ... Abgr

} // namespace play
