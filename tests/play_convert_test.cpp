// zel-play's conversion: every path that runs here gives, byte for byte,
// what the pixel-by-pixel reference gives, for every layout and colour into
// both surface formats, at every width from 1 to 300 and at odd sizes, with
// positive and negative strides, and writes nothing past a surface row. The
// reference's own arithmetic is checked against the standards' colours.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zel-play/colour.h"
#include "zel-play/convert.h"

namespace {

using play::Colour;
using play::Layout;
using play::Matrix;
using play::Range;
using play::SurfaceFormat;

constexpr Layout ALL_LAYOUTS[] = {Layout::I420, Layout::Nv12,  Layout::Yuv422p, Layout::Yuv444p,
                                  Layout::Yuyv, Layout::Rgb24, Layout::Bgr24,   Layout::Rgba,
                                  Layout::Bgra, Layout::Argb,  Layout::Abgr,    Layout::Rgb565};
constexpr Colour ALL_COLOURS[] = {{Matrix::Bt601, Range::Limited},
                                  {Matrix::Bt601, Range::Full},
                                  {Matrix::Bt709, Range::Limited},
                                  {Matrix::Bt709, Range::Full}};
constexpr uint8_t GUARD = 0xA5;

// A picture whose planes are each a block of their own, exactly as large as
// its rows reach, so that a read past them is seen (by AddressSanitizer).
struct TestPicture {
    play::Picture picture;
    std::vector<std::unique_ptr<uint8_t[]>> planes;
};

TestPicture MakePicture(Layout layout, Colour colour, uint32_t w, uint32_t h, bool upsideDown, std::mt19937 &random) {
    TestPicture t;
    play::Picture &p = t.picture;
    p.layout = layout;
    p.width = w;
    p.height = h;
    p.colour = colour;
    // Values at the ends of the ranges come often, so that clamping is met.
    const uint8_t edges[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};
    for (uint32_t plane = 0; plane < play::PlaneCount(layout); ++plane) {
        const uint32_t rowBytes = play::PlaneRowBytes(layout, w, plane), rows = play::PlaneRows(layout, h, plane);
        const size_t bytes = static_cast<size_t>(rowBytes) * rows;
        t.planes.emplace_back(new uint8_t[bytes]);
        uint8_t *block = t.planes.back().get();
        for (size_t i = 0; i < bytes; ++i) {
            const uint32_t r = random();
            block[i] = r % 4 == 0 ? edges[(r >> 8) % sizeof edges] : static_cast<uint8_t>(r >> 16);
        }
        // Bottom-up rows: the first row is the last in memory.
        p.plane[plane] = upsideDown ? block + bytes - rowBytes : block;
        p.stride[plane] = upsideDown ? -static_cast<int32_t>(rowBytes) : static_cast<int32_t>(rowBytes);
    }
    return t;
}

// A surface whose rows are followed by guard bytes; pitch past the row.
struct TestSurface {
    TestSurface(SurfaceFormat format, uint32_t w, uint32_t h)
        : rowBytes(play::SurfaceRowBytes(format, w)), pitch(rowBytes + 13),
          bytes(static_cast<size_t>(pitch) * h, GUARD) {
        surface.format = format;
        surface.pixels = bytes.data();
        surface.pitch = static_cast<int32_t>(pitch);
    }
    bool GuardsKept() const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % pitch >= rowBytes && bytes[i] != GUARD) {
                return false;
            }
        }
        return true;
    }
    uint32_t rowBytes, pitch;
    std::vector<uint8_t> bytes;
    play::Surface surface;
};

std::string Describe(Layout layout, Colour colour, SurfaceFormat format) {
    return std::string(play::LayoutName(layout)) + " (" + play::ColourName(colour) + ") into " +
           (format == SurfaceFormat::Yuy2 ? "YUY2" : "RGB 5-6-5");
}

std::vector<play::ConvertPath> RunningPaths() {
    std::vector<play::ConvertPath> paths;
    for (int i = 0; i < play::CONVERT_PATH_COUNT; ++i) {
        if (play::ConvertPathRuns(static_cast<play::ConvertPath>(i))) {
            paths.push_back(static_cast<play::ConvertPath>(i));
        }
    }
    return paths;
}

