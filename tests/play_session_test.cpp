// zel-play's session with the library, every platform call of it failing in
// turn (the nth alone, then every one from the nth on), on both DirectDraws:
// whatever fails, the player says which step with its code and closes what
// it opened, and once its session is closed nothing of the display is
// left and no released object was reached.
#include <string>

#include "fixture.h"
#include "virtual_display.h"
#include "y4m_writer.h"
#include "zel-play/overlay.h"
#include "zel-play/source.h"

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
            if (!session.Open(64, 48, window, play::FormatChoice::Auto, why, tooLarge)) {
                failure = why;
                EXPECT_FALSE(tooLarge);
            } else {
                play::PlayOptions options;
                options.asFast = true;
                play::RealClock clock;
                const play::PlayResult result = play::Play(*source, session, clock, options, play::PlayHooks{});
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

} // namespace
