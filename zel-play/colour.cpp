// The conversions' coefficients, worked out once from the standards' luma
// weights and ranges, and the layouts' geometry.
#include "colour.h"

#include <math.h>

namespace play {
namespace {

struct Weights {
    double r, b; // Kr, Kb; Kg = 1 - Kr - Kb
};

Weights WeightsOf(Matrix m) { return m == Matrix::Bt709 ? Weights{0.2126, 0.0722} : Weights{0.299, 0.114}; }

// The steps of Y and of U, V from black to white and across, in code values.
double LumaSteps(Range r) { return r == Range::Full ? 255 : 219; }
double ChromaSteps(Range r) { return r == Range::Full ? 255 : 224; }
int32_t Black(Range r) { return r == Range::Full ? 0 : 16; }

int32_t Fixed(double v) { return static_cast<int32_t>(lround(v * (1 << FIXED_BITS))); }

// E'R, E'G, E'B (0 to 1) from E'Y (0 to 1) and E'Pb, E'Pr (-0.5 to 0.5): the
// rows of the inverse of the matrix's encoding.
struct Decode {
    double rPr, gPb, gPr, bPb;
};
Decode DecodeOf(Matrix m) {
    const Weights w = WeightsOf(m);
    const double g = 1 - w.r - w.b;
    return Decode{2 * (1 - w.r), 2 * w.b * (1 - w.b) / g, 2 * w.r * (1 - w.r) / g, 2 * (1 - w.b)};
}

YuvToSurface MakeYuvToSurface(Colour from) {
    // E'Y, E'Pb, E'Pr of the source as RGB, then encoded with BT.601's
    // weights: Y601 = Y + a Pb + b Pr, and Pb601, Pr601 from Pb, Pr alone.
    const Decode d = DecodeOf(from.matrix);
    const Weights to = WeightsOf(Matrix::Bt601);
    const double toG = 1 - to.r - to.b;
    // RGB of (0, Pb, Pr): R = rPr Pr, G = -gPb Pb - gPr Pr, B = bPb Pb.
    const double yPb = -toG * d.gPb + to.b * d.bPb, yPr = to.r * d.rPr - toG * d.gPr;
    // Pb601 = (B - Y601) / (2 (1 - Kb)), Pr601 = (R - Y601) / (2 (1 - Kr)); Y cancels.
    const double pbPb = (d.bPb - yPb) / (2 * (1 - to.b)), pbPr = -yPr / (2 * (1 - to.b));
    const double prPb = -yPb / (2 * (1 - to.r)), prPr = (d.rPr - yPr) / (2 * (1 - to.r));
    const double inY = LumaSteps(from.range), inC = ChromaSteps(from.range);
    const double outY = LumaSteps(Range::Limited), outC = ChromaSteps(Range::Limited);
    YuvToSurface t;
    t.yIn = Black(from.range);
    t.yy = Fixed(outY / inY);
    t.yu = Fixed(outY * yPb / inC);
    t.yv = Fixed(outY * yPr / inC);
    t.uu = Fixed(outC * pbPb / inC);
    t.uv = Fixed(outC * pbPr / inC);
    t.vu = Fixed(outC * prPb / inC);
    t.vv = Fixed(outC * prPr / inC);
    return t;
}

YuvToRgb MakeYuvToRgb(Colour from) {
    const Decode d = DecodeOf(from.matrix);
    const double inY = LumaSteps(from.range), inC = ChromaSteps(from.range);
    YuvToRgb t;
    t.yIn = Black(from.range);
    t.y = Fixed(255 / inY);
    t.rv = Fixed(255 * d.rPr / inC);
    t.gu = Fixed(255 * d.gPb / inC);
    t.gv = Fixed(255 * d.gPr / inC);
    t.bu = Fixed(255 * d.bPb / inC);
    return t;
}

RgbToSurface MakeRgbToSurface() {
    const Weights w = WeightsOf(Matrix::Bt601);
    const double g = 1 - w.r - w.b;
    const double y = LumaSteps(Range::Limited) / 255, c = ChromaSteps(Range::Limited) / 255;
    const double pb = c / (2 * (1 - w.b)), pr = c / (2 * (1 - w.r));
    RgbToSurface t;
    t.yr = Fixed(y * w.r);
    t.yg = Fixed(y * g);
    t.yb = Fixed(y * w.b);
    t.ur = Fixed(-pb * w.r);
    t.ug = Fixed(-pb * g);
    t.ub = Fixed(pb * (1 - w.b));
    t.vr = Fixed(pr * (1 - w.r));
    t.vg = Fixed(-pr * g);
    t.vb = Fixed(-pr * w.b);
    return t;
}

// Index of a colour: matrix, then range.
unsigned IndexOf(Colour c) { return (c.matrix == Matrix::Bt709 ? 2u : 0u) + (c.range == Range::Full ? 1u : 0u); }

} // namespace

const YuvToSurface &YuvToSurfaceFor(Colour from) {
    static const YuvToSurface all[4] = {
        MakeYuvToSurface({Matrix::Bt601, Range::Limited}), MakeYuvToSurface({Matrix::Bt601, Range::Full}),
        MakeYuvToSurface({Matrix::Bt709, Range::Limited}), MakeYuvToSurface({Matrix::Bt709, Range::Full})};
    return all[IndexOf(from)];
}

const YuvToRgb &YuvToRgbFor(Colour from) {
    static const YuvToRgb all[4] = {
        MakeYuvToRgb({Matrix::Bt601, Range::Limited}), MakeYuvToRgb({Matrix::Bt601, Range::Full}),
        MakeYuvToRgb({Matrix::Bt709, Range::Limited}), MakeYuvToRgb({Matrix::Bt709, Range::Full})};
    return all[IndexOf(from)];
}

const RgbToSurface &RgbToSurfaceCoefficients() {
    static const RgbToSurface t = MakeRgbToSurface();
    return t;
}

RgbOrder OrderOf(Layout layout) {
    switch (layout) {
    case Layout::Rgb24: return RgbOrder{3, 0, 1, 2};
    case Layout::Bgr24: return RgbOrder{3, 2, 1, 0};
    case Layout::Rgba: return RgbOrder{4, 0, 1, 2};
    case Layout::Bgra: return RgbOrder{4, 2, 1, 0};
    case Layout::Argb: return RgbOrder{4, 1, 2, 3};
    default: return RgbOrder{4, 3, 2, 1}; // Abgr
    }
}

bool IsYuv(Layout layout) { return layout <= Layout::Yuyv; }

uint32_t PixelBytes(Layout layout) {
    switch (layout) {
    case Layout::Yuyv:
    case Layout::Rgb565: return 2;
    case Layout::Rgb24:
    case Layout::Bgr24: return 3;
    case Layout::Rgba:
    case Layout::Bgra:
    case Layout::Argb:
    case Layout::Abgr: return 4;
    default: return 1;
    }
}

uint32_t PlaneCount(Layout layout) {
    switch (layout) {
    case Layout::I420:
    case Layout::Yuv422p:
    case Layout::Yuv444p: return 3;
    case Layout::Nv12: return 2;
    default: return 1;
    }
}

uint32_t PlaneRowBytes(Layout layout, uint32_t width, uint32_t plane) {
    if (plane == 0) {
        return layout == Layout::Yuyv ? (width + 1) / 2 * 4 : width * PixelBytes(layout);
    }
    switch (layout) {
    case Layout::Yuv444p: return width;
    case Layout::Nv12: return (width + 1) / 2 * 2;
    default: return (width + 1) / 2;
    }
}

uint32_t PlaneRows(Layout layout, uint32_t height, uint32_t plane) {
    return plane > 0 && (layout == Layout::I420 || layout == Layout::Nv12) ? (height + 1) / 2 : height;
}

const char *OrientationName(Orientation o) {
    static const char *const names[2][4] = {
        {"", "turned 90 degrees clockwise", "turned 180 degrees", "turned 90 degrees anticlockwise"},
        {"mirrored", "turned 90 degrees clockwise and mirrored", "flipped upside down",
         "turned 90 degrees anticlockwise and mirrored"}};
    return names[o.mirrored ? 1 : 0][o.quarterTurns & 3];
}

const char *LayoutName(Layout layout) {
    static const char *const names[] = {"I420",  "NV12", "YUV 4:2:2", "YUV 4:4:4", "YUYV", "RGB24",
                                        "BGR24", "RGBA", "BGRA",      "ARGB",      "ABGR", "RGB 5-6-5"};
    return names[static_cast<unsigned>(layout)];
}

const char *ColourName(Colour colour) {
    static const char *const names[] = {"BT.601, limited range", "BT.601, full range", "BT.709, limited range",
                                        "BT.709, full range"};
    return names[IndexOf(colour)];
}

uint32_t SurfaceRowBytes(SurfaceFormat format, uint32_t width) {
    return format == SurfaceFormat::Yuy2 ? (width + 1) / 2 * 4 : width * 2;
}

} // namespace play
