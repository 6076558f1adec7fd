// Driver open and close, their failures, QueryStatus and the two
// unsupported driver operations.
#include "fixture.h"

namespace {

using library::State;

TEST_F(DisplayTest, OpenGivesAFilledTableAndCloseFreesEverything) {
    DriverTable *table = Open();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 32u);
    EXPECT_EQ(table->zero, 0u);
    EXPECT_EQ(table->Unsupported5(table, 7), RC_NOT_SUPPORTED);
    EXPECT_EQ(table->Unsupported6(nullptr, 0), RC_NOT_SUPPORTED);
    // The handle at +32 is the 36-byte block the table lives in.
    const auto allocs = vd::TraceOf(CallId::GlobalAlloc);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].detail, "flags=0x2042, bytes=36");
    EXPECT_EQ(reinterpret_cast<long>(table->blockHandle), allocs[0].result);
    EXPECT_EQ(vd::Live().directDraws, 1);
    EXPECT_EQ(vd::Live().surfaces, 1);

    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    EXPECT_EQ(vd::UseAfterRelease(), 0);
}

TEST_F(DisplayTest, OpenCallsThePlatformInOrder) {
    DriverTable *table = Open();
    // The primary surface is described for its size, where the key's fill
    // is cut to the desktop.
    const std::vector<Step> expected = {CallId::CreateDCA,           ESC_GET_INFO,          CallId::DirectDrawCreate,
                                        CallId::SetCooperativeLevel, CallId::CreateSurface, CallId::GetSurfaceDesc,
                                        CallId::GlobalAlloc,         CallId::GlobalLock};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(vd::Trace()[0].detail, "\"DISPLAY\"");
    EXPECT_EQ(vd::Trace()[1].escape, ESC_GET_INFO);
    EXPECT_EQ(vd::Trace()[3].detail, "window=(nil), flags=0x8");
    EXPECT_EQ(vd::Trace()[4].detail.rfind("dwFlags=0x1, caps=0x200,", 0), 0u) << vd::Trace()[4].detail;
    EXPECT_EQ(vd::Trace()[5].object, State().primarySurface);
    EXPECT_TRUE(State().primaryDescribed);
    EXPECT_EQ(State().primaryWidth, 1024u);
    EXPECT_EQ(State().primaryHeight, 768u);
    table->CloseDriver(table);
}

TEST_F(DisplayTest, OnlyTheOpenMessageIsUnderstood) {
    DriverTable *untouched = reinterpret_cast<DriverTable *>(0x1234);
    for (uint32_t message : {0u, 0x4000u, 0x4002u, 0xFFFFFFFFu}) {
        EXPECT_EQ(zelDriverProc(message, 0x4001, &untouched), RC_UNKNOWN_MESSAGE) << message;
    }
    EXPECT_EQ(untouched, reinterpret_cast<DriverTable *>(0x1234));
    EXPECT_TRUE(vd::Trace().empty());
}

TEST_F(DisplayTest, OpenWithoutAResultAddressDoesNothing) {
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 99, nullptr), RC_NULL_POINTER);
    EXPECT_TRUE(vd::Trace().empty());
}

// A platform call as one open shows it, beside another open: its arguments
// and its result, but for the handles and addresses that are new at every
// open (the context, the blocks, the surface made).
std::string AsAnyOpenShowsIt(const vd::Call &call) {
    const bool handle = call.id == CallId::CreateDCA || call.id == CallId::GlobalAlloc || call.id == CallId::GlobalLock;
    std::string detail = call.id == CallId::GlobalLock ? "" : call.detail.substr(0, call.detail.find(", made "));
    if (call.id == CallId::GetSurfaceDesc) {
        // The size and pitch, not the surface's name or the desktop's address.
        detail = detail.substr(detail.find(": ") + 2);
        detail = detail.substr(0, detail.find(", at "));
    }
    return vd::CallName(call.id) + ("(" + detail + ")") + (handle ? "" : " -> " + std::to_string(call.result));
}

