// What a viewer of the virtual display sees: the desktop in the display's
// depth with the hardware overlay keyed over it, composed as scan-out does,
// and written or read as PNG. Also the window owner's side of painting the
// desktop, as GDI gives it on a real display.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_display/platform_api.h"

namespace vd {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb &other) const { return !(*this == other); }
};

// An RGB picture, 8 bits a channel, rows from the top.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // three bytes a pixel

    Picture() = default;
    Picture(uint32_t w, uint32_t h, Rgb fill = Rgb{});
    Rgb At(uint32_t x, uint32_t y) const;
    void Set(uint32_t x, uint32_t y, Rgb colour);
};

// A colour as a pixel in the display's depth (8: the nearest entry of the
// fixed palette, the higher index on a tie; 16: 5-6-5; 24 and 32: 8-8-8).
uint32_t DesktopPixel(Rgb colour);

// The window owner's painting: a solid fill of the desktop, clipped to it.
void FillDesktop(const RECT &area, Rgb colour);
// The wallpaper painted again where a window was.
void RestoreDesktop(const RECT &area);
// The wallpaper over the whole desktop, as at boot.
void PaintDesktopPattern();

// The screen as scan-out shows it now: the desktop, and where the overlay is
// shown, its source rectangle scaled (nearest neighbour) to its destination
// rectangle, on the desktop pixels that equal the destination colour key.
Picture ComposeScreen();
// The same into screen, whose memory is used again when it is large enough.
void ComposeScreen(Picture &screen);

// Through libpng. On failure, false and a reason in error (when given); a
// virtual display built without libpng fails every time, saying so.
bool WritePng(const Picture &picture, const std::string &path, std::string *error = nullptr);
bool ReadPng(const std::string &path, Picture &picture, std::string *error = nullptr);
bool WriteScreenPng(const std::string &path, std::string *error = nullptr);

} // namespace vd
