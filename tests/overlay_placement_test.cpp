// SetPlacement: moving and resizing the overlay, every outcome of a resize,
// the state without an overlay surface and the recovery from it, and the
// overlay geometry sent to the display driver; on both personalities of the
// virtual DirectDraw.
#include "stream_fixture.h"

namespace {

using library::State;

// A stream open on an RGB surface of 352 x 288.
class PlacementFixture : public StreamTest {
  protected:
    // Leaves one stream open at 352 x 288 and an empty trace, so the call counts and trace
    // positions in the tests begin after the open. The base SetUp has to run first, because OpenOk
    // works on the library it brings up.
    void SetUp() override {
        StreamTest::SetUp();
        stream = OpenOk(records::Format(2, records::Placement(352, 288)));
        vd::ScriptStatus({STATUS_VBLANK}); // stops end at once
        // This clears the trace but not the count behind OverlaySurfacesCreated, which still
        // includes the surface made by the open.
        vd::ClearTrace();
    }

    // Opened anew for each test. A test that locks it must unlock it before closing, since
    // CloseStream is refused while the lock is held.
    StreamTable *stream = nullptr;
};

using SetPlacementTest = InBothPersonalities<PlacementFixture>;
INSTANTIATE_TEST_SUITE_P(Personality, SetPlacementTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

// The size stays at 352 x 288, so the expected steps hold no release or creation: the engine is
// stopped, the overlay updated, the geometry sent and the key painted, in that order.
TEST_P(SetPlacementTest, AMoveAtTheSameSizeReleasesNothingAndPaintsTheNewDestination) {
    // The engine has to be running here, or the later check that SetPlacement leaves it stopped
    // would prove nothing.
    stream->StartVideo(stream);
    IDirectDrawSurface *surface = State().overlay.overlaySurface;
    const PlacementBlock moved = records::Placement(352, 288, 400, 300);
    vd::ClearTrace();
    EXPECT_EQ(stream->SetPlacement(stream, &moved), RC_OK);
    // The two status polls with their clock readings belong to the stop, which must be over before
    // UpdateOverlay. The positions used below count from zero in this list: 7 is UpdateOverlay and
    // 9 is the Blt.
    const std::vector<Step> expected = {
        CallId::timeGetTime, ESC_POLL_STATUS,   CallId::timeGetTime,   CallId::timeGetTime, ESC_POLL_STATUS,
        CallId::timeGetTime, ESC_SET_RUN_STATE, CallId::UpdateOverlay, ESC_SET_OVERLAY,     CallId::Blt};
    EXPECT_EQ(Steps(), expected);
    const auto &trace = vd::Trace();
    EXPECT_NE(trace[7].detail.find("flags=0x84000"), std::string::npos) << trace[7].detail;
    // The destination is the corner asked for plus the size: 400 + 352 = 752 and 300 + 288 = 588.
    // The fill value is the default key in its 5-6-5 form.
    EXPECT_NE(
        trace[9].detail.find("dest=(400,300,752,588), source=null, sourceRect=null, flags=0x1000400, fill=0xF81F"),
        std::string::npos)
        << trace[9].detail << ": a colour fill that waits for the blitter";
    EXPECT_EQ(State().overlay.overlaySurface, surface);
    EXPECT_FALSE(vd::Driver().running) << "SetPlacement leaves the engine stopped";
    const vd::OverlayView overlay = vd::Overlay();
    EXPECT_TRUE(overlay.visible);
    EXPECT_TRUE(SameRect(overlay.dst, moved.overlayDstRect));
    EXPECT_TRUE(SameRect(State().activeSrcRect, moved.overlaySrcRect));
    CloseEverything({stream});
}

// A change in one dimension is enough to replace the surface. The old one is released before the
// new one is created, so a refused creation cannot fall back on the old object and has to make
// another at the old size.
TEST_P(SetPlacementTest, AResizeReleasesThenCreatesThenDescribesTheNewSurface) {
    IDirectDrawSurface *old = State().overlay.overlaySurface;
    const PlacementBlock taller = records::Placement(352, 300); // only the height changes
    EXPECT_EQ(stream->SetPlacement(stream, &taller), RC_OK);
    std::vector<Step> resize;
    for (const vd::Call &call : vd::Trace()) {
        // Timer calls and driver escapes carry no object, so this filter leaves out the steps of
        // the engine stop and keeps only the order of the surface calls.
        if (call.object != nullptr) { // a method of a DirectDraw interface
            resize.push_back(call.id);
        }
    }
    std::vector<Step> expected = {CallId::SurfaceRelease, CallId::CreateSurface, CallId::GetSurfaceDesc};
    // In this personality the surface's address takes a Lock and Unlock after GetSurfaceDesc. In
    // the other, GetSurfaceDesc alone has to supply it, since the address is checked below for
    // both.
    if (Documented()) {
        // The 5-6-5 request stays in the description: asked once.
        expected.push_back(CallId::Lock);
        expected.push_back(CallId::Unlock);
    }
    expected.push_back(CallId::UpdateOverlay);
    expected.push_back(CallId::Blt);
    EXPECT_EQ(resize, expected);
    EXPECT_EQ(vd::TraceOf(CallId::SurfaceRelease)[0].object, old);
    EXPECT_NE(vd::TraceOf(CallId::CreateSurface)[0].detail.find("dwFlags=0x"), std::string::npos);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.height, 300u);
    EXPECT_EQ(surface.width, 352u);
    EXPECT_EQ(State().overlay.overlayDesc.lpSurface, surface.pixels);
    EXPECT_EQ(State().overlay.overlayDesc.lPitch, surface.pitch);
    const auto sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 1u);
    // The driver's record holds 32 bits of address, so a 64-bit build compares only the low half
    // of the pointer.
    EXPECT_EQ(sent[0].surfaceAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.pixels)));
    EXPECT_EQ(EscapesOf(ESC_SURFACE_READY).size(), 0u) << "no ESC_SURFACE_READY after a re-creation";
    EXPECT_TRUE(vd::Overlay().visible);
    EXPECT_EQ(vd::Overlay().surface.pixels, surface.pixels);

    // Lock hands out the new surface; the same placement again re-creates nothing.
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(info.surfaceAddress, surface.pixels);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(stream->SetPlacement(stream, &taller), RC_OK);
    // One surface from the open and one from the first resize. The repeated placement matches the
    // current size and adds none.
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 2);
    CloseEverything({stream});
}

