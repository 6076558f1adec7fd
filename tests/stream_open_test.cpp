// OpenStream: its checks, the order of its platform calls, the surface made
// or shared, every platform call failing in turn, and CloseStream; on both
// personalities of the virtual DirectDraw.
#include "stream_fixture.h"

namespace {

using library::State;
using Steps_t = std::vector<Step>;

// Each TEST_P body runs on both personalities, so the expected call lists are built at run time
// from Documented() and not written out per test. For an RGB create the list has 11 steps on a
// documented DirectDraw (2 block calls, 2 creations, 1 description, 2 for the lock, 4 to announce,
// key, place and send) and 8 otherwise.
class OpenTest : public InBothPersonalities<StreamTest> {
  protected:
    // The calls of an open, with the calls that obtain the overlay surface.
    // A documented DirectDraw gives its address only under a lock.
    Steps_t OpenSteps(const Steps_t &obtain) const {
        // The block is allocated and locked before any surface call, so running out of memory ends
        // an open before the display is touched. It also fixes the trace indexes used below: 0 and
        // 1 are the block, 2 is the first call that obtains the surface.
        Steps_t steps = {CallId::GlobalAlloc, CallId::GlobalLock};
        steps.insert(steps.end(), obtain.begin(), obtain.end());
        steps.push_back(CallId::GetSurfaceDesc);
        // The lock and unlock come between the description and the escapes because ESC_SET_OVERLAY
        // carries the surface address, which must be known by then.
        if (Documented()) {
            steps.push_back(CallId::Lock);
            steps.push_back(CallId::Unlock);
        }
        // The overlay is placed before ESC_SET_OVERLAY is sent, and the colour key is set before
        // both. AFailedApplyFormatLeavesWhatItDidBeforeItFailed relies on this order.
        steps.insert(steps.end(), {ESC_SURFACE_READY, CallId::SetColorKey, CallId::UpdateOverlay, ESC_SET_OVERLAY});
        return steps;
    }

