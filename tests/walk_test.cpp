// The fault walk of a host's own program, run as a host's developer runs it:
// a careless host of the suite's own has its faults named (a leak when
// OpenStream fails, a crash when Lock fails, a hang), the example and the
// demo cope with every failure, and what the virtual display reads from the
// environment of a host that is not changed: its faults, counted across the
// host's own resets, its clock, the trace file and what is left at exit.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fixture.h"
#include "virtual_display.h"

namespace {

// The table's rows: the calls ("#9 GlobalAlloc", or "#9-#12 GlobalAlloc
// and 3 more" for neighbours of one outcome), mode, outcome.
struct Row {
    uint32_t number = 0, last = 0;
    std::string call, mode, outcome;
};

std::vector<Row> Rows(const std::string &output) {
    std::vector<Row> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '#') {
            continue;
        }
        Row row;
        row.number = row.last = static_cast<uint32_t>(std::stoul(line.substr(1)));
        const size_t space = line.find(' ');
        if (const size_t dash = line.find("-#"); dash < space) {
            row.last = static_cast<uint32_t>(std::stoul(line.substr(dash + 2)));
        }
        const size_t mode = line.find("  ", space + 1);
        row.call = line.substr(space + 1, mode - space - 1);
        std::istringstream rest(line.substr(mode));
        rest >> row.mode;
        std::getline(rest >> std::ws, row.outcome);
        rows.push_back(row);
    }
    return rows;
}

// The runs the rows cover.
size_t RunsIn(const std::vector<Row> &rows) {
    size_t runs = 0;
    for (const Row &row : rows) {
        runs += row.last - row.number + 1;
    }
    return runs;
}

ShellRun Walk(const std::string &arguments) { return RunShell(std::string(ZEL_WALK_PATH) + " " + arguments + " 2>&1"); }

