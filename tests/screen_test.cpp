// The composed screen, checked pixel for pixel against reference pictures
// that each test draws from rectangles of known colours: the desktop in every
// depth, the overlay on the key inside its destination only, scaling, YUY2,
// and the PNG file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "fixture.h"
#include "pictures.h"
#include "records.h"
#include "virtual_display/control.h"

namespace {

using vd::Picture;
using vd::Rgb;

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255},
    MAGENTA{255, 0, 255};

// Exact colours of an RGB 5-6-5 overlay.
struct Pixel565 {
    uint16_t value;
    Rgb colour;
};
constexpr Pixel565 RED565{0xF800, RED}, GREEN565{0x07E0, GREEN}, BLUE565{0x001F, BLUE}, WHITE565{0xFFFF, WHITE};

// The reference painter: a rectangle of one colour, clipped to the picture
// and to clip.
void Draw(Picture &picture, RECT area, Rgb colour, RECT clip = RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}) {
    const int64_t x0 = std::max<int64_t>({0, area.left, clip.left});
    const int64_t y0 = std::max<int64_t>({0, area.top, clip.top});
    const int64_t x1 = std::min<int64_t>({picture.width, area.right, clip.right});
    const int64_t y1 = std::min<int64_t>({picture.height, area.bottom, clip.bottom});
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            picture.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour);
        }
    }
}

constexpr uint32_t SCREEN_W = 320, SCREEN_H = 240;

// The virtual DirectDraw driven directly: a display of some depth, its primary
// surface and one overlay surface.
class ScreenTest : public DisplayTest {
  protected:
    // A fresh display; what an earlier Start made is given up first.
    void Start(uint32_t displayBits, uint32_t overlayW = 64, uint32_t overlayH = 48, DWORD fourCC = 0,
               uint32_t pitchAlign = vd::Config{}.pitchAlign) {
        Stop();
        vd::Config config;
        config.info.displayBits = displayBits;
        config.pitchAlign = pitchAlign;
        config.desktopWidth = SCREEN_W;
        config.desktopHeight = SCREEN_H;
        Boot(config);
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
        ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC desc = records::PrimaryRequest();
        ASSERT_EQ(dd_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
        desc = records::OverlayRequest(overlayW, overlayH, fourCC);
        ASSERT_EQ(dd_->CreateSurface(&desc, &overlay_, nullptr), DD_OK);
        ASSERT_EQ(overlay_->GetSurfaceDesc(&desc), DD_OK);
        pixels_ = static_cast<uint8_t *>(desc.lpSurface);
        pitch_ = desc.lPitch;
    }

    void Stop() {
        for (IDirectDrawSurface **surface : {&overlay_, &primary_}) {
            if (*surface != nullptr) {
                (*surface)->Release();
                *surface = nullptr;
            }
        }
        if (dd_ != nullptr) {
            dd_->Release();
            dd_ = nullptr;
        }
    }

    void TearDown() override {
        Stop();
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    }

    // A colour fill of the desktop through DirectDraw; null: all of it.
    void Fill(const RECT *area, DWORD pixel) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = pixel;
        ASSERT_EQ(primary_->Blt(const_cast<RECT *>(area), nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    }

    void Show(RECT src, RECT dst, DWORD key) {
        DDOVERLAYFX fx = records::OverlayFx(key);
        ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DD_OK);
    }

    void Hide() {
        DDOVERLAYFX fx = records::OverlayFx();
        ASSERT_EQ(overlay_->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE | DDOVER_DDFX, &fx), DD_OK);
    }

    void Put565(uint32_t x, uint32_t y, uint16_t value) { memcpy(pixels_ + y * pitch_ + x * 2, &value, 2); }

