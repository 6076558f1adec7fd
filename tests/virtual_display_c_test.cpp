// The virtual display's public C controls: a configuration that makes no
// sense is refused with a message and changes nothing, one that does takes
// effect as the C++ controls would give it; the clock, the desktop painting,
// the screen and the call listener reach the same display.
#include <stdio.h>

#include <algorithm>

#include "demo_run.h"
#include "display/escape.h"
#include "fixture.h"
#include "records.h"
#include "virtual_display.h"
#include "virtual_display/control.h"
#include "y4m_writer.h"

namespace {

ZelVdConfig Default() {
    ZelVdConfig config;
    zelVdDefaultConfig(&config);
    return config;
}

ZelVdConfig Current() {
    ZelVdConfig config;
    zelVdGetConfig(&config);
    return config;
}

bool SameConfig(const ZelVdConfig &a, const ZelVdConfig &b) { return memcmp(&a, &b, sizeof a) == 0; }

// A boot through the C controls, the library reloaded first as the
// fixture's boot reloads it; the reset's code.
int32_t Reboot(const ZelVdConfig *config) {
    library::Reload();
    return zelVdReset(config);
}

// A record changed so that it makes no sense, the code that refuses it and
// what zelVdError() then says.
template <typename Record> struct Refusal {
    const char *what;
    void (*change)(Record &);
    int32_t code;
    const char *message;
};

template <typename Record>
void ExpectRefused(const Refusal<Record> &refusal, Record record, int32_t (*call)(const Record *)) {
    refusal.change(record);
    EXPECT_EQ(call(&record), refusal.code);
    EXPECT_NE(std::string(zelVdError()).find(refusal.message), std::string::npos) << zelVdError();
}

TEST_F(DisplayTest, TheDefaultConfigurationIsTheDisplayAsItBoots) {
    const ZelVdConfig config = Default();
    EXPECT_EQ(config.size, sizeof config);
    EXPECT_TRUE(SameConfig(config, Current()));
    const vd::Config boot;
    EXPECT_EQ(config.desktopWidth, boot.desktopWidth);
    EXPECT_EQ(config.displayBits, boot.info.displayBits);
    EXPECT_EQ(config.overlayMemory, boot.info.overlayMemory);
    EXPECT_EQ(config.pitchAlign, boot.pitchAlign);
    EXPECT_EQ(config.answerEscapes, 1u);
}

TEST_F(DisplayTest, AConfigurationThatMakesNoSenseIsRefusedAndChangesNothing) {
    // A display that differs from the default, with a painted pixel, to find unchanged.
    ZelVdConfig booted = Default();
    booted.desktopWidth = 640;
    booted.desktopHeight = 480;
    booted.displayBits = 32;
    ASSERT_EQ(zelVdReset(&booted), VD_OK) << zelVdError();
    const ZelRect spot{10, 10, 11, 11};
    zelVdFillDesktop(&spot, 0x123456);

    const Refusal<ZelVdConfig> cases[] = {
        {"depth 0", [](ZelVdConfig &c) { c.displayBits = 0; }, VD_BAD_CONFIG, "a depth of 0 bits"},
        {"depth 12", [](ZelVdConfig &c) { c.displayBits = 12; }, VD_BAD_CONFIG, "8, 16, 24 or 32"},
        {"depth 15", [](ZelVdConfig &c) { c.displayBits = 15; }, VD_BAD_CONFIG, "a depth of 15 bits"},
        {"depth 64", [](ZelVdConfig &c) { c.displayBits = 64; }, VD_BAD_CONFIG, "a depth of 64 bits"},
        {"alignment 0", [](ZelVdConfig &c) { c.pitchAlign = 0; }, VD_BAD_CONFIG, "pitchAlign of 0"},
        {"no width", [](ZelVdConfig &c) { c.desktopWidth = 0; }, VD_BAD_CONFIG, "a desktop of 0 x 768"},
        {"no height", [](ZelVdConfig &c) { c.desktopHeight = 0; }, VD_BAD_CONFIG, "a desktop of 1024 x 0"},
        {"beyond 32 bits",
         [](ZelVdConfig &c) {
             c.desktopWidth = 65536;
             c.desktopHeight = 65536;
         },
         VD_BAD_CONFIG, "more memory than a 32-bit process"},
        {"directDraw 2", [](ZelVdConfig &c) { c.directDraw = 2; }, VD_BAD_CONFIG, "a directDraw of 2"},
        {"reserved word", [](ZelVdConfig &c) { c.reserved[5] = 1; }, VD_BAD_CONFIG, "reserved word"},
        {"size word", [](ZelVdConfig &c) { c.size = 76; }, VD_BAD_SIZE, "size word is 76, not 80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c, Default(), zelVdReset);
        EXPECT_TRUE(SameConfig(Current(), booted));
        EXPECT_EQ(vd::ComposeScreen().At(10, 10), (vd::Rgb{0x12, 0x34, 0x56})) << "the desktop as it was";
    }
}

TEST_F(DisplayTest, AResetTakesTheConfigurationTheLibrarySees) {
    ZelVdConfig config = Default();
    config.desktopWidth = 800;
    config.desktopHeight = 600;
    config.displayBits = 8;
    config.modeWord = 2;
    config.extentA = 17;
    config.maxSurfaceWidth = 256;
    ASSERT_EQ(Reboot(&config), VD_OK) << zelVdError();
    EXPECT_TRUE(SameConfig(Current(), config));
    EXPECT_EQ(vd::Desktop().width, 800u);
    EXPECT_EQ(vd::Desktop().bitsPerPixel, 8u);

    DriverTable *table = Open();
    EXPECT_EQ(table->QueryStatus(table), QUERY_MODE_OFF) << "mode word 2 has bit 0 clear";
    StreamFormat answer{};
    answer.size = STREAM_FORMAT_SIZE;
    ASSERT_EQ(table->NegotiateFormat(table, 0, &answer, &answer), RC_OK);
    EXPECT_EQ(answer.capabilities.extentALess1, 16u);
    answer.pixelFormat = PIXEL_FORMAT_RGB_1;
    answer.placement = HostPlacement(260, 10, records::Rect(0, 0, 260, 10), records::Rect(0, 0, 260, 10));
    EXPECT_EQ(table->NegotiateFormat(table, REQ_PIXEL_FORMAT | REQ_PLACEMENT, &answer, &answer), RC_TOO_WIDE);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);

    // NULL boots the default display.
    ASSERT_EQ(zelVdReset(nullptr), VD_OK);
    EXPECT_TRUE(SameConfig(Current(), Default()));
}

// A mode change from C: one that makes no sense is refused as a reset
// would refuse it and changes nothing; one that does is the display's mode,
// the display driver's answer and the desktop, and loses every surface.
TEST_F(DisplayTest, AModeChangeFromCIsCheckedAsAResetIs) {
    ZelVdMode now;
    zelVdGetMode(&now);
    EXPECT_EQ(now.size, sizeof now);
    EXPECT_EQ(now.desktopWidth, 1024u);
    EXPECT_EQ(now.displayBits, 16u);
    const Refusal<ZelVdMode> refused[] = {
        {"depth 12", [](ZelVdMode &m) { m.displayBits = 12; }, VD_BAD_CONFIG, "8, 16, 24 or 32"},
        {"no width", [](ZelVdMode &m) { m.desktopWidth = 0; }, VD_BAD_CONFIG, "a desktop of 0 x 768"},
        {"beyond 32 bits",
         [](ZelVdMode &m) {
             m.desktopWidth = 65536;
             m.desktopHeight = 65536;
         },
         VD_BAD_CONFIG, "more memory than a 32-bit process"},
        {"reserved word", [](ZelVdMode &m) { m.reserved[1] = 1; }, VD_BAD_CONFIG, "reserved word"},
        {"size word", [](ZelVdMode &m) { m.size = 28; }, VD_BAD_SIZE, "size word is 28, not 32"},
    };
    const vd::Picture before = vd::ComposeScreen();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c, now, zelVdChangeMode);
        ZelVdMode after;
        zelVdGetMode(&after);
        EXPECT_EQ(memcmp(&after, &now, sizeof now), 0);
        EXPECT_EQ(vd::ComposeScreen().rgb, before.rgb);
    }
    EXPECT_EQ(zelVdChangeMode(nullptr), VD_NULL_POINTER);

    IDirectDraw *directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    DDSURFACEDESC request = records::PrimaryRequest();
    IDirectDrawSurface *primary = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&request, &primary, nullptr), DD_OK);
    ZelVdMode mode = now;
    mode.desktopWidth = 640;
    mode.desktopHeight = 400;
    mode.displayBits = 8;
    mode.overlayMemory = 12345;
    ASSERT_EQ(zelVdChangeMode(&mode), VD_OK) << zelVdError();
    ZelVdMode after;
    zelVdGetMode(&after);
    EXPECT_EQ(memcmp(&after, &mode, sizeof mode), 0);
    ZelVdConfig config;
    zelVdGetConfig(&config);
    EXPECT_EQ(config.displayBits, 8u);
    EXPECT_EQ(config.overlayMemory, 12345u);
    EXPECT_EQ(config.extentA, 640u);
    EXPECT_EQ(vd::Desktop().height, 400u);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    primary->Release();
    directDraw->Release();

    EXPECT_EQ(zelVdLoseSurfaces(0), VD_BAD_CONFIG);
    EXPECT_EQ(zelVdLoseSurfaces(VD_ALL_SURFACES | 4), VD_BAD_CONFIG);
    EXPECT_NE(std::string(zelVdError()).find("kinds 0x7"), std::string::npos) << zelVdError();
    EXPECT_EQ(zelVdLoseSurfaces(VD_OVERLAY_SURFACES), VD_OK);
}

