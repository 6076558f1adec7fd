// The demo host run end to end as a user runs it, its pictures read back:
// the video at the window's final placement, the desktop everywhere else,
// and a failing step named with its code.
#include <stdio.h>
#include <sys/wait.h>

#include "fixture.h"
#include "virtual_display/screen.h"
#include "zel-demo/layout.h"
#include "zel-demo/pattern.h"

namespace {

struct DemoRun {
    int status = -1;
    std::string output;
};

DemoRun RunDemo(const std::string &arguments) {
    DemoRun run;
    FILE *pipe = popen((std::string(ZEL_DEMO_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A booted display in this process gives the wallpaper to compare with.
class DemoTest : public DisplayTest {};

constexpr uint32_t VIDEO_W = 176, VIDEO_H = 144;

bool Inside(const ZelRect &r, uint32_t x, uint32_t y) {
    return static_cast<int32_t>(x) >= r.left && static_cast<int32_t>(x) < r.right && static_cast<int32_t>(y) >= r.top &&
           static_cast<int32_t>(y) < r.bottom;
}

// Every pixel outside the window is the wallpaper, as the display booted.
void ExpectDesktopOutside(const vd::Picture &screen, const vd::Picture &wallpaper, const ZelRect &window) {
    ASSERT_EQ(screen.width, wallpaper.width);
    ASSERT_EQ(screen.height, wallpaper.height);
    long different = 0;
    for (uint32_t y = 0; y < screen.height; ++y) {
        for (uint32_t x = 0; x < screen.width; ++x) {
            different += !Inside(window, x, y) && screen.At(x, y) != wallpaper.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(different, 0) << "pixels outside the window that are not the desktop";
}

// The colour bars of the video, scaled to the client area, at three heights.
void ExpectBarsIn(const vd::Picture &screen, const ZelRect &client, int tolerance) {
    const int64_t cw = client.right - client.left, ch = client.bottom - client.top;
    for (uint32_t bar = 0; bar < 8; ++bar) {
        for (uint32_t row : {1u, 2u, 3u}) {
            const int64_t fx = (2 * bar + 1) * VIDEO_W / 16, fy = demo::BarsHeight(VIDEO_H) * row / 4;
            const uint32_t x = static_cast<uint32_t>(client.left + fx * cw / VIDEO_W);
            const uint32_t y = static_cast<uint32_t>(client.top + fy * ch / VIDEO_H);
            const vd::Rgb got = screen.At(x, y);
            const demo::Rgb want = demo::BARS[bar];
            EXPECT_LE(abs(got.r - want.r), tolerance) << "bar " << bar << " at (" << x << "," << y << ")";
            EXPECT_LE(abs(got.g - want.g), tolerance) << "bar " << bar << " at (" << x << "," << y << ")";
            EXPECT_LE(abs(got.b - want.b), tolerance) << "bar " << bar << " at (" << x << "," << y << ")";
        }
    }
}

TEST_F(DemoTest, ShowsItsVideoWhereTheWindowIs) {
    const vd::Picture wallpaper = vd::ComposeScreen();
    const vd::Config display;
    const demo::Layout layout = demo::LayoutFor(display.desktopWidth, display.desktopHeight, VIDEO_W, VIDEO_H);
    ASSERT_GT(layout.second.client.right - layout.second.client.left, static_cast<int32_t>(VIDEO_W)) << "it grows";
    for (const char *format : {"rgb565", "yuy2"}) {
        SCOPED_TRACE(format);
        const std::string base = testing::TempDir() + "zel_demo_" + format;
        const DemoRun run = RunDemo(std::string("--format ") + format + " --size 176x144 --frames 6 --fps 0 --png " +
                                    base + ".png --png-before " + base + "_before.png");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("frames played    6"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("CloseDriver      RC_OK"), std::string::npos) << run.output;

        const int tolerance = std::string(format) == "yuy2" ? 4 : 0;
        vd::Picture before, after;
        std::string error;
        ASSERT_TRUE(vd::ReadPng(base + "_before.png", before, &error)) << error;
        ASSERT_TRUE(vd::ReadPng(base + ".png", after, &error)) << error;
        ExpectBarsIn(before, layout.first.client, tolerance);
        ExpectDesktopOutside(before, wallpaper, layout.first.frame);
        ExpectBarsIn(after, layout.second.client, tolerance);
        ExpectDesktopOutside(after, wallpaper, layout.second.frame);
        remove((base + ".png").c_str());
        remove((base + "_before.png").c_str());
    }
}

TEST_F(DemoTest, NamesAFailingStepAndItsCode) {
    // Wider than the display's widest overlay surface.
    const DemoRun tooWide =
        RunDemo("--size 1100x100 --frames 2 --fps 0 --png " + testing::TempDir() + "zel_demo_wide.png");
    EXPECT_EQ(tooWide.status, 1);
    EXPECT_NE(tooWide.output.find("zel-demo: NegotiateFormat failed: RC_TOO_WIDE (-21)"), std::string::npos)
        << tooWide.output;

    const DemoRun badOption = RunDemo("--format rgb888");
    EXPECT_EQ(badOption.status, 2);
    EXPECT_NE(badOption.output.find("--format is rgb565 or yuy2"), std::string::npos) << badOption.output;
    EXPECT_EQ(RunDemo("--help").status, 0);
}

} // namespace
