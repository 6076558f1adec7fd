// The stream operations: the checks every one makes first and the lock rule
// of each, Lock and Unlock, GetFormat and SetFormat, the run state and how
// long a stop may hold the caller; on both personalities of the virtual
// DirectDraw, and the surface's own lock where the documented one needs it.
#include <functional>

#include "operation_rules.h"
#include "stream_fixture.h"

namespace {

using library::State;
using rules::Needs;

class StreamOpsTest : public InBothPersonalities<StreamTest> {
  protected:
    // Calls an operation through the table of via on target; nullArgument
    // passes null for its further pointer argument.
    int32_t Call(rules::Operation operation, StreamTable *v, StreamTable *t, bool nullArgument) {
        switch (operation) {
        case rules::CLOSE_STREAM: return v->CloseStream(t);
        case rules::START_VIDEO: return v->StartVideo(t);
        case rules::STOP_VIDEO: return v->StopVideo(t);
        case rules::SHOW_OVERLAY: return v->ShowOverlay(t);
        case rules::HIDE_OVERLAY: return v->HideOverlay(t);
        case rules::GET_FORMAT: return v->GetFormat(t, nullArgument ? nullptr : &out);
        case rules::SET_FORMAT: return v->SetFormat(t, nullArgument ? nullptr : &format);
        case rules::UNSUPPORTED_8: return v->Unsupported8(t, 1, 2);
        case rules::SET_PLACEMENT: return v->SetPlacement(t, nullArgument ? nullptr : &placement);
        case rules::LOCK: return v->Lock(t, nullArgument ? nullptr : &info);
        case rules::UNLOCK: return v->Unlock(t);
        case rules::COPY_FROM_SURFACE:
            return v->CopyFromSurface(t, nullArgument ? nullptr : &info, &row, pixels, sizeof pixels, &row);
        case rules::COPY_TO_SURFACE:
            return v->CopyToSurface(t, pixels, sizeof pixels, &row, nullArgument ? nullptr : &info, &row);
        case rules::UNSUPPORTED_14: return v->Unsupported14(t, 1);
        case rules::OPEN_STREAM: {
            StreamTable *another = nullptr;
            return table->OpenStream(table, &format, &another);
        }
        }
        ADD_FAILURE() << "no call for operation " << operation;
        return RC_OK;
    }

    // A fresh driver with one stream, locked or not; unlocked, the lock
    // record is of the right size, so that the lock rule decides.
    StreamTable *Fresh(bool locked) {
        Boot(Configured());
        table = Open();
        StreamTable *stream = OpenOk(format);
        info = LockInfo{};
        info.size = LOCK_INFO_SIZE;
        if (locked) {
            EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
        }
        vd::ClearTrace();
        return stream;
    }

