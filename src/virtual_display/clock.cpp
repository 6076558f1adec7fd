// The clock, the engine's status word, timeGetTime and Sleep.
#include "virtual_display/clock.h"

#include <stdio.h>

#include <chrono>
#include <thread>
#include <utility>

namespace vd {
namespace {

// A 60 Hz engine whose frames end in a vertical blank of a fifth of a frame
// (about 3.3 ms), long enough for both stop waits to see it.
constexpr uint32_t FRAMES_PER_SECOND = 60;
constexpr uint32_t BLANK_FROM = 800; // thousandths of a frame

} // namespace

uint32_t Clock::ModelledStatus(bool running) const {
    if (!running) {
        return STATUS_VBLANK;
    }
    const uint64_t phase = (static_cast<uint64_t>(Now()) * FRAMES_PER_SECOND) % 1000;
    return phase >= BLANK_FROM ? STATUS_VBLANK : STATUS_ACTIVE;
}

void Clock::Reset() {
    state_ = State{};
    if (keptVirtual_) {
        UseVirtual(0, 1);
    }
}

void Clock::KeepVirtual() {
    keptVirtual_ = true;
    UseVirtual(0, 1);
}

uint32_t Clock::NextStatus(bool running) {
    State &c = state_;
    if (c.statusScript.empty()) {
        return ModelledStatus(running);
    }
    const uint32_t value = c.statusScript[c.statusNext];
    if (c.statusNext + 1 < c.statusScript.size()) {
        ++c.statusNext;
    }
    return value;
}

bool Clock::UseVirtual(uint32_t start, uint32_t step) {
    if (step == 0) {
        return false; // a clock that never advances would hold every bounded wait forever
    }
    state_.virtualClock = true;
    state_.now = start;
    state_.step = step;
    return true;
}

uint32_t Clock::Now() const {
    if (state_.virtualClock) {
        return state_.now;
    }
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Clock::ScriptStatus(std::vector<uint32_t> values) {
    state_.statusScript = std::move(values);
    state_.statusNext = 0;
}

DWORD Clock::TimeGetTime() {
    PlatformCall call(recorder_, CallId::timeGetTime, nullptr);
    const uint32_t now = Now();
    if (state_.virtualClock) {
        state_.now += state_.step;
    }
    return call.Answer(DWORD{now});
}

// On the virtual clock a sleep takes no real time and moves the clock on by
// its length; on the real one, a sleep of 0 gives the processor up. A real
// sleep is done once the call is recorded, without the display's lock, so
// that another thread's controls are served meanwhile.
void Clock::Sleep(DWORD milliseconds) {
    char detail[24];
    snprintf(detail, sizeof detail, "%lu ms", milliseconds);
    bool real = false;
    {
        PlatformCall call(recorder_, CallId::Sleep, nullptr, detail);
        real = !state_.virtualClock;
        if (!real) {
            state_.now += milliseconds;
        }
    }
    if (real && milliseconds == 0) {
        std::this_thread::yield();
    } else if (real) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace vd