std::string ReadAll(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The careless host's faults, each named: a leak, a crash, a hang that is
// ended as soon as it repeats (not at the time limit, an hour here) and
// named by the call it repeats, and the duties it breaks; neighbouring runs
// of one outcome share a row.
TEST(FaultWalk, NamesTheCarelessHostsLeakCrashHangAndBrokenDuties) {
    const ShellRun walk = Walk(std::string("--timeout 3600 -- ") + ZEL_CARELESS_HOST_PATH);
    EXPECT_EQ(walk.status, 1) << walk.output;
    EXPECT_NE(walk.output.find("without a fault: exit 0, "), std::string::npos) << walk.output;
    EXPECT_NE(walk.output.find(" s; broke place, start, key-left\n"), std::string::npos)
        << "it plays without placing the overlay or starting the engine, and leaves the key\n"
        << walk.output;
    const std::vector<Row> rows = Rows(walk.output);
    ASSERT_FALSE(rows.empty()) << walk.output;
    const Row *leak = nullptr, *crash = nullptr, *hang = nullptr;
    for (const Row &row : rows) {
        if (row.mode == "once" && !leak &&
            row.outcome == "leaked the driver table, 1 DirectDraw object and 1 surface; exit 1; broke left-open") {
            leak = &row;
        }
        // Killed by SIGSEGV; built with the sanitizers, ended by them.
        if (row.mode == "once" && (row.outcome.rfind("crashed: SIGSEGV", 0) == 0 ||
                                   row.outcome.rfind("crashed: exit 1 without exit() running", 0) == 0)) {
            crash = &row;
        }
        if (row.mode == "onward" && row.outcome.rfind("hung: repeats SetPlacement, answered RC_", 0) == 0 &&
            row.outcome.find(", 100 times in a row") != std::string::npos) {
            hang = &row;
        }
    }
    ASSERT_NE(leak, nullptr) << "a failed OpenStream leaves the driver open\n" << walk.output;
    ASSERT_NE(crash, nullptr) << "a failed Lock is written through\n" << walk.output;
    EXPECT_EQ(crash->call, "IDirectDrawSurface::Lock");
    EXPECT_NE(hang, nullptr) << "a SetPlacement that fails for ever is tried for ever\n" << walk.output;
    EXPECT_LT(rows.size(), RunsIn(rows)) << "neighbours of one outcome share a row";
    int runs = 0, crashed = 0, hung = 0, leaked = 0, broke = 0;
    const size_t summary = walk.output.rfind("\n", walk.output.find(" runs: ")) + 1;
    ASSERT_EQ(sscanf(walk.output.c_str() + summary, "%d runs: %d crashed, %d hung, %d leaked, %d broke a check", &runs,
                     &crashed, &hung, &leaked, &broke),
              5)
        << walk.output;
    EXPECT_EQ(static_cast<size_t>(runs), RunsIn(rows));
    EXPECT_GE(crashed, 2) << "the Lock's failure, once and onward";
    EXPECT_GE(hung, 1);
    EXPECT_GE(leaked, 1);
    EXPECT_GE(broke, leaked);
    // The command that runs the worst problem again, a crash, ends at the
    // walk's own limit too.
    const std::string told = "to run one again, with its trace: ZEL_VD_FAIL=";
    const size_t hint = walk.output.find(told);
    ASSERT_NE(hint, std::string::npos) << walk.output;
    const size_t from = hint + told.size();
    const std::string fault = walk.output.substr(from, walk.output.find(' ', from) - from);
    const bool onward = fault.back() == '+';
    const uint32_t failed = static_cast<uint32_t>(std::stoul(fault));
    bool crashes = false;
    for (const Row &row : rows) {
        crashes = crashes || (row.number <= failed && failed <= row.last && (row.mode == "onward") == onward &&
                              row.outcome.rfind("crashed", 0) == 0);
    }
    EXPECT_TRUE(crashes) << fault << "\n" << walk.output;
    EXPECT_NE(walk.output.find(" ZEL_VD_CLOCK=virtual ZEL_VD_CHECK=1 ZEL_VD_HANG=100 ZEL_VD_TRACE=trace.txt "
                               "ZEL_VD_LEAKS=1 timeout 3600 " +
                                   std::string(ZEL_CARELESS_HOST_PATH) + "\n",
                               hint),
              std::string::npos)
        << walk.output;

    // The crash is on the host's own documented display, booted after its
    // first session: the number counts across that reset, and repeats it.
    const std::string report = testing::TempDir() + "zel_walk_again.report";
    remove(report.c_str());
    const ShellRun again =
        RunShell("ZEL_VD_FAIL=" + std::to_string(crash->number) + " ZEL_VD_CLOCK=virtual ZEL_VD_REPORT=" + report +
                 " " + ZEL_CARELESS_HOST_PATH + " >/dev/null 2>&1; echo $?");
    EXPECT_NE(again.output, "0\n");
    EXPECT_FALSE(std::ifstream(report).good()) << "ended without exit(): " << again.output;
}

TEST(FaultWalk, TheExampleAndTheDemoCopeWithEveryFailure) {
    std::vector<std::string> hosts = {std::string(ZEL_DEMO_PATH) + " --frames 2 --fps 0 --png /dev/null"};
    if (std::string(ZEL_EXAMPLE_PATH).empty()) {
        printf("the example is not built (ZEL_BUILD_EXAMPLES=OFF): walking the demo alone\n");
    } else {
        hosts.push_back(std::string(ZEL_EXAMPLE_PATH) + " " + testing::TempDir() + "zel_walked_example.png");
    }
    for (const std::string &host : hosts) {
        SCOPED_TRACE(host);
        const ShellRun walk = Walk("--timeout 60 " + host);
        EXPECT_EQ(walk.status, 0) << walk.output;
        const size_t counted = walk.output.find("without a fault: exit 0, ");
        ASSERT_NE(counted, std::string::npos) << walk.output;
        const unsigned long calls = std::stoul(walk.output.substr(counted + 25));
        EXPECT_GT(calls, 20u);
        const std::vector<Row> rows = Rows(walk.output);
        EXPECT_EQ(RunsIn(rows), 2 * calls) << "every call, once and onward";
        EXPECT_NE(walk.output.find(std::to_string(2 * calls) + " runs: 0 crashed, 0 hung, 0 leaked, 0 broke a check\n"),
                  std::string::npos)
            << walk.output;
        for (const Row &row : rows) {
            EXPECT_TRUE(row.outcome == "exit 0" || row.outcome == "exit 1")
                << "#" << row.number << " " << row.call << " " << row.mode << ": " << row.outcome;
        }
    }
}

// With --answer the walk's faults answer the result named where the call
// answers an HRESULT: a host walks the paths a lost surface takes, which
// the library restores, and every other call fails as it did.
TEST(FaultWalk, WalksWithTheAnswerAsked) {
    const std::string host = std::string(ZEL_EXAMPLE_PATH).empty()
                                 ? std::string(ZEL_DEMO_PATH) + " --frames 2 --fps 0 --png /dev/null"
                                 : std::string(ZEL_EXAMPLE_PATH) + " " + testing::TempDir() + "zel_walked_example.png";
    const ShellRun plain = Walk("--mode once --each " + host);
    const ShellRun lost = Walk("--mode once --each --answer DDERR_SURFACELOST " + host);
    for (const ShellRun *walk : {&plain, &lost}) {
        EXPECT_EQ(walk->status, 0) << walk->output;
        EXPECT_NE(walk->output.find(" runs: 0 crashed, 0 hung, 0 leaked, 0 broke a check\n"), std::string::npos)
            << walk->output;
    }
    const std::string told = "each DirectDraw call failed answers DDERR_SURFACELOST; the other calls fail as they do\n";
    EXPECT_EQ(plain.output.find(told), std::string::npos) << plain.output;
    EXPECT_NE(lost.output.find(told), std::string::npos) << lost.output;
    const std::vector<Row> before = Rows(plain.output), after = Rows(lost.output);
    ASSERT_EQ(before.size(), after.size()) << lost.output;
    int restored = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("#" + std::to_string(before[i].number) + " " + before[i].call);
        ASSERT_EQ(after[i].call, before[i].call);
        const bool directDraw = before[i].call.find("DirectDraw") != std::string::npos;
        if (!directDraw) {
            EXPECT_EQ(after[i].outcome, before[i].outcome) << "fails as it did";
        }
        restored += directDraw && before[i].outcome == "exit 1" && after[i].outcome == "exit 0" ? 1 : 0;
    }
    EXPECT_GT(restored, 0) << "a failed overlay update or fill, met as a loss, is restored\n" << lost.output;

    // The run again, with the answer it was walked with.
    const ShellRun careless =
        Walk(std::string("--mode once --timeout 5 --answer DDERR_WRONGMODE ") + ZEL_CARELESS_HOST_PATH);
    EXPECT_EQ(careless.status, 1) << careless.output;
    EXPECT_NE(careless.output.find("=DDERR_WRONGMODE ZEL_VD_CLOCK=virtual"), std::string::npos) << careless.output;
}

