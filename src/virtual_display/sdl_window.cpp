// The window through SDL2: the screen composed straight into SDL's window
// surface and handed to the desktop. No renderer, so that no GL is needed and
// the window works as well over X forwarding. A window the viewer makes
// another size shows the screen scaled in its own shape, nearest neighbour.
#include <SDL.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "virtual_display.h"
#include "virtual_display/window.h"

namespace vd {
namespace {

bool Empty(const char *text) { return text == nullptr || text[0] == '\0'; }

// Where a w x h picture lands in the target: as large as fits, centred.
SDL_Rect Fit(int w, int h, const SDL_Surface &target) {
    const double scale = std::min(static_cast<double>(target.w) / w, static_cast<double>(target.h) / h);
    SDL_Rect where;
    where.w = std::max(1, static_cast<int>(w * scale));
    where.h = std::max(1, static_cast<int>(h * scale));
    where.x = (target.w - where.w) / 2;
    where.y = (target.h - where.h) / 2;
    return where;
}

class SdlWindow final : public WindowBackend {
  public:
    SdlWindow(const Config &config, Screen &screen) : config_(config), screen_(screen) {}

    bool Open(const std::string &title, std::string &why) override;
    void Close() override;
    bool Present(std::vector<uint32_t> &keys) override;
    bool Hear(std::vector<uint32_t> &keys) override;
    void Resize() override;
    void SetTitle(const std::string &title) override { SDL_SetWindowTitle(window, title.c_str()); }
    void SetFullScreen(bool on) override {
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        Draw();
    }
    Picture Read() override;

  private:
    void FittedSize(int &w, int &h);
    void Draw();

    const Config &config_;
    Screen &screen_;
    SDL_Window *window = nullptr;
    // The screen as 0x00RRGGBB words, SDL's RGB888, composed at every
    // present where only what changed is made anew: straight into the
    // window's surface where it is the screen's size and format (X11's and
    // the dummy driver's are), else into frame, then converted or scaled
    // into the surface in one copy.
    std::vector<uint32_t> frame;
    ScreenStamp composed;
    uint32_t sizedFor[2] = {0, 0}; // the desktop the window's size was chosen for
};

// The desktop's size, smaller in its own shape where the screen is smaller
// (SDL's dummy driver has no screen a viewer sees: there, the desktop's).
void SdlWindow::FittedSize(int &w, int &h) {
    const Config &c = config_;
    sizedFor[0] = c.desktopWidth;
    sizedFor[1] = c.desktopHeight;
    w = static_cast<int>(c.desktopWidth);
    h = static_cast<int>(c.desktopHeight);
    const int index = window != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    SDL_Rect usable;
    if (strcmp(SDL_GetCurrentVideoDriver(), "dummy") != 0 && SDL_GetDisplayUsableBounds(index, &usable) == 0 &&
        usable.w > 0 && usable.h > 0 && (w > usable.w || h > usable.h)) {
        const double scale = std::min(static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h);
        w = std::max(1, static_cast<int>(w * scale));
        h = std::max(1, static_cast<int>(h * scale));
    }
}

void SdlWindow::Draw() {
    SDL_Surface *target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return; // nothing to draw on until SDL has a surface again
    }
    const Config &c = config_;
    const int w = static_cast<int>(c.desktopWidth), h = static_cast<int>(c.desktopHeight);
    const uint32_t format = target->format->format;
    const bool sameSize = target->w == w && target->h == h;
    if (sameSize && format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(target)) {
        screen_.Compose(ScreenTarget{static_cast<uint8_t *>(target->pixels), static_cast<size_t>(target->pitch),
                                     ScreenLayout::Xrgb32},
                        &composed, SCANOUT_FOR_SCREEN);
        frame = std::vector<uint32_t>();
        SDL_UpdateWindowSurface(window);
        return;
    }
    frame.resize(static_cast<size_t>(w) * h);
    uint8_t *pixels = reinterpret_cast<uint8_t *>(frame.data());
    screen_.Compose(ScreenTarget{pixels, static_cast<size_t>(w) * 4, ScreenLayout::Xrgb32}, &composed,
                    SCANOUT_FOR_SCREEN);
    if (sameSize) {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, w * 4, format, target->pixels, target->pitch);
    } else if (SDL_Surface *words = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
               words != nullptr) {
        // Scaled (and converted) straight from the words, still one copy.
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_Rect where = Fit(w, h, *target);
        SDL_BlitScaled(words, nullptr, target, &where);
        SDL_FreeSurface(words);
    }
    SDL_UpdateWindowSurface(window);
}

