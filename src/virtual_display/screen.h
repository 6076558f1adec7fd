// What a viewer of the virtual display sees: the desktop in the display's
// depth with the hardware overlay keyed over it, composed as scan-out does,
// and written or read as PNG. Also the window owner's side of painting the
// desktop, as GDI gives it on a real display.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "scanout/scanout.h"
#include "virtual_display/control_types.h"

namespace vd {

// The scan-out kernels the screen composes with (src/scanout/).
using scanout::FillRows;
using scanout::ScanoutKernels;
using scanout::ScanoutKernelsOf;
using scanout::ScanoutPath;
using scanout::SourceUnder;
using scanout::SupportedScanoutPath;

// The path chosen for the screen's size and depth (SupportedScanoutPathForScreen).
constexpr ScanoutPath SCANOUT_FOR_SCREEN = scanout::SCANOUT_PATH_COUNT;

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

// Memory the screen is composed into, desktopWidth x desktopHeight pixels,
// rows pitch bytes apart: three bytes a pixel, R, G, B (as a Picture holds
// them), or a 32-bit word 0x00RRGGBB (rows on 4-byte boundaries).
enum class ScreenLayout { Rgb24, Xrgb32 };
struct ScreenTarget {
    uint8_t *pixels = nullptr;
    size_t pitch = 0;
    ScreenLayout layout = ScreenLayout::Rgb24;
};

// What a target was last composed from. Composed again with the same
// stamp, only the overlay's destination is made anew when nothing else can
// have changed (the same target, desktop memory unwritten since, the same
// overlay in the same place); the host writes the overlay's pixels without
// a call, so those are read every time. A stamp of its own for each target,
// which nothing else writes.
struct ScreenStamp {
    uint64_t desktopWrites = 0; // 0: nothing composed
    const uint8_t *desktop = nullptr;
    const uint8_t *pixels = nullptr;
    size_t pitch = 0;
    ScreenLayout layout = ScreenLayout::Rgb24;
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    bool overlay = false;
    const uint8_t *source = nullptr;
    int32_t sourcePitch = 0;
    uint32_t fourCC = 0, key = 0;
    RECT src{}, dst{};
};

class DirectDraw;

// The memory scan-out works in, used again from one compose to the next:
// colour rows of the composed line and of the overlay's source (made
// colours, and scaled), and the source column under each destination
// column with what it was worked out for.
struct ScreenScratch {
    std::vector<uint32_t> line, source, scaled, offsets;
    int64_t offsetsFor[6] = {0, 0, 0, 0, -1, -1}; // src left, right, dst left, right, first and last column
};

// Scan-out over the desktop and the overlay of one DirectDraw, and the
// window owner's painting of that desktop.
class Screen {
  public:
    Screen(const Config &config, DirectDraw &directDraw) : config_(config), directDraw_(directDraw) {}

    // A colour as a pixel in the display's depth (8: the nearest entry of
    // the fixed palette, the higher index on a tie; 16: 5-6-5; 24 and 32:
    // 8-8-8).
    uint32_t DesktopPixel(Rgb colour) const;

    // The window owner's painting: a solid fill of the desktop, clipped to it.
    void FillDesktop(const RECT &area, Rgb colour);
    // The wallpaper painted again where a window was.
    void RestoreDesktop(const RECT &area);
    // The wallpaper over the whole desktop, as at boot.
    void PaintWallpaper();

    // The screen as scan-out shows it now: the desktop, and where the
    // overlay is shown, its source rectangle scaled (nearest neighbour) to
    // its destination rectangle, on the desktop pixels that equal the
    // destination colour key; into screen, whose memory is used again when
    // it is large enough.
    void Compose(Picture &screen);
    // Composes into target through the kernels of path (SCANOUT_FOR_SCREEN:
    // the one chosen for the screen); with held, only what changed since
    // held was stamped, and held stamped anew.
    void Compose(const ScreenTarget &target, ScreenStamp *held, ScanoutPath path);

  private:
    const Config &config_;
    DirectDraw &directDraw_;
    ScreenScratch scratch_;
};

// Through libpng. On failure, false and a reason in error (when given); a
// virtual display built without libpng fails every time, saying so.
bool WritePng(const Picture &picture, const std::string &path, std::string *error = nullptr);
bool ReadPng(const std::string &path, Picture &picture, std::string *error = nullptr);

} // namespace vd