// Whatever the second argument holds, an open makes the same calls with the
// same arguments and hands out the same table, and a refused one is refused
// alike: the argument is never read.
TEST_F(DisplayTest, TheSecondArgumentIsNeverRead) {
    struct Opened {
        std::vector<std::string> calls;
        DriverTable table;
    };
    auto openWith = [this](uint32_t argument) {
        Boot(Configured());
        DriverTable *table = nullptr;
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, argument, &table), RC_OK) << argument;
        Opened opened{{}, *table};
        opened.table.blockHandle = nullptr; // the block's own, new at every open
        for (const vd::Call &call : vd::Trace()) {
            opened.calls.push_back(AsAnyOpenShowsIt(call));
        }
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        return opened;
    };
    const Opened reference = openWith(0);
    int somewhere = 0;
    const uint32_t arguments[] = {1,
                                  MSG_OPEN_DRIVER,
                                  0x7FFFFFFF,
                                  0x80000000,
                                  0xDEADBEEF,
                                  0xFFFFFFFF,
                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&somewhere))};
    for (uint32_t argument : arguments) {
        SCOPED_TRACE(testing::Message() << "argument 0x" << std::hex << argument);
        const Opened opened = openWith(argument);
        EXPECT_EQ(opened.calls, reference.calls);
        EXPECT_EQ(memcmp(&opened.table, &reference.table, sizeof opened.table), 0);
        vd::ClearTrace();
        DriverTable *untouched = reinterpret_cast<DriverTable *>(0x1234);
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER + 1, argument, &untouched), RC_UNKNOWN_MESSAGE);
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, argument, nullptr), RC_NULL_POINTER);
        EXPECT_EQ(untouched, reinterpret_cast<DriverTable *>(0x1234));
        EXPECT_TRUE(vd::Trace().empty());
    }
}

// Each failing step of the open: its code, and exactly what it leaves behind.
struct OpenFailure {
    CallId call;
    int32_t code;
    int directDraws; // live afterwards
    int surfaces;
    friend void PrintTo(const OpenFailure &f, std::ostream *os) { *os << vd::CallName(f.call); }
};

class OpenFailureTest : public DisplayTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, LeavesWhatTheEarlierStepsMade) {
    const OpenFailure &f = GetParam();
    vd::FailCall(f.call);
    DriverTable *table = reinterpret_cast<DriverTable *>(0x77);
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), f.code);
    EXPECT_EQ(table, reinterpret_cast<DriverTable *>(0x77)) << "the result slot is written only on success";
    EXPECT_NE(State().displayDc, nullptr);
    EXPECT_EQ(State().displayInfo.present, 1u);
    EXPECT_EQ(vd::Live().directDraws, f.directDraws);
    EXPECT_EQ(vd::Live().surfaces, f.surfaces);
    EXPECT_EQ(vd::Live().blocks, 0) << "a table block is never left behind";
    EXPECT_EQ(State().primarySurface != nullptr, f.surfaces == 1);
    // The next open succeeds and reuses what is there.
    table = Open();
    EXPECT_EQ(vd::Live().directDraws, 1);
    EXPECT_EQ(vd::Live().surfaces, 1);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
}

INSTANTIATE_TEST_SUITE_P(EveryStep, OpenFailureTest,
                         ::testing::Values(OpenFailure{CallId::DirectDrawCreate, RC_DIRECTDRAW_FAILED, 0, 0},
                                           OpenFailure{CallId::SetCooperativeLevel, RC_DIRECTDRAW_FAILED, 1, 0},
                                           OpenFailure{CallId::CreateSurface, RC_DIRECTDRAW_FAILED, 1, 0},
                                           OpenFailure{CallId::GlobalAlloc, RC_NO_MEMORY, 1, 1},
                                           OpenFailure{CallId::GlobalLock, RC_NO_MEMORY, 1, 1}),
                         [](const auto &p) {
                             std::string name = vd::CallName(p.param.call);
                             return name.substr(name.rfind(':') + 1);
                         });

TEST_F(DisplayTest, AFailedOpenLeavesTheCountersAsTheyWere) {
    DriverTable *table = Open();
    table->CloseDriver(table);
    library::SetOpenStreamCount(5);
    library::SetLockCount(1);
    vd::FailCall(CallId::GlobalAlloc);
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_NO_MEMORY);
    EXPECT_EQ(State().openStreamCount, 5);
    EXPECT_EQ(State().lockCount, 1);
}

TEST_F(DisplayTest, NoOverlayOnTheDisplayFailsTheOpenBeforeDirectDraw) {
    vd::Config config;
    config.info.present = 0;
    Boot(config);
    DriverTable *table = nullptr;
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OVERLAY_FAILED);
    EXPECT_EQ(CountCalls(CallId::DirectDrawCreate), 0);
    EXPECT_EQ(vd::Live().directDraws, 0);
}

TEST_F(DisplayTest, AnyPresentWordButZeroLetsTheOpenGoOn) {
    for (uint32_t present : {1u, 255u, 0x80000000u}) {
        vd::Config config;
        config.info.present = present;
        Boot(config);
        DriverTable *table = Open();
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    }
}