// SetPlacement acts on the overlay and never writes its placement into the stream's formatCopy, so
// a host that reads GetFormat after a move gets the rectangles it opened with, not the current
// ones.
TEST_P(SetPlacementTest, SetPlacementAfterHideShowsAgainAndLeavesTheStoredFormat) {
    const StreamFormat opened = zel::BlockOf(stream)->formatCopy;
    stream->HideOverlay(stream);
    const PlacementBlock other = records::Placement(200, 150, 10, 10);
    EXPECT_EQ(stream->SetPlacement(stream, &other), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    StreamFormat got{};
    EXPECT_EQ(stream->GetFormat(stream, &got), RC_OK);
    EXPECT_EQ(memcmp(&got.placement, &opened.placement, sizeof got.placement), 0)
        << "GetFormat still gives the placement of the open";
    CloseEverything({stream});
}

// The geometry escape follows UpdateOverlay and is sent whatever that call answered, whereas the
// fill depends on its success. After this failure the driver and the stored rectangles therefore
// already describe the new position.
TEST_P(SetPlacementTest, AFailedOverlayUpdateHasSentTheOverlayParamsAndPaintsNothing) {
    const PlacementBlock moved = records::Placement(352, 288, 300, 200);
    vd::FailCall(CallId::UpdateOverlay);
    EXPECT_EQ(stream->SetPlacement(stream, &moved), RC_OVERLAY_FAILED);
    EXPECT_EQ(OverlayParamsSent().size(), 1u);
    EXPECT_EQ(CountCalls(CallId::Blt), 0);
    EXPECT_TRUE(SameRect(State().activeDstRect, moved.overlayDstRect)) << "the rectangles are stored";
    EXPECT_FALSE(vd::Overlay().visible);
    CloseEverything({stream});
}

// The key is painted where the destination lies on the desktop, and only
// there: a fill the display would refuse for reaching off it is never asked.
TEST_P(SetPlacementTest, TheFillIsCutToTheDesktop) {
    // The desktop is 1024 x 768 with right and bottom exclusive. In the first row 1252 is cut to
    // 1024 and 988 to 768; in the second the negative left and top become 0. A left edge of 1024,
    // or a right edge of 0, leaves nothing to paint.
    const struct {
        ZelRect dst;
        const char *fill; // the Blt's destination, or null for none
    } cases[] = {
        {records::Rect(900, 700, 1252, 988), "dest=(900,700,1024,768)"},
        {records::Rect(-100, -50, 252, 238), "dest=(0,0,252,238)"},
        {records::Rect(0, 0, 1024, 768), "dest=(0,0,1024,768)"},
        {records::Rect(1024, 100, 1376, 388), nullptr}, // beside the desktop: nothing on it
        {records::Rect(-352, 768, 0, 1056), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fill != nullptr ? c.fill : "no fill");
        PlacementBlock placement = records::Placement(352, 288);
        // Only the destination is replaced. The placement is still built for 352 x 288, the size
        // the surface already has.
        placement.overlayDstRect = c.dst;
        vd::ClearTrace();
        EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_OK);
        const std::vector<vd::Call> fills = vd::TraceOf(CallId::Blt);
        ASSERT_EQ(fills.size(), c.fill != nullptr ? 1u : 0u);
        if (c.fill != nullptr) {
            EXPECT_NE(fills[0].detail.find(c.fill), std::string::npos) << fills[0].detail;
            EXPECT_EQ(fills[0].result, DD_OK);
        }
        // A destination wholly off the desktop still counts as placed: the answer is RC_OK and the
        // overlay is shown, just without a fill.
        EXPECT_TRUE(vd::Overlay().visible);
    }
    CloseEverything({stream});
}