    StreamFormat format = records::Format();
    PlacementBlock placement = records::Placement(352, 288, 200, 100);
    StreamFormat out{};
    LockInfo info{};
    uint16_t pixels[16] = {};
    const ZelRect row{0, 0, 16, 1}; // of the surface and of the buffer
};

INSTANTIATE_TEST_SUITE_P(Personality, StreamOpsTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

TEST_P(StreamOpsTest, TheLockRuleOfEveryOperation) {
    for (const rules::Rule &op : rules::RULES) {
        SCOPED_TRACE(op.name);
        for (bool locked : {false, true}) {
            SCOPED_TRACE(locked ? "locked" : "unlocked");
            StreamTable *stream = Fresh(locked);
            const bool refused = rules::LockRefuses(op.needs, locked, Documented());
            const int32_t rc = Call(op.operation, stream, stream, false);
            if (refused) {
                EXPECT_EQ(rc, RC_LOCK_STATE);
                EXPECT_TRUE(vd::Trace().empty()) << "a refused call does nothing";
                EXPECT_EQ(State().lockCount, locked ? 1 : 0);
                EXPECT_EQ(State().openStreamCount, 1);
            } else {
                EXPECT_EQ(rc, op.answer);
            }
        }
    }
}

TEST_P(StreamOpsTest, NullPointerThenSizeWordThenLockState) {
    for (const rules::Rule &op : rules::RULES) {
        if (op.needs == Needs::Nothing || op.needs == Needs::NoSurfaceLock) {
            continue; // no stream to check
        }
        SCOPED_TRACE(op.name);
        // The state in which the lock rule would refuse too.
        StreamTable *stream = Fresh(op.needs == Needs::NoLock);
        EXPECT_EQ(Call(op.operation, stream, nullptr, false), RC_NULL_POINTER);
        if (op.hasPointerArgument) {
            stream->size = 32;
            EXPECT_EQ(Call(op.operation, stream, stream, true), RC_NULL_POINTER) << "before the size word";
            stream->size = 64;
        }
        if (op.checksSize) {
            for (uint32_t size : {0u, 32u, 63u, 508u}) {
                stream->size = size;
                EXPECT_EQ(Call(op.operation, stream, stream, false), RC_BAD_SIZE) << size;
            }
            stream->size = 64;
            // A driver table is not a stream.
            EXPECT_EQ(Call(op.operation, stream, reinterpret_cast<StreamTable *>(table), false), RC_BAD_SIZE);
        }
        if (op.checksLockRecord) {
            info.size = LOCK_INFO_SIZE - 1;
            EXPECT_EQ(Call(op.operation, stream, stream, false), RC_BAD_SIZE) << "the lock record's, before the lock";
            info.size = LOCK_INFO_SIZE;
        }
        EXPECT_TRUE(vd::Trace().empty());
    }
}

TEST_P(StreamOpsTest, SetPlacementDoesNotTestTheSizeWord) {
    StreamTable *stream = Fresh(false);
    stream->size = 65;
    EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    stream->size = 64;
}

TEST_P(StreamOpsTest, TheUnsupportedEntriesLookAtNothing) {
    StreamTable *stream = Fresh(false);
    EXPECT_EQ(stream->Unsupported8(nullptr, 0, 0), RC_NOT_SUPPORTED);
    EXPECT_EQ(stream->Unsupported14(nullptr, 0), RC_NOT_SUPPORTED);
    EXPECT_TRUE(vd::Trace().empty());
}

// Lock first asks the primary and the overlay surface whether the display
// took them away. Where the description gives the address, that is all, and
// Unlock makes no platform call; where it does not, they take and give back
// the surface's own lock.
TEST_P(StreamOpsTest, LockHandsOutTheSurface) {
    StreamTable *stream = OpenOk();
    LockInfo lock;
    memset(&lock, 0xAB, sizeof lock);
    vd::ClearTrace();
    EXPECT_EQ(stream->Lock(stream, &lock), RC_OK);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    std::vector<Step> locked = {CallId::IsLost, CallId::IsLost};
    if (Documented()) {
        locked.push_back(CallId::Lock);
    }
    EXPECT_EQ(Steps(), locked);
    EXPECT_EQ(vd::Trace()[0].object, State().primarySurface);
    EXPECT_EQ(vd::Trace()[1].object, State().overlay.overlaySurface);
    if (Documented()) {
        EXPECT_EQ(vd::Trace()[2].object, State().overlay.overlaySurface);
        EXPECT_NE(vd::Trace()[2].detail.find("rect=null, flags=0x1"), std::string::npos) << "waiting";
        EXPECT_TRUE(surface.locked);
    }
    vd::ClearTrace();
    EXPECT_EQ(lock.size, 20u);
    EXPECT_EQ(lock.reserved0, 0u);
    EXPECT_EQ(lock.reserved1, 0u);
    EXPECT_EQ(lock.hostReserved, 0xABABu) << "bytes 10 and 11 stay as the host wrote them";
    EXPECT_EQ(lock.surfaceAddress, surface.pixels);
    EXPECT_EQ(lock.pitch, surface.pitch);
    EXPECT_EQ(State().lockCount, 1);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    if (Documented()) {
        EXPECT_EQ(Steps(), std::vector<Step>{CallId::Unlock});
        EXPECT_EQ(vd::Trace()[0].result, DD_OK) << "given the lock's address";
        EXPECT_FALSE(vd::SurfaceOf(State().overlay.overlaySurface).locked);
        vd::ClearTrace();
    }
    EXPECT_TRUE(vd::Trace().empty());
    EXPECT_EQ(State().lockCount, 0);
    CloseEverything({stream});
}

TEST_P(StreamOpsTest, OneLockForTheWholeDriver) {
    StreamTable *a = OpenOk();
    StreamTable *b = OpenOk();
    LockInfo lock{};
    EXPECT_EQ(a->Lock(a, &lock), RC_OK);
    EXPECT_EQ(b->Lock(b, &lock), RC_LOCK_STATE) << "another stream";
    EXPECT_EQ(a->Lock(a, &lock), RC_LOCK_STATE) << "the same stream";
    EXPECT_EQ(State().lockCount, 1);
    EXPECT_EQ(b->Unlock(b), RC_OK) << "released through another stream";
    EXPECT_EQ(b->Unlock(b), RC_LOCK_STATE);
    EXPECT_EQ(State().lockCount, 0);
    CloseEverything({a, b});
}

TEST_P(StreamOpsTest, GetFormatGivesBackTheLastFormatWithTheCapabilityBits) {
    StreamFormat asked = records::Format();
    asked.flags = 0x104;
    asked.colorKey = 0x0102; // selected; kept as asked, whatever key is in effect
    asked.reserved3 = 0xCAFE;
    asked.placement.reservedTail[6] = 77;
    StreamTable *stream = OpenOk(asked);
    StreamFormat got;
    memset(&got, 0xEE, sizeof got);
    EXPECT_EQ(stream->GetFormat(stream, &got), RC_OK);
    StreamFormat expected = asked;
    expected.capabilityBits = 0x3303;
    EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0);

    // A SetFormat that fails is stored all the same, with its key in effect.
    StreamFormat next = records::Format(1, records::Placement(200, 100, 5, 5));
    next.flags = 0x100;
    next.colorKey = 0x07E0;
    vd::FailCall(CallId::UpdateOverlay);
    EXPECT_EQ(stream->SetFormat(stream, &next), RC_OVERLAY_FAILED);
    EXPECT_EQ(stream->GetFormat(stream, &got), RC_OK);
    expected = next;
    expected.capabilityBits = 0x3303;
    EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0);
    EXPECT_EQ(zel::BlockOf(stream)->colorKey, 0x07E0u);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, 0x07E0u);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceHighValue, 0x07E0u);
    CloseEverything({stream});
}

