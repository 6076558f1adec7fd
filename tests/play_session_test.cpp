// zel-play's session with the library, every platform call of it failing in
// turn (the nth alone, then every one from the nth on), on both DirectDraws:
// whatever fails, the player says which step with its code and closes what
// it opened, and once its session is closed nothing of the display is
// left and no released object was reached. And what a desktop does to it
// between two frames: surfaces taken away, a change of mode, a restore that
// fails, a surface lock the display keeps; it plays on, says so once, and
// shows the last frame as a run that met none of it does, or, in a mode
// that holds no surface, stops, saying why, and closes.
#include <unistd.h>

#include <functional>
#include <string>

#include "fixture.h"
#include "virtual_display.h"
#include "virtual_display/control.h"
#include "y4m_writer.h"
#include "zel-play/overlay.h"
#include "zel-play/platform.h"
#include "zel-play/source.h"
#include "zel-play/virtual_screen.h"

namespace {

class PlaySessionWalk : public DisplayTest, public ::testing::WithParamInterface<std::tuple<bool, vd::Personality>> {
  protected:
    vd::Personality DisplayPersonality() const override { return std::get<1>(GetParam()); }
};

TEST_P(PlaySessionWalk, EveryCallFailingInTurnIsToldAndLeavesNothingOpen) {
    const bool persistent = std::get<0>(GetParam());
    const std::string clip = testing::TempDir() + "zel_play_session_" + std::to_string(persistent) +
                             PersonalityName(DisplayPersonality()) + ".y4m";
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 3; ++i) {
        frames.push_back(y4m::PatternFrame(play::Layout::I420, 64, 48, i));
    }
    ASSERT_TRUE(y4m::Write(clip, y4m::File("W64 H48 F25:1", frames)));
    const ZelRect window{100, 80, 164, 128};
    int runs = 0, told = 0;
    for (int n = 1;; ++n) {
        bool openFailed = false;
        SCOPED_TRACE(::testing::Message() << "failing call " << n << (persistent ? " and on" : ""));
        Boot(Configured());
        vd::UseVirtualClock(0, 1);
        std::string why;
        std::unique_ptr<play::Source> source = play::OpenSource(clip, why);
        ASSERT_TRUE(source) << why;
        vd::FailCall(vd::ANY_CALL, n, persistent);
        {
            play::OverlaySession session;
            bool tooLarge = false;
            std::string failure;
            if (!session.Open(64, 48, window, play::FormatChoice::Auto, play::BootedLimits(), why, tooLarge)) {
                failure = why;
                EXPECT_FALSE(tooLarge);
            } else {
                play::PlayOptions options;
                options.asFast = true;
                play::RealClock clock;
                play::VirtualScreenViewer viewer;
                const play::PlayResult result = play::Play(*source, session, viewer, clock, options, play::PlayHooks{});
                failure = result.error;
                if (failure.empty() && !session.Stop(why)) {
                    failure = why;
                }
            }
            if (!session.Close(why) && failure.empty()) {
                failure = why;
            }
            openFailed = failure.rfind("open driver failed", 0) == 0;
            if (!failure.empty()) {
                ++told;
                EXPECT_NE(failure.find(" failed: RC_"), std::string::npos) << failure;
            }
        }
        const int injected = vd::InjectedFaults();
        const int unfreed = vd::InjectedFaults(vd::CallId::GlobalFree);
        vd::ClearFaults();
        if (openFailed) {
            // A failed open leaves its DirectDraw objects to the library's
            // next one; an open and a close give them up.
            DriverTable *table = Open();
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->CloseDriver(table), RC_OK);
        }
        EXPECT_EQ(vd::UseAfterRelease(), 0);
        const vd::LiveObjects live = vd::Live();
        EXPECT_EQ(live.blocks, unfreed) << live.Describe();
        EXPECT_EQ(live.directDraws, 0) << live.Describe();
        EXPECT_EQ(live.surfaces, 0) << live.Describe();
        ++runs;
        if (injected == 0 || HasFailure()) {
            break;
        }
    }
    EXPECT_GT(runs, 10) << "the session makes many platform calls";
    EXPECT_GT(told, 0) << "some of the faults stop the session";
    remove(clip.c_str());
}

INSTANTIATE_TEST_SUITE_P(TransientAndPersistent, PlaySessionWalk,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(BOTH_PERSONALITIES)),
                         [](const auto &p) {
                             return std::string(std::get<0>(p.param) ? "Persistent" : "Transient") + "_" +
                                    PersonalityName(std::get<1>(p.param));
                         });

constexpr uint32_t CLIP_W = 64, CLIP_H = 48, CLIP_FRAMES = 6;
const ZelRect CLIP_WINDOW{100, 80, 164, 128};

