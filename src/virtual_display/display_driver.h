// GDI's device contexts and the display driver that answers the library's
// escapes through them.
#pragma once

#include <set>
#include <string>

#include "virtual_display/clock.h"
#include "virtual_display/recorder.h"

namespace vd {

class DisplayDriver {
  public:
    DisplayDriver(Recorder &recorder, const Config &config, Clock &clock)
        : recorder_(recorder), config_(config), clock_(clock) {}

    // No device context, and the driver's side as after boot.
    void Reset();
    const DriverSide &Side() const { return driver_; }
    int LiveDeviceContexts() const { return static_cast<int>(dcs_.size()); }

    // The stand-ins.
    HDC CreateDCA(LPCSTR driver);
    BOOL DeleteDC(HDC dc);
    int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

  private:
    Recorder &recorder_;
    const Config &config_;
    Clock &clock_;
    std::set<HDC> dcs_;
    DriverSide driver_;
    uintptr_t lastDc_ = 0x4DC00; // across resets
};

// An escape's name, or its code in hexadecimal.
std::string EscapeName(uint32_t code);

} // namespace vd
