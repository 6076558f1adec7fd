// Scan-out's vector kernels, through each path this CPU runs, against the
// portable kernels (which the screen tests hold to pictures drawn by hand):
// every count from none to several blocks, with inputs and outputs against
// inaccessible pages, YUY2 for every Y, U and V, and whole screens composed
// at every depth, 1:1, scaled, clipped and keyed, in both layouts. Then
// composing only what changed against composing it all, and the colour
// fill against a fill a pixel at a time.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "guarded_regions.h"
#include "records.h"
#include "scanout/scanout.h"
#include "virtual_display/control.h"

namespace {

using scanout::ScanoutKernels;
using scanout::ScanoutPath;

const ScanoutKernels &Portable() { return scanout::ScanoutKernelsOf(scanout::SCANOUT_PORTABLE); }

// Counts around every block size of every path, and long rows.
std::vector<uint32_t> Counts() {
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 130; ++n) {
        counts.push_back(n);
    }
    for (uint32_t n : {255u, 256u, 257u, 1000u, 1921u}) {
        counts.push_back(n);
    }
    return counts;
}

// Each array of a kernel's call ends where its region does, with an
// inaccessible page after it (and the pages before the array filled with
// a mark that must stay).
class KernelMemory {
  public:
    static constexpr int REGIONS = 4;
    static constexpr uint8_t MARK = 0xA5;

    KernelMemory() : regions_(40, REGIONS) {}

    template <typename T> T *AtEnd(int region, size_t count) {
        uint8_t *end = regions_.Region(region) + regions_.RegionBytes();
        memset(regions_.Region(region), MARK, regions_.RegionBytes());
        return reinterpret_cast<T *>(end - count * sizeof(T));
    }
    // The bytes of the region before its array, all still the mark.
    bool MarkHolds(int region, size_t arrayBytes) const {
        const uint8_t *r = regions_.Region(region);
        return std::all_of(r, r + regions_.RegionBytes() - arrayBytes, [](uint8_t b) { return b == MARK; });
    }
    bool Ready() const { return regions_.Ready(); }

  private:
    GuardedRegions regions_;
};

template <typename T> void Random(T *to, size_t count, std::mt19937 &random) {
    for (size_t i = 0; i < count; ++i) {
        to[i] = static_cast<T>(random());
    }
}

class ScanoutPathTest : public testing::TestWithParam<ScanoutPath> {
  protected:
    void SetUp() override {
        if (!scanout::ScanoutPathRuns(GetParam())) {
            GTEST_SKIP() << "this CPU or system cannot run the " << scanout::ScanoutPathName(GetParam()) << " path";
        }
        ASSERT_TRUE(memory_.Ready());
    }
    const ScanoutKernels &Kernels() const { return scanout::ScanoutKernelsOf(GetParam()); }

    // Runs a kernel's call through the path and the portable kernels, on
    // the same inputs, into guarded memory; the outputs must agree.
    // call(kernels, out) makes the call; out holds outBytes.
    template <typename Call> void Agree(size_t outBytes, Call call, const std::string &what) {
        std::vector<uint8_t> expected(outBytes + 1); // never empty: its data is an address
        call(Portable(), expected.data());
        uint8_t *out = memory_.AtEnd<uint8_t>(3, outBytes);
        call(Kernels(), out);
        ASSERT_TRUE(memory_.MarkHolds(3, outBytes)) << what << ": written before its output";
        ASSERT_EQ(memcmp(out, expected.data(), outBytes), 0) << what;
    }

    KernelMemory memory_;
    std::mt19937 random_{20};
};

TEST_P(ScanoutPathTest, DesktopPixelsMakeThePortableColours) {
    std::vector<uint32_t> palette(256);
    Random(palette.data(), palette.size(), random_);
    for (auto &colour : palette) {
        colour &= 0xFFFFFF;
    }
    for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
        for (uint32_t n : Counts()) {
            uint8_t *pixels = memory_.AtEnd<uint8_t>(0, size_t{n} * bytes);
            Random(pixels, size_t{n} * bytes, random_);
            Agree(
                size_t{n} * 4,
                [&](const ScanoutKernels &k, uint8_t *out) {
                    k.desktop[bytes - 1](pixels, n, palette.data(), reinterpret_cast<uint32_t *>(out));
                },
                std::to_string(bytes) + " bytes a pixel, " + std::to_string(n) + " pixels");
        }
    }
}