// A run the display does not end (its repeats allowed past what it makes)
// is killed at the time limit.
TEST(FaultWalk, KillsARunAtItsTimeLimit) {
    const ShellRun walk = Walk(std::string("--mode onward --repeats 1000000 --timeout 1 -- ") + ZEL_CARELESS_HOST_PATH);
    EXPECT_EQ(walk.status, 1) << walk.output;
    bool killed = false;
    for (const Row &row : Rows(walk.output)) {
        killed = killed || row.outcome.rfind("hung: still running after 1 s", 0) == 0;
    }
    EXPECT_TRUE(killed) << walk.output;
}

TEST(FaultWalk, RefusesWhatItCannotWalk) {
    const struct {
        std::string arguments;
        std::string said;
    } cases[] = {
        {"", "zel-walk: no host to walk: zel-walk [options] -- HOST [ARGS...] (see --help)\n"},
        {"--timeout 0 -- true", "zel-walk: --timeout wants seconds, 1 or more (see --help)\n"},
        {"--repeats 1 -- true", "zel-walk: --repeats wants a count, 2 or more (see --help)\n"},
        {"--mode twice true", "zel-walk: --mode is once, onward or both (see --help)\n"},
        {"-- /no/such/host", "zel-walk: cannot run /no/such/host: No such file or directory\n"},
        {"true", "zel-walk: true made no report at exit: is it a host of libzel on the virtual display?\n"},
        {"--answer DD_OK true",
         "zel-walk: --answer DD_OK: a fault answers a failure, and DD_OK is success (see --help)\n"},
        {"--answer DDERR_LOST true", "zel-walk: --answer DDERR_LOST: no DirectDraw result is named \"DDERR_LOST\" (the "
                                     "failures are the trace's names: VDERR_INJECTED, "},
        {"--answer 1,2 true", "zel-walk: --answer wants a result's name, as the trace gives it (DDERR_SURFACELOST) "
                              "(see --help)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ShellRun walk = Walk(c.arguments);
        EXPECT_EQ(walk.status, 2);
        EXPECT_NE(walk.output.find(c.said), std::string::npos) << walk.output;
    }
}

TEST(FaultWalk, ShowsItsProgressOnATerminal) {
    const ShellRun walk = RunOnTerminal({ZEL_WALK_PATH, "--mode", "once", "--", ZEL_CARELESS_HOST_PATH});
    EXPECT_EQ(walk.status, 1) << walk.output;
    EXPECT_NE(walk.output.find("\rzel-walk [###"), std::string::npos) << walk.output;
    EXPECT_NE(walk.output.find(" runs\033[K"), std::string::npos) << walk.output;
}

// The environment asks a host's display for its faults, clock, trace file
// and report of what is left open, without a change to the host.
TEST(VirtualDisplayEnvironment, ServesAHostThatIsNotChanged) {
    const std::string trace = testing::TempDir() + "zel_env_trace.txt";
    const std::string report = testing::TempDir() + "zel_env_report.txt";
    // The second CreateSurface makes the stream's surface: OpenStream fails
    // and the careless host leaves the driver open.
    const ShellRun run =
        RunShell("ZEL_VD_FAIL=CreateSurface:2 ZEL_VD_CLOCK=virtual ZEL_VD_LEAKS=1 ZEL_VD_TRACE=" + trace +
                 " ZEL_VD_REPORT=" + report + " " + ZEL_CARELESS_HOST_PATH + " 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "zel virtual display: left open at exit: the driver table (its block of 36 bytes), 1 "
                          "DirectDraw object and 1 surface (the primary surface)\n");
    const std::string traced = ReadAll(trace);
    EXPECT_NE(traced.find(" IDirectDraw::CreateSurface(dwFlags=0x1007, caps=0x80, 64x48, pixelFormat flags=0x40 "
                          "fourCC=0x0) -> VDERR_INJECTED [injected fault]\n"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("\n-- exit: left open the driver table (its block of 36 bytes), 1 DirectDraw object and 1 "
                          "surface (the primary surface)\n"),
              std::string::npos)
        << traced;
    // The counts, whatever number of calls the library makes before.
    const std::string counts = ReadAll(report);
    unsigned calls = 0, first = 0;
    ASSERT_EQ(sscanf(counts.c_str(), "calls %u\nfaults 1\nfirst-fault %u IDirectDraw::CreateSurface\n", &calls, &first),
              2)
        << counts;
    EXPECT_GT(calls, first);
    EXPECT_NE(counts.find("\nblocks 1 36\nrefused-frees 0\ndirectdraws 1\nsurfaces 1\ndriver-tables 1\nstreams 0\nhung "
                          "0 -\nchecks 0x0\n"),
              std::string::npos)
        << counts;

    // The clock the environment chose holds across the host's resets.
    ASSERT_EQ(RunShell("ZEL_VD_CLOCK=virtual ZEL_VD_TRACE=" + trace + " " + ZEL_CARELESS_HOST_PATH).status, 0);
    const std::string played = ReadAll(trace);
    const size_t second = played.find("-- reset: desktop 1024x768 at 16 bits", played.find("-- reset:") + 1);
    ASSERT_NE(second, std::string::npos) << played;
    EXPECT_NE(played.find("   timeGetTime() -> 0\n", second), std::string::npos) << played;

    // What the display cannot read ends the host at once.
    const ShellRun unread = RunShell(std::string("ZEL_VD_FAIL=CreateSurface ") + ZEL_CARELESS_HOST_PATH + " 2>&1");
    EXPECT_EQ(unread.status, 2);
    EXPECT_EQ(unread.output, "zel virtual display: ZEL_VD_FAIL=CreateSurface: \"CreateSurface\" is not "
                             "[NAME:]N[+][=RESULT] with a count N from 1\n");
    const ShellRun unheard = RunShell(std::string("ZEL_VD_HANG=5 ") + ZEL_CARELESS_HOST_PATH + " 2>&1");
    EXPECT_EQ(unheard.status, 2);
    EXPECT_EQ(unheard.output, "zel virtual display: ZEL_VD_HANG=5: the host's calls are heard with the checks on: "
                              "ZEL_VD_CHECK=1\n");
    remove(trace.c_str());
    remove(report.c_str());
}

// The report's lines, written by the display and read by the walk through
// the one definition of virtual_display.h: read back as written, and a text
// that is cut short or holds a name too long for the record read as none.
TEST(VirtualDisplayReport, ItsLinesReadBackAsTheDisplayWritesThem) {
    ZelVdReport written{};
    written.calls = 136;
    written.faults = 2;
    written.firstFault = 48;
    snprintf(written.firstFaultName, sizeof written.firstFaultName, "%s", "IDirectDrawSurface::Lock");
    written.blocks = 2;
    written.blockBytes = 544;
    written.refusedFrees = 1;
    written.directDraws = 1;
    written.surfaces = 3;
    written.driverTables = 1;
    written.hungRepeats = 100;
    snprintf(written.hungCall, sizeof written.hungCall, "%s", "SetPlacement: RC_OVERLAY_FAILED");
    written.checks = VD_CHECK_LOCK | VD_CHECK_LEFT_OPEN;
    char text[512];
    ASSERT_LT(zelVdWriteReport(&written, text, sizeof text), static_cast<int>(sizeof text));
    EXPECT_STREQ(text, "calls 136\nfaults 2\nfirst-fault 48 IDirectDrawSurface::Lock\nblocks 2 544\nrefused-frees "
                       "1\ndirectdraws 1\nsurfaces 3\ndriver-tables 1\nstreams 0\nhung 100 SetPlacement: "
                       "RC_OVERLAY_FAILED\nchecks 0x108\n");
    ZelVdReport read;
    ASSERT_EQ(zelVdReadReport(text, &read), 1);
    EXPECT_EQ(memcmp(&read, &written, sizeof read), 0);

    const std::string whole = text;
    const std::string name(VD_REPORT_NAME_WIDTH + 1, 'x');
    for (const std::string &bad :
         {whole.substr(0, whole.find("checks")), std::string(),
          "calls 1\nfaults 1\nfirst-fault 1 " + name + "\n" + whole.substr(whole.find("blocks")),
          whole.substr(0, whole.find("hung")) + "hung 1 " + name + "\n" + whole.substr(whole.find("checks"))}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(zelVdReadReport(bad.c_str(), &read), 0);
    }
}

} // namespace
