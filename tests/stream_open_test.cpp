// OpenStream: its checks, the order of its platform calls, the surface made
// or shared, every platform call failing in turn, and CloseStream.
#include "stream_fixture.h"

namespace {

using zel::driverState;
using Steps_t = std::vector<std::string>;

// The calls of an open, with the call that obtains the overlay surface.
Steps_t OpenSteps(const char *obtain) {
    return {"GlobalAlloc",
            "GlobalLock",
            obtain,
            "IDirectDrawSurface::GetSurfaceDesc",
            "ESC_SURFACE_READY",
            "IDirectDrawSurface::SetColorKey",
            "IDirectDrawSurface::UpdateOverlay",
            "ESC_SET_OVERLAY"};
}

TEST_F(StreamTest, OpenCreatesTheSurfaceThenDescribesAnnouncesKeysAndPlacesItHidden) {
    vd::ClearTrace();
    const StreamFormat format = formats::Format(2);
    StreamTable *stream = OpenOk(format);
    EXPECT_EQ(Steps(), OpenSteps("IDirectDraw::CreateSurface"));
    const auto &trace = vd::Trace();
    EXPECT_EQ(trace[0].detail, "flags=0x2042, bytes=508");
    EXPECT_EQ(trace[2].detail.rfind("dwFlags=0x1007, caps=0x80, 352x288, pixelFormat flags=0x40 fourCC=0x0", 0), 0u)
        << trace[2].detail;
    EXPECT_EQ(trace[3].object, driverState.overlaySurface);
    EXPECT_EQ(trace[5].object, driverState.primarySurface);
    EXPECT_NE(trace[6].detail.find("flags=0x80200"), std::string::npos) << "hidden: " << trace[6].detail;

    // The block: the table, its own handle, the key in effect and the format.
    zel::StreamBlock *block = zel::BlockOf(stream);
    EXPECT_EQ(stream->size, 64u);
    EXPECT_EQ(stream->zero, 0u);
    EXPECT_EQ(reinterpret_cast<long>(block->blockHandle), trace[0].result);
    EXPECT_EQ(block->colorKey, 0xF81Fu);
    EXPECT_EQ(memcmp(&block->formatCopy, &format, sizeof format), 0);
    EXPECT_EQ(stream->Unsupported8(nullptr, 0, 0), RC_NOT_SUPPORTED);
    EXPECT_EQ(stream->Unsupported14(nullptr, 0), RC_NOT_SUPPORTED);

    // The display: a 352x288 RGB surface, positioned but not shown, and the
    // engine untouched.
    EXPECT_EQ(driverState.openStreamCount, 1);
    const vd::OverlayView overlay = vd::Overlay();
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(driverState.overlayDesc.dwWidth, 352u);
    EXPECT_EQ(driverState.overlayDesc.dwHeight, 288u);
    EXPECT_TRUE(SameRect(driverState.activeSrcRect, format.placement.overlaySrcRect));
    EXPECT_TRUE(SameRect(driverState.activeDstRect, format.placement.overlayDstRect));
    EXPECT_EQ(vd::Driver().runStateCount, 0);
    EXPECT_EQ(vd::Driver().surfaceReadyCount, 1);
    CloseEverything({stream});
}

TEST_F(StreamTest, TheFirstOverlayParamsTakeTheirModeFromTheZeroedBlock) {
    StreamFormat format = formats::Format();
    format.flags = 0x1; // would give mode 1 once stored
    vd::ClearTrace();
    StreamTable *stream = OpenOk(format);
    auto sent = OverlayParamsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mode, 0);
    EXPECT_EQ(sent[0].pitch, static_cast<int32_t>(driverState.overlayDesc.lPitch));
    EXPECT_EQ(sent[0].surfaceAddress,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vd::SurfaceOf(driverState.overlaySurface).pixels)))
        << "escape 6 carries the surface just described";
    // Each SetFormat's escape 6 sees the format it replaces.
    format.flags = 0x3;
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

