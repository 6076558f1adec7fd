// What a host developer reads of the platform's calls: every refusal says
// why in numbers, the trace file holds every call across the host's resets,
// numbered as the environment's faults count them, and the grammar of those
// faults.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "stream_fixture.h"
#include "virtual_display.h"

namespace {

std::vector<std::string> Lines(const std::string &path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The last call of a function in the trace, as the trace describes it.
std::string LastDescribed(CallId id) {
    const std::vector<vd::Call> calls = vd::TraceOf(id);
    return calls.empty() ? "(no call)" : vd::Describe(calls.back());
}

// The limits a host meets, through the library as a host meets them, and a
// refusal or two made straight to the platform.
TEST_F(DisplayTest, ARefusalSaysWhyInNumbers) {
    auto withInfo = [](uint32_t maxSurfaceWidth, uint32_t overlayMemory, uint32_t pitchAlign = 64,
                       vd::Personality personality = vd::Personality::Default) {
        vd::Config config;
        config.info.maxSurfaceWidth = maxSurfaceWidth;
        config.info.overlayMemory = overlayMemory;
        config.pitchAlign = pitchAlign;
        config.personality = personality;
        return config;
    };
    const struct {
        const char *what;
        vd::Config config;
        uint32_t pixelFormat, width, height; // the stream opened, where width is not 0
        std::function<void()> call;          // else the call made
        CallId id;
        const char *said;
    } cases[] = {
        {"out of overlay memory", withInfo(2048, 1 << 20), PIXEL_FORMAT_YUY2, 1280, 720, nullptr, CallId::CreateSurface,
         "-> VDERR_OUTOFVIDEOMEMORY: 1843200 bytes asked, 1048576 free of 1048576 (1280x720 YUY2, rows of 2560 "
         "bytes)"},
        {"too wide", withInfo(1024, 4 << 20), PIXEL_FORMAT_YUY2, 1280, 720, nullptr, CallId::CreateSurface,
         "-> VDERR_TOOWIDE: 1280 pixels wide, the widest surface is 1024"},
        // 352 x 288 x 2 = 202752 bytes by the negotiation's count, which the
        // padded rows exceed.
        {"rows padded past the memory", withInfo(1024, 250000, 1024), PIXEL_FORMAT_RGB_2, 352, 288, nullptr,
         CallId::CreateSurface, "294912 bytes asked, 250000 free of 250000 (352x288 RGB, rows of 1024 bytes)"},
        {"an RGB layout not named", withInfo(1024, 4 << 20, 64, vd::Personality::Documented), PIXEL_FORMAT_RGB_2, 352,
         288, nullptr, CallId::CreateSurface, "an RGB overlay is named 16-bit 5-6-5"},
        {"a block freed twice", vd::Config{}, 0, 0, 0,
         [] {
             HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
             GlobalFree(block);
             GlobalFree(block);
         },
         CallId::GlobalFree, ": not the handle of a block: freed already, or never given"},
        {"a lost surface", vd::Config{}, 0, 0, 0,
         [] {
             IDirectDraw *directDraw = nullptr;
             IDirectDrawSurface *surface = nullptr;
             ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
             DDSURFACEDESC request = records::OverlayRequest(64, 48);
             ASSERT_EQ(directDraw->CreateSurface(&request, &surface, nullptr), DD_OK);
             vd::LoseSurfaces(vd::OVERLAY_SURFACES);
             DDSURFACEDESC desc = records::Description();
             surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
             surface->Release();
             directDraw->Release();
         },
         CallId::Lock,
         "-> DDERR_SURFACELOST: the surface lost its memory (another mode, a full-screen program): "
         "Restore it"},
        {"a device context not the display's", vd::Config{}, 0, 0, 0,
         [] {
             uint32_t mode = 0;
             ExtEscape(reinterpret_cast<HDC>(0x1234), ESC_GET_MODE, 0, nullptr, sizeof mode,
                       reinterpret_cast<LPSTR>(&mode));
         },
         CallId::ExtEscape, "-> -1: not a device context of the display"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Boot(c.config);
        if (c.width != 0) {
            DriverTable *table = Open();
            const StreamFormat format = records::Format(c.pixelFormat, records::Placement(c.width, c.height, 0, 0));
            StreamTable *stream = nullptr;
            if (table->OpenStream(table, &format, &stream) == RC_OK) {
                EXPECT_EQ(stream->CloseStream(stream), RC_OK);
            }
            EXPECT_EQ(table->CloseDriver(table), RC_OK);
            // The refusal is the first CreateSurface of an overlay.
            const std::vector<vd::Call> made = vd::TraceOf(c.id);
            ASSERT_GE(made.size(), 2u);
            EXPECT_NE(vd::Describe(made[1]).find(c.said), std::string::npos) << vd::Describe(made[1]);
        } else {
            c.call();
            EXPECT_NE(LastDescribed(c.id).find(c.said), std::string::npos) << LastDescribed(c.id);
        }
    }
}

TEST_F(DisplayTest, TheTraceFileHoldsEveryCallAcrossTheHostsResets) {
    const std::string path = testing::TempDir() + "zel_trace_file.txt";
    ASSERT_EQ(zelVdTraceFile(path.c_str()), VD_OK) << zelVdError();
    auto session = [&] {
        DriverTable *table = Open();
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    };
    session();
    ZelVdConfig config;
    zelVdDefaultConfig(&config);
    config.desktopWidth = 640;
    config.desktopHeight = 480;
    ASSERT_EQ(zelVdReset(&config), VD_OK);
    library::Reload();
    session();
    const std::vector<vd::Call> second = vd::Trace();
    vd::Mode mode;
    mode.desktopWidth = 800;
    mode.desktopHeight = 600;
    mode.overlayMemory = 1 << 20;
    vd::ChangeMode(mode);
    ASSERT_EQ(zelVdTraceFile(nullptr), VD_OK);
    timeGetTime(); // after the file closed

    const std::vector<std::string> lines = Lines(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("-- zel virtual display trace, process ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("-- display: desktop 1024x768 at 16 bits; DisplayInfo present 1", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("maxSurfaceWidth 1024, overlayMemory 4194304"), std::string::npos) << lines[1];
    size_t reset = 0;
    uint32_t previous = 0;
    std::vector<std::string> afterReset;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.rfind("-- reset: desktop 640x480 at 16 bits", 0) == 0) {
            reset = i;
            continue;
        }
        if (line.rfind("-- mode change: desktop 800x600 at 16 bits; DisplayInfo present 1, extentA 800, extentB 600, "
                       "maxSurfaceWidth 1024, overlayMemory 1048576",
                       0) == 0) {
            EXPECT_EQ(i + 1, lines.size()) << "the change of mode after the session";
            continue;
        }
        // A call that can fail by its number, one that cannot (a Release)
        // without.
        std::string described = line.substr(3);
        if (line[0] == '#') {
            const uint32_t number = static_cast<uint32_t>(std::stoul(line.substr(1)));
            if (previous != 0) {
                EXPECT_EQ(number, previous + 1) << "numbered on across the reset: " << line;
            }
            previous = number;
            described = line.substr(line.find(' ') + 1);
        } else {
            EXPECT_EQ(line.rfind("   ", 0), 0u) << line;
        }
        if (reset != 0) {
            afterReset.push_back(described);
        }
    }
    ASSERT_NE(reset, 0u) << "the host's reset is told with the display it boots";
    ASSERT_EQ(afterReset.size(), second.size());
    for (size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(afterReset[i], vd::Describe(second[i])) << "the file's line is the call's description";
    }
    EXPECT_EQ(second.front().id, CallId::CreateDCA);
    EXPECT_GT(second.front().number, 1u);
    EXPECT_EQ(lines.back().rfind("-- mode change: ", 0), 0u) << "nothing after the file closed";
    remove(path.c_str());

    const std::string nowhere = testing::TempDir() + "no/such/folder/trace.txt";
    EXPECT_EQ(zelVdTraceFile(nowhere.c_str()), VD_WRITE_FAILED);
    EXPECT_EQ(std::string(zelVdError()), nowhere + ": No such file or directory");
}

// A fault that names its result answers it, so that the library meets a
// lost surface as a real loss gives it, and restores it: the unnamed fault
// only fails the call. A call that answers no HRESULT fails as it does, and
// where two faults strike one call the one armed first answers.
TEST_F(StreamTest, AFaultAnswersTheResultItNames) {
    const struct {
        const char *what;
        std::vector<std::pair<CallId, HRESULT>> faults; // each on the next call of its function
        int32_t placed;                                 // SetPlacement's result
        const char *said;                               // the first UpdateOverlay's description ends so
        int restores;
    } cases[] = {
        {"unnamed",
         {{CallId::UpdateOverlay, vd::VDERR_INJECTED}},
         RC_OVERLAY_FAILED,
         "-> VDERR_INJECTED [injected fault]",
         0},
        {"a lost surface",
         {{CallId::UpdateOverlay, DDERR_SURFACELOST}},
         RC_OK,
         "-> DDERR_SURFACELOST [injected fault]",
         2},
        {"the first armed of two",
         {{CallId::UpdateOverlay, DDERR_SURFACELOST}, {CallId::UpdateOverlay, vd::VDERR_INJECTED}},
         RC_OK,
         "-> DDERR_SURFACELOST [injected fault]",
         2},
        {"a GlobalAlloc, which answers no HRESULT", {{CallId::GlobalAlloc, DDERR_SURFACELOST}}, RC_OK, "-> DD_OK", 0},
    };
    StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, records::Placement(320, 240)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vd::ClearTrace();
        for (const auto &fault : c.faults) {
            vd::FailCall(fault.first, 1, false, fault.second);
        }
        const PlacementBlock moved = records::Placement(320, 240, 100, 80);
        EXPECT_EQ(stream->SetPlacement(stream, &moved), c.placed);
        const std::vector<vd::Call> updates = vd::TraceOf(CallId::UpdateOverlay);
        ASSERT_FALSE(updates.empty());
        const std::string said = vd::Describe(updates.front());
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), strlen(c.said))), c.said) << said;
        EXPECT_EQ(CountCalls(CallId::Restore), c.restores) << "the primary surface and the overlay's";
        if (c.faults.front().first == CallId::GlobalAlloc) {
            const StreamFormat format = records::Format();
            StreamTable *second = nullptr;
            EXPECT_EQ(table->OpenStream(table, &format, &second), RC_NO_MEMORY) << "the stream's block is not had";
            EXPECT_NE(vd::Describe(vd::TraceOf(CallId::GlobalAlloc).back()).find("-> 0x00000000 [injected fault]"),
                      std::string::npos);
        }
        vd::ClearFaults();
    }
    CloseEverything({stream});
}

