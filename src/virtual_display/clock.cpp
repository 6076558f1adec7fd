// The clock, the engine's status word, timeGetTime and Sleep.
#include "virtual_display/clock.h"

#include <stdio.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "virtual_display/recorder.h"

namespace vd {
namespace {

// A 60 Hz engine whose frames end in a vertical blank of a fifth of a frame
// (about 3.3 ms), long enough for both stop waits to see it.
constexpr uint32_t FRAMES_PER_SECOND = 60;
constexpr uint32_t BLANK_FROM = 800; // thousandths of a frame

struct Clock {
    bool virtualClock = false;
    uint32_t now = 0, step = 0;
    std::vector<uint32_t> statusScript; // empty: the engine's model
    size_t statusNext = 0;
};

Clock &TheClock() {
    static Clock clock;
    Boot();
    return clock;
}

uint32_t ModelledStatus(bool running) {
    if (!running) {
        return STATUS_VBLANK;
    }
    const uint64_t phase = (static_cast<uint64_t>(ClockNow()) * FRAMES_PER_SECOND) % 1000;
    return phase >= BLANK_FROM ? STATUS_VBLANK : STATUS_ACTIVE;
}

} // namespace

// The environment's choice, which every reset goes back to.
bool keptVirtual = false;

void ResetClock() {
    TheClock() = Clock{};
    if (keptVirtual) {
        UseVirtualClock(0, 1);
    }
}

void KeepVirtualClock() {
    keptVirtual = true;
    UseVirtualClock(0, 1);
}

uint32_t NextStatus(bool running) {
    Clock &c = TheClock();
    if (c.statusScript.empty()) {
        return ModelledStatus(running);
    }
    const uint32_t value = c.statusScript[c.statusNext];
    if (c.statusNext + 1 < c.statusScript.size()) {
        ++c.statusNext;
    }
    return value;
}

void UseRealClock() { TheClock().virtualClock = false; }

bool UseVirtualClock(uint32_t start, uint32_t step) {
    if (step == 0) {
        return false; // a clock that never advances would hold every bounded wait forever
    }
    Clock &c = TheClock();
    c.virtualClock = true;
    c.now = start;
    c.step = step;
    return true;
}

uint32_t ClockNow() {
    const Clock &c = TheClock();
    if (c.virtualClock) {
        return c.now;
    }
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ModelStatus() { ScriptStatus({}); }

void ScriptStatus(std::vector<uint32_t> values) {
    Clock &c = TheClock();
    c.statusScript = std::move(values);
    c.statusNext = 0;
}

} // namespace vd

using namespace vd;

extern "C" DWORD WINAPI timeGetTime(void) {
    PlatformCall call(CallId::timeGetTime, nullptr);
    const uint32_t now = ClockNow();
    Clock &c = TheClock();
    if (c.virtualClock) {
        c.now += c.step;
    }
    return call.Answer(DWORD{now});
}

// On the virtual clock a sleep takes no real time and moves the clock on by
// its length; on the real one, a sleep of 0 gives the processor up.
extern "C" void WINAPI Sleep(DWORD milliseconds) {
    char detail[24];
    snprintf(detail, sizeof detail, "%lu ms", milliseconds);
    PlatformCall call(CallId::Sleep, nullptr, detail);
    Clock &c = TheClock();
    if (c.virtualClock) {
        c.now += milliseconds;
    } else if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