TEST_F(StreamTest, TheSurfaceRequestFollowsThePixelFormat) {
    const struct {
        uint32_t pixelFormat;
        DWORD flags;
        uint32_t fourCC; // as the virtual display made the surface
    } cases[] = {{1, DDPF_RGB, 0}, {2, DDPF_RGB, 0}, {4, DDPF_FOURCC, MAKEFOURCC('Y', 'U', 'Y', '2')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        Boot(vd::Config{});
        table = Open();
        // A refused creation leaves the request in overlayDesc to be read.
        vd::FailCall("IDirectDraw::CreateSurface");
        const StreamFormat format = formats::Format(c.pixelFormat, formats::Placement(320, 240));
        StreamTable *stream = nullptr;
        EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_OVERLAY_FAILED);
        const DDSURFACEDESC &desc = driverState.overlayDesc;
        EXPECT_EQ(desc.dwSize, 108u);
        EXPECT_EQ(desc.dwFlags, 0x1007u);
        EXPECT_EQ(desc.ddsCaps.dwCaps, 0x80u);
        EXPECT_EQ(desc.dwWidth, 320u);
        EXPECT_EQ(desc.dwHeight, 240u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwSize, 32u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, c.flags);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, c.fourCC);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 0u) << "no bit count is asked for";
        stream = OpenOk(format);
        EXPECT_EQ(vd::SurfaceOf(driverState.overlaySurface).fourCC, c.fourCC);
        CloseEverything({stream});
    }
}

TEST_F(StreamTest, RefusedArgumentsAllocateNothing) {
    const StreamFormat good = formats::Format();
    StreamFormat wrongSize = good;
    wrongSize.size = 432;
    StreamFormat unchosen = good;
    unchosen.pixelFormat = 7; // what negotiation answers when the host did not choose
    StreamFormat both = wrongSize;
    both.pixelFormat = 3;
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
    for (uint32_t pixelFormat : {0u, 3u, 5u, 8u, 0xFFFFFFFFu}) {
        StreamFormat format = good;
        format.pixelFormat = pixelFormat;
        EXPECT_EQ(table->OpenStream(table, &format, &untouched), RC_BAD_PIXEL_FORMAT) << pixelFormat;
    }
    EXPECT_TRUE(vd::Trace().empty()) << "nothing is allocated or called";
    EXPECT_EQ(untouched, reinterpret_cast<StreamTable *>(0x55));
    EXPECT_EQ(driverState.openStreamCount, 0);
    // The driver table's size word is not looked at.
    table->size = 0;
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &good, &stream), RC_OK);
    table->size = 32;
    CloseEverything({stream});
}

TEST_F(StreamTest, ASecondStreamSharesTheSurfaceAtItsSizeAndHidesTheOverlay) {
    StreamTable *first = OpenOk(formats::Format(2, formats::Placement(352, 288)));
    first->ShowOverlay(first);
    ASSERT_TRUE(vd::Overlay().visible);
    IDirectDrawSurface *earlier = driverState.overlaySurface;
    const uint8_t *pixels = vd::Overlay().surface.pixels;
    vd::ClearTrace();
    const StreamFormat secondFormat = formats::Format(4, formats::Placement(160, 120, 10, 20));
    StreamTable *second = OpenOk(secondFormat);
    Steps_t expected = OpenSteps("IDirectDraw::DuplicateSurface");
    expected.push_back("IDirectDrawSurface::Release");
    EXPECT_EQ(Steps(), expected);
    const auto &trace = vd::Trace();
    EXPECT_EQ(trace[3].object, driverState.overlaySurface) << "the duplicate is described";
    EXPECT_EQ(trace[6].object, driverState.overlaySurface) << "the duplicate is placed";
    EXPECT_EQ(trace[8].object, earlier) << "the interface the duplicate replaced is given up";
    EXPECT_NE(driverState.overlaySurface, earlier);

    // One surface for both, at the first size and format; the new placement, hidden.
    EXPECT_EQ(driverState.openStreamCount, 2);
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 1);
    EXPECT_EQ(vd::DuplicateCount(), 1);
    EXPECT_EQ(vd::Live().surfaces, 2) << "the primary and one overlay interface";
    const vd::OverlayView overlay = vd::Overlay();
    EXPECT_EQ(overlay.surface.pixels, pixels);
    EXPECT_EQ(overlay.surface.width, 352u);
    EXPECT_EQ(overlay.surface.fourCC, 0u);
    EXPECT_EQ(driverState.overlayDesc.dwWidth, 352u);
    EXPECT_FALSE(overlay.visible);
    EXPECT_TRUE(SameRect(driverState.activeDstRect, secondFormat.placement.overlayDstRect));

    // The first stream works on the same overlay.
    EXPECT_EQ(first->ShowOverlay(first), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    EXPECT_TRUE(SameRect(vd::Overlay().dst, secondFormat.placement.overlayDstRect));

    // Closing one stream stops the engine and hides the overlay for both.
    first->StartVideo(first);
    EXPECT_EQ(second->CloseStream(second), RC_OK);
    EXPECT_FALSE(vd::Overlay().visible);
    EXPECT_FALSE(vd::Driver().running);
    EXPECT_EQ(driverState.openStreamCount, 1);
    EXPECT_EQ(table->CloseDriver(table), RC_STREAMS_OPEN);
    EXPECT_EQ(first->ShowOverlay(first), RC_OK);
    EXPECT_TRUE(vd::Overlay().visible);
    CloseEverything({first});
}