    // The 64x48 overlay in 8x8 blocks whose neighbours differ.
    static Pixel565 Block(int32_t bx, int32_t by) {
        const Pixel565 colours[] = {RED565, GREEN565, BLUE565, WHITE565};
        return colours[(bx + 2 * by) % 4];
    }
    void PaintBlocks() {
        for (uint32_t y = 0; y < 48; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                Put565(x, y, Block(static_cast<int32_t>(x / 8), static_cast<int32_t>(y / 8)).value);
            }
        }
    }

    // Y0 U Y1 V for the pixels x and x + 1 (x even).
    void PutYuy2(uint32_t x, uint32_t y, uint8_t y0, uint8_t u, uint8_t y1, uint8_t v) {
        uint8_t *pair = pixels_ + y * pitch_ + x * 2;
        pair[0] = y0;
        pair[1] = u;
        pair[2] = y1;
        pair[3] = v;
    }

    IDirectDraw *dd_ = nullptr;
    IDirectDrawSurface *primary_ = nullptr;
    IDirectDrawSurface *overlay_ = nullptr;
    uint8_t *pixels_ = nullptr;
    int32_t pitch_ = 0;
};

// One display depth: a background pixel and the magenta key, as raw pixels,
// with the colours they show.
struct Depth {
    uint32_t bits;
    DWORD background;
    Rgb backgroundColour;
    DWORD key; // what the library sets on this depth for the default key
};
const Depth DEPTHS[] = {
    {8, 248, {128, 128, 128}, 253},
    {16, 0x8410, {132, 130, 132}, 0xF81F},
    {24, 0x808080, {128, 128, 128}, 0xFF00FF},
    {32, 0x808080, {128, 128, 128}, 0xFF00FF},
};

TEST_F(ScreenTest, DesktopPixelsAreReadInTheDisplaysDepth) {
    struct Case {
        uint32_t bits;
        DWORD pixel;
        Rgb colour;
    };
    const Case cases[] = {
        {8, 0, BLACK},
        {8, 51, {51, 102, 153}},
        {8, 185, MAGENTA}, // the cube's corner; the key is 253
        {8, 230, {116, 116, 116}},
        {8, 249, RED},
        {8, 253, MAGENTA},
        {8, 255, WHITE},
        {16, 0xF800, RED},
        {16, 0x07E0, GREEN},
        {16, 0x001F, BLUE},
        {16, 0x8410, {132, 130, 132}},
        {16, 0xF81F, MAGENTA},
        {24, 0x123456, {0x12, 0x34, 0x56}},
        {24, 0xFF00FF, MAGENTA},
        {32, 0xAB123456, {0x12, 0x34, 0x56}}, // the top byte is not colour
        {32, 0x00FF00FF, MAGENTA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit pixel 0x" << std::hex << c.pixel);
        Start(c.bits);
        const RECT tile{16, 8, 24, 16};
        Fill(&tile, c.pixel);
        EXPECT_EQ(Text(vd::ComposeScreen().At(20, 12)), Text(c.colour));
    }
}

TEST_F(ScreenTest, TheWallpaperNeverHoldsAKeyAndPaintingMagentaGivesTheKey) {
    for (const Depth &depth : DEPTHS) {
        SCOPED_TRACE(testing::Message() << depth.bits << "-bit display");
        Start(depth.bits);
        const vd::SurfaceView desktop = vd::Desktop();
        const uint32_t bytes = depth.bits / 8;
        std::vector<DWORD> keys = {depth.key};
        if (depth.bits == 8) {
            keys.push_back(255); // a chosen key of 255 stays 255
        }
        std::set<DWORD> seen;
        for (uint32_t y = 0; y < desktop.height; ++y) {
            for (uint32_t x = 0; x < desktop.width; ++x) {
                DWORD pixel = 0;
                memcpy(&pixel, desktop.pixels + y * desktop.pitch + x * bytes, bytes);
                seen.insert(pixel & (bytes == 4 ? 0xFFFFFFu : 0xFFFFFFFFu));
            }
        }
        for (DWORD key : keys) {
            EXPECT_EQ(seen.count(key), 0u) << "key 0x" << std::hex << key;
        }
        EXPECT_EQ(seen.size(), 2u) << "a two-tone pattern";
        const Picture boot = vd::ComposeScreen();
        EXPECT_NE(boot.At(0, 0), boot.At(32, 0));
        EXPECT_NE(boot.At(0, 0), boot.At(0, 32));
        EXPECT_EQ(boot.At(0, 0), boot.At(32, 32));

        // A window owner paints magenta and gets the key; the wallpaper comes back.
        const RECT window{40, 30, 200, 150};
        vd::FillDesktop(window, MAGENTA);
        DWORD painted = 0;
        memcpy(&painted, desktop.pixels + 100 * desktop.pitch + 100 * bytes, bytes);
        EXPECT_EQ(painted, depth.key);
        vd::RestoreDesktop(window);
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), boot));
    }
}

