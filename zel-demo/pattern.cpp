#include "pattern.h"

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

bool CounterInk(const Band &b, uint32_t frame, uint32_t x, uint32_t y) {
    if (x < b.counterX || y < b.counterY) {
        return false;
    }
    const uint32_t cell = 6 * b.scale; // a digit and its gap
    const uint32_t digit = (x - b.counterX) / cell;
    const uint32_t col = (x - b.counterX) % cell / b.scale, row = (y - b.counterY) / b.scale;
    if (digit >= DIGITS || col >= 5 || row >= 7) {
        return false;
    }
    uint32_t value = frame % 10000;
    for (uint32_t i = digit + 1; i < DIGITS; ++i) {
        value /= 10;
    }
    return (FONT[value % 10][row] >> (4 - col) & 1) != 0;
}

void DrawRow(std::vector<Rgb> &row, const Band &b, uint32_t y, uint32_t frame) {
    const uint32_t width = static_cast<uint32_t>(row.size());
    const uint32_t boxX = BoxX(b, frame);
    for (uint32_t x = 0; x < width; ++x) {
        if (y < b.top) {
            row[x] = BARS[static_cast<uint64_t>(x) * 8 / width];
            continue;
        }
        const bool inBox = x >= boxX && x < boxX + b.boxSize && y >= b.boxY && y < b.boxY + b.boxSize;
        row[x] = inBox ? BOX : CounterInk(b, frame, x, y) ? DIGIT : BAND;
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
    for (uint32_t y = 0; y < height; ++y) {
        DrawRow(row, band, y, frame);
        uint8_t *out = pixels + static_cast<ptrdiff_t>(y) * stride;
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