    // A documented DirectDraw refuses the RGB request that names no layout.
    Steps_t RgbCreation() const {
        return Documented() ? Steps_t{CallId::CreateSurface, CallId::CreateSurface} : Steps_t{CallId::CreateSurface};
    }
};

INSTANTIATE_TEST_SUITE_P(Personality, OpenTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

TEST_P(OpenTest, OpenCreatesTheSurfaceThenDescribesAnnouncesKeysAndPlacesItHidden) {
    // Drops the calls made while the driver was opened, so that trace[0] is the first call of
    // OpenStream itself.
    vd::ClearTrace();
    const StreamFormat format = records::Format(2);
    StreamTable *stream = OpenOk(format);
    EXPECT_EQ(Steps(), OpenSteps(RgbCreation()));
    const auto &trace = vd::Trace();
    // 0x2042 includes GMEM_MOVEABLE and GMEM_ZEROINIT. The zero fill matters: the first overlay
    // parameters are worked out from the block before the format is stored in it.
    EXPECT_EQ(trace[0].detail, "flags=0x2042, bytes=508");
    // rfind with position 0 can only match at the start, so this is a prefix test. 0x1007 marks
    // caps, height, width and pixel format as given, 0x80 is the overlay capability and 0x40 is
    // DDPF_RGB.
    EXPECT_EQ(trace[2].detail.rfind("dwFlags=0x1007, caps=0x80, 352x288, pixelFormat flags=0x40 fourCC=0x0", 0), 0u)
        << trace[2].detail;
    EXPECT_EQ(vd::TraceOf(CallId::GetSurfaceDesc).at(0).object, State().overlay.overlaySurface);
    // The key is a destination key, so it goes on the primary surface over which the overlay is
    // drawn and not on the overlay surface.
    EXPECT_EQ(vd::TraceOf(CallId::SetColorKey).at(0).object, State().primarySurface);
    const vd::Call hide = vd::TraceOf(CallId::UpdateOverlay).at(0);
    // 0x80200 is DDOVER_HIDE (0x200) together with DDOVER_DDFX (0x80000).
    EXPECT_NE(hide.detail.find("flags=0x80200"), std::string::npos) << "hidden: " << hide.detail;
    if (Documented()) {
        // Refused for its pixel format, the request is made again with the
        // layout of two-byte pixels, which stays in the request.
        EXPECT_EQ(trace[2].result, DDERR_INVALIDPIXELFORMAT);
        EXPECT_EQ(trace[3].result, DD_OK);
        const DDPIXELFORMAT &pf = State().overlay.overlayDesc.ddpfPixelFormat;
        EXPECT_EQ(pf.dwFlags, DDPF_RGB);
        EXPECT_EQ(pf.dwRGBBitCount, 16u);
        EXPECT_EQ(pf.dwRBitMask, 0xF800u);
        EXPECT_EQ(pf.dwGBitMask, 0x07E0u);
        EXPECT_EQ(pf.dwBBitMask, 0x001Fu);
        // The address comes from a lock taken, waiting, and given back at once.
        const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
        EXPECT_NE(vd::TraceOf(CallId::Lock).at(0).detail.find("rect=null, flags=0x1"), std::string::npos);
        // The trace keeps call details as text, so the expected pointer is printed with the same
        // %p form before it is searched for. It must be the surface's own memory, which shows that
        // Unlock got the address Lock gave out.
        char address[32];
        snprintf(address, sizeof address, "address=%p", static_cast<void *>(surface.pixels));
        EXPECT_NE(vd::TraceOf(CallId::Unlock).at(0).detail.find(address), std::string::npos);
        EXPECT_FALSE(surface.locked);
        // underLock is true although the surface is unlocked by now. It records that the address
        // had to be obtained through a lock, not that a lock is held.
        EXPECT_TRUE(State().overlay.underLock);
    } else {
        EXPECT_FALSE(State().overlay.underLock);
    }

    // The block: the table, its own handle, the key in effect and the format.
    zel::StreamBlock *block = zel::BlockOf(stream);
    EXPECT_EQ(stream->size, 64u);
    EXPECT_EQ(stream->zero, 0u);
    // The traced result of GlobalAlloc is the handle. The block keeps its own handle so that
    // CloseStream, which is given only the table, can unlock and free it.
    EXPECT_EQ(reinterpret_cast<long>(block->blockHandle), trace[0].result);
    // Read with the 5-6-5 masks above, 0xF81F has every red and blue bit set and no green bit,
    // which is magenta.
    EXPECT_EQ(block->colorKey, 0xF81Fu);
    EXPECT_EQ(memcmp(&block->formatCopy, &format, sizeof format), 0);
    EXPECT_EQ(stream->Unsupported8(nullptr, 0, 0), RC_NOT_SUPPORTED);
    EXPECT_EQ(stream->Unsupported14(nullptr, 0), RC_NOT_SUPPORTED);

    // The display: a 352x288 RGB surface, positioned but not shown, and the
    // engine untouched.
    EXPECT_EQ(State().openStreamCount, 1);
    const vd::OverlayView overlay = vd::Overlay();
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(State().overlay.overlayDesc.dwWidth, 352u);
    EXPECT_EQ(State().overlay.overlayDesc.dwHeight, 288u);
    EXPECT_TRUE(SameRect(State().activeSrcRect, format.placement.overlaySrcRect));
    EXPECT_TRUE(SameRect(State().activeDstRect, format.placement.overlayDstRect));
    // A zero count shows that opening sends no run state at all; the engine is left for StartVideo
    // and CloseStream to change.
    EXPECT_EQ(vd::Driver().runStateCount, 0);
    EXPECT_EQ(vd::Driver().surfaceReadyCount, 1);
    CloseEverything({stream});
}

// The parameters are computed from the format already held in the block, and the new format is
// stored afterwards. On an open the block is still zero, so mode is 0 whatever the flags passed in
// say.
TEST_P(OpenTest, TheFirstOverlayParamsTakeTheirModeFromTheZeroedBlock) {
    StreamFormat format = records::Format();
    format.flags = 0x1; // would give mode 1 once stored
    vd::ClearTrace();
    StreamTable *stream = OpenOk(format);
    auto sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mode, 0);
    EXPECT_EQ(sent[0].pitch, static_cast<int32_t>(State().overlay.overlayDesc.lPitch));
    // The escape has a 32-bit field for the address, so the pointer is narrowed the same way
    // before comparing.
    EXPECT_EQ(sent[0].surfaceAddress,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vd::SurfaceOf(State().overlay.overlaySurface).pixels)))
        << "ESC_SET_OVERLAY carries the surface just described";
    // Each SetFormat's ESC_SET_OVERLAY sees the format it replaces.
    format.flags = 0x3;
    // The first call sends the mode of 0x1 and stores 0x3, the second sends that of 0x3 and stores
    // 0x101. The third call repeats the format only so that the mode of 0x101 can be seen.
    stream->SetFormat(stream, &format);
    format.flags = 0x101;
    stream->SetFormat(stream, &format);
    stream->SetFormat(stream, &format);
    sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].mode, 1) << "from flags 0x1";
    EXPECT_EQ(sent[2].mode, 0) << "from flags 0x3";
    EXPECT_EQ(sent[3].mode, 1) << "from flags 0x101";
    CloseEverything({stream});
}

