// Every platform call of a host's whole session failing in turn: the nth
// call alone, then every call from the nth on, for n = 1, 2, ... until a run
// meets no fault. Whatever each operation answers, nothing may touch a
// released object, and once the faults are gone the host can close what it
// holds and the display is left as it was booted. The walk runs on both
// personalities of the virtual DirectDraw, so the calls only a documented
// one is made (the second request for an RGB surface, the surface's own
// lock) fail in turn too, and there no surface memory is ever written
// unlocked. The session meets what a desktop does to it (a busy blitter,
// surfaces lost to another program, a change of mode), so the calls that
// recover from those fail in turn as well.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "virtual_display.h"

namespace {

struct Session {
    DriverTable *table = nullptr;
    std::vector<StreamTable *> streams;
};

// A frame through a lock taken on the stream, if the lock is granted.
void PlayFrame(StreamTable *stream, std::vector<uint16_t> &frame) {
    LockInfo info{};
    if (stream->Lock(stream, &info) != RC_OK) {
        return;
    }
    const ZelRect rect{0, 0, 176, 144};
    stream->CopyToSurface(stream, frame.data(), 176 * 2, &rect, &info, &rect);
    stream->CopyFromSurface(stream, &info, &rect, frame.data(), -176 * 2, &rect);
    // The display may keep the surface's own lock; the host's ends anyway.
    const int32_t rc = stream->Unlock(stream);
    EXPECT_TRUE(rc == RC_OK || rc == RC_SURFACE_LOST) << rc;
    EXPECT_EQ(library::State().lockCount, 0);
}

// The display goes to 800 x 600 at 32 bits: every surface lost, none restorable.
void ChangeMode() {
    ZelVdMode mode;
    zelVdGetMode(&mode);
    mode.desktopWidth = 800;
    mode.desktopHeight = 600;
    mode.displayBits = 32;
    ASSERT_EQ(zelVdChangeMode(&mode), VD_OK);
}

// The typical use, going on past every failure as far as a host can.
void RunSession(Session &s) {
    if (zelDriverProc(MSG_OPEN_DRIVER, 0, &s.table) != RC_OK) {
        s.table = nullptr;
        return;
    }
    s.table->QueryStatus(s.table);
    StreamFormat format = records::Format(2, records::Placement(176, 144));
    StreamFormat answer{};
    s.table->NegotiateFormat(s.table, REQ_PIXEL_FORMAT | REQ_PLACEMENT, &format, &answer);
    StreamTable *stream = nullptr;
    if (s.table->OpenStream(s.table, &format, &stream) != RC_OK) {
        return;
    }
    s.streams.push_back(stream);
    std::vector<uint16_t> frame(176 * 144, 0x1234);
    stream->ShowOverlay(stream);
    stream->StartVideo(stream);
    PlayFrame(stream, frame);
    zelVdSetBlitterBusy(1);
    const PlacementBlock larger = records::Placement(240, 180, 300, 200);
    stream->SetPlacement(stream, &larger);
    zelVdSetBlitterBusy(0);
    stream->StartVideo(stream);
    PlayFrame(stream, frame);
    // Another program takes the display for a while: the next frame's lock
    // finds the surfaces lost.
    ASSERT_EQ(zelVdLoseSurfaces(VD_ALL_SURFACES), VD_OK);
    PlayFrame(stream, frame);
    ChangeMode();
    stream->ShowOverlay(stream);
    PlayFrame(stream, frame);
    StreamTable *second = nullptr;
    if (s.table->OpenStream(s.table, &format, &second) == RC_OK) {
        s.streams.push_back(second);
        ASSERT_EQ(zelVdLoseSurfaces(VD_PRIMARY_SURFACE), VD_OK);
        StreamFormat yuy2 = records::Format(4, records::Placement(176, 144));
        second->SetFormat(second, &yuy2);
        PlayFrame(second, frame);
    }
    ASSERT_EQ(zelVdLoseSurfaces(VD_OVERLAY_SURFACES), VD_OK);
    stream->HideOverlay(stream);
    stream->StopVideo(stream);
}

// What the host does once the display works again: close what it holds.
void CloseSession(Session &s) {
    for (StreamTable *stream : s.streams) {
        EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    }
    if (s.table == nullptr) {
        // A failed open may leave DirectDraw objects behind for the next
        // one; an open and a close give them up.
        ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &s.table), RC_OK);
    }
    EXPECT_EQ(s.table->CloseDriver(s.table), RC_OK);
}

class FailureWalkTest : public DisplayTest, public ::testing::WithParamInterface<std::tuple<bool, vd::Personality>> {
  protected:
    vd::Personality DisplayPersonality() const override { return std::get<1>(GetParam()); }
};

TEST_P(FailureWalkTest, EveryCallFailingInTurnLeavesNothingBroken) {
    const bool persistent = std::get<0>(GetParam());
    int runs = 0;
    std::set<CallId> failed; // the functions whose calls were made to fail
    for (int n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "failing call " << n << (persistent ? " and on" : ""));
        Boot(Configured());
        vd::UseVirtualClock(0, 1);
        vd::FailCall(vd::ANY_CALL, n, persistent);
        Session session;
        RunSession(session);
        const int injected = vd::InjectedFaults();
        for (const vd::Call &call : vd::Trace()) {
            if (call.injected) {
                failed.insert(call.id);
            }
        }
        // A block whose release the platform refused stays behind: the
        // library cannot free it another way.
        const int unfreed = vd::InjectedFaults(CallId::GlobalFree);
        // A fault that struck once is spent; one from then on, or one whose
        // call never came, may still strike.
        EXPECT_EQ(vd::ArmedFaults(), persistent || injected == 0 ? 1 : 0);
        vd::ClearFaults();
        CloseSession(session);
        EXPECT_EQ(vd::UseAfterRelease(), 0);
        const vd::LiveObjects live = vd::Live();
        EXPECT_EQ(live.blocks, unfreed) << live.Describe();
        EXPECT_EQ(live.directDraws, 0) << live.Describe();
        EXPECT_EQ(live.surfaces, 0) << live.Describe();
        EXPECT_EQ(vd::UnlockedWrites(), 0);
        ++runs;
        if (injected == 0 || HasFailure()) {
            break;
        }
    }
    EXPECT_GT(runs, 20) << "the session makes many platform calls";
    for (CallId recovery : {CallId::IsLost, CallId::Restore}) {
        EXPECT_EQ(failed.count(recovery), 1u) << vd::CallName(recovery);
    }
    if (Documented()) {
        EXPECT_EQ(failed.count(CallId::Lock), 1u);
        EXPECT_EQ(failed.count(CallId::Unlock), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(TransientAndPersistent, FailureWalkTest,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(BOTH_PERSONALITIES)),
                         [](const auto &p) {
                             return std::string(std::get<0>(p.param) ? "Persistent" : "Transient") + "_" +
                                    PersonalityName(std::get<1>(p.param));
                         });

} // namespace