TEST_F(StreamTest, OpenAfterEveryStreamClosedDuplicatesTheSurfaceLeftBehind) {
    StreamTable *stream = OpenOk(formats::Format(2, formats::Placement(352, 288)));
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(driverState.openStreamCount, 0);
    EXPECT_NE(driverState.overlaySurface, nullptr) << "closing a stream keeps the surface";
    EXPECT_EQ(vd::Live().blocks, 1) << "the stream block is freed";
    stream = OpenOk(formats::Format(2, formats::Placement(160, 120)));
    EXPECT_EQ(vd::DuplicateCount(), 1);
    EXPECT_EQ(vd::OverlaySurfacesCreated(), 1);
    const vd::SurfaceView surface = vd::SurfaceOf(driverState.overlaySurface);
    EXPECT_EQ(surface.width, 352u) << "the size the new format asks for is not used";
    EXPECT_EQ(surface.height, 288u);
    EXPECT_EQ(vd::Live().surfaces, 2);
    CloseEverything({stream});
}

TEST_F(StreamTest, CloseStreamStopsHidesAndFreesTheBlock) {
    StreamTable *stream = OpenOk();
    stream->ShowOverlay(stream);
    stream->StartVideo(stream);
    const HGLOBAL handle = zel::BlockOf(stream)->blockHandle;
    vd::ScriptStatus({STATUS_VBLANK});
    vd::ClearTrace();
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    const Steps_t expected = {
        "timeGetTime",     "ESC_POLL_STATUS", "timeGetTime",       "timeGetTime",
        "ESC_POLL_STATUS", "timeGetTime",     "ESC_SET_RUN_STATE", "IDirectDrawSurface::UpdateOverlay",
        "GlobalUnlock",    "GlobalFree"};
    EXPECT_EQ(Steps(), expected);
    const auto &trace = vd::Trace();
    EXPECT_EQ(vd::InputAs<uint32_t>(trace[6]), 1u) << "stopped";
    EXPECT_NE(trace[7].detail.find("flags=0x80200"), std::string::npos) << "hidden: " << trace[7].detail;
    char text[32];
    snprintf(text, sizeof text, "%p", handle);
    EXPECT_EQ(trace[8].detail, text);
    EXPECT_EQ(trace[9].detail, text);
    EXPECT_FALSE(vd::Overlay().visible);
    EXPECT_FALSE(vd::Driver().running);
    EXPECT_EQ(driverState.openStreamCount, 0);
    EXPECT_NE(vd::PrimaryDestKey().dwColorSpaceLowValue, 0u) << "the key stays on the primary surface";
    CloseEverything({});
}

TEST_F(StreamTest, CloseDriverRefusesWhileAStreamIsOpen) {
    StreamTable *stream = OpenOk();
    EXPECT_EQ(table->CloseDriver(table), RC_STREAMS_OPEN);
    EXPECT_EQ(vd::Live().surfaces, 2) << "nothing is released";
    CloseEverything({stream});
}

TEST_F(StreamTest, OpenStreamAfterAReopenCreatesAFreshSurface) {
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

struct OpenFault {
    bool duplicate; // a stream is already open, so the surface is duplicated
    const char *call;
    int nth; // which call of that name inside the open
    int32_t rc;
    Held held;
    friend void PrintTo(const OpenFault &f, std::ostream *os) {
        *os << (f.duplicate ? "duplicate, " : "create, ") << f.call << " #" << f.nth;
    }
};

class OpenFaultTest : public StreamTest, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, GivesItsCodeAndLeavesNothingBehind) {
    const OpenFault &f = GetParam();
    StreamTable *first = f.duplicate ? OpenOk() : nullptr;
    IDirectDrawSurface *earlier = driverState.overlaySurface;
    const vd::LiveObjects before = vd::Live();

    vd::FailCall(f.call, f.nth);
    StreamTable *stream = reinterpret_cast<StreamTable *>(0x55);
    const StreamFormat format = formats::Format();
    EXPECT_EQ(table->OpenStream(table, &format, &stream), f.rc);
    vd::ClearFaults();
    ASSERT_EQ(vd::TraceOf(f.call).size() >= static_cast<size_t>(f.nth), true) << "the fault was reached";

