// What a real desktop does to a host that plays: surfaces lost to another
// program, a change of display mode, a blitter busy with others' work, a
// window reaching off the desktop. Each is checked on the composed screen:
// the desktop as it was before the host showed anything, with the frame's
// colour wherever the window lies on it and nothing else changed; on both
// personalities of the virtual DirectDraw.
#include <algorithm>
#include <functional>
#include <string>

#include "pictures.h"
#include "stream_fixture.h"
#include "virtual_display/control.h"

namespace {

using library::State;

constexpr uint16_t RED565 = 0xF800, GREEN565 = 0x07E0, BLUE565 = 0x001F;

vd::Rgb Colour(uint16_t pixel) {
    return vd::Rgb{static_cast<uint8_t>(pixel == RED565 ? 255 : 0), static_cast<uint8_t>(pixel == GREEN565 ? 255 : 0),
                   static_cast<uint8_t>(pixel == BLUE565 ? 255 : 0)};
}

class DesktopFixture : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        wallpaper = vd::ComposeScreen();
    }

    // A stream playing in its window: the surface shown 1:1 at the
    // placement's destination, the key painted there, the engine started.
    StreamTable *Playing(const PlacementBlock &placement = WINDOW) {
        StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, placement));
        EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_OK);
        EXPECT_EQ(stream->StartVideo(stream), RC_OK);
        return stream;
    }

    // A frame of one colour through the host's lock; the record it used.
    LockInfo PlayFrame(StreamTable *stream, uint16_t pixel) {
        LockInfo info{};
        EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
        EXPECT_EQ(CopyFrame(stream, info, pixel), RC_OK);
        EXPECT_EQ(stream->Unlock(stream), RC_OK);
        return info;
    }

    int32_t CopyFrame(StreamTable *stream, const LockInfo &info, uint16_t pixel) {
        const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
        frame.assign(static_cast<size_t>(surface.width) * surface.height, pixel);
        const ZelRect whole{0, 0, static_cast<long>(surface.width), static_cast<long>(surface.height)};
        return stream->CopyToSurface(stream, frame.data(), static_cast<int32_t>(surface.width * 2), &whole, &info,
                                     &whole);
    }

    // The screen is the desktop as it was before the host showed anything,
    // with the frame's colour where dst lies on it.
    testing::AssertionResult ShowsVideo(const ZelRect &dst, uint16_t pixel) const {
        vd::Picture expected = wallpaper;
        for (long y = std::max(0L, dst.top); y < std::min<long>(dst.bottom, expected.height); ++y) {
            for (long x = std::max(0L, dst.left); x < std::min<long>(dst.right, expected.width); ++x) {
                expected.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), Colour(pixel));
            }
        }
        return SamePicture(vd::ComposeScreen(), expected);
    }

    // The display changed to another depth, every surface lost; its new
    // desktop is what the screen shows where no video is.
    void ChangeDepth(uint32_t bits) {
        vd::Mode mode = vd::CurrentMode();
        mode.displayBits = bits;
        vd::ChangeMode(mode);
        wallpaper = vd::ComposeScreen();
    }

    // A 176 x 144 surface shown 1:1 at (100, 80).
    static inline const PlacementBlock WINDOW = records::Placement(176, 144, 100, 80);

    vd::Picture wallpaper;
    std::vector<uint16_t> frame;
};

