// Reset, clock, status script, trace, faults and the leak report.
#include <stdio.h>

#include <chrono>

#include "virtual_display/display_state.h"
#include "virtual_display/window.h"

namespace vd {

void Reset(const Config &config) {
    Display &d = TheDisplay();
    ResetDirectDraw();
    d.blocks.clear();
    d.dcs.clear();
    d.config = config;
    d.virtualClock = false;
    d.clock = d.clockStep = 0;
    d.statusScript.clear();
    d.statusNext = 0;
    d.trace.clear();
    d.listener = nullptr;
    d.faults.clear();
    d.driver = DriverSide{};
    d.overlay = HardwareOverlay{};
    d.primaryDestKey = DDCOLORKEY{};
    d.duplicates = d.overlaysCreated = d.useAfterRelease = d.unlockedWrites = 0;
    const uint32_t bpp = DesktopBytesPerPixel();
    d.desktopPitch = static_cast<int32_t>((config.desktopWidth * bpp + 3u) & ~3u);
    d.desktop.assign(static_cast<size_t>(d.desktopPitch) * config.desktopHeight, 0);
    PaintDesktopPattern();
    PresentAfterReset();
}

const Config &CurrentConfig() { return TheDisplay().config; }

uint32_t DesktopBytesPerPixel() {
    const uint32_t bits = TheDisplay().config.info.displayBits;
    return bits == 8 ? 1 : bits == 24 ? 3 : bits == 32 ? 4 : 2;
}

// ---- Clock ----

void UseRealClock() { TheDisplay().virtualClock = false; }

bool UseVirtualClock(uint32_t start, uint32_t step) {
    if (step == 0) {
        return false; // a clock that never advances would hold every bounded wait forever
    }
    Display &d = TheDisplay();
    d.virtualClock = true;
    d.clock = start;
    d.clockStep = step;
    return true;
}

uint32_t ClockNow() {
    const Display &d = TheDisplay();
    if (d.virtualClock) {
        return d.clock;
    }
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Status word ----

void ModelStatus() {
    TheDisplay().statusScript.clear();
    TheDisplay().statusNext = 0;
}

void ScriptStatus(std::vector<uint32_t> values) {
    TheDisplay().statusScript = std::move(values);
    TheDisplay().statusNext = 0;
}

// ---- Trace ----

const std::vector<Call> &Trace() { return TheDisplay().trace; }
void ClearTrace() { TheDisplay().trace.clear(); }

std::vector<Call> TraceOf(const std::string &name) {
    std::vector<Call> calls;
    for (const Call &call : TheDisplay().trace) {
        if (call.name == name) {
            calls.push_back(call);
        }
    }
    return calls;
}

std::vector<Call> Escapes() { return TraceOf("ExtEscape"); }

void SetTraceListener(std::function<void(const Call &)> listener) { TheDisplay().listener = std::move(listener); }

std::string Describe(const Call &call) {
    char result[48];
    if (call.name != "ExtEscape" && call.name != "timeGetTime" && call.name.find("Release") == std::string::npos) {
        snprintf(result, sizeof result, "0x%08lX", static_cast<unsigned long>(call.result));
    } else {
        snprintf(result, sizeof result, "%ld", call.result);
    }
    std::string text = call.name + "(" + call.detail + ") -> " + result;
    if (call.injected) {
        text += " [injected fault]";
    }
    return text;
}

void AddToTrace(Call call) {
    Display &d = TheDisplay();
    if (d.listener) {
        d.listener(call);
    }
    PresentAfterCall(call);
    if (d.trace.size() >= TRACE_LIMIT) {
        d.trace.erase(d.trace.begin(), d.trace.begin() + TRACE_LIMIT / 2);
    }
    d.trace.push_back(std::move(call));
}

// ---- Faults ----

void FailCall(const std::string &name, int nth, bool persistent) {
    TheDisplay().faults.push_back(Fault{name, nth < 1 ? 0 : nth - 1, persistent});
}

void ClearFaults() { TheDisplay().faults.clear(); }

int InjectedFaults(const std::string &name) {
    int count = 0;
    for (const Call &call : TheDisplay().trace) {
        count += call.injected && (name == ANY_CALL || call.name == name) ? 1 : 0;
    }
    return count;
}

bool ShouldFail(const char *name) {
    bool fail = false;
    for (Fault &fault : TheDisplay().faults) {
        if (fault.name != name && fault.name != ANY_CALL) {
            continue;
        }
        if (fault.remaining > 0) {
            --fault.remaining;
        } else if (fault.remaining == 0) {
            fail = true;
            if (!fault.persistent) {
                fault.remaining = -1; // spent
            }
        }
    }
    return fail;
}

// ---- Leak report ----

std::string LiveObjects::Describe() const {
    char text[160];
    snprintf(text, sizeof text, "%d memory blocks (%lu bytes), %d DirectDraw objects, %d surfaces", blocks, blockBytes,
             directDraws, surfaces);
    return text;
}

const DriverSide &Driver() { return TheDisplay().driver; }
int LiveDeviceContexts() { return static_cast<int>(TheDisplay().dcs.size()); }

} // namespace vd