TEST_P(OpenTest, TheSurfaceRequestFollowsThePixelFormat) {
    // Formats 1 and 2 lead to the same RGB request, with no bit count to tell them apart; 4 asks
    // for the YUY2 code and sets no RGB flag.
    const struct {
        uint32_t pixelFormat;
        DWORD flags;
        uint32_t fourCC; // as the virtual display made the surface
    } cases[] = {{1, DDPF_RGB, 0}, {2, DDPF_RGB, 0}, {4, DDPF_FOURCC, MAKEFOURCC('Y', 'U', 'Y', '2')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        // Each case needs a fresh boot. A request keeps members left by an earlier description, so
        // without it the second case would find the first surface's bit count where 0 is expected.
        Boot(Configured());
        table = Open();
        // A refused creation leaves the request in overlayDesc to be read; a
        // refusal that is not about the pixel format is not asked again.
        vd::FailCall(CallId::CreateSurface);
        vd::ClearTrace();
        const StreamFormat format = records::Format(c.pixelFormat, records::Placement(320, 240));
        StreamTable *stream = nullptr;
        EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_OVERLAY_FAILED);
        const DDSURFACEDESC &desc = State().overlay.overlayDesc;
        // 108 and 32 are the sizes of the 32-bit DDSURFACEDESC and of DDPIXELFORMAT, which
        // DirectDraw expects the caller to fill in.
        EXPECT_EQ(desc.dwSize, 108u);
        EXPECT_EQ(desc.dwFlags, 0x1007u);
        EXPECT_EQ(desc.ddsCaps.dwCaps, 0x80u);
        EXPECT_EQ(desc.dwWidth, 320u);
        EXPECT_EQ(desc.dwHeight, 240u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwSize, 32u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, c.flags);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, c.fourCC);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 0u) << "no bit count is asked for";
        EXPECT_EQ(CountCalls(CallId::CreateSurface), 1);
        // Forgets the refused attempt, so the count below covers only the creations of the
        // successful open.
        vd::ClearTrace();
        stream = OpenOk(format);
        EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).fourCC, c.fourCC);
        EXPECT_EQ(CountCalls(CallId::CreateSurface), Documented() && c.fourCC == 0 ? 2 : 1)
            << "only RGB is asked again";
        CloseEverything({stream});
    }
}

// The request keeps what the last description left in its other members: an
// RGB request after a YUY2 surface carries that surface's bit count, not the
// 5-6-5 layout, and is still asked again with it.
TEST_P(OpenTest, AnRgbRequestLeftWithAnotherLayoutIsAskedAgainIn565) {
    StreamTable *stream = OpenOk(records::Format(4));
    CloseEverything({stream});
    // The driver has been closed and opened again, so the next open creates a surface and does not
    // duplicate one, yet overlayDesc still holds what the YUY2 surface was described with.
    table = Open();
    vd::ClearTrace();
    stream = OpenOk(records::Format(2));
    EXPECT_EQ(CountCalls(CallId::CreateSurface), Documented() ? 2 : 1);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.fourCC, 0u);
    EXPECT_EQ(surface.bitsPerPixel, 16u);
    CloseEverything({stream});
}

