// The window's state, what the environment asks of it, and the presents the
// display makes of its own accord; the back-end draws.
#include "virtual_display/window.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "virtual_display.h"

namespace vd {
namespace {

// Set and not "0".
bool Asked(const char *variable) {
    const char *value = getenv(variable);
    return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0;
}

} // namespace

// The back-end's window goes; what it showed last is kept first when asked,
// an owed present made first.
void Window::Shut() {
    if (owed_) {
        std::vector<uint32_t> keys;
        owed_ = false;
        ++presents_;
        backend_->Present(keys);
        Keep(keys);
    }
    const char *path = getenv("ZEL_VD_WINDOW_SAVE");
    if (path != nullptr && path[0] != '\0') {
        std::string error;
        if (!WritePng(backend_->Read(), path, &error)) {
            fprintf(stderr, "zel virtual display: ZEL_VD_WINDOW_SAVE: %s: %s\n", path, error.c_str());
        }
    }
    backend_->Close();
}

void Window::CloseAtExit() {
    if (state_ == WindowState::Open) {
        Shut();
    }
}

bool Window::Open(std::string *why) {
    if (state_ == WindowState::Open) {
        return true;
    }
    std::string reason;
    if (!backend_->Open(title_, reason)) {
        if (why != nullptr) {
            *why = "no window: " + reason;
        }
        return false;
    }
    state_ = WindowState::Open;
    keys_.clear();
    Present();
    return true;
}

void Window::Close() {
    if (state_ == WindowState::Open) {
        Shut();
    }
    owed_ = false;
    state_ = WindowState::None;
    keys_.clear();
}

void Window::Keep(const std::vector<uint32_t> &keys) {
    for (uint32_t key : keys) {
        KeyPressed(key);
    }
}

WindowState Window::Present() {
    std::vector<uint32_t> keys;
    owed_ = false;
    if (state_ == WindowState::Open) {
        ++presents_;
        if (!backend_->Present(keys)) {
            Shut();
            state_ = WindowState::Closed;
        }
    }
    Keep(keys);
    return state_;
}

WindowState Window::Heed() { return owed_ ? Present() : state_; }

void Window::Owe() {
    if (!owed_) {
        owed_ = true;
        owedSince_ = std::chrono::steady_clock::now();
    }
}

uint32_t Window::ReadKey() {
    Heed();
    std::vector<uint32_t> keys;
    if (state_ == WindowState::Open && !backend_->Hear(keys)) {
        Shut();
        state_ = WindowState::Closed;
    }
    Keep(keys);
    if (keys_.empty()) {
        return VD_KEY_NONE;
    }
    const uint32_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void Window::KeyPressed(uint32_t key) {
    if (keys_.size() == VD_KEYS_KEPT) {
        keys_.pop_front();
    }
    keys_.push_back(key);
}

bool Window::SetFullScreen(bool on) {
    if (state_ != WindowState::Open) {
        return false;
    }
    backend_->SetFullScreen(on);
    return true;
}

void Window::SetTitle(const std::string &title) {
    title_ = title;
    if (state_ == WindowState::Open) {
        backend_->SetTitle(title);
    }
}

// A desktop of another size, or anew: the window takes it and shows it.
void Window::ShowNewDesktop() {
    if (state_ == WindowState::Open) {
        backend_->Resize();
        Present();
    }
}

void Window::AfterReset() {
    if (!environmentHeard_ && Asked("ZEL_VD_WINDOW")) {
        environmentHeard_ = true;
        std::string why;
        if (Open(&why)) {
            return; // showing the new desktop already
        }
        fprintf(stderr, "zel virtual display: ZEL_VD_WINDOW: %s; the run goes on without it\n", why.c_str());
    }
    environmentHeard_ = true;
    ShowNewDesktop();
}

void Window::Heard(const Call &call) {
    if (state_ != WindowState::Open) {
        return;
    }
    const bool changes = call.result == 0 && (call.id == CallId::UpdateOverlay || call.id == CallId::Blt);
    if (call.result == 0 && call.id == CallId::Unlock) {
        Present();
    } else if (changes) {
        Owe();
    } else if (owed_ && std::chrono::steady_clock::now() - owedSince_ >= OWED_FOR) {
        Present();
    }
}

} // namespace vd