using DesktopTest = InBothPersonalities<DesktopFixture>;
INSTANTIATE_TEST_SUITE_P(Personality, DesktopTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

// At (1000,700)-(1100,800) on 1024 x 768, 24 x 68 pixels of the window are
// on the desktop: there the key is painted, and the video shows.
TEST_P(DesktopTest, AWindowPartlyOffTheDesktopShowsVideoWhereItIsOnIt) {
    const PlacementBlock corner = records::Placement(100, 100, 1000, 700);
    StreamTable *stream = Playing(corner);
    const std::vector<vd::Call> fills = vd::TraceOf(CallId::Blt);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NE(fills[0].detail.find("dest=(1000,700,1024,768)"), std::string::npos) << fills[0].detail;
    PlayFrame(stream, RED565);
    EXPECT_TRUE(ShowsVideo(corner.overlayDstRect, RED565));
    CloseEverything({stream});
}

// The primary surface's description refused at the open: its size is asked
// again before the first fill, which is then cut to the desktop, so that a
// window partly off it still shows the video where it is on it.
TEST_P(DesktopTest, APrimarySizeTheOpenCouldNotReadIsReadBeforeTheFill) {
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    vd::FailCall(CallId::GetSurfaceDesc);
    table = Open();
    ASSERT_FALSE(State().primaryDescribed);
    const PlacementBlock corner = records::Placement(100, 100, 1000, 700);
    StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, corner));
    EXPECT_EQ(stream->SetPlacement(stream, &corner), RC_OK);
    PlayFrame(stream, RED565);
    EXPECT_TRUE(ShowsVideo(corner.overlayDstRect, RED565));
    CloseEverything({stream});
}