// The cases fix the order of the checks as well as their codes: null pointers first, then the
// size, then the pixel format. A format wrong in both size and pixel format gives RC_BAD_SIZE, and
// with a null table as well it gives RC_NULL_POINTER.
TEST_F(StreamTest, RefusedArgumentsAllocateNothing) {
    const StreamFormat good = records::Format();
    StreamFormat wrongSize = good;
    wrongSize.size = 432;
    StreamFormat unchosen = good;
    unchosen.pixelFormat = 7; // what negotiation answers when the host did not choose
    StreamFormat both = wrongSize;
    both.pixelFormat = 3;
    // A recognisable value that is never dereferenced; finding it unchanged afterwards shows that
    // a refused open does not write to the host's variable.
    StreamTable *untouched = reinterpret_cast<StreamTable *>(0x55);
    const struct {
        DriverTable *table;
        const StreamFormat *format;
        StreamTable **out;
        int32_t rc;
    } cases[] = {
        {nullptr, &good, &untouched, RC_NULL_POINTER},
        {table, nullptr, &untouched, RC_NULL_POINTER},
        {table, &good, nullptr, RC_NULL_POINTER},
        {nullptr, &both, &untouched, RC_NULL_POINTER},
        {table, &wrongSize, &untouched, RC_BAD_SIZE},
        {table, &both, &untouched, RC_BAD_SIZE},
        {table, &unchosen, &untouched, RC_BAD_PIXEL_FORMAT},
    };
    vd::ClearTrace();
    for (const auto &c : cases) {
        EXPECT_EQ(table->OpenStream(c.table, c.format, c.out), c.rc);
    }
    // These values lie around and between the accepted 1, 2 and 4, with the largest 32-bit value
    // added to catch a signed comparison.
    for (uint32_t pixelFormat : {0u, 3u, 5u, 8u, 0xFFFFFFFFu}) {
        StreamFormat format = good;
        format.pixelFormat = pixelFormat;
        EXPECT_EQ(table->OpenStream(table, &format, &untouched), RC_BAD_PIXEL_FORMAT) << pixelFormat;
    }
    EXPECT_TRUE(vd::Trace().empty()) << "nothing is allocated or called";
    EXPECT_EQ(untouched, reinterpret_cast<StreamTable *>(0x55));
    EXPECT_EQ(State().openStreamCount, 0);
    // The driver table's size word is not looked at.
    table->size = 0;
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &good, &stream), RC_OK);
    table->size = 32;
    CloseEverything({stream});
}

TEST_P(OpenTest, ASecondStreamSharesTheSurfaceAtItsSizeAndHidesTheOverlay) {
    StreamTable *first = OpenOk(records::Format(2, records::Placement(352, 288)));
    // The overlay is shown first, so that finding it hidden after the second open proves that the
    // open hid it.
    first->ShowOverlay(first);
    ASSERT_TRUE(vd::Overlay().visible);
    IDirectDrawSurface *earlier = State().overlay.overlaySurface;
    const uint8_t *pixels = vd::Overlay().surface.pixels;
    vd::ClearTrace();
    const StreamFormat secondFormat = records::Format(4, records::Placement(160, 120, 10, 20));
    StreamTable *second = OpenOk(secondFormat);
    // The replaced interface is released as the very last step, after the duplicate has been
    // described and placed. Until then a failing open can still fall back on it, which the
    // Held::Earlier rows below depend on.
    Steps_t expected = OpenSteps({CallId::DuplicateSurface});
    expected.push_back(CallId::SurfaceRelease);
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(vd::TraceOf(CallId::GetSurfaceDesc).at(0).object, State().overlay.overlaySurface)
        << "the duplicate is described";
    EXPECT_EQ(vd::TraceOf(CallId::UpdateOverlay).at(0).object, State().overlay.overlaySurface)
        << "the duplicate is placed";
    EXPECT_EQ(vd::TraceOf(CallId::SurfaceRelease).at(0).object, earlier)
        << "the interface the duplicate replaced is given up";
    EXPECT_NE(State().overlay.overlaySurface, earlier);

    // One surface for both, at the first size and format; the new placement, hidden.
    EXPECT_EQ(State().openStreamCount, 2);
    // Two interfaces over one surface: one creation, one duplicate, and the same pixel address.
    // The second stream's request for YUY2 at 160x120 is not applied to the surface; only its
    // placement takes effect.
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 1);
    EXPECT_EQ(vd::DuplicateCount(), 1);
    EXPECT_EQ(vd::Live().surfaces, 2) << "the primary and one overlay interface";
    const vd::OverlayView overlay = vd::Overlay();
    EXPECT_EQ(overlay.surface.pixels, pixels);
    EXPECT_EQ(overlay.surface.width, 352u);
    EXPECT_EQ(overlay.surface.fourCC, 0u);
    EXPECT_EQ(State().overlay.overlayDesc.dwWidth, 352u);
    EXPECT_FALSE(overlay.visible);
    EXPECT_TRUE(SameRect(State().activeDstRect, secondFormat.placement.overlayDstRect));

    // The first stream works on the same overlay.
    EXPECT_EQ(first->ShowOverlay(first), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    EXPECT_TRUE(SameRect(vd::Overlay().dst, secondFormat.placement.overlayDstRect));

    // Closing one stream stops the engine and hides the overlay for both.
    first->StartVideo(first);
    EXPECT_EQ(second->CloseStream(second), RC_OK);
    EXPECT_FALSE(vd::Overlay().visible);
    EXPECT_FALSE(vd::Driver().running);
    EXPECT_EQ(State().openStreamCount, 1);
    EXPECT_EQ(table->CloseDriver(table), RC_STREAMS_OPEN);
    EXPECT_EQ(first->ShowOverlay(first), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    CloseEverything({first});
}

// The surface belongs to the driver and not to a stream: it outlives the last CloseStream and goes
// with CloseDriver. An open in between therefore takes the duplicate path even though no stream is
// open.
TEST_P(OpenTest, OpenAfterEveryStreamClosedDuplicatesTheSurfaceLeftBehind) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(352, 288)));
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(State().openStreamCount, 0);
    EXPECT_NE(State().overlay.overlaySurface, nullptr) << "closing a stream keeps the surface";
    // The one block left is the driver table.
    EXPECT_EQ(vd::Live().blocks, 1) << "the stream block is freed";
    stream = OpenOk(records::Format(2, records::Placement(160, 120)));
    EXPECT_EQ(vd::DuplicateCount(), 1);
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 1);
    const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
    EXPECT_EQ(surface.width, 352u) << "the size the new format asks for is not used";
    EXPECT_EQ(surface.height, 288u);
    EXPECT_EQ(vd::Live().surfaces, 2);
    CloseEverything({stream});
}

