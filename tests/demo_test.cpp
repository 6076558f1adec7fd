// The demo host run end to end as a user runs it, its pictures read back:
// the video at the window's final placement, the desktop everywhere else;
// a failing step named with its code and what was open closed; its command
// line; NO_COLOR on a terminal.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "demo_run.h"
#include "fixture.h"
#include "virtual_display/control.h"
#include "zel-demo/layout.h"
#include "zel-demo/pattern.h"

namespace {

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
    // On either DirectDraw the screen shows the same: the documented one
    // reaches the surface only under its lock.
    for (const char *directDraw : {"default", "documented"}) {
        for (const char *format : {"rgb565", "yuy2"}) {
            SCOPED_TRACE(std::string(format) + " on the " + directDraw + " DirectDraw");
            const std::string base = testing::TempDir() + "zel_demo_" + format + "_" + directDraw;
            const ShellRun run = RunDemo(std::string("--format ") + format + " --directdraw " + directDraw +
                                         " --size 176x144 --frames 6 --fps 0 --png " + base + ".png --png-before " +
                                         base + "_before.png");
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
}

// What follows a failure: the steps that close what the run had opened.
std::string AfterFailure(const ShellRun &run, const std::string &failure) {
    const size_t at = run.output.find(failure);
    return at == std::string::npos ? "" : run.output.substr(at + failure.size());
}

TEST_F(DemoTest, AFailureNamesItsStepAndCodeAndClosesWhatWasOpened) {
    // Wider than the display's widest overlay surface: the driver is open.
    const ShellRun tooWide =
        RunDemo("--size 1100x100 --frames 2 --fps 0 --png " + testing::TempDir() + "zel_demo_wide.png");
    EXPECT_EQ(tooWide.status, 1);
    const std::string afterTooWide = AfterFailure(tooWide, "zel-demo: NegotiateFormat failed: RC_TOO_WIDE (-21)\n");
    EXPECT_NE(afterTooWide.find("CloseDriver      RC_OK"), std::string::npos) << tooWide.output;
    EXPECT_EQ(afterTooWide.find("CloseStream"), std::string::npos) << tooWide.output;

    // The screen cannot be written halfway, with the stream open and
    // playing: the path passes the check before the run, but the files the
    // demo may write are limited to a kilobyte (and the limit's signal is
    // ignored, so the write fails instead).
    const std::string before = testing::TempDir() + "zel_demo_limited.png";
    const ShellRun full = RunDemo("--size 176x144 --frames 4 --fps 0 --png-before " + before + " --png " +
                                      testing::TempDir() + "zel_demo_unreached.png",
                                  "ulimit -f 1; trap '' XFSZ; ");
    remove(before.c_str());
    EXPECT_EQ(full.status, 1);
    const std::string afterFull = AfterFailure(full, "zel-demo: writing the screen failed: " + before + ": ");
    const size_t closeStream = afterFull.find("CloseStream      RC_OK");
    EXPECT_NE(closeStream, std::string::npos) << full.output;
    EXPECT_NE(afterFull.find("CloseDriver      RC_OK", closeStream), std::string::npos) << full.output;
}

TEST_F(DemoTest, TheCommandLineAsUsersExpectIt) {
    const std::string png = testing::TempDir() + "zel_demo_options.png";
    // A mistake is told in one line, which ends pointing to --help.
    const struct {
        std::string arguments;
        int status;
        std::string said;
    } cases[] = {
        {"--bogus", 2, "zel-demo: unknown option --bogus (see --help)\n"},
        {"--bogus=1", 2, "zel-demo: unknown option --bogus (see --help)\n"},
        {"-x", 2, "zel-demo: unknown option -x (see --help)\n"},
        {"stray", 2, "zel-demo: unexpected argument stray (see --help)\n"},
        {"-- stray", 2, "zel-demo: unexpected argument stray (see --help)\n"},
        {"-h", 0, "usage: zel-demo [options]"},
        {"--help", 0, "--name VALUE or --name=VALUE"},
        {"--frames", 2, "zel-demo: --frames wants a value (see --help)\n"},
        {"--trace=yes", 2, "zel-demo: --trace takes no value (see --help)\n"},
        {"--format rgb888", 2, "zel-demo: --format is rgb565 or yuy2 (see --help)\n"},
        {"--directdraw=wine", 2, "--directdraw is default or documented"},
        {"--size=176", 2, "--size wants WxH"},
        {"--fps -1", 2, "--fps wants a count"},
        {"--display 1024x768", 2, "--display wants WxHxD"},
        // The virtual display refuses what makes no sense, in its own words.
        {"--display 1024x768x12", 2, "a depth of 12 bits: the display offers 8, 16, 24 or 32"},
        {"--display=0x768x16", 2, "a desktop of 0 x 768 pixels"},
        // Where the screen goes is opened for writing before anything is
        // played: as root, permissions let everything through, and the
        // file systems that take no file do not.
        {"--png /nonexistent/folder/x.png", 2,
         "zel-demo: cannot write the screen to /nonexistent/folder/x.png: No such file or directory (see --help)\n"},
        {"--png-before " + testing::TempDir(), 2, "Is a directory"},
        {"--png /proc/zel_demo.png", 2, "zel-demo: cannot write the screen to /proc/zel_demo.png: "},
        {"--png=", 2, "zel-demo: --png wants a path (see --help)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ShellRun run = RunDemo("--fps 0 --frames 2 --size 64x48 --png " + png + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("open driver"), std::string::npos) << "nothing was played";
        if (c.status == 2) {
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        }
    }
    // The check leaves no file behind where there was none.
    struct stat left;
    EXPECT_NE(stat(png.c_str(), &left), 0) << png;

    // A value after = or as the next argument, and counts in the singular.
    const ShellRun one = RunDemo("--size=176x144 --frames 1 --fps=0 --display=640x480x32 --png=" + png);
    ASSERT_EQ(one.status, 0) << one.output;
    EXPECT_NE(one.output.find("1 frame at full speed, on a 640x480 32-bit virtual display"), std::string::npos)
        << one.output;
    EXPECT_NE(one.output.find("played           1 frame\n"), std::string::npos) << one.output;
    EXPECT_EQ(one.output.find("played           0"), std::string::npos) << one.output;
    vd::Picture screen;
    ASSERT_TRUE(vd::ReadPng(png, screen));
    EXPECT_EQ(screen.width, 640u);
    EXPECT_EQ(screen.height, 480u);
    remove(png.c_str());
}

// Run on a terminal, as a user runs it, with the environment given.
ShellRun RunDemoOnTerminal(const std::string &png, const char *noColor) {
    return RunOnTerminal({ZEL_DEMO_PATH, "--size", "64x48", "--frames", "2", "--fps", "0", "--png", png}, [noColor] {
        setenv("TERM", "xterm-256color", 1);
        if (noColor != nullptr) {
            setenv("NO_COLOR", noColor, 1);
        } else {
            unsetenv("NO_COLOR");
        }
    });
}

TEST_F(DemoTest, NoColorTurnsThePictureOfTheScreenOff) {
    const std::string png = testing::TempDir() + "zel_demo_colour.png";
    const std::string colour = "\033[38;2;";
    const ShellRun coloured = RunDemoOnTerminal(png, nullptr);
    ASSERT_EQ(coloured.status, 0) << coloured.output;
    EXPECT_NE(coloured.output.find(colour), std::string::npos) << "a picture on a terminal";
    const ShellRun plain = RunDemoOnTerminal(png, "1");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(plain.output.find(colour), std::string::npos) << "NO_COLOR: no picture";
    EXPECT_NE(plain.output.find("frames played"), std::string::npos) << plain.output;
    const ShellRun empty = RunDemoOnTerminal(png, "");
    EXPECT_NE(empty.output.find(colour), std::string::npos) << "an empty NO_COLOR asks for nothing";
    remove(png.c_str());
}

} // namespace