// What a stream asks while a remake owes the overlay surface (the display
// refusing it) stands: once the display makes the surface again, the
// overlay is where and as the stream's last calls put it, not as it was
// before them.
TEST_P(DesktopTest, WhatAStreamAsksWhileTheSurfaceIsOwedIsShownOnceItIsMade) {
    StreamTable *stream = Playing();
    PlayFrame(stream, RED565);
    ChangeDepth(32);
    vd::FailCall(CallId::CreateSurface, 2, true); // the new mode's primary made, no overlay surface
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    const PlacementBlock moved = records::Placement(176, 144, 300, 200);
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, moved);
    EXPECT_EQ(stream->SetFormat(stream, &format), RC_OVERLAY_FAILED);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    vd::ClearFaults();
    PlayFrame(stream, GREEN565);
    const vd::OverlayView shown = vd::Overlay();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(SameRect(shown.dst, moved.overlayDstRect)) << "at the format's placement";
    EXPECT_EQ(shown.key, DEFAULT_COLOR_KEY) << "in the new depth";
    EXPECT_EQ(stream->SetPlacement(stream, &moved), RC_OK);
    PlayFrame(stream, BLUE565);
    EXPECT_TRUE(ShowsVideo(moved.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// The fill waits for a blitter busy with others' work, instead of being
// refused and leaving the window without its key.
TEST_P(DesktopTest, TheFillWaitsForABusyBlitter) {
    vd::SetBlitterBusy(true);
    StreamTable *stream = Playing();
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// The host's next Lock after a loss: the surfaces restored, the primary
// first; the overlay surface described again, at its new memory, and
// announced with its geometry; the key, the overlay and its fill back. The
// lock hands out the new memory, the record of before is refused, and the
// frame copied through the new one shows.
TEST_P(DesktopTest, TheNextLockAfterALossRestoresEverythingTheHostHad) {
    StreamTable *stream = Playing();
    const LockInfo before = PlayFrame(stream, RED565);
    IDirectDrawSurface *const primary = State().primarySurface;
    IDirectDrawSurface *const overlay = State().overlay.overlaySurface;
    vd::LoseSurfaces(vd::ALL_SURFACES);
    EXPECT_TRUE(SamePicture(vd::ComposeScreen(), wallpaper)) << "nothing of the host's is left on the screen";
    vd::ClearTrace();

    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    std::vector<Step> expected = {CallId::IsLost, CallId::Restore, CallId::Restore, CallId::GetSurfaceDesc};
    if (Documented()) {
        expected.insert(expected.end(), {CallId::Lock, CallId::Unlock});
    }
    expected.insert(expected.end(),
                    {ESC_SURFACE_READY, ESC_SET_OVERLAY, CallId::SetColorKey, CallId::UpdateOverlay, CallId::Blt});
    if (Documented()) {
        expected.push_back(CallId::Lock); // the host's own
    }
    EXPECT_EQ(Steps(), expected);
    const std::vector<vd::Call> restored = vd::TraceOf(CallId::Restore);
    EXPECT_EQ(restored.at(0).object, primary);
    EXPECT_EQ(restored.at(1).object, overlay);
    const vd::SurfaceView surface = vd::SurfaceOf(overlay);
    EXPECT_EQ(info.surfaceAddress, surface.pixels);
    EXPECT_NE(info.surfaceAddress, before.surfaceAddress) << "the memory the display gave back";
    EXPECT_EQ(info.pitch, surface.pitch);
    const std::vector<OverlayParams> sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].surfaceAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.pixels)));
    EXPECT_TRUE(SameRect(sent[0].windowRect, WINDOW.windowRect)) << "the geometry as the stream had it";
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, 0xF81Fu);
    EXPECT_TRUE(vd::Overlay().visible);

    EXPECT_EQ(CopyFrame(stream, before, BLUE565), RC_LOCK_STATE) << "a lock record of before the loss";
    EXPECT_EQ(CopyFrame(stream, info, GREEN565), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// Whichever surfaces were lost and whichever call finds the loss, the call
// answers as it would have, and the host's next frame shows.
TEST_P(DesktopTest, EveryCallThatFindsALossRestoresTheSurfacesFirst) {
    const struct {
        const char *call;
        std::function<int32_t(DriverTable *, StreamTable *, std::vector<StreamTable *> &)> make;
    } calls[] = {
        {"Lock",
         [](DriverTable *, StreamTable *s, std::vector<StreamTable *> &) {
             LockInfo info{};
             const int32_t rc = s->Lock(s, &info);
             s->Unlock(s);
             return rc;
         }},
        {"ShowOverlay", [](DriverTable *, StreamTable *s, std::vector<StreamTable *> &) { return s->ShowOverlay(s); }},
        {"HideOverlay", [](DriverTable *, StreamTable *s, std::vector<StreamTable *> &) { return s->HideOverlay(s); }},
        {"SetPlacement",
         [](DriverTable *, StreamTable *s, std::vector<StreamTable *> &) { return s->SetPlacement(s, &WINDOW); }},
        {"SetFormat",
         [](DriverTable *, StreamTable *s, std::vector<StreamTable *> &) {
             const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, WINDOW);
             return s->SetFormat(s, &format);
         }},
        {"OpenStream",
         [](DriverTable *t, StreamTable *, std::vector<StreamTable *> &opened) {
             const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, WINDOW);
             StreamTable *second = nullptr;
             const int32_t rc = t->OpenStream(t, &format, &second);
             if (rc == RC_OK) {
                 opened.push_back(second);
             }
             return rc;
         }},
    };
    for (uint32_t kinds : {uint32_t{vd::ALL_SURFACES}, uint32_t{vd::PRIMARY_SURFACE}, uint32_t{vd::OVERLAY_SURFACES}}) {
        for (const auto &c : calls) {
            SCOPED_TRACE(testing::Message() << c.call << ", surfaces lost: " << kinds);
            Boot(Configured());
            table = Open();
            StreamTable *stream = Playing();
            PlayFrame(stream, RED565);
            vd::LoseSurfaces(kinds);
            std::vector<StreamTable *> streams = {stream};
            EXPECT_EQ(c.make(table, stream, streams), RC_OK);
            EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
            PlayFrame(stream, GREEN565);
            EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
            EXPECT_EQ(vd::Live().surfaces, 2) << "the same surfaces, restored";
            for (StreamTable *s : streams) {
                EXPECT_EQ(s->CloseStream(s), RC_OK);
            }
            CloseEverything({});
        }
    }
}

