// The virtual display's window. Without a display a run goes on and says
// why in one line. On an Xvfb server of the test's own: the demo's window
// shows exactly the screen its PNG holds, read back from SDL; the window as
// the X server holds it is the composed screen after every present, and
// follows the desktop's size; its close button, Escape and Q end the demo's
// playback cleanly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fixture.h"
#include "pictures.h"
#include "records.h"
#include "virtual_display.h"
#include "virtual_display/control.h"
#include "virtual_display/window.h"
#include "xvfb.h"

namespace {

// A display number that no server holds, locally or in the abstract socket
// namespace's twin of the socket folder.
std::string UnservedDisplay() {
    // The abstract sockets are listed with the others, one a line, the name
    // last on it and led by '@'.
    const std::string sockets = RunShell("cat /proc/net/unix").output;
    for (int n = 4000;; ++n) {
        struct stat info;
        const std::string number = std::to_string(n);
        if (stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0 &&
            stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0 &&
            sockets.find(" @/tmp/.X11-unix/X" + number + "\n") == std::string::npos) {
            return ":" + number;
        }
    }
}

TEST(WindowTest, WithoutADisplayTheRunGoesOnAndSaysWhyInOneLine) {
    const std::string png = testing::TempDir() + "zel_window_none.png";
    const std::string unserved = UnservedDisplay();
    // Where SDL2 is not built in, every case has that one reason.
    auto reason = [](const std::string &own) {
        return WINDOW_BUILT_IN ? own : std::string("this virtual display is built without SDL2");
    };
    const struct {
        const char *what;
        std::string prelude, arguments, line;
        uint32_t frames;
    } cases[] = {
        {"--window, no DISPLAY", On(""), "--window",
         "zel-demo: no window: " + reason("DISPLAY is not set") + "; playing without it\n", 4},
        {"--window, a display nobody serves", On(unserved), "--window",
         "zel-demo: no window: " + reason("SDL cannot start video on DISPLAY=" + unserved + ": "), 4},
        {"ZEL_VD_WINDOW, no DISPLAY", On("") + "export ZEL_VD_WINDOW=1; ", "",
         "zel virtual display: ZEL_VD_WINDOW: no window: " + reason("DISPLAY is not set") +
             "; the run goes on without it\n",
         4},
        {"--frames 0, no DISPLAY", On(""), "--frames 0",
         "zel-demo: no window: " + reason("DISPLAY is not set") + "; playing 90 frames without it\n", 90},
    };
    const std::string errors = testing::TempDir() + "zel_window_none.stderr";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string output, said;
        EXPECT_TRUE(Command(c.prelude + "exec " + ZEL_DEMO_PATH + " --size 64x48 --fps 0 --frames 4 --png " + png +
                                " " + c.arguments + " 2>" + errors,
                            &output))
            << output;
        ASSERT_TRUE(Command("cat " + errors, &said));
        // The standard error holds that line and nothing else.
        EXPECT_EQ(said.rfind(c.line, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(output.find("frames played    " + std::to_string(c.frames) + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("CloseDriver      RC_OK"), std::string::npos) << output;
        vd::Picture screen;
        EXPECT_TRUE(vd::ReadPng(png, screen)) << "the screen is written as ever";
        remove(png.c_str());
    }
    remove(errors.c_str());
}

// ---- On an X server of the test's own ----

// What the window shows as the X server holds it.
vd::Picture ServerPicture(const Xvfb &x, const std::string &id) {
    std::string ppm;
    vd::Picture picture;
    unsigned w = 0, h = 0;
    int header = 0;
    if (Command(On(x.name()) + ZEL_X_WINDOW_PATH + " read " + id, &ppm) &&
        sscanf(ppm.c_str(), "P6 %u %u 255%n", &w, &h, &header) == 2 && header > 0 &&
        ppm.size() == static_cast<size_t>(header) + 1 + size_t{w} * h * 3) {
        picture = vd::Picture(w, h);
        picture.rgb.assign(ppm.begin() + header + 1, ppm.end());
    }
    return picture;
}

// Each test on a server of its own, with files named after it: the demo's
// screen, and what its window showed last.
class WindowOnXvfb : public DisplayTest {
  protected:
    void SetUp() override {
        if (!WINDOW_BUILT_IN) {
            GTEST_SKIP() << "the virtual display is built without SDL2 (ZEL_VD_WINDOW is OFF): it has no window";
        }
        DisplayTest::SetUp();
        server = std::make_unique<Xvfb>(24);
        ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        remove(png.c_str());
        remove(shown.c_str());
    }

    std::unique_ptr<Xvfb> server;
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string png = testing::TempDir() + "zel_" + test + ".png";
    const std::string shown = testing::TempDir() + "zel_" + test + "_shown.png";
};

TEST_F(WindowOnXvfb, TheDemosWindowShowsExactlyTheScreenItsPngHolds) {
    const Xvfb &x = *server;
    const struct {
        const char *what, *arguments, *environment;
    } cases[] = {
        {"16-bit desktop, RGB 5-6-5, --window", "--window --display 1024x768x16 --format rgb565", ""},
        {"32-bit desktop, YUY2, ZEL_VD_WINDOW", "--display 1024x768x32 --format yuy2", "export ZEL_VD_WINDOW=1; "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ShellRun run = RunDemo("--size 176x144 --frames 6 --fps 0 --png " + png + " " + c.arguments,
                                     On(x.name()) + "export ZEL_VD_WINDOW_SAVE=" + shown + "; " + c.environment);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("no window"), std::string::npos) << run.output;
        vd::Picture screen, window;
        std::string error;
        ASSERT_TRUE(vd::ReadPng(png, screen, &error)) << error;
        ASSERT_TRUE(vd::ReadPng(shown, window, &error)) << "what the window showed last: " << error;
        EXPECT_TRUE(SamePicture(window, screen));
    }
}

// The test process's window variables, as a run on the server sees them,
// until the end of the scope.
class OnServer {
  public:
    explicit OnServer(const Xvfb &x) {
        for (const char *variable : WINDOW_VARIABLES) {
            const char *value = getenv(variable);
            saved_.push_back({variable, value != nullptr, value != nullptr ? value : ""});
            unsetenv(variable);
        }
        setenv("DISPLAY", x.name().c_str(), 1);
    }
    ~OnServer() {
        for (const Saved &s : saved_) {
            if (s.set) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }

  private:
    struct Saved {
        const char *name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// A host in this process, on 16- and 32-bit desktops: its overlay's update
// shows once the host hears the window; a frame it copies shows at its
// present, not before, or on a documented DirectDraw at the surface's own
// unlock; a desktop of another size takes a window of that size.
TEST_F(WindowOnXvfb, TheServerShowsTheComposedScreenAfterEveryPresent) {
    const Xvfb &x = *server;
    const OnServer on(x);
    const std::string title = "zel window test";
    zelVdSetWindowTitle(title.c_str());
    const struct {
        uint32_t bits;
        vd::Personality personality;
    } cases[] = {{16, vd::Personality::Default}, {32, vd::Personality::Documented}};
    for (const auto &c : cases) {
        const uint32_t bits = c.bits;
        const bool documented = c.personality == vd::Personality::Documented;
        SCOPED_TRACE(testing::Message() << bits << "-bit desktop, " << PersonalityName(c.personality));
        vd::Config config;
        config.info.displayBits = bits;
        config.personality = c.personality;
        Boot(config);
        ASSERT_EQ(zelVdOpenWindow(), VD_OK) << zelVdError();
        const std::string id = FindWindow(x, "^" + title + "$");
        ASSERT_FALSE(id.empty()) << "no window named " << title;
        EXPECT_TRUE(SamePicture(ServerPicture(x, id), vd::ComposeScreen())) << "the desktop as it boots";

        DriverTable *table = Open();
        const StreamFormat format = records::Format();
        StreamTable *stream = nullptr;
        vd::FillDesktop(format.placement.overlayDstRect, vd::Rgb{255, 0, 255});
        ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
        ASSERT_EQ(stream->ShowOverlay(stream), RC_OK);
        const vd::Picture showing = vd::ComposeScreen();
        EXPECT_EQ(zelVdWindowState(), VD_WINDOW_OPEN);
        EXPECT_TRUE(SamePicture(ServerPicture(x, id), showing)) << "the overlay's update, once the host hears";

        LockInfo info{};
        info.size = sizeof info;
        ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
        uint8_t *surface = static_cast<uint8_t *>(info.surfaceAddress);
        for (int32_t i = 0; i < info.pitch * 288; ++i) {
            surface[i] = static_cast<uint8_t>(i * 7 + i / info.pitch);
        }
        ASSERT_EQ(stream->Unlock(stream), RC_OK);
        ASSERT_FALSE(SamePicture(vd::ComposeScreen(), showing)) << "the frame changes the screen";
        if (documented) {
            EXPECT_TRUE(SamePicture(ServerPicture(x, id), vd::ComposeScreen())) << "the frame shows at its unlock";
        } else {
            EXPECT_TRUE(SamePicture(ServerPicture(x, id), showing)) << "the frame waits for its present";
        }
        EXPECT_EQ(zelVdPresent(), VD_WINDOW_OPEN);
        EXPECT_TRUE(SamePicture(ServerPicture(x, id), vd::ComposeScreen())) << "presented";
        EXPECT_EQ(stream->CloseStream(stream), RC_OK);
        EXPECT_EQ(table->CloseDriver(table), RC_OK);

        ZelVdConfig smaller;
        zelVdDefaultConfig(&smaller);
        smaller.desktopWidth = 640;
        smaller.desktopHeight = 480;
        smaller.displayBits = bits;
        ASSERT_EQ(zelVdReset(&smaller), VD_OK) << zelVdError();
        const vd::Picture desktop = vd::ComposeScreen();
        ASSERT_EQ(desktop.width, 640u);
        EXPECT_TRUE(SamePicture(ServerPicture(x, id), desktop)) << "a desktop of another size";

        zelVdCloseWindow();
        EXPECT_EQ(zelVdWindowState(), VD_WINDOW_NONE);
        EXPECT_EQ(zelVdPresent(), VD_WINDOW_NONE);
        EXPECT_TRUE(ServerPicture(x, id).rgb.empty()) << "the window is gone";
    }
}

// A frame costs one present whatever its calls: the overlay updates and
// the fill of a SetPlacement in it owe one, which the frame's present
// makes; a host that neither presents nor hears its window sees what it
// owes at its first call a present's delay later.
TEST_F(WindowOnXvfb, AFrameCostsOnePresentWhateverItsCalls) {
    const Xvfb &x = *server;
    const OnServer on(x);
    const std::string title = "zel present count test";
    zelVdSetWindowTitle(title.c_str());
    Boot(vd::Config{});
    ASSERT_EQ(zelVdOpenWindow(), VD_OK) << zelVdError();
    const std::string id = FindWindow(x, "^" + title + "$");
    ASSERT_FALSE(id.empty());
    DriverTable *table = Open();
    const StreamFormat format = records::Format();
    StreamTable *stream = nullptr;
    ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
    ASSERT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_EQ(zelVdWindowState(), VD_WINDOW_OPEN);

    const PlacementBlock moved = records::Placement(352, 288, 300, 200);
    uint64_t before = vd::WindowPresents();
    ASSERT_EQ(stream->SetPlacement(stream, &moved), RC_OK);
    LockInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    memset(info.surfaceAddress, 0x5A, static_cast<size_t>(info.pitch) * 288);
    ASSERT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(vd::WindowPresents(), before) << "nothing presented before the frame's present";
    EXPECT_EQ(zelVdPresent(), VD_WINDOW_OPEN);
    EXPECT_EQ(vd::WindowPresents(), before + 1) << "a frame with a SetPlacement in it";
    EXPECT_TRUE(SamePicture(ServerPicture(x, id), vd::ComposeScreen()));

    before = vd::WindowPresents();
    const PlacementBlock back = records::Placement();
    ASSERT_EQ(stream->SetPlacement(stream, &back), RC_OK);
    EXPECT_EQ(vd::WindowPresents(), before);
    usleep(static_cast<useconds_t>(std::chrono::microseconds(vd::Window::OWED_FOR).count()) + 5000);
    ASSERT_EQ(stream->StartVideo(stream), RC_OK); // an escape, heard
    EXPECT_EQ(vd::WindowPresents(), before + 1) << "owed, at the first call a present's delay later";
    EXPECT_TRUE(SamePicture(ServerPicture(x, id), vd::ComposeScreen()));
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    zelVdCloseWindow();
}

// Playing until its window is closed: each way of closing it ends the
// playback as a finished run ends, with the stream and the driver closed,
// and the window showed the last frame, which the PNG holds.
TEST_F(WindowOnXvfb, ItsCloseButtonEscapeAndQEndThePlaybackCleanly) {
    const Xvfb &x = *server;
    const struct {
        const char *what;
        std::string command; // %ID: the window's
    } cases[] = {
        {"the close button", std::string(ZEL_X_WINDOW_PATH) + " close %ID"},
        {"Escape", "timeout 20 xdotool windowfocus --sync %ID key Escape"},
        {"Q", "timeout 20 xdotool windowfocus --sync %ID key q"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A run that never ends is ended by timeout, by its process id.
        FILE *demo = StartDemo("--window --frames 0 --size 176x144 --png " + png,
                               On(x.name()) + "export ZEL_VD_WINDOW_SAVE=" + shown + "; ", "timeout 60 ");
        ASSERT_NE(demo, nullptr);
        const std::string id = FindWindow(x, "^zel-demo: frame ");
        // The title tells how the run goes: "zel-demo: frame 12, 29.8 fps, copy 1.23 GiB/s".
        std::string name;
        EXPECT_TRUE(Command(On(x.name()) + "xdotool getwindowname " + id, &name));
        unsigned frame = 0;
        double fps = 0, rate = 0;
        char unit = 0;
        int end = 0;
        EXPECT_EQ(
            sscanf(name.c_str(), "zel-demo: frame %u, %lf fps, copy %lf %ciB/s\n%n", &frame, &fps, &rate, &unit, &end),
            4)
            << name;
        EXPECT_EQ(static_cast<size_t>(end), name.size()) << name;
        EXPECT_NE(std::string("KMG").find(unit), std::string::npos) << name;
        std::string command = c.command;
        command.replace(command.find("%ID"), 3, id);
        EXPECT_TRUE(Command(On(x.name()) + command)) << command;

        const ShellRun run = FinishShell(demo);
        const std::string &output = run.output;
        EXPECT_EQ(run.status, 0) << output;
        const size_t closed = output.find("window closed    by its viewer, after frame ");
        EXPECT_NE(closed, std::string::npos) << output;
        const size_t stop = output.find("StopVideo        RC_OK", closed);
        EXPECT_NE(stop, std::string::npos) << output;
        const size_t stream = output.find("CloseStream      RC_OK", stop);
        EXPECT_NE(stream, std::string::npos) << output;
        EXPECT_NE(output.find("CloseDriver      RC_OK", stream), std::string::npos) << output;
        vd::Picture screen, window;
        ASSERT_TRUE(vd::ReadPng(png, screen)) << output;
        ASSERT_TRUE(vd::ReadPng(shown, window)) << output;
        EXPECT_TRUE(SamePicture(window, screen));
    }
}

// The keys a viewer pressed wait for the host in order, VD_KEYS_KEPT at
// the most, the oldest going first; the host closing the window forgets them.
TEST(WindowTest, TheViewersKeysWaitInOrderUpToTheirLimit) {
    EXPECT_EQ(zelVdReadKey(), VD_KEY_NONE);
    for (uint32_t i = 0; i < VD_KEYS_KEPT + 6; ++i) {
        vd::KeyPressed('a' + i % 26);
    }
    for (uint32_t i = 6; i < VD_KEYS_KEPT + 6; ++i) {
        EXPECT_EQ(zelVdReadKey(), 'a' + i % 26) << "key " << i;
    }
    EXPECT_EQ(zelVdReadKey(), VD_KEY_NONE);
    vd::KeyPressed(' ');
    zelVdCloseWindow();
    EXPECT_EQ(zelVdReadKey(), VD_KEY_NONE);
}

// A host that presents nothing hears its window's keys as their characters
// and the arrows as theirs; other keys that type none are not kept.
TEST_F(WindowOnXvfb, TheViewersKeysReachAHostThatPresentsNothing) {
    const Xvfb &x = *server;
    const OnServer on(x);
    const std::string title = "zel key test";
    zelVdSetWindowTitle(title.c_str());
    ASSERT_EQ(zelVdOpenWindow(), VD_OK) << zelVdError();
    const std::string id = FindWindow(x, "^" + title + "$");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(Command(On(x.name()) + "timeout 20 xdotool windowfocus --sync " + id +
                        " key a space shift+b F1 Left Return 1 Up Right Down"));
    const std::vector<uint32_t> expected{'a', ' ', 'b', VD_KEY_LEFT, 13, '1', VD_KEY_UP, VD_KEY_RIGHT, VD_KEY_DOWN};
    std::vector<uint32_t> keys;
    // The X server delivers them in its own time.
    for (int i = 0; i < 1000 && keys.size() < expected.size(); ++i) {
        const uint32_t key = zelVdReadKey();
        if (key != VD_KEY_NONE) {
            keys.push_back(key);
        } else {
            usleep(10000);
        }
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(zelVdReadKey(), VD_KEY_NONE);
    EXPECT_EQ(zelVdWindowState(), VD_WINDOW_OPEN);
    zelVdCloseWindow();
}

} // namespace
