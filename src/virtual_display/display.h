// The display's owner: it makes the parts in one order, each handed the
// parts below it that it needs, resets them in the reverse order, and does
// what takes more than one part: boot, a reset, a change of mode, surfaces
// lost, the leak report and the process's exit. The parts call nothing
// above them.
#pragma once

#include <mutex>

#include "virtual_display/call_listener.h"
#include "virtual_display/checks.h"
#include "virtual_display/clock.h"
#include "virtual_display/control_types.h"
#include "virtual_display/directdraw.h"
#include "virtual_display/display_driver.h"
#include "virtual_display/guard.h"
#include "virtual_display/kernel.h"
#include "virtual_display/recorder.h"
#include "virtual_display/screen.h"
#include "virtual_display/trace_file.h"
#include "virtual_display/window.h"

namespace vd {

class Display {
  public:
    // Boots: the parts made, a reset with the default configuration, and
    // what the environment asks of the display read.
    Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Back to a display as after boot with config; false, changing nothing,
    // while a DirectDraw object or surface is held. Throws std::bad_alloc
    // where there is no memory for the desktop (the parts are reset then).
    bool Reset(const Config &next);
    Mode CurrentMode() const;
    // Throws std::bad_alloc, changing nothing, where there is no memory for
    // the new desktop.
    void ChangeMode(const Mode &mode);
    void LoseSurfaces(uint32_t kinds);
    LiveObjects Live() const;
    // The host checks on or off; false, changing nothing, while a
    // DirectDraw object or surface is held.
    bool UseChecks(bool on);
    // The trace file's last line and the listeners' BeforeExit.
    void AnnounceExit();

    // The display's lock: every platform call and every control holds it,
    // so that one thread at a time is inside the display, and a thread may
    // take it again (a listener's control, or a control made of others).
    std::recursive_mutex lock;
    // The parts, in the order they are made; each is handed what it needs
    // of those before it.
    Config config;
    Recorder recorder{lock};
    Guard guard;
    Clock clock{recorder};
    Kernel kernel{recorder, guard};
    DisplayDriver displayDriver{recorder, config, clock};
    DirectDraw directDraw{recorder, config, guard};
    Screen screen{config, directDraw};
    CallListener callListener;
    TraceWriter traceFile{config};
    Window window{config, screen};
    HostChecks checks{recorder, guard, kernel, directDraw};

  private:
    void ReadEnvironment();
    bool noYuy2_ = false; // the environment's: no reset makes a YUY2 overlay
};

// The one display, booted at its first use. Only the faces above the owner
// (the controls and the platform's calls) reach it.
Display &TheDisplay();

} // namespace vd
