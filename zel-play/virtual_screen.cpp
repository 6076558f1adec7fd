// The display the player boots, and its window.
#include "virtual_screen.h"

#include <algorithm>

#include "host-shared/display_options.h"
#include "host-shared/text.h"
#include "virtual_display.h"

namespace play {
namespace {

struct Size {
    uint32_t w, h;
};
constexpr Size DESKTOPS[] = {{1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
constexpr uint32_t LEAST_SURFACE_WIDTH = 1024;
constexpr uint32_t LEAST_OVERLAY_MEMORY = 4u << 20;

} // namespace

void FitDesktop(uint32_t w, uint32_t h, DisplayPlan &plan) {
    for (const Size &s : DESKTOPS) {
        if (w <= s.w && h <= s.h) {
            plan.width = s.w;
            plan.height = s.h;
            return;
        }
    }
    plan.width = w;
    plan.height = h;
}

bool BootDisplay(const DisplayPlan &plan, std::string &why) {
    ZelVdConfig config = host::DisplayConfig(plan.width, plan.height, plan.bits, plan.directDraw);
    const uint64_t widest = std::max<uint64_t>(LEAST_SURFACE_WIDTH, (uint64_t{plan.width} + 3) / 4 * 4);
    const uint64_t memory = std::max<uint64_t>(LEAST_OVERLAY_MEMORY, 2 * widest * plan.height * BYTES_PER_PIXEL);
    config.maxSurfaceWidth = static_cast<uint32_t>(std::min<uint64_t>(widest, UINT32_MAX));
    config.overlayMemory = static_cast<uint32_t>(std::min<uint64_t>(memory, UINT32_MAX));
    if (zelVdReset(&config) != VD_OK) {
        why = zelVdError();
        return false;
    }
    return true;
}

DisplayLimits BootedLimits() {
    ZelVdConfig display;
    zelVdGetConfig(&display);
    return DisplayLimits{display.desktopWidth, display.desktopHeight, display.maxSurfaceWidth, display.overlayMemory};
}

std::string DescribeDisplay() {
    ZelVdConfig booted;
    zelVdGetConfig(&booted);
    return host::Format("%ux%u %u-bit virtual display; overlay surfaces up to %u pixels wide, %.1f MiB",
                        booted.desktopWidth, booted.desktopHeight, booted.displayBits, booted.maxSurfaceWidth,
                        booted.overlayMemory / 1048576.0);
}

bool OpenScreenWindow(const std::string &title, const ZelRect &, std::string &why) {
    zelVdSetWindowTitle(title.c_str());
    if (zelVdOpenWindow() != VD_OK) {
        why = zelVdError();
        return false;
    }
    return true;
}

void FollowWindow(OverlaySession &) {}

void CloseScreenWindow() { zelVdCloseWindow(); }

void GiveBackDesktop(const ZelRect &window) { zelVdRestoreDesktop(&window); }

bool WriteScreen(const std::string &path, std::string &why) {
    if (zelVdWriteScreenPng(path.c_str()) != VD_OK) {
        why = zelVdError();
        return false;
    }
    return true;
}

VirtualScreenViewer::VirtualScreenViewer() {
    ZelVdConfig display;
    zelVdGetConfig(&display);
    documented_ = display.directDraw == VD_DIRECTDRAW_DOCUMENTED;
}

bool VirtualScreenViewer::Present() {
    // A documented DirectDraw's own unlock has shown the frame already.
    return (documented_ ? zelVdWindowState() : zelVdPresent()) != VD_WINDOW_CLOSED;
}

bool VirtualScreenViewer::NextKey(uint32_t &key) {
    static_assert(VD_KEY_LEFT == KEY_LEFT && VD_KEY_RIGHT == KEY_RIGHT && VD_KEY_UP == KEY_UP &&
                      VD_KEY_DOWN == KEY_DOWN,
                  "the window's arrows as the player names them");
    key = zelVdReadKey();
    return zelVdWindowState() != VD_WINDOW_CLOSED;
}

void VirtualScreenViewer::SetFullScreen(bool on) { zelVdSetWindowFullScreen(on ? 1 : 0); }

void VirtualScreenViewer::SetTitle(const std::string &title) {
    if (zelVdWindowState() == VD_WINDOW_OPEN) {
        zelVdSetWindowTitle(title.c_str());
    }
}

} // namespace play