TEST_P(ScanoutPathTest, Rgb565MakesThePortableColoursForEveryValue) {
    std::vector<uint16_t> every(65536);
    for (uint32_t v = 0; v < every.size(); ++v) {
        every[v] = static_cast<uint16_t>(v);
    }
    std::vector<uint32_t> expected(every.size()), got(every.size());
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(every.data());
    Portable().rgb565(bytes, 65536, expected.data());
    Kernels().rgb565(bytes, 65536, got.data());
    EXPECT_EQ(got, expected);
    for (uint32_t n : Counts()) {
        uint8_t *pixels = memory_.AtEnd<uint8_t>(0, size_t{n} * 2);
        Random(pixels, size_t{n} * 2, random_);
        Agree(
            size_t{n} * 4,
            [&](const ScanoutKernels &k, uint8_t *out) { k.rgb565(pixels, n, reinterpret_cast<uint32_t *>(out)); },
            std::to_string(n) + " pixels");
    }
}

// Every Y with every U and V, in both places of a pair, a U at a time.
TEST_P(ScanoutPathTest, Yuy2MakesThePortableColoursForEveryYUAndV) {
    std::vector<uint8_t> pairs(256 * 256 * 4);
    std::vector<uint32_t> expected(256 * 256 * 2), got(expected.size());
    for (uint32_t u = 0; u < 256; ++u) {
        for (uint32_t y = 0; y < 256; ++y) {
            for (uint32_t v = 0; v < 256; ++v) {
                uint8_t *pair = &pairs[(y * 256 + v) * 4];
                pair[0] = static_cast<uint8_t>(y);
                pair[1] = static_cast<uint8_t>(u);
                pair[2] = static_cast<uint8_t>(255 - y);
                pair[3] = static_cast<uint8_t>(v);
            }
        }
        Portable().yuy2(pairs.data(), 256 * 256, expected.data());
        Kernels().yuy2(pairs.data(), 256 * 256, got.data());
        ASSERT_EQ(got, expected) << "U " << u;
    }
    for (uint32_t n : Counts()) {
        uint8_t *in = memory_.AtEnd<uint8_t>(0, size_t{n} * 4);
        Random(in, size_t{n} * 4, random_);
        Agree(
            size_t{n} * 8,
            [&](const ScanoutKernels &k, uint8_t *out) { k.yuy2(in, n, reinterpret_cast<uint32_t *>(out)); },
            std::to_string(n) + " pairs");
    }
}

// Offsets as scaling makes them (rising, by steps below 1 up to steps of
// several) and at random, each reading a source that ends at a page.
TEST_P(ScanoutPathTest, GatherTakesTheColoursAtTheOffsets) {
    for (double step : {0.3, 0.5, 0.667, 0.999, 1.0, 1.5, 1.9, 2.0, 3.7, 16.5, -1.0}) {
        for (uint32_t n : Counts()) {
            const uint32_t fromCount = step < 0 ? 97 : static_cast<uint32_t>(n * step) + 1;
            uint32_t *from = memory_.AtEnd<uint32_t>(0, fromCount);
            Random(from, fromCount, random_);
            uint32_t *offsets = memory_.AtEnd<uint32_t>(1, n);
            for (uint32_t i = 0; i < n; ++i) {
                offsets[i] = step < 0 ? static_cast<uint32_t>(random_() % fromCount)
                                      : std::min(fromCount - 1, static_cast<uint32_t>(i * step));
            }
            Agree(
                size_t{n} * 4,
                [&](const ScanoutKernels &k, uint8_t *out) {
                    k.gather(from, fromCount, offsets, n, reinterpret_cast<uint32_t *>(out));
                },
                "step " + std::to_string(step) + ", " + std::to_string(n) + " pixels");
        }
    }
}

// Desktop pixels of which most hold the key (a 32-bit one with any top
// byte), in runs and not; the key given with bits above the pixel's too.
TEST_P(ScanoutPathTest, TheKeyTestChoosesVideoOnTheKeyAndTheDesktopElsewhere) {
    std::vector<uint32_t> palette(256);
    Random(palette.data(), palette.size(), random_);
    for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
        const uint32_t key = 0xAB00F81Fu & (bytes == 4 ? 0xFFFFFFFFu : 0xFFFFFFu);
        for (uint32_t n : Counts()) {
            uint8_t *pixels = memory_.AtEnd<uint8_t>(0, size_t{n} * bytes);
            for (uint32_t i = 0; i < n; ++i) {
                // Runs of 37 on the key, as a window's area is, between runs of either.
                const bool onKey = i / 37 % 2 == 0 || random_() % 2 == 0;
                const uint32_t pixel = onKey ? (key & 0xFFFFFF) | (random_() << 24) : random_();
                memcpy(pixels + size_t{i} * bytes, &pixel, bytes);
            }
            uint32_t *video = memory_.AtEnd<uint32_t>(1, n);
            Random(video, n, random_);
            Agree(
                size_t{n} * 4,
                [&](const ScanoutKernels &k, uint8_t *out) {
                    k.keyed[bytes - 1](pixels, video, n, key, palette.data(), reinterpret_cast<uint32_t *>(out));
                },
                std::to_string(bytes) + " bytes a pixel, " + std::to_string(n) + " pixels");
        }
    }
}