// A reset is refused while the display's objects are held, as after a
// driver open that failed, which keeps its DirectDraw object for the next
// open: the refusal says why and changes nothing; an open and a close give
// the objects up, and the reset then goes ahead.
TEST_F(DisplayTest, AResetWhileTheDisplaysObjectsAreHeldIsRefusedAndChangesNothing) {
    const struct {
        const char *what;
        CallId fails; // the open's step that fails; Any: none, the driver stays open
        int32_t code;
    } cases[] = {
        {"after an open that failed at its cooperative level", CallId::SetCooperativeLevel, RC_DIRECTDRAW_FAILED},
        {"after an open that failed at its primary surface", CallId::CreateSurface, RC_DIRECTDRAW_FAILED},
        {"after an open that failed at its table", CallId::GlobalAlloc, RC_NO_MEMORY},
        {"with the driver open", CallId::Any, RC_OK},
    };
    ZelVdConfig other = Default();
    other.desktopWidth = 640;
    other.desktopHeight = 480;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Reboot(nullptr), VD_OK) << zelVdError();
        if (c.fails != CallId::Any) {
            vd::FailCall(c.fails);
        }
        DriverTable *table = nullptr;
        ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), c.code);
        const ZelVdConfig before = Current();
        const size_t traced = vd::Trace().size();
        EXPECT_EQ(zelVdReset(&other), VD_BUSY);
        EXPECT_NE(strstr(zelVdError(), "still held"), nullptr) << zelVdError();
        EXPECT_FALSE(vd::Reset());
        EXPECT_TRUE(SameConfig(Current(), before));
        EXPECT_EQ(vd::Trace().size(), traced);
        if (table == nullptr) {
            ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OK);
        }
        EXPECT_EQ(CountCalls(CallId::DirectDrawCreate), 1) << "the open reuses what the failed one left";
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        EXPECT_EQ(vd::UseAfterRelease(), 0);
        ASSERT_EQ(zelVdReset(&other), VD_OK) << zelVdError();
        EXPECT_EQ(Current().desktopWidth, 640u);
        ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OK);
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
        EXPECT_EQ(vd::UseAfterRelease(), 0);
    }
}