// A window without its key shows no video: a fill that fails is told.
TEST_P(SetPlacementTest, AFillTheDisplayRefusesFailsThePlacement) {
    const PlacementBlock moved = records::Placement(352, 288, 300, 200);
    // Without further arguments the fault hits only the next Blt, which is why the second
    // placement below succeeds although the faults are not cleared.
    vd::FailCall(CallId::Blt);
    // This is the same code as for a refused UpdateOverlay, so a caller cannot tell from it
    // whether the overlay is on screen.
    EXPECT_EQ(stream->SetPlacement(stream, &moved), RC_OVERLAY_FAILED);
    EXPECT_EQ(CountCalls(CallId::Blt), 1) << "a fill refused for no loss is made once";
    EXPECT_TRUE(vd::Overlay().visible) << "the overlay itself was placed";
    EXPECT_EQ(stream->SetPlacement(stream, &moved), RC_OK) << "and the next placement paints it";
    CloseEverything({stream});
}

// The placement asks for another size on purpose: if the lock were checked late, the surface whose
// address the host holds would already be released. The null stream is passed while the lock is
// held, so RC_NULL_POINTER there shows that the pointer check comes first.
TEST_P(SetPlacementTest, RefusedWhileLockedOrWithoutItsArguments) {
    LockInfo info{};
    stream->Lock(stream, &info);
    vd::ClearTrace();
    const PlacementBlock resized = records::Placement(320, 240);
    EXPECT_EQ(stream->SetPlacement(stream, &resized), RC_LOCK_STATE);
    EXPECT_EQ(stream->SetPlacement(nullptr, &resized), RC_NULL_POINTER) << "null before the lock";
    EXPECT_EQ(stream->SetPlacement(stream, nullptr), RC_NULL_POINTER);
    EXPECT_TRUE(vd::Trace().empty()) << "no run-state change, no surface touched";
    EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).pixels, info.surfaceAddress);
    stream->Unlock(stream);
    CloseEverything({stream});
}