    if (f.rc != RC_OK) {
        EXPECT_EQ(stream, reinterpret_cast<StreamTable *>(0x55)) << "the host's variable is not written";
        EXPECT_EQ(driverState.openStreamCount, f.duplicate ? 1 : 0);
        EXPECT_EQ(vd::Live().blocks, before.blocks) << "the stream block is freed";
        switch (f.held) {
        case Held::None: EXPECT_EQ(driverState.overlaySurface, nullptr); break;
        case Held::Earlier: EXPECT_EQ(driverState.overlaySurface, earlier); break;
        case Held::Obtained:
            EXPECT_NE(driverState.overlaySurface, nullptr);
            EXPECT_NE(driverState.overlaySurface, earlier);
            break;
        }
        const int overlayInterfaces = driverState.overlaySurface != nullptr ? 1 : 0;
        EXPECT_EQ(vd::Live().surfaces, 1 + overlayInterfaces) << "one interface at most over the overlay";
        stream = OpenOk(); // a later open succeeds
    } else {
        EXPECT_EQ(driverState.openStreamCount, f.duplicate ? 2 : 1);
    }
    if (first != nullptr) {
        EXPECT_EQ(first->ShowOverlay(first), RC_OK);
        EXPECT_TRUE(vd::Overlay().visible) << "the open stream still has its overlay";
        CloseEverything({first, stream});
    } else {
        CloseEverything({stream});
    }
}

const OpenFault openFaults[] = {
    {false, "GlobalAlloc", 1, RC_NO_MEMORY, Held::None},
    {false, "GlobalLock", 1, RC_NO_MEMORY, Held::None},
    {false, "IDirectDraw::CreateSurface", 1, RC_OVERLAY_FAILED, Held::None},
    {false, "IDirectDrawSurface::GetSurfaceDesc", 1, RC_OVERLAY_FAILED, Held::Obtained},
    {false, "ExtEscape", 1, RC_OK, Held::Obtained},
    {false, "IDirectDrawSurface::SetColorKey", 1, RC_OK, Held::Obtained},
    {false, "IDirectDrawSurface::UpdateOverlay", 1, RC_OVERLAY_FAILED, Held::None},
    {false, "ExtEscape", 2, RC_OK, Held::Obtained},
    {true, "GlobalAlloc", 1, RC_NO_MEMORY, Held::Earlier},
    {true, "GlobalLock", 1, RC_NO_MEMORY, Held::Earlier},
    {true, "IDirectDraw::DuplicateSurface", 1, RC_OVERLAY_FAILED, Held::Earlier},
    {true, "IDirectDrawSurface::GetSurfaceDesc", 1, RC_OVERLAY_FAILED, Held::Obtained},
    {true, "ExtEscape", 1, RC_OK, Held::Obtained},
    {true, "IDirectDrawSurface::SetColorKey", 1, RC_OK, Held::Obtained},
    {true, "IDirectDrawSurface::UpdateOverlay", 1, RC_OVERLAY_FAILED, Held::Earlier},
    {true, "ExtEscape", 2, RC_OK, Held::Obtained},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, OpenFaultTest, ::testing::ValuesIn(openFaults), [](const auto &p) {
    std::string call = p.param.call;
    return std::string(p.param.duplicate ? "Duplicate_" : "Create_") + call.substr(call.rfind(':') + 1) +
           std::to_string(p.param.nth);
});

TEST_F(StreamTest, AFailedLockOfTheNewBlockFreesIt) {
    vd::FailCall("GlobalLock");
    vd::ClearTrace();
    const StreamFormat format = formats::Format();
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_NO_MEMORY);
    const Steps_t expected = {"GlobalAlloc", "GlobalLock", "GlobalFree"};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(vd::Live().blocks, 1) << "only the driver table";
    CloseEverything({});
}

TEST_F(StreamTest, AFailedApplyFormatLeavesWhatItDidBeforeItFailed) {
    vd::FailCall("IDirectDrawSurface::UpdateOverlay");
    StreamFormat format = formats::Format();
    format.flags = 0x100;
    format.colorKey = 0x1234;
    StreamTable *stream = nullptr;
    EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_OVERLAY_FAILED);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, 0x1234u);
    EXPECT_TRUE(SameRect(driverState.activeDstRect, format.placement.overlayDstRect));
    EXPECT_EQ(OverlayParamsSent().size(), 1u);
    EXPECT_EQ(vd::Live().surfaces, 1) << "the surface it created is released";
    CloseEverything({});
}

} // namespace
