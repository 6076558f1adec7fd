#include "pattern.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace demo {
namespace {

constexpr Rgb BAND{32, 32, 40};
constexpr Rgb DIGIT{240, 240, 240};
constexpr Rgb BOX{255, 160, 0};
constexpr uint32_t DIGITS = 4;
constexpr uint32_t BOX_SPEED = 6; // pixels a frame

// 5 x 7 digits, one 5-bit row a byte, the top row first.
constexpr uint8_t FONT[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// Where the band's contents stand in a frame of this size.
struct Band {
    uint32_t top, scale, counterX, counterY, boxSize, boxY, boxMinX, boxMaxX;
};

Band BandOf(uint32_t width, uint32_t height) {
    Band b;
    b.top = BarsHeight(height);
    const uint32_t bandH = height - b.top;
    b.scale = std::max(1u, bandH * 3 / 8 / 7);
    b.counterX = 2 * b.scale;
    b.counterY = b.top + (bandH - std::min(bandH, 7 * b.scale)) / 2;
    b.boxSize = std::max(2u, bandH / 2);
    b.boxY = b.top + (bandH - b.boxSize) / 2;
    b.boxMinX = b.counterX + DIGITS * 6 * b.scale + 2 * b.scale;
    b.boxMaxX = width > b.boxSize + 2 * b.scale ? width - b.boxSize - 2 * b.scale : 0;
    b.boxMinX = std::min(b.boxMinX, b.boxMaxX);
    return b;
}

// Back and forth between the band's ends.
uint32_t BoxX(const Band &b, uint32_t frame) {
    const uint32_t span = b.boxMaxX - b.boxMinX;
    if (span == 0) {
        return b.boxMinX;
    }
    const uint32_t t = static_cast<uint32_t>(static_cast<uint64_t>(frame) * BOX_SPEED % (2 * span));
    return b.boxMinX + (t < span ? t : 2 * span - t);
}

// Pixels [from, to) of the row in one colour, clipped to the row.
void Paint(std::vector<Rgb> &row, uint64_t from, uint64_t to, Rgb colour) {
    const uint64_t end = std::min<uint64_t>(to, row.size());
    for (uint64_t x = from; x < end; ++x) {
        row[x] = colour;
    }
}

// A row of the frame, painted a run of one colour at a time: the bars
// (bar k from the first x with 8x / width >= k), or the band with the
// counter's ink in the digits' font row fontRow (7: none) and, in its
// rows, the box from boxX.
void DrawRow(std::vector<Rgb> &row, const Band &b, bool bars, uint32_t fontRow, bool inBox, uint32_t boxX,
             uint32_t frame) {
    const uint64_t width = row.size();
    if (bars) {
        for (uint64_t k = 0; k < 8; ++k) {
            Paint(row, (k * width + 7) / 8, ((k + 1) * width + 7) / 8, BARS[k]);
        }
        return;
    }
    Paint(row, 0, width, BAND);
    if (fontRow < 7) {
        uint32_t value = frame % 10000, divisor = 1000;
        for (uint32_t digit = 0; digit < DIGITS; ++digit, value %= divisor, divisor /= 10) {
            const uint8_t bits = FONT[value / divisor][fontRow];
            for (uint32_t col = 0; col < 5; ++col) {
                if ((bits >> (4 - col) & 1) != 0) {
                    const uint64_t x = b.counterX + uint64_t{digit} * 6 * b.scale + uint64_t{col} * b.scale;
                    Paint(row, x, x + b.scale, DIGIT);
                }
            }
        }
    }
    if (inBox) {
        Paint(row, boxX, uint64_t{boxX} + b.boxSize, BOX);
    }
}

uint16_t ToRgb565(Rgb c) { return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }

// BT.601, studio range; the offsets keep every sum positive before the shift.
uint8_t LumaOf(Rgb c) { return static_cast<uint8_t>((66 * c.r + 129 * c.g + 25 * c.b + 4224) >> 8); }
uint8_t BlueDifferenceOf(int r, int g, int b) {
    return static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 32896) >> 8);
}
uint8_t RedDifferenceOf(int r, int g, int b) { return static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 32896) >> 8); }

} // namespace

void DrawFrame(uint8_t *pixels, int32_t stride, uint32_t width, uint32_t height, Encoding encoding, uint32_t frame) {
    std::vector<Rgb> row(width);
    const Band band = BandOf(width, height);
    const uint32_t boxX = BoxX(band, frame);
    // The bytes a row's encoding writes: whole pairs for YUY2.
    const size_t rowBytes = encoding == Encoding::Rgb565 ? size_t{width} * 2 : size_t{width} / 2 * 4;
    // Rows alike (every bar row; band rows of the same font row, in the box
    // or not) are drawn and encoded once, then copied.
    int64_t drawn = -1; // what the row above shows
    for (uint32_t y = 0; y < height; ++y) {
        const bool bars = y < band.top;
        const uint32_t fontRow = !bars && y >= band.counterY ? std::min(7u, (y - band.counterY) / band.scale) : 7;
        const bool inBox = !bars && y >= band.boxY && y < band.boxY + band.boxSize && boxX < width;
        const int64_t kind = bars ? 16 : fontRow * 2 + (inBox ? 1 : 0);
        uint8_t *out = pixels + static_cast<ptrdiff_t>(y) * stride;
        if (kind == drawn) {
            memmove(out, out - stride, rowBytes);
            continue;
        }
        drawn = kind;
        DrawRow(row, band, bars, fontRow, inBox, boxX, frame);
        if (encoding == Encoding::Rgb565) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t p = ToRgb565(row[x]);
                out[2 * x] = static_cast<uint8_t>(p);
                out[2 * x + 1] = static_cast<uint8_t>(p >> 8);
            }
            continue;
        }
        for (uint32_t x = 0; x + 1 < width; x += 2) { // Y0 U Y1 V, the pair's chroma averaged
            const Rgb a = row[x], b = row[x + 1];
            const int r = (a.r + b.r) / 2, g = (a.g + b.g) / 2, bl = (a.b + b.b) / 2;
            uint8_t *pair = out + 2 * x;
            pair[0] = LumaOf(a);
            pair[1] = BlueDifferenceOf(r, g, bl);
            pair[2] = LumaOf(b);
            pair[3] = RedDifferenceOf(r, g, bl);
        }
    }
}

} // namespace demo