TEST_P(OpenTest, CloseStreamStopsHidesAndFreesTheBlock) {
    StreamTable *stream = OpenOk();
    stream->ShowOverlay(stream);
    stream->StartVideo(stream);
    // Read before the close, because the block that holds the handle is freed by it.
    const HGLOBAL handle = zel::BlockOf(stream)->blockHandle;
    vd::ScriptStatus({STATUS_VBLANK});
    vd::ClearTrace();
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    // The status is polled twice, with clock reads around each poll, before the engine is stopped.
    // Then the overlay is hidden, and the block goes last.
    const Steps_t expected = {CallId::timeGetTime,  ESC_POLL_STATUS,     CallId::timeGetTime, CallId::timeGetTime,
                              ESC_POLL_STATUS,      CallId::timeGetTime, ESC_SET_RUN_STATE,   CallId::UpdateOverlay,
                              CallId::GlobalUnlock, CallId::GlobalFree};
    EXPECT_EQ(Steps(), expected);
    const auto &trace = vd::Trace();
    // The indexes follow the list above: 6 is ESC_SET_RUN_STATE, 7 is UpdateOverlay, and 8 and 9
    // are the unlock and the free, which must both name the saved handle.
    EXPECT_EQ(vd::InputAs<uint32_t>(trace[6]), 1u) << "stopped";
    EXPECT_NE(trace[7].detail.find("flags=0x80200"), std::string::npos) << "hidden: " << trace[7].detail;
    char text[32];
    snprintf(text, sizeof text, "%p", handle);
    EXPECT_EQ(trace[8].detail, text);
    EXPECT_EQ(trace[9].detail, text);
    EXPECT_FALSE(vd::Overlay().visible);
    EXPECT_FALSE(vd::Driver().running);
    EXPECT_EQ(State().openStreamCount, 0);
    EXPECT_NE(vd::PrimaryDestKey().dwColorSpaceLowValue, 0u) << "the key stays on the primary surface";
    CloseEverything({});
}

TEST_P(OpenTest, CloseDriverRefusesWhileAStreamIsOpen) {
    StreamTable *stream = OpenOk();
    EXPECT_EQ(table->CloseDriver(table), RC_STREAMS_OPEN);
    EXPECT_EQ(vd::Live().surfaces, 2) << "nothing is released";
    CloseEverything({stream});
}

// CloseDriver gives up the overlay surface, so the next open has nothing to duplicate and creates
// one: two creations in all and no duplicate.
TEST_P(OpenTest, OpenStreamAfterAReopenCreatesAFreshSurface) {
    StreamTable *stream = OpenOk();
    CloseEverything({stream});
    table = Open();
    stream = OpenOk();
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 2);
    EXPECT_EQ(vd::DuplicateCount(), 0);
    CloseEverything({stream});
}

