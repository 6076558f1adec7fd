// The display's owner: its parts made in order and reset in reverse, its
// boot with what the environment asks of it, and the leak report over the
// parts that hold memory, also when the process leaves.
#include "virtual_display/display.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "virtual_display.h"

namespace vd {
namespace {

// How a host ended for making no progress ends, as timeout(1) ends a
// command that ran out of time.
constexpr int HUNG_STATUS = 124;

// A variable of the environment, "" when it is not set.
std::string Environment(const char *name) {
    const char *value = getenv(name);
    return value != nullptr ? value : "";
}

// A value the display cannot act on ends the process at once: a walk whose
// faults were never armed would report a host that copes with them.
[[noreturn]] void Unreadable(const char *name, const std::string &value, const std::string &why) {
    fprintf(stderr, "zel virtual display: %s=%s: %s\n", name, value.c_str(), why.c_str());
    fflush(stderr);
    _Exit(2);
}

// On, for a variable that is set and not "0".
bool Asked(const char *name) {
    const std::string value = Environment(name);
    return !value.empty() && value != "0";
}

// The process's counts for tools, into ZEL_VD_REPORT's file; hung, the call
// whose repeats ended the host ("" for none), and how often it came.
void WriteReport(const std::string &path, const LiveObjects &live, const std::string &hung, uint32_t repeats) {
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        fprintf(stderr, "zel virtual display: ZEL_VD_REPORT: %s: %s\n", path.c_str(), strerror(errno));
        return;
    }
    const Display &d = TheDisplay();
    const ProcessCounts &counts = d.recorder.counts();
    ZelVdReport report{};
    report.calls = counts.calls;
    report.faults = counts.faults;
    report.firstFault = counts.firstFault;
    snprintf(report.firstFaultName, sizeof report.firstFaultName, "%s",
             counts.firstFault != 0 ? CallName(counts.firstFaultId) : "-");
    report.blocks = static_cast<unsigned>(live.blocks);
    report.blockBytes = static_cast<unsigned>(live.blockBytes);
    report.refusedFrees = static_cast<unsigned>(live.refusedFrees);
    report.directDraws = static_cast<unsigned>(live.directDraws);
    report.surfaces = static_cast<unsigned>(live.surfaces);
    report.driverTables = static_cast<unsigned>(live.Holding(BlockHolds::DriverTable));
    report.streams = static_cast<unsigned>(live.Holding(BlockHolds::Stream));
    report.hungRepeats = repeats;
    snprintf(report.hungCall, sizeof report.hungCall, "%s", hung.empty() ? "-" : hung.c_str());
    report.checks = d.checks.Broken();
    char text[512];
    zelVdWriteReport(&report, text, sizeof text);
    fputs(text, file);
    fclose(file);
}

// What is left open, and the process's counts, when it leaves: on the
// standard error with ZEL_VD_LEAKS, into ZEL_VD_REPORT's file for tools,
// and as the trace file's last line.
void ReportAtExit() {
    Display &d = TheDisplay();
    d.AnnounceExit();
    const LiveObjects live = d.Live();
    if (Asked("ZEL_VD_LEAKS") && !live.empty()) {
        fprintf(stderr, "zel virtual display: left open at exit: %s\n", live.Describe().c_str());
    }
    if (const std::string path = Environment("ZEL_VD_REPORT"); !path.empty()) {
        WriteReport(path, live, "", 0);
    }
}

// A host that makes the same failed call for ever is ended at once, as a
// time limit would end it, told and reported as hung; what it leaves open
// is not counted, nor do the host's own exit handlers run, which might
// wait for the library.
void EndWithoutProgress(const std::string &call, uint32_t repeats) {
    fprintf(stderr, "zel virtual display: no progress: %s, %u times in a row; the host is ended (ZEL_VD_HANG=%s)\n",
            call.c_str(), repeats, Environment("ZEL_VD_HANG").c_str());
    TheDisplay().traceFile.NoteEnd("ended, making no progress: " + call + ", " + std::to_string(repeats) +
                                   " times in a row");
    if (const std::string path = Environment("ZEL_VD_REPORT"); !path.empty()) {
        WriteReport(path, LiveObjects{}, call, repeats);
    }
    fflush(nullptr);
    _Exit(HUNG_STATUS);
}

// A window left open is closed as the host would, after the report.
void LeaveProcess() {
    const std::lock_guard<std::recursive_mutex> hold(TheDisplay().lock);
    ReportAtExit();
    TheDisplay().window.CloseAtExit();
}

} // namespace