// A restore the display refuses is told where the call can tell it, and the
// next call tries again.
TEST_P(DesktopTest, ARestoreThatFailsIsToldAndTriedAgain) {
    StreamTable *stream = Playing();
    vd::LoseSurfaces(vd::ALL_SURFACES);
    vd::FailCall(CallId::Restore);
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    vd::FailCall(CallId::Restore);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK) << "as whatever the display says";
    // Refused at each try: the put-back's, and the placement's own.
    vd::FailCall(CallId::Restore, 1, true);
    EXPECT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OVERLAY_FAILED);
    vd::ClearFaults();
    EXPECT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OK) << "the host's placement again";
    PlayFrame(stream, BLUE565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// A put-back the display refuses in part (the key, the overlay or its fill
// after a loss) is told, not taken for done: Lock answers RC_SURFACE_LOST
// while the display refuses, whichever call it was, and the next frame's
// Lock puts back what is still owed, after which the frame shows.
TEST_P(DesktopTest, APutBackTheDisplayRefusesIsToldAndTriedAgain) {
    for (const CallId refused : {CallId::UpdateOverlay, CallId::Blt, CallId::SetColorKey}) {
        for (const bool persistent : {false, true}) {
            SCOPED_TRACE(testing::Message() << vd::CallName(refused) << (persistent ? ", from then on" : ", once"));
            Boot(Configured());
            table = Open();
            wallpaper = vd::ComposeScreen();
            StreamTable *stream = Playing();
            PlayFrame(stream, RED565);
            vd::LoseSurfaces(vd::ALL_SURFACES);
            vd::FailCall(refused, 1, persistent);
            LockInfo info{};
            EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
            EXPECT_EQ(State().lockCount, 0);
            if (persistent) {
                EXPECT_EQ(stream->ShowOverlay(stream), RC_OK) << "as whatever the display says";
                EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST) << "still refused";
                vd::ClearFaults();
            }
            PlayFrame(stream, GREEN565);
            EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
            CloseEverything({stream});
        }
    }
}

// A call the display refused the overlay's update or its fill leaves them
// owed, whether the call told it (SetPlacement) or answers RC_OK whatever
// the display says (ShowOverlay): the next frame's Lock makes them, and the
// frame shows where the host placed it.
TEST_P(DesktopTest, WhatARefusedCallAskedOfTheDisplayTheNextFrameGets) {
    const struct {
        const char *call;
        CallId refused;
        int32_t answer;
    } cases[] = {
        {"SetPlacement", CallId::UpdateOverlay, RC_OVERLAY_FAILED},
        {"SetPlacement", CallId::Blt, RC_OVERLAY_FAILED},
        {"ShowOverlay", CallId::UpdateOverlay, RC_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " refused its " << vd::CallName(c.refused));
        Boot(Configured());
        table = Open();
        wallpaper = vd::ComposeScreen();
        StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, WINDOW));
        EXPECT_EQ(stream->StartVideo(stream), RC_OK);
        if (std::string(c.call) == "ShowOverlay") {
            ASSERT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OK);
            ASSERT_EQ(stream->HideOverlay(stream), RC_OK);
        }
        vd::FailCall(c.refused);
        const int32_t rc =
            std::string(c.call) == "ShowOverlay" ? stream->ShowOverlay(stream) : stream->SetPlacement(stream, &WINDOW);
        EXPECT_EQ(rc, c.answer);
        PlayFrame(stream, BLUE565);
        EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, BLUE565));
        CloseEverything({stream});
    }
}

// A restore whose surface the display will not describe, once: the next
// Lock describes it and plays on, after a loss and after a change of mode,
// and a stream opened while the restore failed so is as good as any.
TEST_P(DesktopTest, ASurfaceARestoreCouldNotDescribeIsDescribedByTheNextLock) {
    StreamTable *stream = Playing();
    vd::LoseSurfaces(vd::ALL_SURFACES);
    vd::FailCall(CallId::GetSurfaceDesc);
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));

    ChangeDepth(32);
    // The open's own description, then the restore's.
    vd::FailCall(CallId::GetSurfaceDesc, 2);
    StreamTable *second = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, WINDOW));
    EXPECT_EQ(second->Lock(second, &info), RC_OK);
    EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(second->Unlock(second), RC_OK);
    EXPECT_EQ(second->SetPlacement(second, &WINDOW), RC_OK);
    PlayFrame(second, BLUE565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, BLUE565));
    CloseEverything({stream, second});
}