TEST_F(DisplayTest, TheDocumentedDirectDrawIsChosenThroughTheConfiguration) {
    ZelVdConfig config = Default();
    EXPECT_EQ(config.directDraw, VD_DIRECTDRAW_DEFAULT);
    config.directDraw = VD_DIRECTDRAW_DOCUMENTED;
    ASSERT_EQ(Reboot(&config), VD_OK) << zelVdError();
    EXPECT_TRUE(SameConfig(Current(), config));
    EXPECT_EQ(vd::CurrentConfig().personality, vd::Personality::Documented);

    // The library meets it: a bare RGB request refused, then asked in 5-6-5,
    // and the host's lock taken as the surface's own.
    DriverTable *table = Open();
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2);
    StreamTable *stream = nullptr;
    ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
    EXPECT_EQ(CountCalls(CallId::CreateSurface), 3) << "the primary, the bare request and the 5-6-5 one";
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    EXPECT_NE(info.surfaceAddress, nullptr);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(CountCalls(CallId::Lock), 2) << "the address probe at open, then the host's lock";
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
}

// A display that makes no YUY2 overlay, for a host's RGB fallback: chosen by
// the configuration, or by the environment for a host that is not changed,
// across its own resets (zel-play, which boots its display itself).
TEST_F(DisplayTest, ADisplayWithoutYuy2RefusesItsSurfaceAndTheHostOpensRgb) {
    ZelVdConfig config = Default();
    EXPECT_EQ(config.noYuy2, 0u);
    config.noYuy2 = 1;
    ASSERT_EQ(Reboot(&config), VD_OK) << zelVdError();
    EXPECT_TRUE(SameConfig(Current(), config));
    DriverTable *table = Open();
    StreamTable *stream = nullptr;
    const StreamFormat yuy2 = records::Format(PIXEL_FORMAT_YUY2), rgb = records::Format(PIXEL_FORMAT_RGB_2);
    EXPECT_EQ(table->OpenStream(table, &yuy2, &stream), RC_OVERLAY_FAILED);
    EXPECT_NE(Describe(vd::TraceOf(CallId::CreateSurface).back()).find("this display makes no YUY2 overlay"),
              std::string::npos);
    ASSERT_EQ(table->OpenStream(table, &rgb, &stream), RC_OK);
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);

    const std::string clip = testing::TempDir() + "zel_no_yuy2.y4m";
    ASSERT_TRUE(y4m::WriteClip(clip));
    const ShellRun played = RunShell(std::string("ZEL_VD_NO_YUY2=1 ") + ZEL_PLAY_PATH + " --fps 0 " + clip + " 2>&1");
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("\noverlay          RGB 5-6-5 32x16"), std::string::npos) << played.output;
    remove(clip.c_str());
}