// What the environment asks of a display that has just booted.
void Display::ReadEnvironment() {
    if (const std::string faults = Environment("ZEL_VD_FAIL"); !faults.empty()) {
        std::vector<FaultRequest> requests;
        std::string why;
        if (!ParseFaults(faults, requests, why)) {
            Unreadable("ZEL_VD_FAIL", faults, why);
        }
        for (const FaultRequest &request : requests) {
            recorder.ArmStandingFault(request);
        }
    }
    if (const std::string clockChoice = Environment("ZEL_VD_CLOCK"); clockChoice == "virtual") {
        clock.KeepVirtual();
    } else if (!clockChoice.empty() && clockChoice != "real") {
        Unreadable("ZEL_VD_CLOCK", clockChoice, "the clocks are virtual and real");
    }
    if (Asked("ZEL_VD_NO_YUY2")) {
        noYuy2_ = true;
        config.yuy2 = false;
    }
    if (Asked("ZEL_VD_CHECK")) {
        checks.KeepOn();
        checks.SetOn(true);
    }
    if (const std::string hang = Environment("ZEL_VD_HANG"); !hang.empty()) {
        const unsigned long limit = strtoul(hang.c_str(), nullptr, 10);
        if (hang.find_first_not_of("0123456789") != std::string::npos || hang.size() > 9 || limit < 2) {
            Unreadable("ZEL_VD_HANG", hang, "a count of calls in a row, 2 or more");
        }
        if (!checks.keptOn()) {
            Unreadable("ZEL_VD_HANG", hang, "the host's calls are heard with the checks on: ZEL_VD_CHECK=1");
        }
        checks.EndAfterRepeats(static_cast<uint32_t>(limit), EndWithoutProgress);
    }
    if (const std::string trace = Environment("ZEL_VD_TRACE"); !trace.empty()) {
        std::string why;
        if (!traceFile.Open(trace, why)) {
            fprintf(stderr, "zel virtual display: ZEL_VD_TRACE: %s; the run goes on without it\n", why.c_str());
        }
    }
    atexit(LeaveProcess);
}

// The host's listener hears a call first, then the trace file, the window
// and the host checks (and the listeners the tests add). The environment is
// read once the first reset is done, so that the parts it touches are there.
Display::Display() {
    recorder.Listen(callListener);
    recorder.Listen(traceFile);
    recorder.Listen(window);
    recorder.Listen(checks);
    Reset(Config{});
    ReadEnvironment();
}

Display &TheDisplay() {
    // Never destroyed: a host's own exit handlers may still call the library.
    static Display *const display = new Display;
    return *display;
}

bool Display::Reset(const Config &next) {
    if (directDraw.Held().any()) {
        return false;
    }
    // The parts as after boot, the last made first: DirectDraw's objects go
    // under the configuration they were made in.
    directDraw.Reset();
    displayDriver.Reset();
    kernel.Reset();
    guard.Reset();
    clock.Reset();
    recorder.Reset();
    config = next;
    config.yuy2 = config.yuy2 && !noYuy2_;
    directDraw.NewDesktop();
    screen.PaintWallpaper();
    recorder.AnnounceReset();
    return true;
}

Mode Display::CurrentMode() const {
    const Config &c = config;
    Mode mode;
    mode.desktopWidth = c.desktopWidth;
    mode.desktopHeight = c.desktopHeight;
    mode.displayBits = c.info.displayBits;
    mode.maxSurfaceWidth = c.info.maxSurfaceWidth;
    mode.overlayMemory = c.info.overlayMemory;
    return mode;
}

void Display::ChangeMode(const Mode &mode) {
    const Config before = config;
    config.desktopWidth = mode.desktopWidth;
    config.desktopHeight = mode.desktopHeight;
    config.info.displayBits = mode.displayBits;
    config.info.maxSurfaceWidth = mode.maxSurfaceWidth;
    config.info.overlayMemory = mode.overlayMemory;
    // A display driver reports its desktop's size as its extents.
    config.info.extentA = mode.desktopWidth;
    config.info.extentB = mode.desktopHeight;
    try {
        directDraw.NewDesktop();
    } catch (...) {
        config = before;
        throw;
    }
    directDraw.LoseMemory(ALL_SURFACES, true);
    screen.PaintWallpaper();
    recorder.AnnounceModeChange();
}

void Display::LoseSurfaces(uint32_t kinds) {
    directDraw.LoseMemory(kinds, false);
    if ((kinds & PRIMARY_SURFACE) != 0) {
        screen.PaintWallpaper(); // as the desktop is drawn again when it comes back
    }
}

LiveObjects Display::Live() const {
    LiveObjects live;
    kernel.CountBlocks(live);
    directDraw.CountObjects(live);
    return live;
}

bool Display::UseChecks(bool on) {
    if (directDraw.Held().any()) {
        return false;
    }
    checks.SetOn(on);
    return true;
}

void Display::AnnounceExit() {
    traceFile.NoteExit(Live());
    recorder.AnnounceExit();
}

} // namespace vd
