#include "display/escape.h"

#include "state/driver_state.h"

namespace zel {

int SendEscape(uint32_t code, int inputSize, const void *input, int outputSize, void *output) {
    return ExtEscape(driverState.displayDc, static_cast<int>(code), inputSize, static_cast<LPCSTR>(input), outputSize,
                     static_cast<LPSTR>(output));
}

uint32_t GetDisplayInfo() {
    DisplayInfo &info = driverState.displayInfo;
    SendEscape(ESC_GET_INFO, 0, nullptr, sizeof info, &info);
    return info.present;
}

uint32_t GetDisplayMode() {
    // Cleared first, so a driver that writes nothing reads as mode 0.
    uint32_t mode = 0;
    SendEscape(ESC_GET_MODE, 0, nullptr, sizeof mode, &mode);
    return mode;
}

namespace {

// Polls the status word until done(status) or the wait's time is up. Every
// poll is one escape and one clock reading, status before time, so a wait
// polls at least once; the unsigned difference survives the clock's wrap.
template <typename Done> void WaitForStatus(Done done) {
    const DWORD start = timeGetTime();
    for (;;) {
        uint32_t poll = 0;
        uint32_t status = 0;
        SendEscape(ESC_POLL_STATUS, sizeof poll, &poll, sizeof status, &status);
        const DWORD now = timeGetTime();
        if (done(status) || static_cast<uint32_t>(now - start) >= RUN_STATE_WAIT_MS) {
            return;
        }
    }
}

} // namespace

int32_t SetRunState(int32_t value) {
    if ((value & RUN_STATE_STOP) != 0) {
        WaitForStatus([](uint32_t status) { return (status & STATUS_VBLANK) != 0; });
        WaitForStatus([](uint32_t status) { return (status & STATUS_ACTIVE) == 0; });
    }
    return SendEscape(ESC_SET_RUN_STATE, sizeof value, &value, 0, nullptr);
}

} // namespace zel