// Source pixels made colours and keyed in one pass, as 1:1 rows are: YUY2
// from a pair, and a last pixel of its own with its pair whole; over a
// desktop of runs on the key and off it, and over one all on the key (a
// 32-bit pixel's top byte any), as a window's area is.
TEST_P(ScanoutPathTest, SourceKeyedInOnePassIsTheTwoKernelsInTurn) {
    std::vector<uint32_t> palette(256);
    Random(palette.data(), palette.size(), random_);
    for (int kind = 0; kind < 4; ++kind) {
        const int yuy2 = kind % 2;
        const bool allKey = kind >= 2;
        for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
            const uint32_t key = 0xFF00F81Fu;
            for (uint32_t n : Counts()) {
                const size_t sourceBytes = (yuy2 != 0 ? (n + 1) / 2 * 2 : n) * 2;
                uint8_t *source = memory_.AtEnd<uint8_t>(0, sourceBytes);
                Random(source, sourceBytes, random_);
                uint8_t *pixels = memory_.AtEnd<uint8_t>(1, size_t{n} * bytes);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t pixel = allKey ? (key & 0xFFFFFF) | (random_() << 24)
                                           : i / 37 % 2 == 0 || random_() % 3 != 0 ? key
                                                                                   : random_();
                    memcpy(pixels + size_t{i} * bytes, &pixel, bytes);
                }
                const std::string what = std::string(yuy2 != 0 ? "YUY2, " : "5-6-5, ") + std::to_string(bytes) +
                                         " bytes a pixel, " + std::to_string(n) + " pixels" +
                                         (allKey ? ", all on the key" : "");
                Agree(
                    size_t{n} * 4,
                    [&](const ScanoutKernels &k, uint8_t *out) {
                        k.straight[yuy2][bytes - 1](source, pixels, n, key, palette.data(),
                                                    reinterpret_cast<uint32_t *>(out));
                    },
                    what);
                // And packed as they are made: the portable kernels' colours, packed.
                Agree(
                    size_t{n} * 3,
                    [&](const ScanoutKernels &k, uint8_t *out) {
                        k.straightPacked[yuy2][bytes - 1](source, pixels, n, key, palette.data(), out);
                    },
                    what + ", packed");
            }
        }
    }
}

TEST_P(ScanoutPathTest, PackingMakesRedGreenBlueBytes) {
    for (uint32_t n : Counts()) {
        uint32_t *colours = memory_.AtEnd<uint32_t>(0, n);
        Random(colours, n, random_);
        for (uint32_t i = 0; i < n; ++i) {
            colours[i] &= 0xFFFFFF;
        }
        Agree(
            size_t{n} * 3, [&](const ScanoutKernels &k, uint8_t *out) { k.pack(colours, n, out); },
            std::to_string(n) + " pixels");
    }
}

// ---- Whole screens ----

struct ScreenCase {
    const char *name;
    uint32_t bits;
    bool yuy2;
    RECT src, dst; // of a 97 x 61 overlay, on a 211 x 133 desktop
};