// Every path against the reference for one picture; "" when all agree.
std::string Compare(const play::Picture &p, SurfaceFormat format, play::Orientation o = {}) {
    const uint32_t w = o.SidesSwapped() ? p.height : p.width, h = o.SidesSwapped() ? p.width : p.height;
    TestSurface expected(format, w, h);
    play::ConvertReference(p, expected.surface, o);
    if (!expected.GuardsKept()) {
        return "the reference wrote past a row";
    }
    for (play::ConvertPath path : RunningPaths()) {
        TestSurface actual(format, w, h);
        play::ConvertThrough(path, p, actual.surface, o);
        if (actual.bytes != expected.bytes) {
            size_t at = 0;
            while (actual.bytes[at] == expected.bytes[at]) {
                ++at;
            }
            return std::string(play::ConvertPathName(path)) + " differs at row " + std::to_string(at / actual.pitch) +
                   ", byte " + std::to_string(at % actual.pitch) + ": " + std::to_string(actual.bytes[at]) +
                   ", the reference " + std::to_string(expected.bytes[at]);
        }
    }
    return "";
}

TEST(PlayConvert, EveryPathIsTheReferenceAtEveryWidthAndOddSizes) {
    const std::vector<play::ConvertPath> paths = RunningPaths();
    ASSERT_EQ(paths.front(), play::CONVERT_PORTABLE);
    for (int i = 1; i < play::CONVERT_PATH_COUNT; ++i) {
        if (!play::ConvertPathRuns(static_cast<play::ConvertPath>(i))) {
            printf("the %s path does not run on this CPU: not compared here\n",
                   play::ConvertPathName(static_cast<play::ConvertPath>(i)));
        }
    }
    std::mt19937 random(21);
    struct Size {
        uint32_t w, h;
        bool upsideDown;
    };
    std::vector<Size> sizes;
    for (uint32_t w = 1; w <= 300; ++w) {
        sizes.push_back({w, w % 2 == 0 ? 3u : 1u, false});
    }
    for (Size s : {Size{2, 2, true}, Size{3, 5, true}, Size{17, 9, false}, Size{63, 7, true}, Size{65, 33, false},
                   Size{127, 4, true}, Size{321, 5, false}, Size{1023, 3, true}, Size{1921, 3, false}}) {
        sizes.push_back(s);
    }
    for (SurfaceFormat format : {SurfaceFormat::Yuy2, SurfaceFormat::Rgb565}) {
        for (Layout layout : ALL_LAYOUTS) {
            for (Colour colour : ALL_COLOURS) {
                if (!play::IsYuv(layout) && colour != play::SURFACE_COLOUR) {
                    continue; // RGB has no colour of its own to be in
                }
                for (const Size &s : sizes) {
                    const TestPicture t = MakePicture(layout, colour, s.w, s.h, s.upsideDown, random);
                    const std::string problem = Compare(t.picture, format);
                    if (!problem.empty()) {
                        ADD_FAILURE() << Describe(layout, colour, format) << ", " << s.w << "x" << s.h
                                      << (s.upsideDown ? " bottom-up" : "") << ": " << problem;
                        break; // the smallest failing size of each is enough
                    }
                }
            }
        }
    }
}

// Streamed into a large surface, each path writes the reference's bytes,
// wherever its rows start against the vectors' boundaries (on 4 bytes or
// not), and nothing past them.
TEST(PlayConvert, StreamedRowsAreTheReferencesAtEveryAlignment) {
    std::mt19937 random(33);
    for (uint32_t w : {1u, 2u, 31u, 64u, 65u, 130u, 255u, 1921u}) {
        const TestPicture t = MakePicture(Layout::I420, play::SURFACE_COLOUR, w, 5, false, random);
        TestSurface expected(SurfaceFormat::Yuy2, w, 5);
        play::ConvertReference(t.picture, expected.surface);
        for (uint32_t offset : {0u, 2u, 4u, 12u, 16u, 28u, 36u, 60u}) {
            for (play::ConvertPath path : RunningPaths()) {
                // The reference's rows, each at offset from a 64-byte boundary.
                const uint32_t pitch = (expected.rowBytes + 13 + 63) / 64 * 64;
                std::vector<uint8_t> bytes(size_t{pitch} * 5 + 128, GUARD);
                uint8_t *first = bytes.data() + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64 + offset;
                play::ConvertThrough(path, t.picture,
                                     play::Surface{SurfaceFormat::Yuy2, first, static_cast<int32_t>(pitch)}, {},
                                     play::ConvertStores::Streaming);
                for (uint32_t row = 0; row < 5; ++row) {
                    const uint8_t *got = first + size_t{row} * pitch;
                    const uint8_t *want = expected.bytes.data() + size_t{row} * expected.pitch;
                    ASSERT_EQ(memcmp(got, want, expected.rowBytes), 0)
                        << play::ConvertPathName(path) << ", width " << w << ", offset " << offset << ", row " << row;
                    ASSERT_EQ(got[expected.rowBytes], GUARD) << play::ConvertPathName(path) << ", width " << w;
                }
                ASSERT_TRUE(std::all_of(bytes.data(), first, [](uint8_t b) { return b == GUARD; }));
            }
        }
    }
}