// A 64x48 overlay in four quadrants, shown 1:1 at D; the key lies in K, which
// overlaps D in part. Overlay pixels must appear in K and D both, the desktop
// (its key colour included) everywhere else; after a hide, nowhere.
TEST_F(ScreenTest, TheOverlayShowsOnTheKeyInsideItsDestinationOnly) {
    const RECT src{0, 0, 64, 48}, dst{100, 60, 164, 108}, keyed{80, 80, 140, 200};
    const struct Quadrant {
        RECT area; // in the overlay
        Pixel565 pixel;
    } quadrants[] = {{{0, 0, 32, 24}, RED565},
                     {{32, 0, 64, 24}, GREEN565},
                     {{0, 24, 32, 48}, BLUE565},
                     {{32, 24, 64, 48}, WHITE565}};
    for (const Depth &depth : DEPTHS) {
        SCOPED_TRACE(testing::Message() << depth.bits << "-bit display");
        Start(depth.bits);
        Fill(nullptr, depth.background);
        Fill(&keyed, depth.key);
        for (const Quadrant &q : quadrants) {
            for (int32_t y = q.area.top; y < q.area.bottom; ++y) {
                for (int32_t x = q.area.left; x < q.area.right; ++x) {
                    Put565(x, y, q.pixel.value);
                }
            }
        }
        Picture desktop(SCREEN_W, SCREEN_H, depth.backgroundColour);
        Draw(desktop, keyed, MAGENTA);
        Picture withOverlay = desktop;
        for (const Quadrant &q : quadrants) {
            const RECT onScreen{q.area.left + dst.left, q.area.top + dst.top, q.area.right + dst.left,
                                q.area.bottom + dst.top};
            Draw(withOverlay, onScreen, q.pixel.colour, keyed);
        }

        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), desktop)) << "not shown yet";
        Show(src, dst, depth.key);
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), withOverlay)) << "shown";
        Hide();
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), desktop)) << "hidden";
        Show(src, dst, depth.key);
        overlay_->Release();
        overlay_ = nullptr;
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), desktop)) << "surface released";
    }
}