// ---- Every outcome of SetPlacement ----

enum class Surface { Same, New, Old, None }; // afterwards, against the one before

// A call to be refused, counted from 1 once the fault is set. A persistent fault also refuses the
// later calls, as when both the new size and the old one must fail.
struct Fault {
    CallId call;
    int nth;
    bool persistent;
};

// One row of the table: the size asked for, the calls made to fail, and the answer and state
// expected. descWidth and descHeight are the size last requested, not proof of a surface: after
// BothSizesRefused they read 352 x 288 although no surface is left.
struct Outcome {
    const char *name;
    int32_t width, height; // asked for; the stream opened at 352x288
    std::vector<Fault> faults;
    int32_t rc;
    Surface surface;
    uint32_t descWidth, descHeight;
    bool documentedOnly = false; // a call only a documented DirectDraw is made
    vd::Personality personality = vd::Personality::Default;
    friend void PrintTo(const Outcome &o, std::ostream *os) { *os << PersonalityName(o.personality) << ", " << o.name; }
};

// The row itself carries the personality, so this class derives from the plain fixture and
// overrides DisplayPersonality instead of using InBothPersonalities.
class SetPlacementOutcomeTest : public PlacementFixture, public ::testing::WithParamInterface<Outcome> {
  protected:
    vd::Personality DisplayPersonality() const override { return GetParam().personality; }
};

// Checks one row from the answer down to the surfaces still alive. For NewSizeRefused, the 352 x
// 288 surface is released, 320 x 240 is refused, and a second 352 x 288 surface is created and
// described. The answer is RC_NO_VIDEO_MEMORY, with no overlay update and no fill.
TEST_P(SetPlacementOutcomeTest, ResultAndStateAfterwards) {
    const Outcome &o = GetParam();
    IDirectDrawSurface *before = State().overlay.overlaySurface;
    // The faults are set after the fixture's open, so the first CreateSurface or GetSurfaceDesc
    // they count is the one made by SetPlacement.
    for (const Fault &f : o.faults) {
        vd::FailCall(f.call, f.nth, f.persistent);
    }
    const PlacementBlock placement = records::Placement(o.width, o.height);
    EXPECT_EQ(stream->SetPlacement(stream, &placement), o.rc);
    // A persistent fault, or one not yet used up, would otherwise still be in force for the checks
    // and the closing below.
    vd::ClearFaults();

    // The stop comes before any surface work, so a placement that fails does not restart the
    // engine. The host has to start it again.
    EXPECT_EQ(vd::Driver().runState, 1) << "the engine is stopped in every case";
    const vd::SurfaceView now = vd::SurfaceOf(State().overlay.overlaySurface);
    switch (o.surface) {
    case Surface::Same: EXPECT_EQ(State().overlay.overlaySurface, before); break;
    // Old means the old size, not the old object: in both cases the interface differs from the one
    // before. Only the width tells them apart, 320 or another requested value against 352.
    case Surface::New:
    case Surface::Old:
        EXPECT_NE(State().overlay.overlaySurface, nullptr);
        EXPECT_NE(State().overlay.overlaySurface, before);
        EXPECT_FALSE(vd::SurfaceOf(before).exists) << "the old interface is released";
        EXPECT_EQ(now.width, o.surface == Surface::New ? static_cast<uint32_t>(o.width) : 352u);
        break;
    case Surface::None: EXPECT_EQ(State().overlay.overlaySurface, nullptr); break;
    }
    EXPECT_EQ(State().overlay.overlayDesc.dwWidth, o.descWidth);
    EXPECT_EQ(State().overlay.overlayDesc.dwHeight, o.descHeight);
    const bool shown = o.rc == RC_OK;
    EXPECT_EQ(vd::Overlay().visible, shown);
    EXPECT_EQ(CountCalls(CallId::Blt), shown ? 1 : 0);
    // These two answers are the ones given once UpdateOverlay has been reached. A failure to
    // create or describe the surface returns earlier and sends the driver no geometry.
    const bool updated = o.rc == RC_OK || o.rc == RC_OVERLAY_FAILED;
    EXPECT_EQ(OverlayParamsSent().size(), updated ? 1u : 0u);
    // The primary surface is always counted, and the overlay surface makes it two. A higher number
    // would mean that the replaced surface was not released.
    EXPECT_EQ(vd::Live().surfaces, o.surface == Surface::None ? 1 : 2);
    // Rows with two faults are left out because there the second fault stops the re-created
    // surface from being described, so its address cannot be expected.
    if (o.rc == RC_NO_VIDEO_MEMORY && o.surface == Surface::Old && o.faults.size() < 2) {
        EXPECT_EQ(State().overlay.overlayDesc.lpSurface, now.pixels) << "the re-created surface is described";
    }
    CloseEverything({stream});
}