// A restore cut short once the surfaces are back (the display would not
// take back a lock it kept) owes the rest: the next call that reaches the
// surfaces describes, tells and shows them as they were.
TEST_P(DesktopTest, WhatARestoreCutShortOwesTheNextCallDoes) {
    if (!Documented()) {
        GTEST_SKIP() << "a lock is kept only where memory is reached under the surface's own lock";
    }
    StreamTable *stream = Playing();
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    vd::FailCall(CallId::Unlock);
    EXPECT_EQ(stream->Unlock(stream), RC_SURFACE_LOST) << "the surface's lock kept";
    vd::LoseSurfaces(vd::PRIMARY_SURFACE);
    vd::FailCall(CallId::Unlock); // the kept lock, given back at the restore
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// An IsLost that fails tells nothing, and is taken for a loss: Lock
// restores what may be lost before it hands out memory, so the key is back.
TEST_P(DesktopTest, AnIsLostThatFailsIsTakenForALoss) {
    StreamTable *stream = Playing();
    vd::LoseSurfaces(vd::PRIMARY_SURFACE);
    vd::FailCall(CallId::IsLost);
    PlayFrame(stream, RED565);
    EXPECT_FALSE(vd::SurfaceOf(State().primarySurface).lost);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, RED565));

    // Where nothing was lost, the restore changes nothing the host holds.
    const LockInfo before = PlayFrame(stream, GREEN565);
    vd::FailCall(CallId::IsLost);
    const LockInfo after = PlayFrame(stream, BLUE565);
    EXPECT_EQ(after.surfaceAddress, before.surfaceAddress);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// A second stream that fails after it set its own key (black) leaves the
// first stream's key in effect: the remake after a change of mode paints the
// first stream's key, with which its overlay shows (before, it painted the
// failed stream's, and the first stream's video was dark while its calls
// answered RC_OK).
TEST_P(DesktopTest, ARemakeAfterAFailedSecondStreamPaintsTheLiveStreamsKey) {
    StreamTable *stream = Playing();
    StreamFormat black = records::Format(PIXEL_FORMAT_RGB_2, WINDOW);
    black.flags |= FLAG_OWN_COLOR_KEY;
    black.keySelect = KEY_SELECT_OWN;
    black.colorKey = 0;
    vd::FailCall(CallId::UpdateOverlay);
    StreamTable *second = nullptr;
    EXPECT_EQ(table->OpenStream(table, &black, &second), RC_OVERLAY_FAILED);
    EXPECT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OK);
    ChangeDepth(32);
    PlayFrame(stream, GREEN565);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    PlayFrame(stream, GREEN565);
    EXPECT_EQ(vd::Overlay().key, DEFAULT_COLOR_KEY);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// A second stream whose format meets a change of mode (the primary lost in
