// Colours and pictures as the demo draws and shows them: 8 bits a channel,
// the screen as the virtual display's zelVdReadScreen gives it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace demo {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Rows from the top, three bytes a pixel.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Rgb At(uint32_t x, uint32_t y) const {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

} // namespace demo