// A description that needs a lock for its address fails as the description
// does when the lock or its unlock is refused.
// clang-format off
const Outcome outcomeRows[] = {
    {"SameSize",                   352,  288,  {},                                 RC_OK,              Surface::Same, 352, 288},
    {"SameSizeUpdateFails",        352,  288,  {{CallId::UpdateOverlay, 1, false}},               RC_OVERLAY_FAILED,  Surface::Same, 352, 288},
    {"NewSize",                    320,  240,  {},                                 RC_OK,              Surface::New,  320, 240},
    {"NewSizeUpdateFails",         320,  240,  {{CallId::UpdateOverlay, 1, false}},               RC_OVERLAY_FAILED,  Surface::New,  320, 240},
    {"NewSizeNotDescribed",        320,  240,  {{CallId::GetSurfaceDesc, 1, false}},             RC_NO_VIDEO_MEMORY, Surface::New,  320, 240},
    {"NewSizeRefused",             320,  240,  {{CallId::CreateSurface, 1, false}},               RC_NO_VIDEO_MEMORY, Surface::Old,  352, 288},
    {"NewSizeTooWide",             1100, 100,  {},                                 RC_NO_VIDEO_MEMORY, Surface::Old,  352, 288},
    {"NewSizeBeyondOverlayMemory", 1000, 2200, {},                                 RC_NO_VIDEO_MEMORY, Surface::Old,  352, 288},
    {"NewSizeEmpty",               0,    240,  {},                                 RC_NO_VIDEO_MEMORY, Surface::Old,  352, 288},
    {"OldSizeNotDescribed",        320,  240,  {{CallId::CreateSurface, 1, false}, {CallId::GetSurfaceDesc, 1, false}}, RC_NO_VIDEO_MEMORY, Surface::Old, 352, 288},
    {"BothSizesRefused",           320,  240,  {{CallId::CreateSurface, 1, true}},                RC_SURFACE_LOST,    Surface::None, 352, 288},
    {"NewSizeLockRefused",         320,  240,  {{CallId::Lock, 1, false}},         RC_NO_VIDEO_MEMORY, Surface::New,  320, 240, true},
    {"NewSizeUnlockRefused",       320,  240,  {{CallId::Unlock, 1, false}},       RC_NO_VIDEO_MEMORY, Surface::New,  320, 240, true},
    {"OldSizeLockRefused",         320,  240,  {{CallId::CreateSurface, 1, false}, {CallId::Lock, 1, false}}, RC_NO_VIDEO_MEMORY, Surface::Old, 352, 288, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryRow, SetPlacementOutcomeTest, ::testing::ValuesIn(InEachPersonality(outcomeRows)),
                         [](const auto &p) {
                             // Each row can appear once per personality, so the prefix keeps the
                             // generated test names unique, as GoogleTest requires.
                             return std::string(PersonalityName(p.param.personality)) + "_" + p.param.name;
                         });

// A display that describes a surface without its RGB layout leaves the
// re-creation a request without a bit count; a documented DirectDraw refuses
// it, and it is made again in 5-6-5, at the new size as at the old one.
TEST_P(SetPlacementTest, AReCreationWithoutALayoutIsAskedAgainIn565) {
    // For 1100 x 100 the documented personality sees three creations: the new size is refused for
    // its width, the old size for its missing layout, and the old size in 5-6-5 succeeds. For 320
    // x 240 there are two, the request without a layout and its repeat. The default personality
    // takes a request without a layout, so it makes one fewer in each case.
    const struct {
        int32_t width, height;
        int32_t rc;
        uint32_t surfaceWidth;
        int creations; // in the documented personality
    } cases[] = {{1100, 100, RC_NO_VIDEO_MEMORY, 352, 3}, {320, 240, RC_OK, 320, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        DDPIXELFORMAT &pf = State().overlay.overlayDesc.ddpfPixelFormat;
        // Changes the library's own description through the reference, since the next request is
        // built from it. It is repeated in each round because the surface made in the round before
        // filled the layout in again.
        pf.dwRGBBitCount = pf.dwRBitMask = pf.dwGBitMask = pf.dwBBitMask = 0;
        vd::ClearTrace();
        const PlacementBlock placement = records::Placement(c.width, c.height);
        EXPECT_EQ(stream->SetPlacement(stream, &placement), c.rc);
        const std::vector<vd::Call> creations = vd::TraceOf(CallId::CreateSurface);
        // This has to be an assertion that ends the test, because the checks below index the list
        // from its end.
        ASSERT_EQ(creations.size(), Documented() ? static_cast<size_t>(c.creations) : c.creations - 1u);
        if (Documented()) {
            EXPECT_EQ(creations[c.creations - 2].result, DDERR_INVALIDPIXELFORMAT);
            EXPECT_EQ(creations[c.creations - 1].result, DD_OK);
        }
        EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).width, c.surfaceWidth);
        EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).bitsPerPixel, 16u);
    }
    CloseEverything({stream});
}