// the mode the display left, the overlay surface made in the new one) and
// then fails: the surfaces made anew, in memory that holds one, serve the
// first stream, which locks the memory it is shown from and plays on.
TEST_P(DesktopTest, ASecondStreamThatFailsAfterAModeChangeLeavesTheFirstTheNewSurface) {
    StreamTable *stream = Playing();
    vd::Mode mode = vd::CurrentMode();
    mode.displayBits = 32;
    mode.overlayMemory = 2 * 320 * 120 - 1; // one 160 x 120 surface, not two
    vd::ChangeMode(mode);
    wallpaper = vd::ComposeScreen();
    // A resize whose overlay the display refuses: the surface is made in the
    // new mode before anything reaches the primary.
    vd::FailCall(CallId::UpdateOverlay, 1, true);
    const PlacementBlock smaller = records::Placement(160, 120, 100, 80);
    EXPECT_EQ(stream->SetPlacement(stream, &smaller), RC_OVERLAY_FAILED);
    ASSERT_EQ(State().primarySurface->IsLost(), DDERR_SURFACELOST) << "the primary of the mode the display left";
    ASSERT_EQ(State().overlay.overlaySurface->IsLost(), DD_OK);

    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, smaller);
    StreamTable *second = nullptr;
    EXPECT_EQ(table->OpenStream(table, &format, &second), RC_OVERLAY_FAILED);
    vd::ClearFaults();
    EXPECT_EQ(vd::Live().surfaces, 2) << "one primary, one overlay surface";
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(stream->SetPlacement(stream, &smaller), RC_OK);
    EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(CopyFrame(stream, info, BLUE565), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_TRUE(ShowsVideo(smaller.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// A remake after a change of mode that the display cuts short, refusing the
// new primary surface once: the next call that reaches the surfaces makes
// both, and the stream plays on without a new placement.
TEST_P(DesktopTest, ARemakeCutShortAtThePrimaryIsFinishedByTheNextCall) {
    StreamTable *stream = Playing();
    ChangeDepth(32);
    vd::FailCall(CallId::CreateSurface);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK) << "as whatever the display says";
    EXPECT_EQ(State().primarySurface, nullptr);
    const LockInfo info = PlayFrame(stream, GREEN565);
    EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(vd::Live().surfaces, 2);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));

    // Cut short again, then a resize that makes a surface at neither size:
    // the streams have none, as the resize told, until a placement makes one.
    vd::ChangeMode(vd::CurrentMode());
    vd::FailCall(CallId::CreateSurface);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    vd::FailCall(CallId::CreateSurface, 1, true);
    const PlacementBlock smaller = records::Placement(160, 120, 100, 80);
    EXPECT_EQ(stream->SetPlacement(stream, &smaller), RC_SURFACE_LOST);
    vd::ClearFaults();
    LockInfo none{};
    EXPECT_EQ(stream->Lock(stream, &none), RC_SURFACE_LOST);
    EXPECT_EQ(State().overlay.overlaySurface, nullptr);
    EXPECT_EQ(stream->SetPlacement(stream, &smaller), RC_OK);
    wallpaper = vd::ComposeScreen(); // as the remake and the placement left it: the frame then shows
    PlayFrame(stream, BLUE565);
    EXPECT_TRUE(ShowsVideo(smaller.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// A remake after a change of mode that the display cuts short at the
// overlay surface, in a mode that holds it: the surface stays owed, the
// next call that reaches the surfaces makes it, and the stream plays on
// without a new placement.
TEST_P(DesktopTest, AnOverlaySurfaceARemakeCouldNotMakeIsMadeByTheNextCall) {
    StreamTable *stream = Playing();
    PlayFrame(stream, RED565);
    ChangeDepth(32);
    vd::FailCall(CallId::CreateSurface, 2); // the new mode's primary, then the overlay surface
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_TRUE(SamePicture(vd::ComposeScreen(), wallpaper)) << "no key where no overlay is";
    const LockInfo played = PlayFrame(stream, GREEN565);
    EXPECT_EQ(played.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
    EXPECT_EQ(vd::Live().surfaces, 2);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// A remake cut short at the primary surface, then a second stream of
// another size: the surface the remake owes is made from its own record, at
// the first stream's size, and the second stream shares it. The first
// stream's frame fits the memory its Lock hands out, and shows.
TEST_P(DesktopTest, ASecondStreamNeverReshapesTheSurfaceTheFirstHolds) {
    StreamTable *stream = Playing();
    ChangeDepth(32);
    vd::FailCall(CallId::CreateSurface); // the new mode's primary
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    ASSERT_EQ(State().primarySurface, nullptr);
    const PlacementBlock smaller = records::Placement(160, 120, 100, 80);
    StreamTable *second = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, smaller));
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.width, 176u);
    EXPECT_EQ(surface.height, 144u);
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_GE(info.pitch, 176 * 2) << "a pitch that holds the first stream's rows";
    frame.assign(176 * 144, RED565);
    const ZelRect whole{0, 0, 176, 144};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), 176 * 2, &whole, &info, &whole), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    const int made = vd::OverlaySurfacesCreated();
    EXPECT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OK);
    EXPECT_EQ(vd::OverlaySurfacesCreated(), made) << "the surface has the first stream's size already";
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream, second});
}