const ScreenCase SCREENS[] = {
    {"16-bit, 5-6-5 1:1", 16, false, {0, 0, 97, 61}, {7, 5, 104, 66}},
    {"32-bit, YUY2 1:1 from an odd column", 32, true, {3, 1, 96, 60}, {20, 9, 113, 68}},
    {"8-bit, 5-6-5 scaled up", 8, false, {0, 0, 97, 61}, {1, 2, 210, 131}},
    {"24-bit, YUY2 scaled up from an odd column", 24, true, {5, 3, 80, 40}, {0, 0, 211, 133}},
    {"16-bit, YUY2 scaled down", 16, true, {0, 0, 97, 61}, {30, 40, 69, 63}},
    {"32-bit, 5-6-5 a little larger", 32, false, {0, 0, 97, 61}, {10, 10, 111, 73}},
    {"16-bit, YUY2 clipped on every side", 16, true, {1, 0, 97, 61}, {-50, -20, 260, 150}},
    {"32-bit, 5-6-5 off the bottom right", 32, false, {0, 0, 97, 61}, {150, 100, 300, 200}},
    {"24-bit, 5-6-5 one column", 24, false, {40, 0, 41, 61}, {100, 0, 101, 133}},
    {"8-bit, YUY2 one row, scaled across", 8, true, {0, 30, 97, 31}, {0, 70, 211, 71}},
    {"32-bit, YUY2 from far outside", 32, true, {0, 0, 97, 61}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
};

constexpr uint32_t DESKTOP_W = 211, DESKTOP_H = 133, OVERLAY_W = 97, OVERLAY_H = 61;

class ScreenThroughPaths : public DisplayTest, public testing::WithParamInterface<ScreenCase> {
  protected:
    // The case's screen: a desktop of random pixels, half of them in the
    // key, in runs and rows alike (as windows give them) and not, and a
    // random overlay shown as the case says.
    void Show(const ScreenCase &c) {
        vd::Config config;
        config.info.displayBits = c.bits;
        config.desktopWidth = DESKTOP_W;
        config.desktopHeight = DESKTOP_H;
        Boot(config);
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
        DDSURFACEDESC desc = records::PrimaryRequest();
        ASSERT_EQ(dd_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
        desc = records::OverlayRequest(OVERLAY_W, OVERLAY_H, c.yuy2 ? vd::FOURCC_YUY2 : 0);
        ASSERT_EQ(dd_->CreateSurface(&desc, &overlay_, nullptr), DD_OK);
        ASSERT_EQ(overlay_->GetSurfaceDesc(&desc), DD_OK);
        overlayPixels_ = static_cast<uint8_t *>(desc.lpSurface);
        overlayBytes_ = static_cast<size_t>(desc.lPitch) * OVERLAY_H;
        Random(overlayPixels_, overlayBytes_, random_);
        key_ = c.bits == 8 ? 253 : c.bits == 16 ? 0xF81F : 0xFF00FF;
        const vd::SurfaceView d = vd::Desktop();
        const uint32_t bytes = c.bits / 8;
        for (uint32_t y = 0; y < DESKTOP_H; ++y) {
            uint8_t *row = d.pixels + static_cast<size_t>(y) * d.pitch;
            if (y % 7 == 3) {
                memcpy(row, row - d.pitch, size_t{DESKTOP_W} * bytes); // a row like the one above
                continue;
            }
            for (uint32_t x = 0; x < DESKTOP_W; ++x) {
                const uint32_t pixel = (x / 5 + y) % 2 == 0 ? key_ | (random_() << 24) : random_();
                memcpy(row + size_t{x} * bytes, &pixel, bytes);
            }
        }
        RECT src = c.src, dst = c.dst;
        DDOVERLAYFX fx = records::OverlayFx(key_);
        ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DD_OK);
    }

    void TearDown() override {
        for (IDirectDrawSurface *s : {overlay_, primary_}) {
            if (s != nullptr) {
                s->Release();
            }
        }
        if (dd_ != nullptr) {
            dd_->Release();
        }
    }

    static std::vector<uint8_t> Composed(ScanoutPath path, vd::ScreenLayout layout, vd::ScreenStamp *stamp = nullptr,
                                         std::vector<uint8_t> *into = nullptr) {
        const size_t pitch = DESKTOP_W * (layout == vd::ScreenLayout::Rgb24 ? 3 : 4) + 8; // rows apart
        std::vector<uint8_t> local;
        std::vector<uint8_t> &screen = into != nullptr ? *into : local;
        screen.resize(pitch * DESKTOP_H, 0x5A);
        vd::ComposeScreen(vd::ScreenTarget{screen.data(), pitch, layout}, stamp, path);
        return screen;
    }

    IDirectDraw *dd_ = nullptr;
    IDirectDrawSurface *primary_ = nullptr, *overlay_ = nullptr;
    uint8_t *overlayPixels_ = nullptr;
    size_t overlayBytes_ = 0;
    uint32_t key_ = 0;
    std::mt19937 random_{7};
};

TEST_P(ScreenThroughPaths, EveryPathComposesThePortablePicture) {
    Show(GetParam());
    for (vd::ScreenLayout layout : {vd::ScreenLayout::Rgb24, vd::ScreenLayout::Xrgb32}) {
        const std::vector<uint8_t> expected = Composed(scanout::SCANOUT_PORTABLE, layout);
        for (int p = scanout::SCANOUT_PORTABLE + 1; p < scanout::SCANOUT_PATH_COUNT; ++p) {
            const ScanoutPath path = static_cast<ScanoutPath>(p);
            if (scanout::ScanoutPathRuns(path)) {
                EXPECT_TRUE(Composed(path, layout) == expected)
                    << scanout::ScanoutPathName(path)
                    << (layout == vd::ScreenLayout::Rgb24 ? ", RGB bytes" : ", words");
            }
        }
    }
    // The picture's own compose is the first layout's, row for row.
    const vd::Picture picture = vd::ComposeScreen();
    const std::vector<uint8_t> bytes = Composed(scanout::SupportedScanoutPath(), vd::ScreenLayout::Rgb24);
    for (uint32_t y = 0; y < DESKTOP_H; ++y) {
        ASSERT_EQ(memcmp(&picture.rgb[size_t{y} * DESKTOP_W * 3], &bytes[y * (DESKTOP_W * 3 + 8)], DESKTOP_W * 3), 0)
            << "row " << y;
    }
}

// A target composed again with its stamp after each change a host or the
// display can make holds what a compose of it all gives.
TEST_P(ScreenThroughPaths, ComposingWhatChangedGivesTheWholeScreen) {
    const ScreenCase &c = GetParam();
    Show(c);
    const vd::ScreenLayout layout = vd::ScreenLayout::Xrgb32;
    std::vector<uint8_t> held;
    vd::ScreenStamp stamp;
    Composed(scanout::SupportedScanoutPath(), layout, &stamp, &held);
    auto again = [&](const char *change) {
        Composed(scanout::SupportedScanoutPath(), layout, &stamp, &held);
        EXPECT_TRUE(held == Composed(scanout::SCANOUT_PORTABLE, layout)) << "after " << change;
    };
    again("nothing");
    Random(overlayPixels_, overlayBytes_, random_);
    again("new overlay pixels");
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = key_ ^ 1;
    RECT filled{60, 20, 90, 50};
    ASSERT_EQ(primary_->Blt(&filled, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    again("a colour fill of the desktop");
    vd::FillDesktop(RECT{0, 0, 30, 30}, vd::Rgb{255, 0, 255});
    again("a window owner's fill");
    vd::RestoreDesktop(RECT{0, 0, 20, 100});
    again("the wallpaper restored");
    RECT src = c.src, dst{c.dst.left / 2 + 1, c.dst.top / 2, c.dst.right / 2 + 40, c.dst.bottom / 2 + 30};
    DDOVERLAYFX over = records::OverlayFx(key_);
    ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &over), DD_OK);
    again("the overlay moved");
    over = records::OverlayFx(key_ ^ 1);
    ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &over), DD_OK);
    again("another key");
    ASSERT_EQ(overlay_->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE | DDOVER_DDFX, &over), DD_OK);
    again("the overlay hidden");
    ASSERT_EQ(overlay_->UpdateOverlay(&src, primary_, &dst, DDOVER_SHOW | DDOVER_DDFX, &over), DD_OK);
    again("the overlay shown again");
    vd::LoseSurfaces(vd::PRIMARY_SURFACE);
    again("the desktop lost and painted again");
    vd::Mode mode = vd::CurrentMode();
    mode.displayBits = c.bits == 32 ? 16 : 32;
    vd::ChangeMode(mode);
    again("another mode of the same size");
}

