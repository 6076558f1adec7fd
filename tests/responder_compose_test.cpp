// The escape responder's overlay engine composes as the virtual display's
// scan-out does: the same overlay, on the same desktop, gives the same
// colours, pixel for pixel, through every kernel path that runs here, for
// both pixel formats, 1:1 and scaled, on a desktop whose destination holds
// the key but for a patch. And what it keeps of the desktop under its own
// paint, and the shapes it refuses to read.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "escape_responder/overlay_compose.h"
#include "fixture.h"
#include "records.h"
#include "virtual_display/control.h"

namespace {

constexpr uint32_t SCREEN_W = 160, SCREEN_H = 120, SURFACE_W = 50, SURFACE_H = 36;

struct Case {
    const char *what;
    ZelRect src, dst;
};
const Case CASES[] = {
    {"1:1", {0, 0, 50, 36}, {20, 10, 70, 46}},
    {"1:1 from an odd column (a YUY2 pair's second pixel)", {3, 1, 41, 30}, {9, 7, 47, 36}},
    {"scaled up, 2.3 times across", {4, 2, 30, 20}, {30, 20, 90, 65}},
    {"scaled down", {0, 0, 50, 36}, {100, 70, 131, 93}},
    {"reaching off the screen's corner", {1, 0, 49, 36}, {-13, 90, 60, 140}},
};

class ResponderComposeTest : public DisplayTest {
  protected:
    // A display of bits, its desktop grey with the key over dst but for a
    // patch of black, and an overlay of the format showing src at dst.
    void Start(uint32_t bits, DWORD fourCC, const Case &c) {
        Stop();
        vd::Config config;
        config.info.displayBits = bits;
        config.desktopWidth = SCREEN_W;
        config.desktopHeight = SCREEN_H;
        Boot(config);
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
        ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC desc = records::PrimaryRequest();
        ASSERT_EQ(dd_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
        desc = fourCC != 0 ? records::OverlayRequest(SURFACE_W, SURFACE_H, fourCC)
                           : records::Rgb565Request(SURFACE_W, SURFACE_H);
        ASSERT_EQ(dd_->CreateSurface(&desc, &overlay_, nullptr), DD_OK);
        ASSERT_EQ(overlay_->GetSurfaceDesc(&desc), DD_OK);
        // Bytes of every value, pairs and channels alike.
        uint8_t *pixels = static_cast<uint8_t *>(desc.lpSurface);
        for (uint32_t y = 0; y < SURFACE_H; ++y) {
            for (uint32_t x = 0; x < SURFACE_W * 2; ++x) {
                pixels[y * desc.lPitch + x] = static_cast<uint8_t>(x * 37 + y * 101 + (x * y) / 7);
            }
        }
        key_ = bits == 16 ? 0xF81F : 0xFF00FF;
        Fill(nullptr, bits == 16 ? 0x8410 : 0x808080);
        RECT dst{c.dst.left, c.dst.top, c.dst.right, c.dst.bottom};
        RECT cut{std::max<LONG>(0, dst.left), std::max<LONG>(0, dst.top), std::min<LONG>(SCREEN_W, dst.right),
                 std::min<LONG>(SCREEN_H, dst.bottom)};
        Fill(&cut, key_);
        RECT patch{cut.left + 2, cut.top + 3, cut.left + 9, cut.top + 6};
        Fill(&patch, 0);
        RECT src{c.src.left, c.src.top, c.src.right, c.src.bottom};
        DDOVERLAYFX fx = records::OverlayFx(key_);
        ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DD_OK);
        overlay_desc_ = desc;
    }