// A resize whose new surface the display will not describe, once: the next
// Lock describes it and tells the display driver the surface with the
// placement it was made for, its rectangles and the stream's mode word, not
// the placement before it. The host's placement again then shows the frame.
TEST_P(DesktopTest, TheSurfaceAResizeCouldNotDescribeIsAnnouncedWithItsOwnPlacement) {
    StreamTable *stream = Playing();
    StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, WINDOW);
    format.flags |= FLAG_MODE_ON;
    ASSERT_EQ(stream->SetFormat(stream, &format), RC_OK);
    const PlacementBlock larger = records::NestedPlacement();
    vd::FailCall(CallId::GetSurfaceDesc);
    EXPECT_EQ(stream->SetPlacement(stream, &larger), RC_NO_VIDEO_MEMORY);
    vd::ClearTrace();
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    const std::vector<OverlayParams> sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(SameRect(sent[0].windowRect, larger.windowRect));
    EXPECT_TRUE(SameRect(sent[0].targetRect, larger.targetRect));
    EXPECT_EQ(sent[0].mode, 1) << "the stream's format in effect";
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.width, 640u);
    EXPECT_EQ(sent[0].pitch, surface.pitch);
    EXPECT_EQ(sent[0].surfaceAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.pixels)));
    EXPECT_EQ(stream->SetPlacement(stream, &larger), RC_OK);
    PlayFrame(stream, BLUE565);
    EXPECT_TRUE(ShowsVideo(larger.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

// A change of mode that a new stream's format meets where the overlay is
// placed (the primary's key refused once, so the update finds the loss):
// the stream is keyed in the new depth, not the one it began in.
TEST_P(DesktopTest, AStreamWhoseFormatMeetsAModeChangeIsKeyedInTheNewDepth) {
    ChangeDepth(32);
    vd::FailCall(CallId::SetColorKey);
    StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, WINDOW));
    EXPECT_EQ(zel::BlockOf(stream)->colorKey, DEFAULT_COLOR_KEY) << "magenta in 8-8-8";
    const std::vector<vd::Call> updates = vd::TraceOf(CallId::UpdateOverlay);
    ASSERT_FALSE(updates.empty());
    EXPECT_NE(updates.back().detail.find("key=0xFF00FF"), std::string::npos) << updates.back().detail;
    EXPECT_EQ(stream->SetPlacement(stream, &WINDOW), RC_OK);
    EXPECT_EQ(stream->StartVideo(stream), RC_OK);
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// A change of mode between the open's DisplayInfo and its primary surface:
// the primary is made in the new mode and is never lost, so the open asks
// DisplayInfo again when the primary's depth is another, and the stream is
// keyed in the depth the desktop has (before, magenta in 5-6-5, 0xF81F, on
// a 32-bit desktop).
TEST_P(DesktopTest, AModeChangeInsideTheOpenIsFollowed) {
    ASSERT_EQ(table->CloseDriver(table), RC_OK);
    struct Change {
        bool done = false;
    } change;
    zelVdSetCallListener(
        [](const ZelVdCall *call, void *context) {
            Change &c = *static_cast<Change *>(context);
            if (!c.done && std::string(call->description).find("ESC_GET_INFO") != std::string::npos) {
                c.done = true;
                vd::Mode mode = vd::CurrentMode();
                mode.displayBits = 32;
                vd::ChangeMode(mode);
            }
        },
        &change);
    vd::ClearTrace();
    table = Open();
    zelVdSetCallListener(nullptr, nullptr);
    ASSERT_TRUE(change.done);
    wallpaper = vd::ComposeScreen();
    EXPECT_EQ(EscapesOf(ESC_GET_INFO).size(), 2u);
    EXPECT_EQ(State().displayInfo.displayBits, 32u);
    StreamTable *stream = Playing();
    EXPECT_EQ(zel::BlockOf(stream)->colorKey, DEFAULT_COLOR_KEY) << "magenta in 8-8-8";
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, DEFAULT_COLOR_KEY);
    PlayFrame(stream, GREEN565);
    EXPECT_TRUE(ShowsVideo(WINDOW.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// A change of mode: DisplayInfo read again, both surfaces made anew in the
// new mode, the key in the new depth, the fill cut to the new desktop. A
// window that lay on the old desktop lies partly off the new one.
TEST_P(DesktopTest, AModeChangeIsFollowed) {
    const PlacementBlock placement = records::Placement(176, 144, 700, 500);
    StreamTable *stream = Playing(placement);
    PlayFrame(stream, RED565);
    IDirectDrawSurface *const oldOverlay = State().overlay.overlaySurface;
    vd::Mode mode = vd::CurrentMode();
    mode.desktopWidth = 800;
    mode.desktopHeight = 600;
    mode.displayBits = 32;
    vd::ChangeMode(mode);
    wallpaper = vd::ComposeScreen();
    vd::ClearTrace();

    PlayFrame(stream, GREEN565);
    EXPECT_EQ(EscapesOf(ESC_GET_INFO).size(), 1u);
    EXPECT_EQ(State().displayInfo.displayBits, 32u);
    EXPECT_EQ(State().primaryWidth, 800u);
    EXPECT_EQ(State().primaryHeight, 600u);
    EXPECT_NE(State().overlay.overlaySurface, oldOverlay);
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 2);
    EXPECT_EQ(vd::Live().surfaces, 2) << "the surfaces of the old mode are given up";
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, DEFAULT_COLOR_KEY) << "magenta in 8-8-8";
    EXPECT_EQ(zel::BlockOf(stream)->colorKey, DEFAULT_COLOR_KEY);
    const std::vector<vd::Call> fills = vd::TraceOf(CallId::Blt);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NE(fills[0].detail.find("dest=(700,500,800,600), source=null, sourceRect=null, flags=0x1000400, "
                                   "fill=0xFF00FF"),
              std::string::npos)
        << fills[0].detail;
    EXPECT_TRUE(ShowsVideo(placement.overlayDstRect, GREEN565));
    CloseEverything({stream});
}

// A mode whose overlay cannot hold the surface: the stream's calls that need
// it fail, those that answer whatever the display says still do, nothing
// paints the window's key with no overlay behind it, even after a loss,
// and a placement the mode holds makes a surface again and plays.
TEST_P(DesktopTest, AModeThatCannotHoldTheSurfaceFailsUntilAPlacementItHolds) {
    const PlacementBlock wide = records::Placement(352, 288);
    StreamTable *stream = Playing(wide);
    vd::Mode mode = vd::CurrentMode();
    mode.maxSurfaceWidth = 320;
    vd::ChangeMode(mode);
    wallpaper = vd::ComposeScreen();
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_EQ(State().overlay.overlaySurface, nullptr);
    EXPECT_TRUE(SamePicture(vd::ComposeScreen(), wallpaper)) << "no key where no overlay is";
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_EQ(stream->StopVideo(stream), RC_OK);
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, wide);
    EXPECT_EQ(stream->SetFormat(stream, &format), RC_OVERLAY_FAILED);
    EXPECT_EQ(stream->SetPlacement(stream, &wide), RC_SURFACE_LOST) << "made at neither size";
    vd::LoseSurfaces(vd::PRIMARY_SURFACE);
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_TRUE(SamePicture(vd::ComposeScreen(), wallpaper)) << "no key put back where no overlay is";
    // A narrower surface scaled into the same window.
    PlacementBlock narrow = records::Placement(320, 240);
    narrow.windowRect = wide.windowRect;
    narrow.overlayDstRect = wide.overlayDstRect;
    EXPECT_EQ(stream->SetPlacement(stream, &narrow), RC_OK);
    PlayFrame(stream, BLUE565);
    EXPECT_TRUE(ShowsVideo(wide.overlayDstRect, BLUE565));
    CloseEverything({stream});
}

} // namespace