TEST_P(StreamOpsTest, SetFormatNeitherValidatesNorTouchesTheSurface) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(352, 288)));
    IDirectDrawSurface *surface = State().overlay.overlaySurface;
    StreamFormat odd = records::Format(4, records::Placement(160, 120));
    odd.size = 12;
    vd::ClearTrace();
    EXPECT_EQ(stream->SetFormat(stream, &odd), RC_OK);
    EXPECT_EQ(CountCalls(CallId::CreateSurface), 0);
    EXPECT_EQ(CountCalls(CallId::SurfaceRelease), 0);
    EXPECT_EQ(State().overlay.overlaySurface, surface);
    EXPECT_EQ(vd::SurfaceOf(surface).width, 352u);
    EXPECT_EQ(vd::SurfaceOf(surface).fourCC, 0u);
    EXPECT_FALSE(vd::Overlay().visible) << "every applied format leaves the overlay hidden";
    EXPECT_TRUE(SameRect(State().activeDstRect, odd.placement.overlayDstRect));
    CloseEverything({stream});
}

TEST_P(StreamOpsTest, ShowAndHideUseTheStoredRectanglesAndPaintNothing) {
    StreamTable *stream = OpenOk(format);
    const vd::SurfaceView desktop = vd::Desktop();
    const std::vector<uint8_t> before(desktop.pixels, desktop.pixels + desktop.pitch * desktop.height);
    vd::ClearTrace();
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    const vd::OverlayView shown = vd::Overlay();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(SameRect(shown.src, format.placement.overlaySrcRect));
    EXPECT_TRUE(SameRect(shown.dst, format.placement.overlayDstRect));
    EXPECT_EQ(shown.key, 0xF81Fu);
    EXPECT_NE(vd::Trace()[0].detail.find("flags=0x84000"), std::string::npos) << vd::Trace()[0].detail;
    EXPECT_EQ(stream->HideOverlay(stream), RC_OK);
    EXPECT_FALSE(vd::Overlay().visible);
    const std::vector<Step> expected = {CallId::UpdateOverlay, CallId::UpdateOverlay};
    EXPECT_EQ(Steps(), expected) << "no escape, no fill";
    EXPECT_EQ(memcmp(before.data(), desktop.pixels, before.size()), 0);
    // A failing overlay call is not reported.
    vd::FailCall(CallId::UpdateOverlay, 1, true);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_EQ(stream->HideOverlay(stream), RC_OK);
    vd::ClearFaults();
    CloseEverything({stream});
}

