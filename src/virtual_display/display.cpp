// The display's owner: its configuration, its boot on first use, its reset
// part by part, and the leak report over the parts that hold memory.
#include <stdio.h>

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

} // namespace

void Boot() {
    Display &d = TheDisplay();
    if (!d.booted) {
        d.booted = true; // before Reset, whose parts ask for the display again
        Reset();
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

LiveObjects Live() {
    LiveObjects live;
    CountBlocks(live);
    CountObjects(live);
    return live;
}

std::string LiveObjects::Describe() const {
    char text[160];
    snprintf(text, sizeof text, "%d memory blocks (%lu bytes), %d DirectDraw objects, %d surfaces", blocks, blockBytes,
             directDraws, surfaces);
    return text;
}

} // namespace vd