// ---- Each platform call inside OpenStream failing in turn ----

enum class Held { None, Earlier, Obtained }; // what overlaySurface holds after the failure

// One row names the call to fail and what must be true afterwards. An rc of RC_OK means that
// OpenStream ignores that failure, as it does for both escapes and for the colour key.
struct OpenFault {
    bool duplicate; // a stream is already open, so the surface is duplicated
    CallId call;
    int nth; // which call of that name inside the open
    int32_t rc;
    Held held;
    bool documentedOnly = false; // a call only a documented DirectDraw is made
    vd::Personality personality = vd::Personality::Default;
    // GoogleTest finds this by argument lookup and uses it to name the row in failure messages;
    // without it the parameter would be printed as raw bytes.
    friend void PrintTo(const OpenFault &f, std::ostream *os) {
        *os << PersonalityName(f.personality) << ", " << (f.duplicate ? "duplicate, " : "create, ")
            << vd::CallName(f.call) << " #" << f.nth;
    }
};

class OpenFaultTest : public StreamTest, public ::testing::WithParamInterface<OpenFault> {
  protected:
    // The parameter here is a whole row, so the personality to boot with has to be taken out of
    // it.
    vd::Personality DisplayPersonality() const override { return GetParam().personality; }
};

TEST_P(OpenFaultTest, GivesItsCodeAndLeavesNothingBehind) {
    const OpenFault &f = GetParam();
    // Opened before the fault is armed, so nth counts from the open under test and not from this
    // one.
    StreamTable *first = f.duplicate ? OpenOk() : nullptr;
    IDirectDrawSurface *earlier = State().overlay.overlaySurface;
    // Copied by value, since a failing open may overwrite overlayDesc and has to restore it while
    // another stream uses the surface.
    const DDSURFACEDESC described = State().overlay.overlayDesc;
    const vd::LiveObjects before = vd::Live();

    vd::FailCall(f.call, f.nth);
    StreamTable *stream = reinterpret_cast<StreamTable *>(0x55);
    const StreamFormat format = records::Format();
    EXPECT_EQ(table->OpenStream(table, &format, &stream), f.rc);
    vd::ClearFaults();
    ASSERT_GE(vd::TraceOf(f.call).size(), static_cast<size_t>(f.nth)) << "the fault was reached";

    if (f.rc != RC_OK) {
        EXPECT_EQ(stream, reinterpret_cast<StreamTable *>(0x55)) << "the host's variable is not written";
        EXPECT_EQ(State().openStreamCount, f.duplicate ? 1 : 0);
        EXPECT_EQ(vd::Live().blocks, before.blocks) << "the stream block is freed";
        switch (f.held) {
        case Held::None: EXPECT_EQ(State().overlay.overlaySurface, nullptr); break;
        case Held::Earlier:
            EXPECT_EQ(State().overlay.overlaySurface, earlier);
            EXPECT_EQ(memcmp(&State().overlay.overlayDesc, &described, sizeof described), 0)
                << "the open stream's surface is described as it was";
            break;
        // Reached by the create rows where GetSurfaceDesc, Lock or Unlock fails: the new surface
        // stays in the state although no stream is open, and the next open duplicates it. A
        // failing UpdateOverlay releases the new surface instead, hence its Held::None.
        case Held::Obtained:
            EXPECT_NE(State().overlay.overlaySurface, nullptr);
            EXPECT_NE(State().overlay.overlaySurface, earlier);
            break;
        }
        const int overlayInterfaces = State().overlay.overlaySurface != nullptr ? 1 : 0;
        // The 1 is the primary surface, so the total is 1 after Held::None and 2 after the other
        // outcomes. A failed duplicate that was not released would make it 3.
        EXPECT_EQ(vd::Live().surfaces, 1 + overlayInterfaces) << "one interface at most over the overlay";
        // A lock the display kept is given back before the next open shares the surface.
        stream = OpenOk();
    } else {
        EXPECT_EQ(State().openStreamCount, f.duplicate ? 2 : 1);
    }
    EXPECT_EQ(vd::UseAfterRelease(), 0);
    std::vector<StreamTable *> open;
    // In the create rows first is null, so only the streams that exist are collected for closing.
    for (StreamTable *s : {first, stream}) {
        if (s != nullptr) {
            open.push_back(s);
        }
    }
    // Besides being visible, the overlay must still be lockable through the first stream and give
    // the memory of the surface now in the state, which would differ if a failed open had left a
    // stale address.
    if (first != nullptr) {
        EXPECT_EQ(first->ShowOverlay(first), RC_OK);
        EXPECT_TRUE(vd::Overlay().visible) << "the open stream still has its overlay";
        LockInfo info{};
        EXPECT_EQ(first->Lock(first, &info), RC_OK);
        EXPECT_EQ(info.surfaceAddress, vd::SurfaceOf(State().overlay.overlaySurface).pixels);
        EXPECT_EQ(first->Unlock(first), RC_OK);
    }
    for (StreamTable *s : open) {
        EXPECT_EQ(s->CloseStream(s), RC_OK);
    }
    CloseEverything({});
}