TEST_P(StreamOpsTest, StartAndStopSetTheRunState) {
    StreamTable *stream = OpenOk();
    vd::ClearTrace();
    EXPECT_EQ(stream->StartVideo(stream), RC_OK);
    EXPECT_TRUE(vd::Driver().running);
    EXPECT_EQ(vd::Driver().runState, 0);
    const std::vector<Step> start = {ESC_SET_RUN_STATE};
    EXPECT_EQ(Steps(), start) << "starting does not wait";
    EXPECT_EQ(stream->StopVideo(stream), RC_OK);
    EXPECT_FALSE(vd::Driver().running);
    EXPECT_EQ(vd::Driver().runState, 1);
    // A display driver that answers nothing changes no result.
    vd::FailCall(CallId::ExtEscape, 1, true);
    vd::UseVirtualClock(0, 50);
    EXPECT_EQ(stream->StartVideo(stream), RC_OK);
    EXPECT_EQ(stream->StopVideo(stream), RC_OK);
    vd::ClearFaults();
    CloseEverything({stream});
}

// Every operation that stops the engine holds the caller for at most two
// bounded waits, measured on the virtual clock.
TEST_P(StreamOpsTest, AStopThatNeverCompletesHoldsTheCallerForTwoWaitsAtMost) {
    const struct {
        const char *name;
        std::function<int32_t(StreamTable *)> call;
    } stops[] = {
        {"StopVideo", [](StreamTable *s) { return s->StopVideo(s); }},
        {"CloseStream", [](StreamTable *s) { return s->CloseStream(s); }},
        {"SetPlacement", [this](StreamTable *s) { return s->SetPlacement(s, &placement); }},
    };
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.name);
        StreamTable *stream = Fresh(false);
        stream->StartVideo(stream);
        vd::ScriptStatus({STATUS_ACTIVE}); // never the blank, never idle
        vd::UseVirtualClock(5000, 1);
        EXPECT_EQ(stop.call(stream), RC_OK);
        const uint32_t elapsed = vd::ClockNow() - 5000;
        EXPECT_GE(elapsed, 2 * RUN_STATE_WAIT_MS);
        EXPECT_LE(elapsed, 2 * (RUN_STATE_WAIT_MS + 1));
        EXPECT_FALSE(vd::Driver().running) << "stopped all the same";

        // A running engine on its 60 Hz model stops within about a frame.
        stream = Fresh(false);
        vd::UseVirtualClock(5, 1);
        stream->StartVideo(stream);
        const uint32_t before = vd::ClockNow();
        EXPECT_EQ(stop.call(stream), RC_OK);
        EXPECT_LT(vd::ClockNow() - before, 1000u / 60 + 4);
        EXPECT_FALSE(vd::Driver().running);
    }
}

} // namespace

// ---- The surface's own lock, where the description gives no address ----

class SurfaceLockTest : public StreamTest {
  protected:
    vd::Personality DisplayPersonality() const override { return vd::Personality::Documented; }

    // A copy through a record, as a host that kept it would make one.
    static int32_t CopyThrough(StreamTable *stream, const LockInfo &record) {
        uint16_t pixels[16] = {};
        const ZelRect rect{0, 0, 16, 1};
        return stream->CopyToSurface(stream, pixels, sizeof pixels, &rect, &record, &rect);
    }
};

