// What a present costs: the screen of a 1024 x 768 desktop composed with a
// 352 x 288 overlay scaled into a 528 x 432 window, alone and handed to the
// window, beside a memcpy of the composed picture's bytes in the same run.
// Without DISPLAY the window is SDL's dummy one, which keeps its pixels in
// memory: the figure is then the virtual display's own work.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "records.h"
#include "virtual_display/screen.h"
#include "virtual_display/window.h"

namespace {

constexpr uint32_t DESKTOP_W = 1024, DESKTOP_H = 768;
constexpr uint32_t VIDEO_W = 352, VIDEO_H = 288;
constexpr RECT WINDOW{444, 284, 972, 716};
constexpr vd::Rgb KEY{255, 0, 255};

// The display's objects, held while the benchmarks run at one depth.
struct Screen {
    uint32_t bits = 0;
    IDirectDraw *dd = nullptr;
    IDirectDrawSurface *primary = nullptr, *overlay = nullptr;
};

void Release(Screen &s) {
    for (IDirectDrawSurface *surface : {s.overlay, s.primary}) {
        if (surface != nullptr) {
            surface->Release();
        }
    }
    if (s.dd != nullptr) {
        s.dd->Release();
    }
    s = Screen{};
}

// A desktop of the depth with the host's window in the key, and the overlay
// of a pattern shown scaled into it; false when the display refuses.
bool Boot(Screen &s, uint32_t bits) {
    vd::Config config;
    config.info.displayBits = bits;
    config.desktopWidth = DESKTOP_W;
    config.desktopHeight = DESKTOP_H;
    vd::Reset(config);
    s.bits = bits;
    DDSURFACEDESC desc = records::PrimaryRequest();
    if (DirectDrawCreate(nullptr, &s.dd, nullptr) != DD_OK ||
        s.dd->CreateSurface(&desc, &s.primary, nullptr) != DD_OK) {
        return false;
    }
    desc = records::OverlayRequest(VIDEO_W, VIDEO_H);
    if (s.dd->CreateSurface(&desc, &s.overlay, nullptr) != DD_OK || s.overlay->GetSurfaceDesc(&desc) != DD_OK) {
        return false;
    }
    uint8_t *pixels = static_cast<uint8_t *>(desc.lpSurface);
    for (int32_t i = 0; i < desc.lPitch * static_cast<int32_t>(VIDEO_H); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    vd::FillDesktop(WINDOW, KEY);
    RECT src{0, 0, VIDEO_W, VIDEO_H}, dst = WINDOW;
    DDOVERLAYFX fx = records::OverlayFx(vd::DesktopPixel(KEY));
    return s.overlay->UpdateOverlay(&src, s.primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx) == DD_OK;
}

// The screen at the depth, booted once for the benchmarks that share it.
bool ScreenAt(benchmark::State &state, uint32_t bits) {
    static Screen screen;
    if (screen.bits != bits) {
        Release(screen);
        if (!Boot(screen, bits)) {
            state.SkipWithError("the virtual display refused the screen");
            return false;
        }
    }
    return true;
}

void Compose(benchmark::State &state, uint32_t bits) {
    if (!ScreenAt(state, bits)) {
        return;
    }
    vd::Picture screen;
    for (auto _ : state) {
        vd::ComposeScreen(screen);
        benchmark::DoNotOptimize(screen.rgb.data());
    }
}

void ComposeAndPresent(benchmark::State &state, uint32_t bits) {
    if (!ScreenAt(state, bits)) {
        return;
    }
    if (getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    std::string why;
    if (!vd::OpenWindow(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        vd::Present();
    }
    state.SetLabel(getenv("DISPLAY") != nullptr ? "on DISPLAY" : "SDL's dummy window");
    vd::CloseWindow();
}

// One copy of as many bytes as the composed picture holds.
void Memcpy(benchmark::State &state) {
    const size_t bytes = size_t{DESKTOP_W} * DESKTOP_H * 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(Compose, 1024x768x16, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, 1024x768x32, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeAndPresent, 1024x768x16, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeAndPresent, 1024x768x32, 32)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