// ---- Without an overlay surface, and the way back ----

class LostSurfaceTest : public SetPlacementTest {
  protected:
    // Brings the library to the state without a surface: the resize releases the old one, and the
    // persistent fault refuses both the new size and the retry at the old size. The fault is then
    // cleared, so each test starts with a display that would grant a surface again.
    void SetUp() override {
        SetPlacementTest::SetUp();
        vd::FailCall(CallId::CreateSurface, 1, true);
        const PlacementBlock resized = records::Placement(320, 240);
        ASSERT_EQ(stream->SetPlacement(stream, &resized), RC_SURFACE_LOST);
        vd::ClearFaults();
        vd::ClearTrace();
    }
};
INSTANTIATE_TEST_SUITE_P(Personality, LostSurfaceTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

// ShowOverlay and HideOverlay answer RC_OK without making a single call, so their result does not
// tell a host that the surface is gone. SetFormat and Lock do report it, and none of the four
// creates a new one.
TEST_P(LostSurfaceTest, NothingCallsTheMissingSurface) {
    // Copies, not references, so that they keep the rectangles from before SetFormat for the byte
    // comparison below.
    const RECT src = State().activeSrcRect;
    const RECT dst = State().activeDstRect;
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_EQ(stream->HideOverlay(stream), RC_OK);
    EXPECT_TRUE(vd::Trace().empty());

    // SetFormat still sets the key and stores the format, but updates nothing.
    StreamFormat format = records::Format(2, records::Placement(100, 100, 1, 1));
    // These flags make the format's own key count instead of the default, so 0x42 can be followed
    // into both the block and the stored format.
    format.flags = 0x100;
    format.colorKey = 0x42;
    EXPECT_EQ(stream->SetFormat(stream, &format), RC_OVERLAY_FAILED);
    const std::vector<Step> expected = {CallId::SetColorKey};
    EXPECT_EQ(Steps(), expected) << "no overlay update, no ESC_SET_OVERLAY";
    EXPECT_EQ(memcmp(&State().activeSrcRect, &src, sizeof src), 0) << "nothing stored";
    EXPECT_EQ(memcmp(&State().activeDstRect, &dst, sizeof dst), 0);
    EXPECT_EQ(zel::BlockOf(stream)->colorKey, 0x42u);
    EXPECT_EQ(zel::BlockOf(stream)->formatCopy.colorKey, 0x42u);

    // Lock refuses: overlayDesc still names the released memory.
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);
    EXPECT_EQ(info.size, 0u) << "the record is not filled";
    EXPECT_EQ(vd::UseAfterRelease(), 0);
}

