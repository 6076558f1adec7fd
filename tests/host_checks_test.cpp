// The host checks: a host that breaks one duty of the host guide is told so
// in one line that names the duty as the guide does, each duty once; a host
// that keeps them (the duty host, the example, the demo, zel-play) is told
// nothing; and in the library's own process, scan-out and the host's writes
// under its lock pass while a write outside it is caught, told once and let
// through, in both DirectDraws.
#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fixture.h"
#include "records.h"
#include "virtual_display.h"
#include "y4m_writer.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of output that tell a check.
std::vector<std::string> CheckLinesIn(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.find("check: ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The guide's duties by their numbers: each item's text, from its bold title.
std::map<int, std::string> GuideDuties() {
    const std::string guide = ReadAll(std::string(ZEL_SOURCE_DIR) + "/docs/host-guide.md");
    const size_t from = guide.find("\n## The host's duties\n");
    const std::string section = guide.substr(from, guide.find("\n## ", from + 1) - from);
    std::map<int, std::string> duties;
    std::istringstream in(section);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && isdigit(static_cast<unsigned char>(line[0])) && line.find(". **") != std::string::npos) {
            number = std::stoi(line);
            line = line.substr(line.find("**"));
        } else if (line.rfind("   ", 0) != 0) {
            number = 0;
        }
        if (number != 0) {
            duties[number] += line + " ";
        }
    }
    return duties;
}

// A title as a line names it: the code's marks left out, the first letter
// small.
std::string Plain(const std::string &text) {
    std::string plain;
    for (char c : text) {
        if (c != '`') {
            plain += plain.empty() ? static_cast<char>(tolower(static_cast<unsigned char>(c))) : c;
        }
    }
    return plain;
}

// A duty's title: its bold words.
std::string TitleOf(const std::string &duty) { return Plain(duty.substr(2, duty.find("**", 2) - 2)); }

