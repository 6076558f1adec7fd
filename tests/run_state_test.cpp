// The run-state escape and its two bounded waits, on the virtual clock.
#include "display/escape.h"
#include "fixture.h"

namespace {

struct Sent {
    uint32_t escape;
    uint32_t word; // the input word, for the run-state escape
};

std::vector<Sent> SentEscapes() {
    std::vector<Sent> sent;
    for (const vd::Call &call : vd::Escapes()) {
        sent.push_back({call.escape, vd::InputAs<uint32_t>(call)});
    }
    return sent;
}

class RunStateTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        table = Open();
        dc = library::State().displayDc;
        vd::ClearTrace();
    }
    void TearDown() override { table->CloseDriver(table); }

    int Polls() {
        int polls = 0;
        for (const Sent &s : SentEscapes()) {
            polls += s.escape == ESC_POLL_STATUS ? 1 : 0;
        }
        return polls;
    }

    DriverTable *table = nullptr;
    HDC dc = nullptr; // the display context the open made
};

TEST_F(RunStateTest, StartingSendsOneEscapeAndNoPoll) {
    zel::SetRunState(dc, 0);
    const auto sent = SentEscapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].escape, ESC_SET_RUN_STATE);
    EXPECT_EQ(sent[0].word, 0u);
    EXPECT_EQ(vd::Driver().runState, 0);
    EXPECT_TRUE(vd::Driver().running);
}

TEST_F(RunStateTest, StoppingAnIdleEnginePollsOncePerWait) {
    vd::ScriptStatus({STATUS_VBLANK}); // bit 3 set, bit 0 clear: both waits end at once
    zel::SetRunState(dc, 1);
    EXPECT_EQ(CountCalls(CallId::Sleep), 0) << "no poll waits for another";
    const auto sent = SentEscapes();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].escape, ESC_POLL_STATUS);
    EXPECT_EQ(sent[1].escape, ESC_POLL_STATUS);
    EXPECT_EQ(sent[2].escape, ESC_SET_RUN_STATE);
    EXPECT_EQ(sent[2].word, 1u);
    EXPECT_FALSE(vd::Driver().running);
}

TEST_F(RunStateTest, AStatusThatNeverComesWaitsTwoHundredMillisecondsTwice) {
    vd::ScriptStatus({STATUS_ACTIVE}); // never the blank, never idle
    vd::UseVirtualClock(1000, 1);
    zel::SetRunState(dc, 1);
    // Each poll reads the clock once: polls at +1 .. +200 after each start.
    EXPECT_EQ(Polls(), 400);
    EXPECT_EQ(vd::ClockNow(), 1000u + 2 * 201);
    const auto sent = SentEscapes();
    EXPECT_EQ(sent.back().escape, ESC_SET_RUN_STATE);
    EXPECT_EQ(sent.back().word, 1u);
    // Between two polls of a wait the processor is given up, for no time:
    // the bound is the clock's alone.
    const std::vector<vd::Call> &trace = vd::Trace();
    int yields = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].id == CallId::Sleep) {
            ++yields;
            EXPECT_EQ(trace[i].detail, "0 ms");
            ASSERT_TRUE(i > 0 && i + 1 < trace.size());
            EXPECT_EQ(trace[i - 1].id, CallId::timeGetTime) << i;
            EXPECT_EQ(trace[i + 1].escape, ESC_POLL_STATUS) << i;
        }
    }
    EXPECT_EQ(yields, 2 * 199);
}

TEST_F(RunStateTest, EachWaitEndsOnItsOwnBit) {
    // First wait: two polls before the blank; second: three before idle.
    vd::ScriptStatus(
        {STATUS_ACTIVE, STATUS_ACTIVE, STATUS_VBLANK | STATUS_ACTIVE, STATUS_ACTIVE, STATUS_ACTIVE, STATUS_VBLANK});
    vd::UseVirtualClock(0, 1);
    zel::SetRunState(dc, 1);
    EXPECT_EQ(Polls(), 6);
}

TEST_F(RunStateTest, TheWholeValueIsSent) {
    vd::ScriptStatus({STATUS_VBLANK});
    zel::SetRunState(dc, 3);
    const auto sent = SentEscapes();
    ASSERT_EQ(sent.size(), 3u) << "bit 0 set: both waits run";
    EXPECT_EQ(sent[2].word, 3u);
}

TEST_F(RunStateTest, AStartJustBelowTheClockWrapMeasuresAcrossIt) {
    vd::ScriptStatus({STATUS_ACTIVE});
    vd::UseVirtualClock(0xFFFFFFFFu - 50, 1);
    zel::SetRunState(dc, 1);
    EXPECT_EQ(Polls(), 400) << "a wrapped reading is a small elapsed time, not a huge one";
}

TEST_F(RunStateTest, StepsLargerThanTheLimitEndEachWaitAfterOnePoll) {
    vd::ScriptStatus({STATUS_ACTIVE});
    vd::UseVirtualClock(0, 500);
    zel::SetRunState(dc, 1);
    EXPECT_EQ(Polls(), 2);
}

TEST_F(RunStateTest, AStatusTheDriverNeverWritesReadsAsZero) {
    // Zero has bit 3 clear: the first wait runs out; bit 0 clear: the second ends at once.
    vd::FailCall(CallId::ExtEscape, 1, true);
    vd::UseVirtualClock(0, 10);
    zel::SetRunState(dc, 1);
    EXPECT_EQ(Polls(), 21);
    vd::ClearFaults();
}

// A virtual clock that never advances would hold a stop for ever: it is
// refused where it is set, and the clock keeps running as it was.
TEST_F(RunStateTest, AClockThatCannotAdvanceIsRefused) {
    ASSERT_TRUE(vd::UseVirtualClock(1000, 1));
    EXPECT_FALSE(vd::UseVirtualClock(7, 0));
    EXPECT_EQ(vd::ClockNow(), 1000u);
    vd::ScriptStatus({STATUS_ACTIVE});
    zel::SetRunState(dc, 1);
    EXPECT_EQ(Polls(), 400);
    EXPECT_EQ(vd::ClockNow(), 1000u + 2 * 201);
}

} // namespace