TEST_F(SurfaceLockTest, ALockTheDisplayRefusesHoldsNothing) {
    StreamTable *stream = OpenOk();
    IDirectDrawSurface *surface = State().overlay.overlaySurface;
    void *const address = State().overlay.overlayDesc.lpSurface;
    DDSURFACEDESC other = records::Description();
    const struct {
        const char *name;
        std::function<void()> refuse, allow;
    } cases[] = {
        {"failing", [] { vd::FailCall(CallId::Lock); }, [] {}},
        {"held by another", [&] { ASSERT_EQ(surface->Lock(nullptr, &other, 0, nullptr), DD_OK); },
         [&] { ASSERT_EQ(surface->Unlock(other.lpSurface), DD_OK); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        vd::ClearTrace();
        LockInfo info;
        memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
        EXPECT_EQ(info.size, 0xABABABABu) << "the record is not filled";
        EXPECT_EQ(State().lockCount, 0);
        EXPECT_EQ(State().overlay.overlayDesc.lpSurface, address);
        EXPECT_EQ(CountCalls(CallId::Unlock), 0) << "nothing to give back";
        EXPECT_EQ(stream->Unlock(stream), RC_LOCK_STATE);
        LockInfo madeUp{sizeof(LockInfo), 0, 0, 0, address, static_cast<int32_t>(State().overlay.overlayDesc.lPitch)};
        EXPECT_EQ(CopyThrough(stream, madeUp), RC_LOCK_STATE);
        c.allow();
        vd::ClearFaults();
        EXPECT_EQ(stream->Lock(stream, &info), RC_OK) << "a later lock is granted";
        EXPECT_EQ(CopyThrough(stream, info), RC_OK);
        EXPECT_EQ(stream->Unlock(stream), RC_OK);
        vd::ClearTrace();
    }
    EXPECT_EQ(vd::UnlockedWrites(), 0);
    CloseEverything({stream});
}

// The display would not take the surface's lock back: Unlock says so
// (RC_SURFACE_LOST), and the host's lock ends all the same, so that it
// copies no more and may lock again. The library keeps the surface's lock
// and gives it back before it takes one again: a Lock answers RC_SURFACE_LOST
// while the display still refuses, RC_OK once it takes it; a second stream
// opens; a loss, which takes the lock with it, settles it too. Nothing waits
// for a close.
TEST_F(SurfaceLockTest, AnUnlockTheDisplayRefusesIsToldAndGivenBackBeforeTheNextLock) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(352, 288)));
    auto locked = [] { return vd::SurfaceOf(State().overlay.overlaySurface).locked; };
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    vd::FailCall(CallId::Unlock);
    EXPECT_EQ(stream->Unlock(stream), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_EQ(CopyThrough(stream, info), RC_LOCK_STATE);
    EXPECT_TRUE(locked()) << "the display kept its lock";

    vd::FailCall(CallId::Unlock);
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST) << "still refused";
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_TRUE(locked());
    vd::ClearTrace();
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    const std::vector<Step> relocked = {CallId::IsLost, CallId::IsLost, CallId::Unlock, CallId::Lock};
    EXPECT_EQ(Steps(), relocked);
    EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(CopyThrough(stream, info), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_FALSE(locked());

    // Kept, then a second stream: the lock is given back before the surface is shared.
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    vd::FailCall(CallId::Unlock);
    EXPECT_EQ(stream->Unlock(stream), RC_SURFACE_LOST);
    StreamTable *second = OpenOk();
    EXPECT_FALSE(locked());

    // Kept, then the surfaces lost: the loss took the lock.
    ASSERT_EQ(second->Lock(second, &info), RC_OK);
    vd::FailCall(CallId::Unlock);
    EXPECT_EQ(second->Unlock(second), RC_SURFACE_LOST);
    vd::LoseSurfaces();
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(CopyThrough(stream, info), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_FALSE(locked());
    EXPECT_EQ(vd::UnlockedWrites(), 0);
    CloseEverything({second, stream});
}