// With nothing changed but the overlay's pixels, nothing outside its
// destination is composed again.
TEST_F(ScreenThroughPaths, WhatChangedIsTheOverlaysDestinationAlone) {
    Show(SCREENS[0]);
    const RECT dst = SCREENS[0].dst;
    std::vector<uint8_t> held;
    vd::ScreenStamp stamp;
    Composed(scanout::SupportedScanoutPath(), vd::ScreenLayout::Xrgb32, &stamp, &held);
    const std::vector<uint8_t> before = held;
    const size_t pitch = DESKTOP_W * 4 + 8;
    for (size_t y = 0; y < DESKTOP_H; ++y) {
        for (size_t x = 0; x < DESKTOP_W; ++x) {
            const bool inside =
                x >= size_t(dst.left) && x < size_t(dst.right) && y >= size_t(dst.top) && y < size_t(dst.bottom);
            if (!inside) {
                held[y * pitch + x * 4] ^= 0xFF;
            }
        }
    }
    Random(overlayPixels_, overlayBytes_, random_);
    Composed(scanout::SupportedScanoutPath(), vd::ScreenLayout::Xrgb32, &stamp, &held);
    for (size_t y = 0; y < DESKTOP_H; ++y) {
        for (size_t x = 0; x < DESKTOP_W; ++x) {
            const bool inside =
                x >= size_t(dst.left) && x < size_t(dst.right) && y >= size_t(dst.top) && y < size_t(dst.bottom);
            if (!inside) {
                ASSERT_EQ(held[y * pitch + x * 4], before[y * pitch + x * 4] ^ 0xFF) << x << "," << y;
            }
        }
    }
    EXPECT_FALSE(held == before) << "the overlay's pixels are new";
}