constexpr play::Orientation ALL_ORIENTATIONS[] = {{0, false}, {1, false}, {2, false}, {3, false},
                                                  {0, true},  {1, true},  {2, true},  {3, true}};

TEST(PlayConvert, ATurnedPictureThroughEveryPathIsTheReferencesTurn) {
    std::mt19937 random(34);
    struct Size {
        uint32_t w, h;
        bool upsideDown;
    };
    const Size sizes[] = {{1, 1, false},  {2, 3, false}, {5, 3, true},    {3, 4, false},
                          {17, 9, false}, {9, 17, true}, {64, 33, false}, {33, 70, false}};
    for (play::Orientation o : ALL_ORIENTATIONS) {
        for (SurfaceFormat format : {SurfaceFormat::Yuy2, SurfaceFormat::Rgb565}) {
            for (Layout layout : ALL_LAYOUTS) {
                for (Colour colour : {play::SURFACE_COLOUR, Colour{Matrix::Bt709, Range::Full}}) {
                    if (!play::IsYuv(layout) && colour != play::SURFACE_COLOUR) {
                        continue;
                    }
                    for (const Size &s : sizes) {
                        const TestPicture t = MakePicture(layout, colour, s.w, s.h, s.upsideDown, random);
                        const std::string problem = Compare(t.picture, format, o);
                        if (!problem.empty()) {
                            ADD_FAILURE() << Describe(layout, colour, format) << ", " << s.w << "x" << s.h << " "
                                          << play::OrientationName(o) << ": " << problem;
                            break;
                        }
                    }
                }
            }
        }
    }
}

TEST(PlayConvert, EachTurnPutsEveryPixelWhereItIsShown) {
    // A 3x2 picture of six colours, each pixel's red its column and green
    // its row (in steps the 5-6-5 levels keep), as it is shown after each
    // turn: the source's (column, row) at each shown place, row by row.
    const struct {
        play::Orientation o;
        uint32_t w, h;
        std::vector<std::pair<int, int>> shown;
    } cases[] = {
        {{0, false}, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {{1, false}, 2, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}}, // clockwise: the left column on top
        {{2, false}, 3, 2, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {{3, false}, 2, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}}, // anticlockwise: the right column on top
        {{0, true}, 3, 2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},  // mirrored
        {{1, true}, 2, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},  // rows and columns swapped
        {{2, true}, 3, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},  // upside down
        {{3, true}, 2, 3, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    uint8_t pixels[2][3][3];
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            pixels[y][x][0] = static_cast<uint8_t>(x * 80);
            pixels[y][x][1] = static_cast<uint8_t>(y * 200);
            pixels[y][x][2] = 0;
        }
    }
    play::Picture p;
    p.layout = Layout::Rgb24;
    p.width = 3;
    p.height = 2;
    p.plane[0] = &pixels[0][0][0];
    p.stride[0] = 9;
    for (const auto &c : cases) {
        SCOPED_TRACE(play::OrientationName(c.o));
        for (play::ConvertPath path : RunningPaths()) {
            uint8_t out[3][3][2] = {};
            play::ConvertThrough(path, p, play::Surface{SurfaceFormat::Rgb565, &out[0][0][0], 6}, c.o);
            std::vector<std::pair<int, int>> shown;
            for (uint32_t y = 0; y < c.h; ++y) {
                for (uint32_t x = 0; x < c.w; ++x) {
                    const uint32_t word = out[y][x][0] | out[y][x][1] << 8;
                    shown.push_back({static_cast<int>(((word >> 11) * 255 / 31 + 40) / 80),
                                     static_cast<int>((((word >> 5) & 63) * 255 / 63 + 100) / 200)});
                }
            }
            EXPECT_EQ(shown, c.shown) << play::ConvertPathName(path);
        }
    }
}

// ---- The reference's arithmetic ----

struct Rgb {
    double r, g, b;
};

// The standards' encoding of an RGB colour (0 to 255) as Y'CbCr code values.
void Encode(Rgb c, Colour colour, double &y, double &u, double &v) {
    const double kr = colour.matrix == Matrix::Bt709 ? 0.2126 : 0.299;
    const double kb = colour.matrix == Matrix::Bt709 ? 0.0722 : 0.114;
    const double ey = (kr * c.r + (1 - kr - kb) * c.g + kb * c.b) / 255;
    const double pb = (c.b / 255 - ey) / (2 * (1 - kb)), pr = (c.r / 255 - ey) / (2 * (1 - kr));
    const bool full = colour.range == Range::Full;
    y = (full ? 0 : 16) + (full ? 255 : 219) * ey;
    u = 128 + (full ? 255 : 224) * pb;
    v = 128 + (full ? 255 : 224) * pr;
}