bool SdlWindow::Open(const std::string &title, std::string &why) {
    const char *display = getenv("DISPLAY");
    // A desktop's display, X11's first, as SDL prefers it; SDL's own search
    // would go on to other ways to show video, the console's included. A
    // driver SDL_VIDEODRIVER names (dummy, say) is SDL's to try.
    if (Empty(getenv("SDL_VIDEODRIVER"))) {
        if (Empty(display) && Empty(getenv("WAYLAND_DISPLAY"))) {
            why = "DISPLAY is not set";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, Empty(display) ? "wayland" : "x11");
    }
    // Signals stay the host's: Ctrl-C ends it as it would without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("SDL cannot start video") + (Empty(display) ? "" : std::string(" on DISPLAY=") + display) +
              ": " + SDL_GetError();
        return false;
    }
    // On X11 the window's pixels go to the server as they are (through
    // shared memory where it can), not through a GL texture: one copy less,
    // and no GL to fail or crawl over a forwarded connection. (Wayland has
    // no other way.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0 ? "0" : "1");
    int w = 0, h = 0;
    FittedSize(w, h);
    window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        why = std::string("SDL cannot make a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

void SdlWindow::Close() {
    composed = ScreenStamp{};
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::Present(std::vector<uint32_t> &keys) {
    Draw();
    return Hear(keys);
}

bool SdlWindow::Hear(std::vector<uint32_t> &keys) {
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // A key that types an ASCII character waits for the host, once
        // however long it is held.
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.sym > 0 &&
            event.key.keysym.sym < 128) {
            keys.push_back(static_cast<uint32_t>(event.key.keysym.sym));
        }
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            const SDL_Keycode arrow = event.key.keysym.sym;
            const uint32_t kept = arrow == SDLK_LEFT    ? VD_KEY_LEFT
                                  : arrow == SDLK_RIGHT ? VD_KEY_RIGHT
                                  : arrow == SDLK_UP    ? VD_KEY_UP
                                  : arrow == SDLK_DOWN  ? VD_KEY_DOWN
                                                        : VD_KEY_NONE;
            if (kept != VD_KEY_NONE) {
                keys.push_back(kept);
            }
        }
        if (event.type == SDL_QUIT ||
            (event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q)) ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            return false;
        }
        redraw = redraw || (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED));
    }
    if (redraw) {
        // The surface may be another now, at the same address: composed whole.
        composed = ScreenStamp{};
        Draw();
    }
    return true;
}

void SdlWindow::Resize() {
    const Config &c = config_;
    if (c.desktopWidth != sizedFor[0] || c.desktopHeight != sizedFor[1]) {
        int w = 0, h = 0;
        FittedSize(w, h);
        SDL_SetWindowSize(window, w, h);
    }
    composed = ScreenStamp{};
}

Picture SdlWindow::Read() {
    SDL_Surface *target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return Picture{};
    }
    Picture shown(static_cast<uint32_t>(target->w), static_cast<uint32_t>(target->h));
    SDL_ConvertPixels(target->w, target->h, target->format->format, target->pixels, target->pitch,
                      SDL_PIXELFORMAT_RGB24, shown.rgb.data(), target->w * 3);
    return shown;
}

} // namespace

std::unique_ptr<WindowBackend> MakeWindowBackend(const Config &config, Screen &screen) {
    return std::make_unique<SdlWindow>(config, screen);
}

} // namespace vd