// A host that keeps zelVdError()'s text as the header allows finds it whole
// across the library's calls into the display; kept past the next failure,
// as the header does not allow, it reads that failure's text, not freed
// memory (the sanitizer build sees any read of freed memory).
TEST_F(DisplayTest, TheErrorTextStaysValidUntilTheNextCallOfTheHeader) {
    ZelVdConfig bad = Default();
    bad.displayBits = 12;
    ASSERT_EQ(zelVdReset(&bad), VD_BAD_CONFIG);
    const char *kept = zelVdError();
    const std::string said = kept;
    DriverTable *table = Open();
    const StreamFormat format = records::Format();
    StreamTable *stream = nullptr;
    ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_EQ(std::string(kept), said);

    EXPECT_EQ(zelVdWriteScreenPng(nullptr), VD_NULL_POINTER);
    EXPECT_EQ(std::string(kept), zelVdError());
}

TEST_F(DisplayTest, TheVirtualClockAdvancesByItsStepAtEachReading) {
    ASSERT_EQ(zelVdUseVirtualClock(0xFFFFFFF0u, 16), VD_OK);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0u);
    EXPECT_EQ(timeGetTime(), 16u);
    EXPECT_EQ(zelVdUseVirtualClock(7, 0), VD_BAD_CONFIG) << "a clock that cannot advance";
    EXPECT_NE(std::string(zelVdError()), "");
    EXPECT_EQ(timeGetTime(), 32u) << "the clock as it was";
    zelVdUseRealClock();
    EXPECT_NE(timeGetTime(), 48u) << "the real clock again, not the virtual clock's next reading";
    zelVdUseVirtualClock(5, 1);
    ASSERT_EQ(zelVdReset(nullptr), VD_OK);
    EXPECT_NE(timeGetTime(), 5u) << "a reset goes back to the real clock";
}

// A host that plays for hours makes calls without end; the trace keeps the
// latest of them, in order, and no more than its limit.
TEST_F(DisplayTest, TheTraceKeepsTheLatestCallsWithinItsLimit) {
    ASSERT_EQ(zelVdUseVirtualClock(0, 1), VD_OK);
    const uint32_t readings = vd::TRACE_LIMIT * 2 + 3;
    for (uint32_t i = 0; i < readings; ++i) {
        timeGetTime();
    }
    const std::vector<vd::Call> &trace = vd::Trace();
    ASSERT_LE(trace.size(), vd::TRACE_LIMIT);
    ASSERT_GE(trace.size(), vd::TRACE_LIMIT / 2);
    EXPECT_EQ(trace.back().result, static_cast<long>(readings - 1)) << "the latest reading is kept";
    for (size_t i = 1; i < trace.size(); ++i) {
        ASSERT_EQ(trace[i].result, trace[i - 1].result + 1) << "in order, none missing, at " << i;
    }
}

