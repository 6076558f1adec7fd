#include "display/escape.h"

namespace zel {

int SendEscape(HDC dc, uint32_t code, int inputSize, const void *input, int outputSize, void *output) {
    return ExtEscape(dc, static_cast<int>(code), inputSize, static_cast<LPCSTR>(input), outputSize,
                     static_cast<LPSTR>(output));
}

HDC OpenDisplayContext() { return CreateDCA("DISPLAY", nullptr, nullptr, nullptr); }

void CloseDisplayContext(HDC &dc) {
    if (dc != nullptr) {
        DeleteDC(dc);
        dc = nullptr;
    }
}

uint32_t GetDisplayInfo(HDC dc, DisplayInfo &info) {
    SendEscape(dc, ESC_GET_INFO, 0, nullptr, sizeof info, &info);
    return info.present;
}

uint32_t GetDisplayMode(HDC dc) {
    // Cleared first, so a driver that writes nothing reads as mode 0.
    uint32_t mode = 0;
    SendEscape(dc, ESC_GET_MODE, 0, nullptr, sizeof mode, &mode);
    return mode;
}

namespace {

// Polls the status word until done(status) or the wait's time is up. Every
// poll is one escape and one clock reading, status before time, so a wait
// polls at least once; the unsigned difference survives the clock's wrap.
// Between polls the processor is given up, for no time: the bound is the
// clock's alone.
template <typename Done> void WaitForStatus(HDC dc, Done done) {
    const DWORD start = timeGetTime();
    for (;;) {
        uint32_t poll = 0;
        uint32_t status = 0;
        SendEscape(dc, ESC_POLL_STATUS, sizeof poll, &poll, sizeof status, &status);
        const DWORD now = timeGetTime();
        if (done(status) || static_cast<uint32_t>(now - start) >= RUN_STATE_WAIT_MS) {
            return;
        }
        Sleep(0);
    }
}

} // namespace

int32_t SetRunState(HDC dc, int32_t value) {
    if ((value & RUN_STATE_STOP) != 0) {
        WaitForStatus(dc, [](uint32_t status) { return (status & STATUS_VBLANK) != 0; });
        WaitForStatus(dc, [](uint32_t status) { return (status & STATUS_ACTIVE) == 0; });
    }
    return SendEscape(dc, ESC_SET_RUN_STATE, sizeof value, &value, 0, nullptr);
}

} // namespace zel