TEST_F(DisplayTest, ADisplayDriverThatAnswersNoEscapeFailsTheOpen) {
    vd::Config config;
    config.answerEscapes = false;
    Boot(config);
    DriverTable *table = nullptr;
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OVERLAY_FAILED);
}

// The display context lives from the open that proves it to the close:
// after the close there is none to ask, and QueryStatus, which answers any
// table, finds no mode.
TEST_F(DisplayTest, TheDisplayContextLivesFromOpenToClose) {
    DriverTable *table = Open();
    const HDC first = State().displayDc;
    EXPECT_EQ(vd::LiveDeviceContexts(), 1);
    const auto queryStatus = table->QueryStatus;
    EXPECT_EQ(queryStatus(table), QUERY_MODE_ON);
    table->CloseDriver(table);
    EXPECT_EQ(State().displayDc, nullptr);
    EXPECT_EQ(vd::LiveDeviceContexts(), 0);
    EXPECT_EQ(vd::TraceOf(CallId::DeleteDC).back().result, TRUE);
    EXPECT_EQ(State().displayInfo.present, 1u) << "close keeps displayInfo";
    EXPECT_EQ(queryStatus(table), QUERY_MODE_OFF);
    table = Open();
    EXPECT_NE(State().displayDc, first);
    EXPECT_EQ(vd::Driver().dcCount, 2);
    EXPECT_EQ(vd::LiveDeviceContexts(), 1);
    table->CloseDriver(table);
}

TEST_F(DisplayTest, OpensAndClosesWithoutEndKeepNoDeviceContext) {
    for (int i = 0; i < 50; ++i) {
        DriverTable *table = nullptr;
        // Failed opens too: each keeps the context it proved until an open
        // proves the next.
        vd::FailCall(CallId::DirectDrawCreate, 1);
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_DIRECTDRAW_FAILED);
        EXPECT_EQ(vd::LiveDeviceContexts(), 1);
        table = Open();
        EXPECT_EQ(vd::LiveDeviceContexts(), 1);
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    }
    EXPECT_EQ(vd::Driver().dcCount, 100);
    EXPECT_EQ(vd::LiveDeviceContexts(), 0);
}

TEST_F(DisplayTest, AContextTheDisplayWillNotDeleteDoesNotStopTheClose) {
    DriverTable *table = Open();
    vd::FailCall(CallId::DeleteDC, 1);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::TraceOf(CallId::DeleteDC).back().injected);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    table = Open();
    EXPECT_EQ(table->QueryStatus(table), QUERY_MODE_ON) << "the new context serves the escapes";
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
}

// A re-open whose context cannot be made, or whose display driver answers no
// escape, fails as a first open would and leaves what an earlier open left:
// here the context and DisplayInfo of an open that failed at DirectDraw,
// which still answer.
TEST_F(DisplayTest, AReopenWithoutAWorkingContextLeavesTheEarlierOne) {
    DriverTable *table = Open();
    const auto queryStatus = table->QueryStatus;
    table->CloseDriver(table);
    for (CallId failing : {CallId::CreateDCA, CallId::ExtEscape}) {
        SCOPED_TRACE(vd::CallName(failing));
        Boot(Configured());
        vd::FailCall(CallId::DirectDrawCreate, 1);
        ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_DIRECTDRAW_FAILED);
        const HDC earlier = State().displayDc;
        const DisplayInfo info = State().displayInfo;
        const IDirectDraw *directDraw = State().directDraw;
        vd::ClearTrace();
        vd::FailCall(failing, 1);
        table = nullptr;
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OVERLAY_FAILED);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(CountCalls(CallId::DirectDrawCreate) + CountCalls(CallId::SetCooperativeLevel), 0);
        EXPECT_EQ(State().displayDc, earlier);
        EXPECT_EQ(memcmp(&State().displayInfo, &info, sizeof info), 0);
        EXPECT_EQ(State().directDraw, directDraw);
        // The new context, where one was made, is given back; the earlier works.
        EXPECT_EQ(vd::LiveDeviceContexts(), 1);
        EXPECT_EQ(queryStatus(reinterpret_cast<DriverTable *>(&table)), QUERY_MODE_ON);
        table = Open();
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
        EXPECT_EQ(vd::LiveDeviceContexts(), 0);
    }
}

// A display driver that stopped answering does not open with the answer of
// an earlier open.
TEST_F(DisplayTest, AReopenOnADriverThatNoLongerAnswersFails) {
    DriverTable *table = Open();
    table->CloseDriver(table);
    vd::FailCall(CallId::ExtEscape, 1, true);
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OVERLAY_FAILED);
    EXPECT_EQ(CountCalls(CallId::DirectDrawCreate), 1) << "only the first open's";
    EXPECT_EQ(vd::LiveDeviceContexts(), 0);
    vd::ClearFaults();
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
}