    void Fill(RECT *area, DWORD pixel) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = pixel;
        ASSERT_EQ(primary_->Blt(area, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    }

    void Stop() {
        for (IUnknown **object : {reinterpret_cast<IUnknown **>(&overlay_), reinterpret_cast<IUnknown **>(&primary_),
                                  reinterpret_cast<IUnknown **>(&dd_)}) {
            if (*object != nullptr) {
                (*object)->Release();
                *object = nullptr;
            }
        }
    }

    void TearDown() override { Stop(); }

    // The overlay as the engine is told it.
    responder::Overlay Told(DWORD fourCC, const Case &c) const {
        responder::Overlay o;
        o.surface = static_cast<const uint8_t *>(overlay_desc_.lpSurface);
        o.pitch = overlay_desc_.lPitch;
        o.width = SURFACE_W;
        o.height = SURFACE_H;
        o.format = fourCC != 0 ? responder::OVERLAY_YUY2 : responder::OVERLAY_RGB565;
        o.src = c.src;
        o.dst = c.dst;
        o.key = key_;
        return o;
    }

    IDirectDraw *dd_ = nullptr;
    IDirectDrawSurface *primary_ = nullptr;
    IDirectDrawSurface *overlay_ = nullptr;
    DDSURFACEDESC overlay_desc_{};
    uint32_t key_ = 0;
};

TEST_F(ResponderComposeTest, ItComposesTheVirtualDisplaysScreenOnEveryPath) {
    for (uint32_t bits : {16u, 32u}) {
        for (DWORD fourCC : {DWORD{0}, DWORD{vd::FOURCC_YUY2}}) {
            for (const Case &c : CASES) {
                SCOPED_TRACE(testing::Message()
                             << bits << "-bit display, " << (fourCC != 0 ? "YUY2" : "RGB 5-6-5") << ", " << c.what);
                Start(bits, fourCC, c);
                const vd::Picture screen = vd::ComposeScreen();
                const vd::SurfaceView desktop = vd::Desktop();
                const responder::Overlay o = Told(fourCC, c);
                ASSERT_TRUE(responder::Showable(o));
                const responder::Region r = responder::OnScreen(o.dst, SCREEN_W, SCREEN_H);
                const uint32_t w = responder::RegionWidth(r), h = responder::RegionHeight(r), bytes = bits / 8;
                const responder::Rows under{desktop.pixels + r.top * desktop.pitch + r.left * bytes, desktop.pitch};
                for (int path = 0; path < scanout::SCANOUT_PATH_COUNT; ++path) {
                    const auto p = static_cast<scanout::ScanoutPath>(path);
                    if (!scanout::ScanoutPathRuns(p)) {
                        continue;
                    }
                    std::vector<uint32_t> colours(static_cast<size_t>(w) * h);
                    responder::Scratch scratch{};
                    ASSERT_TRUE(responder::ComposeColours(
                        o, r, bytes, under,
                        {reinterpret_cast<uint8_t *>(colours.data()), static_cast<ptrdiff_t>(w) * 4},
                        scanout::ScanoutKernelsOf(p), scratch));
                    responder::FreeScratch(scratch);
                    int wrong = 0;
                    for (uint32_t y = 0; y < h; ++y) {
                        for (uint32_t x = 0; x < w; ++x) {
                            const vd::Rgb v = screen.At(r.left + x, r.top + y);
                            const uint32_t expected = uint32_t{v.r} << 16 | uint32_t{v.g} << 8 | v.b;
                            wrong += colours[y * w + x] != expected;
                        }
                    }
                    EXPECT_EQ(wrong, 0) << "pixels unlike the virtual display's, on the " << scanout::ScanoutPathName(p)
                                        << " path";
                }
            }
        }
    }
}

TEST(ResponderCompose, WhatThePaintCoversIsTheDesktopAsDrawnTillSomethingDrawsThere) {
    // Four pixels: untouched since the paint, drawn over in the key, drawn
    // over in another colour, and drawn over in exactly what was painted
    // (which the engine cannot tell from its own paint).
    const uint16_t painted[4] = {0x1234, 0x1234, 0x1234, 0x1234};
    const uint16_t seen[4] = {0x1234, 0xF81F, 0x0000, 0x1234};
    uint16_t drawn[4] = {0xF81F, 0xF81F, 0xF81F, 0xF81F};
    responder::TrackDrawn(reinterpret_cast<const uint8_t *>(seen), reinterpret_cast<const uint8_t *>(painted),
                          reinterpret_cast<uint8_t *>(drawn), 4, 2);
    const uint16_t expected[4] = {0xF81F, 0xF81F, 0x0000, 0xF81F};
    EXPECT_EQ(memcmp(drawn, expected, sizeof drawn), 0);
}

TEST(ResponderCompose, ColoursBecomeTheDesktopsPixels) {
    uint32_t colours[3] = {0xFFFFFF, 0x08040F, 0xF80000};
    uint8_t pixels[12];
    responder::ColoursToPixels(colours, 3, 2, pixels);
    uint16_t packed[3];
    memcpy(packed, pixels, sizeof packed);
    EXPECT_EQ(packed[0], 0xFFFF);
    EXPECT_EQ(packed[1], 0x0821); // each channel's top bits
    EXPECT_EQ(packed[2], 0xF800);
    responder::ColoursToPixels(colours, 3, 2, reinterpret_cast<uint8_t *>(colours)); // in place
    EXPECT_EQ(memcmp(colours, pixels, 6), 0);
    uint32_t same[2] = {0x123456, 0xABCDEF}, out[2];
    responder::ColoursToPixels(same, 2, 4, reinterpret_cast<uint8_t *>(out));
    EXPECT_EQ(memcmp(same, out, sizeof out), 0);
}

TEST(ResponderCompose, AnOverlayItCannotReadWhollyIsNotShown) {
    static const uint8_t memory[64 * 8] = {};
    const responder::Overlay good{memory, 64, 32, 8, responder::OVERLAY_YUY2, {0, 0, 32, 8}, {0, 0, 64, 16}, 0};
    EXPECT_TRUE(responder::Showable(good));
    struct Fault {
        const char *what;
        void (*make)(responder::Overlay &);
    };
    const Fault faults[] = {
        {"no memory", [](responder::Overlay &o) { o.surface = nullptr; }},
        {"no pitch", [](responder::Overlay &o) { o.pitch = 0; }},
        {"a source past the surface's right", [](responder::Overlay &o) { o.src.right = 33; }},
        {"a source past its bottom", [](responder::Overlay &o) { o.src.bottom = 9; }},
        {"a source left of it", [](responder::Overlay &o) { o.src.left = -1; }},
        {"an empty source", [](responder::Overlay &o) { o.src.right = o.src.left; }},
        {"an empty destination", [](responder::Overlay &o) { o.dst.bottom = o.dst.top; }},
        {"rows shorter than what is read of them", [](responder::Overlay &o) { o.pitch = 62; }},
        {"a YUY2 pair past the rows", [](responder::Overlay &o) { o.width = 33, o.src.right = 33, o.pitch = 66; }},
    };
    for (const Fault &f : faults) {
        responder::Overlay o = good;
        f.make(o);
        EXPECT_FALSE(responder::Showable(o)) << f.what;
    }
}

} // namespace