// With no surface there is no old size to go back to. Each attempt uses the placement's own size,
// and a refusal leaves the state as it was, so a host can simply repeat SetPlacement until the
// display has room.
TEST_P(LostSurfaceTest, SetPlacementCreatesTheSurfaceAtThePlacementsSize) {
    // Still refused: lost again, and still nothing to release.
    vd::FailCall(CallId::CreateSurface, 1, true);
    const PlacementBlock placement = records::Placement(200, 160, 30, 40);
    EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_SURFACE_LOST);
    vd::ClearFaults();
    EXPECT_EQ(CountCalls(CallId::SurfaceRelease), 0);

    // The display has room again.
    vd::ClearTrace();
    EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_OK);
    EXPECT_EQ(CountCalls(CallId::SurfaceRelease), 0);
    // One creation in both personalities: the 5-6-5 layout is still in the description, so the
    // request does not have to be repeated.
    EXPECT_EQ(CountCalls(CallId::CreateSurface), 1);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.width, 200u);
    EXPECT_EQ(surface.height, 160u);
    EXPECT_TRUE(vd::Overlay().visible);
    EXPECT_TRUE(SameRect(vd::Overlay().dst, placement.overlayDstRect));
    LockInfo info{};
    EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_EQ(info.surfaceAddress, surface.pixels);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    CloseEverything({stream});
}

// The streams share one overlay, so opening a second stream also ends the loss for the first. The
// surface takes the size of the stream being opened, 160 x 120, and not that of the first.
TEST_P(LostSurfaceTest, AStreamOpenedMeanwhileCreatesAFreshSurface) {
    StreamTable *second = OpenOk(records::Format(2, records::Placement(160, 120)));
    EXPECT_EQ(CountCalls(CallId::CreateSurface), 1);
    EXPECT_EQ(CountCalls(CallId::DuplicateSurface), 0);
    EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).width, 160u);
    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible) << "the first stream has an overlay again";
    CloseEverything({stream, second});
}

// A surface made at the new size whose description fails: the description
// still holds the released surface's address, which Lock must not hand out.
TEST_P(SetPlacementTest, AnUndescribedSurfaceIsDescribedAgainBeforeItIsLocked) {
    void *released = State().overlay.overlayDesc.lpSurface;
    // This fault is used up by the resize, so the failing Lock further down needs one of its own.
    vd::FailCall(CallId::GetSurfaceDesc);
    const PlacementBlock resized = records::Placement(320, 240);
    ASSERT_EQ(stream->SetPlacement(stream, &resized), RC_NO_VIDEO_MEMORY);
    EXPECT_NE(State().overlay.overlaySurface, nullptr);
    EXPECT_NE(State().overlay.overlayDesc.lpSurface, released);

    // A Lock whose description fails too hands out nothing.
    vd::FailCall(CallId::GetSurfaceDesc);
    LockInfo info{};
    // Here RC_SURFACE_LOST does not mean that there is no surface, only that its address could not
    // be obtained. Calling Lock again is enough, whereas a missing surface needs a SetPlacement or
    // a new stream.
    EXPECT_EQ(stream->Lock(stream, &info), RC_SURFACE_LOST);
    EXPECT_EQ(State().lockCount, 0);

    // The next describes the surface the resize made, and hands out its memory.
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(info.surfaceAddress, surface.pixels);
    EXPECT_EQ(info.pitch, surface.pitch);
    EXPECT_EQ(surface.width, 320u);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    CloseEverything({stream});
}

