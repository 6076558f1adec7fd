// ValidatePlacement: the rectangle rules, the display's memory and width
// limits, and byte counts and spans that do not fit in 32 bits.
#include <limits.h>

#include <functional>
#include <string>
#include <vector>

#include "format/format.h"
#include "format_fixture.h"

namespace {

using records::NestedPlacement;
using records::Rect;

constexpr uint32_t kUnlimited = 0xFFFFFFFF;

class PlacementTest : public FormatTest {
  protected:
    void OpenWithLimits(uint32_t overlayMemory, uint32_t maxSurfaceWidth) {
        OpenOnDisplay({{&DisplayInfo::overlayMemory, overlayMemory}, {&DisplayInfo::maxSurfaceWidth, maxSurfaceWidth}});
    }
    static int32_t Validate(const PlacementBlock &p) {
        return zel::ValidatePlacement(library::State().displayInfo, &p);
    }
};

using RectField = ZelRect PlacementBlock::*;

struct NamedRect {
    const char *name;
    RectField field;
};
constexpr NamedRect kRects[] = {
    {"frameRect", &PlacementBlock::frameRect},           {"windowRect", &PlacementBlock::windowRect},
    {"surfaceRect", &PlacementBlock::surfaceRect},       {"targetRect", &PlacementBlock::targetRect},
    {"overlaySrcRect", &PlacementBlock::overlaySrcRect}, {"overlayDstRect", &PlacementBlock::overlayDstRect},
};

// The three rectangles that must lie inside another one.
struct Containment {
    const char *name;
    RectField outer, inner;
};
constexpr Containment kContainments[] = {
    {"windowRect in frameRect", &PlacementBlock::frameRect, &PlacementBlock::windowRect},
    {"targetRect in surfaceRect", &PlacementBlock::surfaceRect, &PlacementBlock::targetRect},
    {"overlaySrcRect in surfaceRect", &PlacementBlock::surfaceRect, &PlacementBlock::overlaySrcRect},
};

// Every inner rectangle equal to its outer one.
PlacementBlock SharedEdges() {
    PlacementBlock p = NestedPlacement();
    p.windowRect = p.frameRect;
    p.targetRect = p.surfaceRect;
    p.overlaySrcRect = p.surfaceRect;
    return p;
}

// A rectangle fault wins over any limit: the geometry tests run on a roomy
// display and on one with no overlay memory and no width at all.
const std::pair<uint32_t, uint32_t> kDisplays[] = {{kUnlimited, kUnlimited}, {0, 0}};

TEST_F(PlacementTest, SharedEdgesAndAFarDestinationAreValid) {
    OpenWithLimits(kUnlimited, kUnlimited);
    EXPECT_EQ(Validate(SharedEdges()), RC_OK);
    const ZelRect anywhere[] = {Rect(-500, -400, -499, -399), Rect(INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1),
                                Rect(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX), Rect(-10, -10, 5000, 5000)};
    for (const ZelRect &dst : anywhere) {
        PlacementBlock p = NestedPlacement();
        p.overlayDstRect = dst;
        EXPECT_EQ(Validate(p), RC_OK) << dst.left << "," << dst.top;
    }
    // frameRect is held only against windowRect.
    PlacementBlock p = NestedPlacement();
    p.frameRect = Rect(-9000, 7000, -8000, 8000);
    p.windowRect = Rect(-8500, 7500, -8400, 7600);
    EXPECT_EQ(Validate(p), RC_OK);
}

// Each way of getting one rectangle wrong by the least amount, to apply to
// the placement with shared edges.
struct Fault {
    std::string what;
    std::function<void(PlacementBlock &)> apply;
};

std::vector<Fault> RectangleFaults() {
    std::vector<Fault> faults;
    for (const NamedRect &r : kRects) {
        const RectField f = r.field;
        const std::string name = r.name;
        faults.push_back({name + ": left = right", [f](PlacementBlock &p) { (p.*f).right = (p.*f).left; }});
        faults.push_back({name + ": top = bottom", [f](PlacementBlock &p) { (p.*f).bottom = (p.*f).top; }});
        faults.push_back({name + ": right < left", [f](PlacementBlock &p) { (p.*f).right = (p.*f).left - 1; }});
        faults.push_back({name + ": bottom < top", [f](PlacementBlock &p) { (p.*f).bottom = (p.*f).top - 1; }});
    }
    for (const Containment &c : kContainments) {
        const RectField in = c.inner;
        const std::string name = c.name;
        faults.push_back({name + ": left one pixel out", [in](PlacementBlock &p) { (p.*in).left -= 1; }});
        faults.push_back({name + ": top one pixel out", [in](PlacementBlock &p) { (p.*in).top -= 1; }});
        faults.push_back({name + ": right one pixel out", [in](PlacementBlock &p) { (p.*in).right += 1; }});
        faults.push_back({name + ": bottom one pixel out", [in](PlacementBlock &p) { (p.*in).bottom += 1; }});
    }
    return faults;
}

TEST_F(PlacementTest, RectangleFaultsAreRefusedWhateverTheLimits) {
    const std::vector<Fault> faults = RectangleFaults();
    for (const auto &limits : kDisplays) {
        OpenWithLimits(limits.first, limits.second);
        for (const Fault &fault : faults) {
            PlacementBlock p = SharedEdges();
            fault.apply(p);
            EXPECT_EQ(Validate(p), RC_BAD_PLACEMENT) << fault.what << ", overlay memory " << limits.first;
        }
    }
}

TEST_F(PlacementTest, ValidRectanglesOnADisplayWithoutOverlayMemoryNeedMemory) {
    OpenWithLimits(0, kUnlimited);
    EXPECT_EQ(Validate(SharedEdges()), RC_NO_VIDEO_MEMORY);
    PlacementBlock tiny = NestedPlacement();
    tiny.surfaceRect = tiny.targetRect = tiny.overlaySrcRect = Rect(0, 0, 1, 1);
    EXPECT_EQ(Validate(tiny), RC_NO_VIDEO_MEMORY);
}

// One rectangle of the placement set (with the rectangles inside it made
// equal to it), the display's limits, and the answer.
struct LimitCase {
    const char *name;
    RectField field;
    ZelRect rect;
    uint32_t overlayMemory, maxSurfaceWidth;
    int32_t rc;
    friend void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }
};