// ---- The colour fill ----

class FillThroughPaths : public testing::TestWithParam<ScanoutPath> {
  protected:
    void SetUp() override {
        if (!scanout::ScanoutPathRuns(GetParam())) {
            GTEST_SKIP() << "this CPU or system cannot run the " << scanout::ScanoutPathName(GetParam()) << " path";
        }
    }
};

// Rows of every length around the vectors' widths, at every alignment.
TEST_P(FillThroughPaths, TheFillPutsThePixelsLowBytesInTheRectangleAndNothingElse) {
    const ScanoutKernels &k = scanout::ScanoutKernelsOf(GetParam());
    std::mt19937 random(3);
    for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
        for (uint32_t width = 0; width <= 333; width += width < 70 ? 1 : 37) {
            for (uint32_t rows : {0u, 1u, 2u, 7u}) {
                for (ptrdiff_t pad : {0, 1, 3, 64}) {
                    const ptrdiff_t pitch = static_cast<ptrdiff_t>(width * bytes) + pad;
                    std::vector<uint8_t> got(static_cast<size_t>(pitch) * (rows + 2) + 16);
                    Random(got.data(), got.size(), random);
                    std::vector<uint8_t> expected = got;
                    const uint32_t pixel = static_cast<uint32_t>(random());
                    const size_t first = static_cast<size_t>(pitch) + 5;
                    for (uint32_t y = 0; y < rows; ++y) {
                        for (uint32_t x = 0; x < width; ++x) {
                            for (uint32_t b = 0; b < bytes; ++b) {
                                expected[first + y * pitch + x * bytes + b] = static_cast<uint8_t>(pixel >> (8 * b));
                            }
                        }
                    }
                    k.fill(got.data() + first, pitch, width, rows, bytes, pixel);
                    ASSERT_TRUE(got == expected) << bytes << " bytes, " << width << " x " << rows << ", pad " << pad;
                }
            }
        }
    }
}

// A desktop without columns or rows has no memory to name: a fill of nothing
// reaches none (the sanitizer build sees a null pointer handed on).
TEST_P(FillThroughPaths, AFillOfNothingTouchesNoMemory) {
    const ScanoutKernels &k = scanout::ScanoutKernelsOf(GetParam());
    for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
        k.fill(nullptr, 0, 0, 5, bytes, 0xFFFFFFFFu);
        k.fill(nullptr, 64, 16, 0, bytes, 0xFFFFFFFFu);
    }
}

std::string ScreenName(const testing::TestParamInfo<ScreenCase> &info) { return "Case" + std::to_string(info.index); }

std::string PathName(const testing::TestParamInfo<ScanoutPath> &info) {
    std::string name = scanout::ScanoutPathName(info.param);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, ScanoutPathTest,
                         testing::Values(scanout::SCANOUT_SSE41, scanout::SCANOUT_AVX2, scanout::SCANOUT_AVX512,
                                         scanout::SCANOUT_AVX512VBMI),
                         PathName);
INSTANTIATE_TEST_SUITE_P(Paths, FillThroughPaths,
                         testing::Values(scanout::SCANOUT_PORTABLE, scanout::SCANOUT_SSE41, scanout::SCANOUT_AVX2,
                                         scanout::SCANOUT_AVX512, scanout::SCANOUT_AVX512VBMI),
                         PathName);
INSTANTIATE_TEST_SUITE_P(Screens, ScreenThroughPaths, testing::ValuesIn(SCREENS), ScreenName);

TEST(ScanoutPaths, TheChosenPathRunsHere) {
    EXPECT_TRUE(scanout::ScanoutPathRuns(scanout::SupportedScanoutPath()));
    EXPECT_TRUE(scanout::ScanoutPathRuns(scanout::SCANOUT_PORTABLE));
}

} // namespace