// The calls of an open in their order; the format is RGB, so a documented
// DirectDraw is asked twice for the surface, and then locked once for its
// address.
const OpenFault openFaultRows[] = {
    {false, CallId::GlobalAlloc, 1, RC_NO_MEMORY, Held::None},
    {false, CallId::GlobalLock, 1, RC_NO_MEMORY, Held::None},
    {false, CallId::CreateSurface, 1, RC_OVERLAY_FAILED, Held::None},
    {false, CallId::CreateSurface, 2, RC_OVERLAY_FAILED, Held::None, true},
    {false, CallId::GetSurfaceDesc, 1, RC_OVERLAY_FAILED, Held::Obtained},
    {false, CallId::Lock, 1, RC_OVERLAY_FAILED, Held::Obtained, true},
    {false, CallId::Unlock, 1, RC_OVERLAY_FAILED, Held::Obtained, true},
    {false, CallId::ExtEscape, 1, RC_OK, Held::Obtained},
    {false, CallId::SetColorKey, 1, RC_OK, Held::Obtained},
    {false, CallId::UpdateOverlay, 1, RC_OVERLAY_FAILED, Held::None},
    {false, CallId::ExtEscape, 2, RC_OK, Held::Obtained},
    {true, CallId::GlobalAlloc, 1, RC_NO_MEMORY, Held::Earlier},
    {true, CallId::GlobalLock, 1, RC_NO_MEMORY, Held::Earlier},
    {true, CallId::DuplicateSurface, 1, RC_OVERLAY_FAILED, Held::Earlier},
    // A duplicate that cannot be described goes; the open stream keeps its own.
    {true, CallId::GetSurfaceDesc, 1, RC_OVERLAY_FAILED, Held::Earlier},
    {true, CallId::Lock, 1, RC_OVERLAY_FAILED, Held::Earlier, true},
    {true, CallId::Unlock, 1, RC_OVERLAY_FAILED, Held::Earlier, true},
    {true, CallId::ExtEscape, 1, RC_OK, Held::Obtained},
    {true, CallId::SetColorKey, 1, RC_OK, Held::Obtained},
    {true, CallId::UpdateOverlay, 1, RC_OVERLAY_FAILED, Held::Earlier},
    {true, CallId::ExtEscape, 2, RC_OK, Held::Obtained},
};

// GoogleTest allows only letters, digits and underscores in these names, so a class prefix is cut
// off: A::Lock becomes Lock. With no colon, rfind gives npos, and adding 1 wraps to 0, which keeps
// the whole name. The number at the end keeps the two ExtEscape rows apart.
INSTANTIATE_TEST_SUITE_P(EveryCall, OpenFaultTest, ::testing::ValuesIn(InEachPersonality(openFaultRows)),
                         [](const auto &p) {
                             std::string call = vd::CallName(p.param.call);
                             return std::string(PersonalityName(p.param.personality)) +
                                    (p.param.duplicate ? "_Duplicate_" : "_Create_") +
                                    call.substr(call.rfind(':') + 1) + std::to_string(p.param.nth);
                         });