// 8x8 blocks in the overlay, each mapped to its scaled rectangle: the
// reference draws blocks, the screen samples pixels.
TEST_F(ScreenTest, TheSourceIsScaledToTheDestination) {
    struct Case {
        const char *name;
        RECT src, dst;
    };
    const Case cases[] = {
        {"1:1", {0, 0, 64, 48}, {10, 10, 74, 58}},
        {"x2", {0, 0, 64, 48}, {10, 10, 138, 106}},
        {"x3 across, x1 down", {0, 0, 64, 48}, {0, 0, 192, 48}},
        {"x1.5", {0, 0, 64, 48}, {20, 20, 116, 92}},
        {"half", {0, 0, 64, 48}, {5, 5, 37, 29}},
        {"part of the source, x3 by x2", {16, 8, 48, 40}, {50, 30, 146, 94}},
        {"off the top left", {0, 0, 64, 48}, {-40, -24, 88, 72}},
        {"off the bottom right", {0, 0, 64, 48}, {256, 200, 384, 296}},
    };
    Start(16);
    PaintBlocks();
    Fill(nullptr, 0xF81F);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.src, c.dst, 0xF81F);
        Picture expected(SCREEN_W, SCREEN_H, MAGENTA);
        auto x = [&](int32_t sx) {
            return c.dst.left + (sx - c.src.left) * (c.dst.right - c.dst.left) / (c.src.right - c.src.left);
        };
        auto y = [&](int32_t sy) {
            return c.dst.top + (sy - c.src.top) * (c.dst.bottom - c.dst.top) / (c.src.bottom - c.src.top);
        };
        for (int32_t by = c.src.top / 8; by * 8 < c.src.bottom; ++by) {
            for (int32_t bx = c.src.left / 8; bx * 8 < c.src.right; ++bx) {
                const RECT area{x(std::max<LONG>(bx * 8, c.src.left)), y(std::max<LONG>(by * 8, c.src.top)),
                                x(std::min<LONG>(bx * 8 + 8, c.src.right)),
                                y(std::min<LONG>(by * 8 + 8, c.src.bottom))};
                Draw(expected, area, Block(bx, by).colour);
            }
        }
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), expected));
    }
}

// Destinations that reach the ends of the 32-bit range: the scan-out stays
// defined and samples the source pixel under each screen pixel's centre.
TEST_F(ScreenTest, DestinationsAtTheLimitsOfThirtyTwoBits) {
    constexpr LONG MIN = INT32_MIN, MAX = INT32_MAX;
    struct Case {
        const char *name;
        RECT dst;
        std::function<void(Picture &)> draw; // over a magenta screen
    };
    const Case cases[] = {
        {"the screen at the centre of the widest destination",
         {MIN, MIN, MAX, MAX},
         [&](Picture &p) {
             Draw(p, RECT{0, 0, SCREEN_W, SCREEN_H}, Block(4, 3).colour);
         }},
        {"the screen at the top left of a destination from -1",
         {-1, -1, MAX, MAX},
         [&](Picture &p) {
             Draw(p, RECT{0, 0, SCREEN_W, SCREEN_H}, Block(0, 0).colour);
         }},
        {"one column: the source's last, from the far left",
         {MIN, 0, 1, 48},
         [&](Picture &p) {
             for (int32_t by = 0; by < 6; ++by) {
                 Draw(p, RECT{0, by * 8, 1, by * 8 + 8}, Block(7, by).colour);
             }
         }},
        {"one row: the source's last, from the far top",
         {0, MIN, 64, 1},
         [&](Picture &p) {
             for (int32_t bx = 0; bx < 8; ++bx) {
                 Draw(p, RECT{bx * 8, 0, bx * 8 + 8, 1}, Block(bx, 5).colour);
             }
         }},
    };
    Start(16);
    PaintBlocks();
    Fill(nullptr, 0xF81F);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show(RECT{0, 0, 64, 48}, c.dst, 0xF81F);
        Picture expected(SCREEN_W, SCREEN_H, MAGENTA);
        c.draw(expected);
        EXPECT_TRUE(SamePicture(vd::ComposeScreen(), expected));
    }
}