TEST_F(DisplayTest, TheScreenShowsTheDesktopAsPaintedAndIsWrittenAsPng) {
    const ZelVdConfig display = Current();
    const ZelRect area{100, 50, 140, 70};
    zelVdFillDesktop(&area, 0xFF00FF);
    std::vector<uint8_t> rgb(static_cast<size_t>(display.desktopWidth) * display.desktopHeight * 3);
    ASSERT_EQ(zelVdReadScreen(rgb.data(), static_cast<uint32_t>(rgb.size())), VD_OK);
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * display.desktopWidth + x) * 3];
        return vd::Rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(100, 50), (vd::Rgb{255, 0, 255}));
    EXPECT_EQ(at(139, 69), (vd::Rgb{255, 0, 255}));
    EXPECT_NE(at(140, 69), (vd::Rgb{255, 0, 255})) << "right and bottom are exclusive";
    zelVdRestoreDesktop(&area);
    ASSERT_EQ(zelVdReadScreen(rgb.data(), static_cast<uint32_t>(rgb.size())), VD_OK);
    EXPECT_NE(at(100, 50), (vd::Rgb{255, 0, 255})) << "the wallpaper again";

    EXPECT_EQ(zelVdReadScreen(rgb.data(), static_cast<uint32_t>(rgb.size() - 1)), VD_SMALL_BUFFER);
    EXPECT_EQ(zelVdReadScreen(nullptr, 0), VD_NULL_POINTER);

    const std::string path = testing::TempDir() + "zel_vd_c_screen.png";
    ASSERT_EQ(zelVdWriteScreenPng(path.c_str()), VD_OK) << zelVdError();
    vd::Picture written;
    ASSERT_TRUE(vd::ReadPng(path, written));
    EXPECT_EQ(written.rgb, rgb);
    remove(path.c_str());
    EXPECT_EQ(zelVdWriteScreenPng("/nonexistent/folder/screen.png"), VD_WRITE_FAILED);
    EXPECT_NE(std::string(zelVdError()).find("/nonexistent/folder/screen.png"), std::string::npos) << zelVdError();
}

struct Heard {
    std::vector<ZelVdCall> calls;
    std::vector<std::string> names, descriptions;
};

TEST_F(DisplayTest, TheListenerHearsEveryCallWithTheWaitsTold) {
    DriverTable *table = Open();
    vd::UseVirtualClock(0, 1);
    vd::ClearTrace();
    Heard heard;
    zelVdSetCallListener(
        [](const ZelVdCall *call, void *context) {
            Heard &h = *static_cast<Heard *>(context);
            h.calls.push_back(*call);
            h.names.push_back(call->name);
            h.descriptions.push_back(call->description);
        },
        &heard);
    vd::ScriptStatus({STATUS_ACTIVE, STATUS_VBLANK, STATUS_ACTIVE, 0});
    zel::SetRunState(library::State().displayDc, 1);
    ASSERT_EQ(heard.calls.size(), vd::Trace().size());
    std::vector<uint32_t> polled;
    for (size_t i = 0; i < heard.calls.size(); ++i) {
        const vd::Call &call = vd::Trace()[i];
        EXPECT_EQ(heard.calls[i].size, sizeof(ZelVdCall));
        EXPECT_EQ(heard.names[i], vd::CallName(call.id));
        EXPECT_EQ(heard.descriptions[i], vd::Describe(call));
        const bool poll = call.id == CallId::ExtEscape && call.escape == ESC_POLL_STATUS;
        EXPECT_EQ(heard.calls[i].kind, poll                             ? VD_CALL_STATUS_POLL
                                       : call.id == CallId::timeGetTime ? VD_CALL_CLOCK
                                       : call.id == CallId::Sleep       ? VD_CALL_YIELD
                                                                        : VD_CALL_OTHER);
        if (poll) {
            polled.push_back(heard.calls[i].status);
        }
    }
    EXPECT_EQ(polled, (std::vector<uint32_t>{STATUS_ACTIVE, STATUS_VBLANK, STATUS_ACTIVE, 0}));
    // A yield between two polls of a wait, none after the poll that ends it.
    EXPECT_EQ(std::count_if(heard.calls.begin(), heard.calls.end(),
                            [](const ZelVdCall &c) { return c.kind == VD_CALL_YIELD; }),
              2);
    EXPECT_EQ(heard.names.back(), vd::CallName(CallId::ExtEscape)) << "the run state is set last";

    zelVdSetCallListener(nullptr, nullptr);
    const size_t heardBefore = heard.calls.size(), tracedBefore = vd::Trace().size();
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_GT(vd::Trace().size(), tracedBefore);
    EXPECT_EQ(heard.calls.size(), heardBefore) << "no listener, nothing heard";

    int count = 0;
    zelVdSetCallListener([](const ZelVdCall *, void *context) { ++*static_cast<int *>(context); }, &count);
    ASSERT_EQ(Reboot(nullptr), VD_OK);
    table = Open();
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_EQ(count, 0) << "a reset removes the listener";
}

// Not a DisplayTest: where each test runs in a process of its own (ctest),
// the display has not booted yet, and its first boot must not remove a
// listener set before it.
TEST(VirtualDisplayBoot, AListenerSetFirstHearsTheFirstCall) {
    int count = 0;
    zelVdSetCallListener([](const ZelVdCall *, void *context) { ++*static_cast<int *>(context); }, &count);
    timeGetTime();
    EXPECT_EQ(count, 1);
    zelVdSetCallListener(nullptr, nullptr);
}

} // namespace