TEST(HostChecks, TellEachBrokenDutyOnceAsTheGuideNamesIt) {
    const struct {
        const char *breaks;
        const char *check;
        const char *says;
    } cases[] = {
        {"unplaced", "place", "a frame was written with the overlay never shown since the stream opened"},
        {"no-key", "place", "shown but no desktop pixel within its overlayDstRect holding the key (0xF81F)"},
        {"unstarted", "start", "with the video engine never started"},
        {"restart", "start", "stopped by the SetPlacement before it and not started again"},
        {"key-left", "key-left", "the colour key 0xF81F still covers 12288 desktop pixels within (300,200)-(428,296)"},
        {"lock-held", "lock", "SetPlacement answered RC_LOCK_STATE, called with the lock this thread took at Lock"},
        {"copy-unlocked", "lock", "CopyToSurface answered RC_LOCK_STATE: no lock was held"},
        {"unlocked-write", "unlocked-write", "outside a lock, after Unlock"},
        {"stale-write", "stale-lock", "to the memory of an overlay surface that went"},
        {"stale-copy", "stale-lock", "CopyToSurface answered RC_LOCK_STATE: its LockInfo is not of the surface"},
        {"closed-stream", "closed-table", "StartVideo was called with a stream that CloseStream closed"},
        {"close-order", "close-order", "CloseDriver answered RC_STREAMS_OPEN with 1 stream open"},
        {"left-open", "left-open", "the driver is still open as the process exits or the library is unloaded;"},
    };
    const std::map<int, std::string> duties = GuideDuties();
    ASSERT_GE(duties.size(), 8u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.breaks);
        // The host exits 0 where what the case relies on held: a write let
        // through landed, a refused call was refused.
        const ShellRun run = RunShell(std::string("ZEL_VD_CHECK=1 ") + ZEL_DUTY_HOST_PATH + " " + c.breaks + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        const std::vector<std::string> lines = CheckLinesIn(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        const std::string &line = lines[0];
        const std::string heading = std::string("zel virtual display: check: ") + c.check + " (duty ";
        ASSERT_EQ(line.rfind(heading, 0), 0u) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        // The duty as the guide numbers and names it, with the check beside it.
        const int number = std::stoi(line.substr(heading.size()));
        ASSERT_EQ(duties.count(number), 1u) << line;
        const std::string title = line.substr(line.find(", ", heading.size()) + 2);
        EXPECT_EQ(TitleOf(duties.at(number)).rfind(Plain(title.substr(0, title.find("): "))), 0), 0u)
            << "duty " << number << " is \"" << TitleOf(duties.at(number)) << "\" in the guide: " << line;
        EXPECT_NE(duties.at(number).find(std::string("*Check* `") + c.check + "`"), std::string::npos)
            << "the guide's duty " << number << " names its check " << c.check;
    }
}

// A driver left open as the library is unloaded, the virtual display
// staying: told at exit, with the library's unload.
TEST(HostChecks, TellADriverLeftOpenAtTheLibrarysUnload) {
    const ShellRun run = RunShell(std::string("ZEL_VD_CHECK=1 ") + ZEL_UNLOAD_HOST_PATH + " " + ZEL_LIBRARY_DIR + "/" +
                                  ZEL_LIBRARY_FILE + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = CheckLinesIn(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("check: left-open (duty 8, close before you unload or exit): the driver is still open as "
                            "the process exits or the library is unloaded (libzel was unloaded with it open)"),
              std::string::npos)
        << lines[0];
}

TEST(HostChecks, TellNothingToAHostThatKeepsItsDuties) {
    std::vector<std::string> hosts = {
        std::string(ZEL_DUTY_HOST_PATH) + " keep",
        // Another thread meets the lock one holds, and retries, as the guide allows.
        std::string(ZEL_DUTY_HOST_PATH) + " other-thread",
        std::string(ZEL_DEMO_PATH) + " --frames 3 --fps 0 --png /dev/null",
        std::string(ZEL_DEMO_PATH) + " --frames 3 --fps 0 --png /dev/null --directdraw documented --format yuy2",
    };
    if (!std::string(ZEL_EXAMPLE_PATH).empty()) {
        hosts.push_back(std::string(ZEL_EXAMPLE_PATH) + " " + testing::TempDir() + "zel_checked_example.png");
    }
    for (const std::string &host : hosts) {
        SCOPED_TRACE(host);
        const ShellRun run = RunShell("ZEL_VD_CHECK=1 ZEL_VD_CLOCK=virtual " + host + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(CheckLinesIn(run.output).empty()) << run.output;
    }
}

// zel-play keeps every duty, the window owner's last one too: it gives the
// desktop back where its window was once the driver is closed.
TEST(HostChecks, TellZelPlayNothing) {
    const std::string clip = testing::TempDir() + "zel_checked_clip.y4m";
    ASSERT_TRUE(y4m::WriteClip(clip));
    for (const char *options : {"", "--directdraw documented ", "--format rgb565 "}) {
        SCOPED_TRACE(options);
        const ShellRun run = RunShell(std::string("ZEL_VD_CHECK=1 ") + ZEL_PLAY_PATH + " --fps 0 " + options + clip +
                                      " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(CheckLinesIn(run.output).empty()) << run.output;
    }
    remove(clip.c_str());
}

TEST(HostChecks, AreSwitchedOnlyWhileNothingIsHeld) {
    library::Reload();
    ASSERT_EQ(zelVdReset(nullptr), VD_OK);
    DriverTable *driver = nullptr;
    ASSERT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &driver), RC_OK);
    EXPECT_EQ(zelVdSetChecks(1), VD_BUSY);
    EXPECT_NE(std::string(zelVdError()).find("switch the checks before the driver opens"), std::string::npos)
        << zelVdError();
    ASSERT_EQ(driver->CloseDriver(driver), RC_OK);
    EXPECT_EQ(zelVdSetChecks(1), VD_OK);
    EXPECT_EQ(zelVdSetChecks(0), VD_OK);
}

// In the library's own process: frames played under the lock, scan-out
// reading the surface, and a write after Unlock caught, told once and let
// through.
class HostChecksInProcess : public InBothPersonalities<DisplayTest> {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(vd::UseChecks(true));
        vd::ForgetChecks();
        table = Open();
    }
    void TearDown() override { vd::UseChecks(false); }

    DriverTable *table = nullptr;
};

TEST_P(HostChecksInProcess, PassTheHostsFramesAndCatchAWriteOutsideTheLock) {
    const StreamFormat format = records::Format();
    StreamTable *stream = nullptr;
    ASSERT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
    ASSERT_EQ(stream->SetPlacement(stream, &format.placement), RC_OK);
    ASSERT_EQ(stream->StartVideo(stream), RC_OK);
    const ZelRect &dst = format.placement.overlayDstRect;
    LockInfo lock;
    for (uint16_t colour : {uint16_t{0xF800}, uint16_t{0x07E0}}) {
        ASSERT_EQ(stream->Lock(stream, &lock), RC_OK);
        // The host's own writes, as zel-play converts into the surface.
        auto *row = static_cast<uint16_t *>(lock.surfaceAddress);
        for (long x = 0; x < format.placement.surfaceRect.right; ++x) {
            row[x] = colour;
        }
        ASSERT_EQ(stream->Unlock(stream), RC_OK);
        const vd::Picture screen = vd::ComposeScreen(); // scan-out reads the memory the host may not write
        const vd::Rgb shown = colour == 0xF800 ? vd::Rgb{255, 0, 0} : vd::Rgb{0, 255, 0};
        EXPECT_EQ(screen.At(static_cast<uint32_t>(dst.left), static_cast<uint32_t>(dst.top)), shown);
    }
    EXPECT_EQ(vd::ChecksBroken(), 0u);

    // Twice through the address of the Lock before: told once, and there.
    testing::internal::CaptureStderr();
    static_cast<uint16_t *>(lock.surfaceAddress)[1] = 0x001F;
    static_cast<uint16_t *>(lock.surfaceAddress)[2] = 0x001F;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vd::ChecksBroken(), VD_CHECK_UNLOCKED_WRITE);
    ASSERT_EQ(vd::CheckLines().size(), 1u);
    EXPECT_EQ(told, vd::CheckLines()[0]);
    EXPECT_NE(told.find("outside a lock, after Unlock"), std::string::npos) << told;
    LockInfo again;
    uint16_t read[3] = {};
    const ZelRect first{0, 0, 3, 1};
    ASSERT_EQ(stream->Lock(stream, &again), RC_OK);
    ASSERT_EQ(stream->CopyFromSurface(stream, &again, &first, read, sizeof read, &first), RC_OK);
    ASSERT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(read[1], 0x001F);
    EXPECT_EQ(read[2], 0x001F);
    EXPECT_EQ(stream->CloseStream(stream), RC_OK);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
}

INSTANTIATE_TEST_SUITE_P(Personality, HostChecksInProcess, testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

} // namespace