class PlayThroughTheDesktop : public InBothPersonalities<DisplayTest> {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Each test a file of its own: ctest runs them side by side.
        clip_ = testing::TempDir() + "zel_play_desktop_" + std::to_string(getpid()) + ".y4m";
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t i = 0; i < CLIP_FRAMES; ++i) {
            frames.push_back(y4m::PatternFrame(play::Layout::I420, CLIP_W, CLIP_H, i));
        }
        ASSERT_TRUE(y4m::Write(clip_, y4m::File("W64 H48 F25:1", frames)));
    }
    void TearDown() override { remove(clip_.c_str()); }

    struct Played {
        play::PlayResult result;
        std::vector<std::string> told;
        vd::Picture screen; // after the last frame, the stream still open
    };

    // The clip played in the window as fast as it goes, the desktop doing
    // its part after each frame; then closed, leaving nothing.
    Played PlayClip(const std::function<void(uint64_t frame)> &desktop) {
        Played run;
        vd::UseVirtualClock(0, 1);
        std::string why;
        std::unique_ptr<play::Source> source = play::OpenSource(clip_, why);
        play::OverlaySession session;
        bool tooLarge = false;
        if (!source ||
            !session.Open(CLIP_W, CLIP_H, CLIP_WINDOW, play::FormatChoice::Auto, play::BootedLimits(), why, tooLarge)) {
            ADD_FAILURE() << why;
            return run;
        }
        play::PlayHooks hooks;
        uint64_t seen = 0;
        hooks.progress = [&](const play::Progress &p) {
            if (p.frame != seen && desktop) {
                desktop(seen = p.frame);
            }
        };
        hooks.recovered = [&](const std::string &message) { run.told.push_back(message); };
        play::PlayOptions options;
        options.asFast = true;
        play::RealClock clock;
        play::VirtualScreenViewer viewer;
        run.result = play::Play(*source, session, viewer, clock, options, hooks);
        run.screen = vd::ComposeScreen();
        EXPECT_TRUE(session.Close(why)) << why;
        vd::ClearFaults();
        EXPECT_EQ(vd::UseAfterRelease(), 0);
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
        return run;
    }

    // The display as a test boots it, in a depth of its choosing.
    vd::Config Display(uint32_t bits) const {
        vd::Config config = Configured();
        config.info.displayBits = bits;
        return config;
    }

    static vd::Mode InBits(uint32_t bits) {
        vd::Mode mode = vd::CurrentMode();
        mode.displayBits = bits;
        return mode;
    }

    std::string clip_;
};
INSTANTIATE_TEST_SUITE_P(Personality, PlayThroughTheDesktop, ::testing::ValuesIn(BOTH_PERSONALITIES),
                         PersonalityParamName);

TEST_P(PlayThroughTheDesktop, ItPlaysOnSaysSoOnceAndShowsTheLastFrame) {
    const struct {
        const char *what;
        void (*afterSecond)(); // what the desktop does once frame 2 is shown
        void (*afterFourth)(); // and frame 4
        uint32_t bits;         // the display's depth at the end
        const char *told;      // what the player says, once; "": nothing
        uint64_t lost;         // frames not shown
        bool documentedOnly;
    } cases[] = {
        {"every surface lost", [] { vd::LoseSurfaces(vd::ALL_SURFACES); }, nullptr, 16,
         "frame 3: the display took the overlay surface away, and the library gave it back in new memory", 0, false},
        // The library puts the primary's key and fill back; the player sees nothing.
        {"the primary surface lost", [] { vd::LoseSurfaces(vd::PRIMARY_SURFACE); }, nullptr, 16, "", 0, false},
        {"a loss, then a change of mode", [] { vd::LoseSurfaces(vd::ALL_SURFACES); },
         [] { vd::ChangeMode(InBits(32)); }, 32,
         "frame 3: the display took the overlay surface away, and the library gave it back in new memory", 0, false},
        {"a restore that fails once",
         [] {
             vd::LoseSurfaces(vd::ALL_SURFACES);
             vd::FailCall(CallId::Restore);
         },
         nullptr, 16,
         "frame 3: the display took the overlay surface away (Lock: RC_SURFACE_LOST (-8)), and placing the overlay "
         "anew made it again",
         0, false},
        {"an unlock the display refuses", [] { vd::FailCall(CallId::Unlock); }, nullptr, 16,
         "frame 3: the display would not take the overlay surface's lock back (Unlock: RC_SURFACE_LOST (-8)), so the "
         "frame was not shown",
         1, true},
    };
    for (const auto &c : cases) {
        if (c.documentedOnly && !Documented()) {
            continue;
        }
        SCOPED_TRACE(c.what);
        // The screen of a run that met nothing, in the depth the run ends
        // in: play_run_test finds it the last frame's, pixel for pixel.
        Boot(Display(c.bits));
        const Played unbothered = PlayClip(nullptr);
        Boot(Display(16));
        const Played run = PlayClip([&](uint64_t frame) {
            void (*const desktop)() = frame == 2 ? c.afterSecond : frame == 4 ? c.afterFourth : nullptr;
            if (desktop != nullptr) {
                desktop();
            }
        });
        EXPECT_EQ(run.result.error, "");
        EXPECT_EQ(run.result.last.presented, CLIP_FRAMES - c.lost);
        EXPECT_EQ(run.result.last.lost, c.lost);
        if (*c.told == '\0') {
            EXPECT_TRUE(run.told.empty()) << run.told.at(0);
        } else {
            ASSERT_EQ(run.told.size(), 1u) << "told once";
            EXPECT_EQ(run.told[0], std::string(c.told) + "; playing on");
        }
        EXPECT_TRUE(run.screen.rgb == unbothered.screen.rgb) << "the last frame in the window, keyed as before";
    }
}

TEST_P(PlayThroughTheDesktop, AModeThatHoldsNoSurfaceStopsItSayingWhyAndItCloses) {
    const Played run = PlayClip([](uint64_t f) {
        if (f == 2) {
            vd::Mode mode = vd::CurrentMode();
            mode.overlayMemory = 1024; // less than the clip's surface
            vd::ChangeMode(mode);
        }
    });
    EXPECT_EQ(run.result.last.presented, 2u);
    EXPECT_EQ(run.result.error.rfind("Lock, frame 3 failed: RC_SURFACE_LOST (-8), and placing the overlay anew to "
                                     "make a surface: RC_",
                                     0),
              0u)
        << run.result.error;
    EXPECT_TRUE(run.told.empty());
}

} // namespace