TEST(EnvironmentFaults, AreReadAsTheirGrammarSays) {
    using vd::FaultRequest;
    const struct {
        const char *text;
        std::vector<FaultRequest> faults; // empty: refused
        const char *why;
    } cases[] = {
        {"17", {{CallId::Any, 17, false}}, ""},
        {"17+", {{CallId::Any, 17, true}}, ""},
        {" 3 , GlobalAlloc:2+", {{CallId::Any, 3, false}, {CallId::GlobalAlloc, 2, true}}, ""},
        {"IDirectDraw::CreateSurface:2", {{CallId::CreateSurface, 2, false}}, ""},
        {"CreateSurface:1+", {{CallId::CreateSurface, 1, true}}, ""},
        {"Lock:4", {{CallId::Lock, 4, false}}, ""},
        // The result a DirectDraw call answers, by the trace's name.
        {"Lock:3=DDERR_SURFACELOST", {{CallId::Lock, 3, false, DDERR_SURFACELOST}}, ""},
        {"CreateSurface:2 = DDERR_OUTOFVIDEOMEMORY",
         {{CallId::CreateSurface, 2, false, vd::DDERR_OUTOFVIDEOMEMORY}},
         ""},
        {"9+=DDERR_WRONGMODE,Blt:1=DDERR_WASSTILLDRAWING",
         {{CallId::Any, 9, true, DDERR_WRONGMODE}, {CallId::Blt, 1, false, DDERR_WASSTILLDRAWING}},
         ""},
        {"UpdateOverlay:1=VDERR_TOOWIDE", {{CallId::UpdateOverlay, 1, false, vd::VDERR_TOOWIDE}}, ""},
        {"Lock:3=DDERR_SURFACELST",
         {},
         "\"Lock:3=DDERR_SURFACELST\": no DirectDraw result is named "
         "\"DDERR_SURFACELST\" (the failures are the trace's names: VDERR_INJECTED, "},
        {"Lock:3=", {}, "no DirectDraw result is named \"\""},
        {"Lock:3=DD_OK", {}, "\"Lock:3=DD_OK\": a fault answers a failure, and DD_OK is success"},
        {"GlobalAlloc:1=DDERR_SURFACELOST",
         {},
         "\"GlobalAlloc:1=DDERR_SURFACELOST\": GlobalAlloc answers no "
         "HRESULT, and only DirectDraw's calls answer a RESULT"},
        {"=DDERR_SURFACELOST", {}, "\"=DDERR_SURFACELOST\" is not [NAME:]N[+][=RESULT]"},
        {"Lock:3=DDERR_SURFACELOST+", {}, "no DirectDraw result is named \"DDERR_SURFACELOST+\""},
        {"Release:1", {}, "\"Release\" names more than one call"},
        {"Blit:1", {}, "no call is named \"Blit\""},
        {"IDirectDraw::CreateSurface", {}, "is not [NAME:]N[+]"},
        {"0", {}, "\"0\" is not [NAME:]N[+][=RESULT] with a count N from 1"},
        {"-3", {}, "is not [NAME:]N[+]"},
        {"1++", {}, "is not [NAME:]N[+]"},
        {"12345678901", {}, "is not [NAME:]N[+]"},
        {"4,", {}, "\"\" is not [NAME:]N[+]"},
        {"", {}, "\"\" is not [NAME:]N[+]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<FaultRequest> faults{{CallId::Blt, 9, true}};
        std::string why;
        EXPECT_EQ(vd::ParseFaults(c.text, faults, why), !c.faults.empty());
        ASSERT_EQ(faults.size(), c.faults.size());
        for (size_t i = 0; i < faults.size(); ++i) {
            EXPECT_EQ(faults[i].id, c.faults[i].id);
            EXPECT_EQ(faults[i].nth, c.faults[i].nth);
            EXPECT_EQ(faults[i].persistent, c.faults[i].persistent);
            EXPECT_EQ(vd::ResultText(faults[i].answer), vd::ResultText(c.faults[i].answer));
        }
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // The C control that reads faults for tools reads them alike.
        EXPECT_EQ(zelVdCheckFaults(c.text), c.faults.empty() ? VD_BAD_CONFIG : VD_OK);
        EXPECT_EQ(std::string(c.faults.empty() ? zelVdError() : why), why);
    }
    EXPECT_EQ(zelVdCheckFaults(nullptr), VD_NULL_POINTER);
}

} // namespace
