// The demo's video: a moving test pattern drawn into the host's own frame
// buffer in the stream's pixel format. Colour bars fill the top two thirds;
// below them, on a dark band, the frame counter and a box that moves.
#pragma once

#include <stdint.h>

#include "picture.h"

namespace demo {

enum class Encoding { Rgb565, Yuy2 };

// Left to right, each an eighth of the frame's width.
constexpr Rgb BARS[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

inline uint32_t BarsHeight(uint32_t height) { return height * 2 / 3; }

// Frame number frame (the counter shows it), width x height two-byte pixels, rows stride bytes apart
// (width even for YUY2, whose pixels go in pairs).
void DrawFrame(uint8_t *pixels, int32_t stride, uint32_t width, uint32_t height, Encoding encoding, uint32_t frame);

} // namespace demo