// A second stream that cannot be opened leaves the first as it was: the
// lock it holds still copies into the surface the display shows, and its
// next lock hands out the same memory with the frame in it.
TEST_F(StreamTest, AFailedSecondOpenLeavesTheFirstStreamsLockWorking) {
    StreamTable *first = OpenOk(records::Format(2, records::Placement(16, 4)));
    LockInfo info{};
    ASSERT_EQ(first->Lock(first, &info), RC_OK);
    // Armed after the first stream is open, so it hits the description of the duplicate while the
    // first stream holds its lock.
    vd::FailCall(CallId::GetSurfaceDesc);
    StreamTable *second = nullptr;
    const StreamFormat format = records::Format();
    EXPECT_EQ(table->OpenStream(table, &format, &second), RC_OVERLAY_FAILED);
    const uint16_t frame[16 * 4] = {0x1234, 0x5678, 0x9ABC};
    const ZelRect whole{0, 0, 16, 4};
    // This uses the LockInfo obtained before the failed open, so its address and pitch must still
    // be right. A row is 16 two-byte pixels, hence the source pitch of 32.
    EXPECT_EQ(first->CopyToSurface(first, frame, 32, &whole, &info, &whole), RC_OK);
    EXPECT_EQ(first->Unlock(first), RC_OK);
    const vd::SurfaceView shown = vd::SurfaceOf(State().overlay.overlaySurface);
    // 32 bytes is the first row only, which holds the three pixels that are not zero.
    EXPECT_EQ(memcmp(shown.pixels, frame, 32), 0) << "the frame is in the surface";
    LockInfo again{};
    ASSERT_EQ(first->Lock(first, &again), RC_OK);
    EXPECT_EQ(again.surfaceAddress, info.surfaceAddress);
    EXPECT_EQ(again.pitch, info.pitch);
    EXPECT_EQ(first->Unlock(first), RC_OK);
    CloseEverything({first});
}

// A second stream whose duplicate the display would not describe leaves the
// first as it was, down to how its memory is reached: on a display that
// gives it only under the surface's own lock, the first stream's next Lock
// takes that lock, and its frame is written under it. Found by the fuzz
// target.
TEST_P(OpenTest, AFailedSecondOpenLeavesHowTheFirstReachesItsMemory) {
    StreamTable *first = OpenOk(records::Format(2, records::Placement(16, 4)));
    vd::FailCall(CallId::GetSurfaceDesc);
    StreamTable *second = nullptr;
    const StreamFormat format = records::Format();
    EXPECT_EQ(table->OpenStream(table, &format, &second), RC_OVERLAY_FAILED);
    LockInfo info{};
    ASSERT_EQ(first->Lock(first, &info), RC_OK);
    EXPECT_EQ(vd::SurfaceOf(State().overlay.overlaySurface).locked, Documented())
        << "the surface's own lock, where the memory lies only under it";
    const uint16_t frame[16 * 4] = {0x1234, 0x5678, 0x9ABC};
    const ZelRect whole{0, 0, 16, 4};
    EXPECT_EQ(first->CopyToSurface(first, frame, 32, &whole, &info, &whole), RC_OK);
    EXPECT_EQ(first->Unlock(first), RC_OK);
    EXPECT_EQ(vd::UnlockedWrites(), 0);
    CloseEverything({first});
}

// The block has a handle but was never locked, so it is freed with no GlobalUnlock, and the open
// ends before any surface call.
TEST_F(StreamTest, AFailedLockOfTheNewBlockFreesIt) {
    vd::FailCall(CallId::GlobalLock);
    vd::ClearTrace();
    const StreamFormat format = records::Format();
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_NO_MEMORY);
    const Steps_t expected = {CallId::GlobalAlloc, CallId::GlobalLock, CallId::GlobalFree};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(vd::Live().blocks, 1) << "only the driver table";
    CloseEverything({});
}

TEST_P(OpenTest, AFailedApplyFormatLeavesWhatItDidBeforeItFailed) {
    vd::FailCall(CallId::UpdateOverlay);
    StreamFormat format = records::Format();
    // With 0x100 set, the key that reaches the primary surface is the format's own colorKey,
    // 0x1234.
    format.flags = 0x100;
    format.colorKey = 0x1234;
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_OVERLAY_FAILED);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, 0x1234u);
    EXPECT_TRUE(SameRect(State().activeDstRect, format.placement.overlayDstRect));
    // ESC_SET_OVERLAY comes after UpdateOverlay, so one being sent shows that the failed placement
    // does not cut the remaining steps short; the error is returned after them.
    EXPECT_EQ(OverlayParamsSent().size(), 1u);
    EXPECT_EQ(vd::Live().surfaces, 1) << "the surface it created is released";
    CloseEverything({});
}

} // namespace