// 100% colour bars in BT.601 studio range, and pixel pairs of unequal luma.
TEST_F(ScreenTest, Yuy2ColourBarsShowTheirColours) {
    const struct Bar {
        uint8_t y, u, v;
        Rgb colour;
    } bars[] = {{235, 128, 128, WHITE}, {210, 16, 146, {255, 255, 0}}, {170, 166, 16, {0, 255, 255}},
                {145, 54, 34, GREEN},   {106, 202, 222, MAGENTA},      {81, 90, 240, RED},
                {41, 240, 110, BLUE},   {16, 128, 128, BLACK}};
    Start(32, 64, 16, vd::FOURCC_YUY2);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 64; x += 2) {
            const Bar &bar = bars[x / 8];
            if (y < 8) {
                PutYuy2(x, y, bar.y, bar.u, bar.y, bar.v);
            } else {
                PutYuy2(x, y, 16, 128, 235, 128); // black then white
            }
        }
    }
    Fill(nullptr, 0xFF00FF);
    Show(RECT{0, 0, 64, 16}, RECT{100, 100, 164, 116}, 0xFF00FF);
    const Picture screen = vd::ComposeScreen();
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const Rgb expected = y < 8 ? bars[x / 8].colour : (x % 2 == 0 ? BLACK : WHITE);
            EXPECT_TRUE(Near(screen.At(100 + x, 100 + y), expected, 3)) << "overlay pixel (" << x << "," << y << ")";
        }
    }
    EXPECT_EQ(screen.At(99, 100), MAGENTA);
    EXPECT_EQ(screen.At(164, 115), MAGENTA);
}

// A YUY2 surface of odd width still holds its last pixel's whole pair, which
// scan-out reads: rows without padding end on the pair, not half-way in it.
TEST_F(ScreenTest, AnOddWidthYuy2SurfaceHoldsWholePairs) {
    Start(32, 5, 2, vd::FOURCC_YUY2, 1);
    EXPECT_EQ(pitch_, 12) << "three pairs";
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 6; x += 2) {
            PutYuy2(x, y, 16, 128, 235, 128); // black, then white
        }
    }
    Fill(nullptr, 0xFF00FF);
    Show(RECT{0, 0, 5, 2}, RECT{10, 10, 15, 12}, 0xFF00FF);
    const Picture screen = vd::ComposeScreen();
    for (uint32_t x = 0; x < 5; ++x) {
        EXPECT_TRUE(Near(screen.At(10 + x, 11), x % 2 == 0 ? BLACK : WHITE, 3)) << x;
    }
    EXPECT_EQ(screen.At(15, 11), MAGENTA);
}

// A desktop whose rows hold no pixel, or that has no rows, composes to an
// empty screen of its size, even with an overlay shown.
TEST_F(DisplayTest, ADesktopWithoutPixelsComposesToAnEmptyScreen) {
    for (const auto &size : {std::pair<uint32_t, uint32_t>{0, 48}, {64, 0}, {0, 0}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        vd::Config config;
        config.desktopWidth = size.first;
        config.desktopHeight = size.second;
        Boot(config);
        DriverTable *table = Open();
        const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, records::Placement(32, 16, 0, 0));
        StreamTable *stream = nullptr;
        ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
        ASSERT_EQ(stream->SetPlacement(stream, &format.placement), RC_OK);
        const vd::Picture screen = vd::ComposeScreen();
        EXPECT_EQ(screen.width, size.first);
        EXPECT_EQ(screen.height, size.second);
        EXPECT_TRUE(screen.rgb.empty());
        EXPECT_EQ(stream->CloseStream(stream), RC_OK);
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    }
}

TEST_F(ScreenTest, TheScreenWrittenAsPngReadsBackTheSame) {
    Start(16);
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            Put565(x, y, static_cast<uint16_t>(x * 1000 + y * 37));
        }
    }
    const RECT dst{30, 20, 158, 116};
    Fill(&dst, 0xF81F);
    Show(RECT{0, 0, 64, 48}, dst, 0xF81F);
    const std::string path = testing::TempDir() + "zel_screen_test.png";
    std::string error;
    ASSERT_TRUE(vd::WriteScreenPng(path, &error)) << error;
    Picture read;
    ASSERT_TRUE(vd::ReadPng(path, read, &error)) << error;
    EXPECT_TRUE(SamePicture(read, vd::ComposeScreen()));
    remove(path.c_str());

    EXPECT_FALSE(vd::WriteScreenPng("/nonexistent-dir/screen.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(vd::ReadPng("/nonexistent-dir/screen.png", read, &error));
}

} // namespace