class PlacementLimitTest : public PlacementTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PlacementLimitTest, Answers) {
    const LimitCase &c = GetParam();
    OpenWithLimits(c.overlayMemory, c.maxSurfaceWidth);
    PlacementBlock p = NestedPlacement();
    p.*c.field = c.rect;
    if (c.field == &PlacementBlock::surfaceRect) {
        p.targetRect = p.overlaySrcRect = c.rect;
    }
    if (c.field == &PlacementBlock::frameRect) {
        p.windowRect = c.rect;
    }
    EXPECT_EQ(Validate(p), c.rc);
}

constexpr RectField kSurface = &PlacementBlock::surfaceRect;
constexpr uint32_t k641x480 = 480 * 644 * 2; // the width counts as 644

INSTANTIATE_TEST_SUITE_P(
    Limits, PlacementLimitTest,
    ::testing::Values(
        // A 1x1 surface counts as 4 wide and needs 8 bytes.
        LimitCase{"OnePixelFits", kSurface, Rect(0, 0, 1, 1), 8, 4, RC_OK},
        LimitCase{"OnePixelOneByteShort", kSurface, Rect(0, 0, 1, 1), 7, 4, RC_NO_VIDEO_MEMORY},
        LimitCase{"OnePixelTooWide", kSurface, Rect(0, 0, 1, 1), 8, 3, RC_TOO_WIDE},
        LimitCase{"RoundedWidthFits", kSurface, Rect(0, 0, 641, 480), k641x480, 644, RC_OK},
        LimitCase{"RoundedWidthOneByteShort", kSurface, Rect(0, 0, 641, 480), k641x480 - 1, 644, RC_NO_VIDEO_MEMORY},
        LimitCase{"RoundedWidthOnePixelTooWide", kSurface, Rect(0, 0, 641, 480), k641x480, 643, RC_TOO_WIDE},
        LimitCase{"RoundedWidthTooWideAbove641", kSurface, Rect(0, 0, 641, 480), k641x480, 642, RC_TOO_WIDE},
        LimitCase{"MultipleOfFourIsNotRounded", kSurface, Rect(-40, -30, 600, 450), 640 * 480 * 2, 640, RC_OK},
        LimitCase{"BothLimitsMemoryFirst", kSurface, Rect(0, 0, 641, 480), k641x480 - 1, 642, RC_NO_VIDEO_MEMORY},
        // Spans and byte counts are never wrapped.
        LimitCase{"WidthOf2To32Less1", kSurface, Rect(INT_MIN, 0, INT_MAX, 1), kUnlimited, kUnlimited,
                  RC_BAD_PLACEMENT},
        LimitCase{"WidthOf2To31", kSurface, Rect(-1, 0, INT_MAX, 1), kUnlimited, kUnlimited, RC_BAD_PLACEMENT},
        LimitCase{"WidthOfIntMaxRoundsPast32Bits", kSurface, Rect(0, 0, INT_MAX, 1), kUnlimited, kUnlimited,
                  RC_BAD_PLACEMENT},
        LimitCase{"HeightOf2To32Less1", kSurface, Rect(0, INT_MIN, 1, INT_MAX), kUnlimited, kUnlimited,
                  RC_BAD_PLACEMENT},
        LimitCase{"LargestByteCount", kSurface, Rect(0, 0, 4, 0x1FFFFFFF), 0xFFFFFFF8, 4, RC_OK},
        LimitCase{"LargestByteCountOneByteShort", kSurface, Rect(0, 0, 4, 0x1FFFFFFF), 0xFFFFFFF7, 4,
                  RC_NO_VIDEO_MEMORY},
        LimitCase{"ByteCountOf2To32", kSurface, Rect(0, 0, 4, 0x20000000), kUnlimited, kUnlimited, RC_BAD_PLACEMENT},
        LimitCase{"RoundingJustFits", kSurface, Rect(0, 0, 65532, 32768), kUnlimited, kUnlimited, RC_OK},
        LimitCase{"RoundingReaches2To32", kSurface, Rect(0, 0, 65533, 32768), kUnlimited, kUnlimited, RC_BAD_PLACEMENT},
        LimitCase{"DestinationOfWidthIntMax", &PlacementBlock::overlayDstRect, Rect(INT_MIN, 0, -1, 1), 0x100000, 1024,
                  RC_OK},
        LimitCase{"DestinationOfWidth2To32Less1", &PlacementBlock::overlayDstRect, Rect(INT_MIN, 0, INT_MAX, 1),
                  kUnlimited, kUnlimited, RC_BAD_PLACEMENT},
        LimitCase{"FrameOfHeight2To31", &PlacementBlock::frameRect, Rect(0, -1, 10, INT_MAX), kUnlimited, kUnlimited,
                  RC_BAD_PLACEMENT}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace

namespace {

// The counts a host compares with the display's limits, as the header gives
// them: what the limit tests above meet at their edges.
TEST(SurfaceCounts, AreTheWidthAndBytesTheLimitsAreTestedAgainst) {
    const struct {
        ZelRect surface;
        uint64_t width, bytes;
    } cases[] = {
        {Rect(0, 0, 1, 1), 4, 8},
        {Rect(0, 0, 641, 480), 644, 644 * 480 * 2},
        {Rect(-40, -30, 600, 450), 640, 640 * 480 * 2},
        {Rect(0, 0, 4, 0x20000000), 4, 0x100000000ull},
        {Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x100000000ull, UINT64_MAX}, // past 64 bits
        {Rect(5, 5, 5, 9), 0, 0},
        {Rect(5, 9, 9, 5), 4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.surface.left << "," << c.surface.top << "," << c.surface.right
                                        << "," << c.surface.bottom << ")");
        EXPECT_EQ(zelSurfaceWidth(&c.surface), c.width);
        EXPECT_EQ(zelSurfaceBytes(&c.surface), c.bytes);
    }
}

} // namespace