uint8_t Code(double value) { return static_cast<uint8_t>(lround(std::min(255.0, std::max(0.0, value)))); }

// One pixel pair of a colour, through the reference into YUY2 and RGB 5-6-5.
void ConvertPixel(Layout layout, const uint8_t *pixel, size_t pixelBytes, Colour colour, uint8_t yuy2[4],
                  uint16_t &rgb565) {
    std::vector<uint8_t> plane(pixel, pixel + pixelBytes);
    play::Picture p;
    p.layout = layout;
    p.width = 1;
    p.height = 1;
    p.colour = colour;
    uint8_t planes[3][4];
    if (layout == Layout::Yuv444p) {
        for (int i = 0; i < 3; ++i) {
            planes[i][0] = pixel[i];
            p.plane[i] = planes[i];
            p.stride[i] = 1;
        }
    } else {
        p.plane[0] = plane.data();
        p.stride[0] = static_cast<int32_t>(pixelBytes);
    }
    uint8_t out[4];
    play::Surface s{SurfaceFormat::Yuy2, out, 4};
    play::ConvertReference(p, s);
    memcpy(yuy2, out, 4);
    s.format = SurfaceFormat::Rgb565;
    play::ConvertReference(p, s);
    rgb565 = static_cast<uint16_t>(out[0] | out[1] << 8);
}

TEST(PlayConvert, TheReferenceGivesTheStandardsColours) {
    const Rgb colours[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},     {0, 0, 255},
                           {255, 255, 0}, {0, 255, 255},   {255, 0, 255}, {128, 128, 128}, {200, 120, 40},
                           {30, 60, 90},  {250, 5, 128},   {16, 235, 128}};
    for (const Rgb c : colours) {
        for (Colour colour : ALL_COLOURS) {
            SCOPED_TRACE(testing::Message()
                         << "RGB (" << c.r << "," << c.g << "," << c.b << ") in " << play::ColourName(colour));
            // The colour as the file holds it, and as the surface wants it.
            double y, u, v, sy, su, sv;
            Encode(c, colour, y, u, v);
            Encode(c, play::SURFACE_COLOUR, sy, su, sv);
            const uint8_t pixel[3] = {Code(y), Code(u), Code(v)};
            uint8_t yuy2[4];
            uint16_t word;
            ConvertPixel(Layout::Yuv444p, pixel, 3, colour, yuy2, word);
            // Within the rounding of the file's code values and of the conversion.
            EXPECT_NEAR(yuy2[0], sy, 1.5);
            EXPECT_NEAR(yuy2[1], su, 1.5);
            EXPECT_NEAR(yuy2[3], sv, 1.5);
            EXPECT_NEAR((word >> 11) * 255.0 / 31, c.r, 255.0 / 31 / 2 + 2.5);
            EXPECT_NEAR((word >> 5 & 63) * 255.0 / 63, c.g, 255.0 / 63 / 2 + 2.5);
            EXPECT_NEAR((word & 31) * 255.0 / 31, c.b, 255.0 / 31 / 2 + 2.5);
        }
        // RGB into the surface's Y'CbCr.
        double sy, su, sv;
        Encode(c, play::SURFACE_COLOUR, sy, su, sv);
        const uint8_t pixel[3] = {Code(c.r), Code(c.g), Code(c.b)};
        uint8_t yuy2[4];
        uint16_t word;
        ConvertPixel(Layout::Rgb24, pixel, 3, play::SURFACE_COLOUR, yuy2, word);
        EXPECT_NEAR(yuy2[0], sy, 0.51);
        EXPECT_NEAR(yuy2[1], su, 0.51);
        EXPECT_NEAR(yuy2[3], sv, 0.51);
    }
    // The surface's own colour goes through unchanged: every code value.
    for (int value = 0; value < 256; ++value) {
        const uint8_t pixel[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(255 - value),
                                  static_cast<uint8_t>(value ^ 0x5A)};
        uint8_t yuy2[4];
        uint16_t word;
        ConvertPixel(Layout::Yuv444p, pixel, 3, play::SURFACE_COLOUR, yuy2, word);
        EXPECT_EQ(yuy2[0], pixel[0]);
        EXPECT_EQ(yuy2[1], pixel[1]);
        EXPECT_EQ(yuy2[3], pixel[2]);
    }
}

TEST(PlayConvert, RgbTakesTheNearestLevelOf565) {
    for (int value = 0; value < 256; ++value) {
        const uint16_t word = play::Pack565(value, value, value);
        EXPECT_EQ(word >> 11, lround(value * 31 / 255.0)) << value;
        EXPECT_EQ(word >> 5 & 63, lround(value * 63 / 255.0)) << value;
    }
}

} // namespace
