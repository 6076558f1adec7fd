// The display's owner: its configuration, its boot on first use with what
// the environment asks of it, its reset part by part, and the leak report
// over the parts that hold memory, also when the process leaves.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "virtual_display.h"
#include "virtual_display/clock.h"
#include "virtual_display/directdraw.h"
#include "virtual_display/display_driver.h"
#include "virtual_display/kernel.h"
#include "virtual_display/recorder.h"
#include "virtual_display/screen.h"

namespace vd {
namespace {

struct Display {
    Config config;
    bool booted = false;
};

Display &TheDisplay() {
    static Display display;
    return display;
}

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

// What is left open, and the process's counts, when it leaves: on the
// standard error with ZEL_VD_LEAKS, into ZEL_VD_REPORT's file for tools,
// and as the trace file's last line.
void ReportAtExit() {
    AnnounceExit();
    const LiveObjects live = Live();
    const std::string leaks = Environment("ZEL_VD_LEAKS");
    if (!leaks.empty() && leaks != "0" && !live.empty()) {
        fprintf(stderr, "zel virtual display: left open at exit: %s\n", live.Describe().c_str());
    }
    const std::string path = Environment("ZEL_VD_REPORT");
    if (path.empty()) {
        return;
    }
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        fprintf(stderr, "zel virtual display: ZEL_VD_REPORT: %s: %s\n", path.c_str(), strerror(errno));
        return;
    }
    const ProcessCounts &counts = CountsOfProcess();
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
    char text[256];
    zelVdWriteReport(&report, text, sizeof text);
    fputs(text, file);
    fclose(file);
}

// What the environment asks of a display that has just booted.
void ReadEnvironment() {
    if (const std::string faults = Environment("ZEL_VD_FAIL"); !faults.empty()) {
        std::vector<FaultRequest> requests;
        std::string why;
        if (!ParseFaults(faults, requests, why)) {
            Unreadable("ZEL_VD_FAIL", faults, why);
        }
        for (const FaultRequest &request : requests) {
            ArmStandingFault(request);
        }
    }
    if (const std::string clock = Environment("ZEL_VD_CLOCK"); clock == "virtual") {
        KeepVirtualClock();
    } else if (!clock.empty() && clock != "real") {
        Unreadable("ZEL_VD_CLOCK", clock, "the clocks are virtual and real");
    }
    if (const std::string trace = Environment("ZEL_VD_TRACE"); !trace.empty()) {
        std::string why;
        if (!TraceFile(trace, why)) {
            fprintf(stderr, "zel virtual display: ZEL_VD_TRACE: %s; the run goes on without it\n", why.c_str());
        }
    }
    atexit(ReportAtExit);
}

} // namespace

// The environment is read once the first reset is done, so that the parts
// it touches are there and the report at exit finds them still there.
void Boot() {
    Display &d = TheDisplay();
    if (!d.booted) {
        d.booted = true; // before Reset, whose parts ask for the display again
        Reset();
        ReadEnvironment();
    }
}

bool Reset(const Config &config) {
    Boot();
    if (Held().any()) {
        return false;
    }
    ReleaseDirectDraw(); // under the configuration its objects were made in
    ResetKernelMemory();
    ResetDisplayDriver();
    TheDisplay().config = config;
    ResetClock();
    ResetRecorder();
    NewDesktop();
    PaintDesktopPattern();
    AnnounceReset();
    return true;
}

const Config &CurrentConfig() {
    Boot();
    return TheDisplay().config;
}

Mode CurrentMode() {
    const Config &c = CurrentConfig();
    Mode mode;
    mode.desktopWidth = c.desktopWidth;
    mode.desktopHeight = c.desktopHeight;
    mode.displayBits = c.info.displayBits;
    mode.maxSurfaceWidth = c.info.maxSurfaceWidth;
    mode.overlayMemory = c.info.overlayMemory;
    return mode;
}

void ChangeMode(const Mode &mode) {
    Config &config = TheDisplay().config;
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
        NewDesktop();
    } catch (...) {
        config = before;
        throw;
    }
    LoseMemory(ALL_SURFACES, true);
    PaintDesktopPattern();
    AnnounceModeChange();
}

void LoseSurfaces(uint32_t kinds) {
    Boot();
    LoseMemory(kinds, false);
    if ((kinds & PRIMARY_SURFACE) != 0) {
        PaintDesktopPattern(); // as the desktop is drawn again when it comes back
    }
}

LiveObjects Live() {
    LiveObjects live;
    CountBlocks(live);
    CountObjects(live);
    return live;
}

std::string LiveObjects::Describe() const {
    auto count = [](int n, const char *thing) { return Printed("%d %s%s", n, thing, n == 1 ? "" : "s"); };
    std::string text = count(blocks, "memory block") + Printed(" (%lu bytes), ", blockBytes) +
                       count(directDraws, "DirectDraw object") + ", " + count(surfaces, "surface");
    if (refusedFrees > 0) {
        text += Printed("; %d of the blocks kept by a GlobalFree that a fault refused", refusedFrees);
    }
    return text;
}

} // namespace vd