// Closing must also work with no overlay surface left to release.
TEST_P(LostSurfaceTest, StreamsAndTheDriverStillClose) { CloseEverything({stream}); }

// ---- The geometry sent with ESC_SET_OVERLAY ----

TEST_P(SetPlacementTest, OverlayParamsTakeTheSmallerOfTargetAndDestination) {
    // Each dimension is the smaller of the target's and the destination's, taken separately. With
    // a target of 352 x 288, the row 50,60,150,110 gives 100 x 50. In the last row the width is
    // 100 - 110 = -10, which is smaller than 352 and is sent as it is.
    const struct {
        ZelRect dst;
        int32_t minWidth, minHeight;
    } cases[] = {
        {records::Rect(0, 0, 704, 576), 352, 288}, // twice the target: the target's size
        {records::Rect(50, 60, 150, 110), 100, 50},
        {records::Rect(352, 0, 352, 288), 0, 288},
        {records::Rect(110, 0, 100, 100), -10, 100}, // inverted: a negative width, unclamped
    };
    for (const auto &c : cases) {
        PlacementBlock placement = records::Placement(352, 288);
        // Four different values, so that a field copied from the wrong edge would show up in the
        // record sent.
        placement.windowRect = records::Rect(7, 8, 9, 10);
        placement.targetRect = records::Rect(0, 0, 352, 288);
        placement.overlayDstRect = c.dst;
        vd::ClearTrace();
        // The answer is not checked, because these rows, with their empty and inverted
        // destinations, are only about the record that was sent.
        stream->SetPlacement(stream, &placement);
        const auto sent = OverlayParamsSent();
        ASSERT_EQ(sent.size(), 1u);
        const OverlayParams &p = sent[0];
        EXPECT_EQ(p.minWidth, c.minWidth);
        EXPECT_EQ(p.minHeight, c.minHeight);
        EXPECT_EQ(p.windowRect.left, 7);
        EXPECT_EQ(p.windowRect.bottom, 10);
        EXPECT_EQ(p.targetRect.right, 352);
        EXPECT_EQ(p.targetRect.bottom, 288);
    }
    CloseEverything({stream});
}

using GeometryTest = InBothPersonalities<StreamTest>;
INSTANTIATE_TEST_SUITE_P(Personality, GeometryTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

// Every pixel the library makes is two bytes, whatever padding the rows have.
TEST_P(GeometryTest, BytesPerPixelIsThePixelsSizeWhateverThePitch) {
    // The pitch is the width times two, rounded up to the alignment: 33 pixels are 66 bytes and
    // become 128, and 20 pixels are 40 bytes and become 256. Dividing pitch by width would give 3
    // and 12 bytes per pixel for these rows, which is why the size must not be derived that way.
    const struct {
        uint32_t pitchAlign;
        int32_t width;
        int32_t pitch;
    } cases[] = {{64, 352, 704}, {64, 100, 256}, {64, 33, 128}, {256, 20, 256}, {64, 16, 64}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        vd::Config config = Configured();
        config.pitchAlign = c.pitchAlign;
        // The alignment belongs to the display's configuration, so each case boots its own display
        // and opens the driver again.
        Boot(config);
        table = Open();
        StreamTable *stream = OpenOk(records::Format(2, records::Placement(c.width, 50)));
        // Opening a stream already sends the geometry once, so no SetPlacement is needed here.
        const auto sent = OverlayParamsSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].pitch, c.pitch);
        EXPECT_EQ(sent[0].pitch, vd::SurfaceOf(State().overlay.overlaySurface).pitch);
        EXPECT_EQ(sent[0].bytesPerPixel, static_cast<int32_t>(BYTES_PER_PIXEL));
        // Stream and driver have to be closed before the next round boots another display.
        CloseEverything({stream});
    }
}

} // namespace