TEST_F(DisplayTest, ASecondOpenWhileOpenIsRefusedAndChangesNothing) {
    DriverTable *table = Open();
    library::SetOpenStreamCount(1); // as with a stream open
    vd::ClearTrace();
    DriverTable *second = nullptr;
    EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &second), RC_OVERLAY_FAILED);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(vd::Trace().empty());
    EXPECT_EQ(State().openStreamCount, 1);
    library::SetOpenStreamCount(0);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    table = Open(); // and after the close it opens again
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
}

TEST_F(DisplayTest, CloseChecksTableSizeAndStreams) {
    DriverTable *table = Open();
    EXPECT_EQ(table->CloseDriver(nullptr), RC_NULL_POINTER);
    table->size = 36;
    EXPECT_EQ(table->CloseDriver(table), RC_BAD_SIZE);
    table->size = 32;
    library::SetOpenStreamCount(1);
    EXPECT_EQ(table->CloseDriver(table), RC_STREAMS_OPEN);
    EXPECT_EQ(vd::Live().blocks, 1) << "a refused close frees nothing";
    EXPECT_EQ(vd::Live().surfaces, 1);
    library::SetOpenStreamCount(0);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::Live().empty());
}

// The table's last word is the host's memory: whatever it holds, the close
// frees the table's own block and no other.
TEST_F(DisplayTest, CloseFreesTheTablesOwnBlockWhateverItsHandleWordHolds) {
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 16); // a block of the host's own
    ASSERT_NE(other, nullptr);
    const struct {
        const char *what;
        void *handle;
    } words[] = {{"null", nullptr}, {"garbage", reinterpret_cast<void *>(0x12345678)}, {"another live block", other}};
    for (const auto &word : words) {
        SCOPED_TRACE(word.what);
        DriverTable *table = Open();
        table->blockHandle = word.handle;
        vd::ClearTrace();
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        EXPECT_EQ(CountCalls(CallId::GlobalFree), 1);
        EXPECT_EQ(vd::Live().blocks, 1) << "the table's block is freed, the host's is left";
        EXPECT_EQ(vd::Live().directDraws, 0);
    }
    EXPECT_NE(GlobalLock(other), nullptr) << "the host's block is still there";
    GlobalUnlock(other);
    GlobalFree(other);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
}

TEST_F(DisplayTest, CloseReleasesSurfacesBeforeTheDirectDrawObject) {
    DriverTable *table = Open();
    vd::ClearTrace();
    table->CloseDriver(table);
    const std::vector<Step> expected = {CallId::SurfaceRelease, CallId::DirectDrawRelease, CallId::GlobalUnlock,
                                        CallId::GlobalFree, CallId::DeleteDC};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(State().displayDc, nullptr);
    EXPECT_EQ(vd::LiveDeviceContexts(), 0);
}

TEST_F(DisplayTest, OpenCloseOpenAgain) {
    for (int round = 0; round < 3; ++round) {
        DriverTable *table = Open();
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    }
    EXPECT_TRUE(vd::Live().empty());
    EXPECT_EQ(CountCalls(CallId::DirectDrawCreate), 3);
}

TEST_F(DisplayTest, QueryStatusReadsBitZeroOfTheModeWord) {
    const struct {
        uint32_t mode;
        int32_t answer;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 1}, {0xFFFFFFFE, 2}};
    for (const auto &c : cases) {
        vd::Config config;
        config.modeWord = c.mode;
        Boot(config);
        DriverTable *table = Open();
        EXPECT_EQ(table->QueryStatus(table), c.answer) << c.mode;
        table->size = 99; // not checked
        EXPECT_EQ(table->QueryStatus(table), c.answer) << c.mode;
        table->size = 32;
        table->CloseDriver(table);
    }
}

TEST_F(DisplayTest, QueryStatusWithoutATableSendsNothing) {
    DriverTable *table = Open();
    vd::ClearTrace();
    EXPECT_EQ(table->QueryStatus(nullptr), 0);
    EXPECT_TRUE(vd::Trace().empty());
    table->CloseDriver(table);
}

TEST_F(DisplayTest, AModeWordTheDriverNeverWritesReadsAsZero) {
    DriverTable *table = Open();
    // The driver stops answering after the open.
    vd::FailCall(CallId::ExtEscape, 1, true);
    EXPECT_EQ(table->QueryStatus(table), 2);
    vd::ClearFaults();
    table->CloseDriver(table);
}

} // namespace
