// The window's state, what the environment asks of it, and the presents the
// display makes of its own accord; the back-end draws.
#include "virtual_display/window.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>

#include "virtual_display.h"

namespace vd {
namespace {

WindowState state = WindowState::None;
bool environmentHeard = false;
std::deque<uint32_t> keys; // pressed by the viewer, not yet read by the host

// The title, which a host may set before the window opens.
std::string &Title() {
    static std::string title = "zel virtual display";
    return title;
}

// Set and not "0".
bool Asked(const char *variable) {
    const char *value = getenv(variable);
    return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0;
}

// The back-end's window goes; what it showed last is kept first when asked.
void Shut() {
    const char *path = getenv("ZEL_VD_WINDOW_SAVE");
    if (path != nullptr && path[0] != '\0') {
        std::string error;
        if (!WritePng(backend::Read(), path, &error)) {
            fprintf(stderr, "zel virtual display: ZEL_VD_WINDOW_SAVE: %s: %s\n", path, error.c_str());
        }
    }
    backend::Close();
}

// A window left open when the process ends is closed as the host would.
struct ShutAtExit {
    ~ShutAtExit() {
        if (state == WindowState::Open) {
            Shut();
        }
    }
} shutAtExit;

} // namespace

bool OpenWindow(std::string *why) {
    if (state == WindowState::Open) {
        return true;
    }
    std::string reason;
    if (!backend::Open(Title(), reason)) {
        if (why != nullptr) {
            *why = "no window: " + reason;
        }
        return false;
    }
    state = WindowState::Open;
    keys.clear();
    Present();
    return true;
}

void CloseWindow() {
    if (state == WindowState::Open) {
        Shut();
    }
    state = WindowState::None;
    keys.clear();
}

WindowState CurrentWindowState() { return state; }

WindowState Present() {
    if (state == WindowState::Open && !backend::Present()) {
        Shut();
        state = WindowState::Closed;
    }
    return state;
}

uint32_t ReadKey() {
    if (state == WindowState::Open && !backend::Hear()) {
        Shut();
        state = WindowState::Closed;
    }
    if (keys.empty()) {
        return VD_KEY_NONE;
    }
    const uint32_t key = keys.front();
    keys.pop_front();
    return key;
}

void KeyPressed(uint32_t key) {
    if (keys.size() == VD_KEYS_KEPT) {
        keys.pop_front();
    }
    keys.push_back(key);
}

bool SetFullScreen(bool on) {
    if (state != WindowState::Open) {
        return false;
    }
    backend::SetFullScreen(on);
    return true;
}

void SetWindowTitle(const std::string &title) {
    Title() = title;
    if (state == WindowState::Open) {
        backend::SetTitle(title);
    }
}

namespace {

// A desktop of another size, or anew: the window takes it and shows it.
void ShowNewDesktop() {
    if (state == WindowState::Open) {
        backend::Resize();
        Present();
    }
}

void PresentAfterReset() {
    if (!environmentHeard && Asked("ZEL_VD_WINDOW")) {
        environmentHeard = true;
        std::string why;
        if (OpenWindow(&why)) {
            return; // showing the new desktop already
        }
        fprintf(stderr, "zel virtual display: ZEL_VD_WINDOW: %s; the run goes on without it\n", why.c_str());
    }
    environmentHeard = true;
    ShowNewDesktop();
}

void PresentAfterCall(const Call &call) {
    if (state == WindowState::Open && call.result == 0 &&
        (call.id == CallId::UpdateOverlay || call.id == CallId::Blt || call.id == CallId::Unlock)) {
        Present();
    }
}

// The window hears the display from the start: its first boot may open it.
struct Presenter final : Listener {
    Presenter() { Listen(*this); }
    void Heard(const Call &call) override { PresentAfterCall(call); }
    void AfterReset() override { PresentAfterReset(); }
    void AfterModeChange() override { ShowNewDesktop(); }
} presenter;

} // namespace
} // namespace vd
