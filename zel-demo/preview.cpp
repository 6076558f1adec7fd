#include "preview.h"

#include <algorithm>

namespace demo {
namespace {

// The mean colour of the picture's pixels in [x0, x1) x [y0, y1).
Rgb Mean(const Picture &picture, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const Rgb c = picture.At(x, y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    }
    if (n == 0) {
        return Rgb{};
    }
    return Rgb{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)};
}

} // namespace

void PrintPreview(FILE *out, const Picture &picture, uint32_t columns) {
    if (picture.width == 0 || picture.height == 0 || columns == 0) {
        return;
    }
    const uint32_t rows = std::max<uint32_t>(2, (picture.height * columns / picture.width + 1) & ~1u);
    auto xAt = [&](uint32_t c) { return static_cast<uint32_t>(uint64_t{c} * picture.width / columns); };
    auto yAt = [&](uint32_t r) { return static_cast<uint32_t>(uint64_t{r} * picture.height / rows); };
    for (uint32_t r = 0; r < rows; r += 2) {
        for (uint32_t c = 0; c < columns; ++c) {
            const Rgb top = Mean(picture, xAt(c), xAt(c + 1), yAt(r), yAt(r + 1));
            const Rgb bottom = Mean(picture, xAt(c), xAt(c + 1), yAt(r + 1), yAt(r + 2));
            fprintf(out, "\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm\u2580", top.r, top.g, top.b, bottom.r, bottom.g,
                    bottom.b);
        }
        fprintf(out, "\033[0m\n");
    }
}

} // namespace demo
