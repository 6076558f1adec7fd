// What the virtual display's pixel work costs, each figure a ratio to
// another way of doing the same work, measured side by side in rounds:
//
// - scan-out: screens of 1024 x 768 and 1920 x 1080 at 16 and 32 bits a
//   pixel, all in the colour key, under an overlay of YUY2 or RGB 5-6-5 that
//   covers them, 1:1 or scaled up from two thirds of the screen's size.
//   Composed as a host reads it (zelVdReadScreen: R, G, B bytes), as the
//   window composes it (32-bit words, whole, and only what changed since
//   its last present), beside one memcpy of the screen as 32-bit pixels and
//   pixman compositing the same two layers into a picture of each layout;
// - the colour fill (Blt) of a window's rectangle beside memset of its rows;
// - the present: the window's compose and SDL's part (the copy into the
//   window's surface and its update), alone and together, on SDL's dummy
//   window (memory only) or, with DISPLAY or --xvfb, on an X server;
// - the demo's test pattern, a frame drawn, beside memset of its bytes.
//
// --rounds=N (5), --details, --xvfb (an Xvfb of the benchmark's own, ended
// with it), and Google Benchmark's own options.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records.h"
#include "rounds.h"
#include "virtual_display.h"
#include "virtual_display/control.h"
#include "xvfb_server.h"
#include "zel-demo/pattern.h"

#if ZEL_BENCH_SDL
#include <SDL.h>
#endif

namespace {

constexpr double MIN_TIME = 0.1; // seconds per benchmark and round
constexpr vd::Rgb KEY{255, 0, 255};

struct Size {
    uint32_t width, height;
};

std::string Text(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

enum class Format { Yuy2, Rgb565 };
const char *Name(Format f) { return f == Format::Yuy2 ? "yuy2" : "rgb565"; }

// A screen: the desktop's size and depth, and the overlay's source, shown
// over all of the desktop, which is in the key.
struct Scene {
    Size screen;
    uint32_t bits;
    Format format;
    Size source;

    std::string Name() const {
        const bool scaled = source.width != screen.width || source.height != screen.height;
        return Text(screen) + "x" + std::to_string(bits) + "/" + ::Name(format) + "/" +
               (scaled ? Text(source) + "-scaled" : std::string("1:1"));
    }
    bool operator==(const Scene &o) const {
        return screen.width == o.screen.width && screen.height == o.screen.height && bits == o.bits &&
               format == o.format && source.width == o.source.width && source.height == o.source.height;
    }
};

#if ZEL_BENCH_SDL
// SDL's part of a present alone: the screen's words copied into a window's
// surface (converted, were its format another), and the surface shown.
struct SdlWindow {
    SDL_Window *window = nullptr;
    explicit SdlWindow(Size s) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            window = SDL_CreateWindow("zel bench", 0, 0, static_cast<int>(s.width), static_cast<int>(s.height), 0);
        }
    }
    ~SdlWindow() {
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlWindow(const SdlWindow &) = delete;
    SdlWindow &operator=(const SdlWindow &) = delete;
};

#endif

// The display's objects, held while the benchmarks run on one scene.
struct Booted {
    Scene scene{};
    bool up = false;
    IDirectDraw *dd = nullptr;
    IDirectDrawSurface *primary = nullptr, *overlay = nullptr;
    uint8_t *pixels = nullptr; // the overlay's
    int32_t pitch = 0;
};

// The windows open once for the whole run, the virtual display's through
// every reset: the window's closing does not give every X connection back,
// and after some hundreds of openings the server refuses the next.
#if ZEL_BENCH_SDL
std::unique_ptr<SdlWindow> sdlWindow;
#endif

void Release(Booted &b) {
    for (IDirectDrawSurface *surface : {b.overlay, b.primary}) {
        if (surface != nullptr) {
            surface->Release();
        }
    }
    if (b.dd != nullptr) {
        b.dd->Release();
    }
    b = Booted{};
}

bool Boot(Booted &b, const Scene &scene) {
    vd::Config config;
    config.info.displayBits = scene.bits;
    config.info.extentA = scene.screen.width;
    config.info.extentB = scene.screen.height;
    config.info.maxSurfaceWidth = scene.screen.width;
    config.info.overlayMemory = 256u << 20;
    config.desktopWidth = scene.screen.width;
    config.desktopHeight = scene.screen.height;
    vd::Reset(config);
    b.scene = scene;
    DDSURFACEDESC desc = records::PrimaryRequest();
    if (DirectDrawCreate(nullptr, &b.dd, nullptr) != DD_OK ||
        b.dd->CreateSurface(&desc, &b.primary, nullptr) != DD_OK) {
        return false;
    }
    desc = records::OverlayRequest(scene.source.width, scene.source.height,
                                   scene.format == Format::Yuy2 ? vd::FOURCC_YUY2 : 0);
    if (b.dd->CreateSurface(&desc, &b.overlay, nullptr) != DD_OK || b.overlay->GetSurfaceDesc(&desc) != DD_OK) {
        return false;
    }
    b.pixels = static_cast<uint8_t *>(desc.lpSurface);
    b.pitch = desc.lPitch;
    // The demo's pattern: bars, a band and a box, as a host's video is
    // mostly runs of colour with edges between them.
    demo::DrawFrame(b.pixels, b.pitch, scene.source.width, scene.source.height,
                    scene.format == Format::Yuy2 ? demo::Encoding::Yuy2 : demo::Encoding::Rgb565, 57);
    const RECT all{0, 0, static_cast<LONG>(scene.screen.width), static_cast<LONG>(scene.screen.height)};
    vd::FillDesktop(all, KEY);
    RECT src{0, 0, static_cast<LONG>(scene.source.width), static_cast<LONG>(scene.source.height)}, dst = all;
    DDOVERLAYFX fx = records::OverlayFx(vd::DesktopPixel(KEY));
    b.up = b.overlay->UpdateOverlay(&src, b.primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx) == DD_OK;
    return b.up;
}

// The one scene booted, kept while the benchmarks use it.
Booted booted;

Booted &BootedFor(benchmark::State &state, const Scene &scene) {
    if (!booted.up || !(booted.scene == scene)) {
        Release(booted);
        if (!Boot(booted, scene)) {
            state.SkipWithError("the virtual display refused the scene");
        }
    }
    return booted;
}

// ---- Scan-out ----

enum class Compose {
    Read,
    Whole32,
    Changes32,
    Memcpy,
    Pixman24,
    Pixman32,
    // The per-size dispatch's evidence: the host's read through one path.
    Avx2,
    Avx512,
    Avx512Vbmi,
};
constexpr Compose COMPOSE_METHODS[] = {Compose::Read,   Compose::Whole32,  Compose::Changes32,
                                       Compose::Memcpy, Compose::Pixman24, Compose::Pixman32};
constexpr Compose DISPATCH_METHODS[] = {Compose::Avx2, Compose::Avx512, Compose::Avx512Vbmi};
const char *Name(Compose m) {
    switch (m) {
    case Compose::Read: return "read";
    case Compose::Whole32: return "whole32";
    case Compose::Changes32: return "changes32";
    case Compose::Memcpy: return "memcpy";
    case Compose::Pixman24: return "pixman24";
    case Compose::Pixman32: return "pixman32";
    case Compose::Avx2: return "avx2";
    case Compose::Avx512: return "avx512";
    default: return "vbmi";
    }
}

// pixman compositing the scene's two layers into a picture: the desktop,
// then the overlay scaled (nearest) over all of it. It knows no colour key;
// the key would only add to its work.
struct PixmanScene {
    pixman_image_t *desktop = nullptr, *overlay = nullptr, *to = nullptr;
    std::vector<uint32_t> memory;

    PixmanScene(const Booted &b, pixman_format_code_t layout) {
        const Scene &s = b.scene;
        const vd::SurfaceView d = vd::Desktop();
        desktop = pixman_image_create_bits(s.bits == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, s.screen.width,
                                           s.screen.height, reinterpret_cast<uint32_t *>(d.pixels), d.pitch);
        overlay = pixman_image_create_bits(s.format == Format::Yuy2 ? PIXMAN_yuy2 : PIXMAN_r5g6b5, s.source.width,
                                           s.source.height, reinterpret_cast<uint32_t *>(b.pixels), b.pitch);
        const int stride = static_cast<int>((s.screen.width * PIXMAN_FORMAT_BPP(layout) / 8 + 3) / 4 * 4);
        memory.resize(static_cast<size_t>(stride) / 4 * s.screen.height);
        to = pixman_image_create_bits(layout, s.screen.width, s.screen.height, memory.data(), stride);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(s.source.width) / s.screen.width),
                                    pixman_double_to_fixed(double(s.source.height) / s.screen.height));
        pixman_image_set_transform(overlay, &scale);
        pixman_image_set_filter(overlay, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    ~PixmanScene() {
        for (pixman_image_t *image : {desktop, overlay, to}) {
            if (image != nullptr) {
                pixman_image_unref(image);
            }
        }
    }
    PixmanScene(const PixmanScene &) = delete;
    PixmanScene &operator=(const PixmanScene &) = delete;

    bool ok() const { return desktop != nullptr && overlay != nullptr && to != nullptr; }
    void Composite(Size screen) const {
        pixman_image_composite32(PIXMAN_OP_SRC, desktop, nullptr, to, 0, 0, 0, 0, 0, 0, screen.width, screen.height);
        pixman_image_composite32(PIXMAN_OP_SRC, overlay, nullptr, to, 0, 0, 0, 0, 0, 0, screen.width, screen.height);
    }
};

void RunCompose(benchmark::State &state, const Scene &scene, Compose method) {
    Booted &b = BootedFor(state, scene);
    if (!b.up) {
        return;
    }
    const size_t pixels = size_t{scene.screen.width} * scene.screen.height;
    switch (method) {
    case Compose::Read: {
        std::vector<uint8_t> rgb(pixels * 3);
        for (auto _ : state) {
            if (zelVdReadScreen(rgb.data(), static_cast<uint32_t>(rgb.size())) != VD_OK) {
                state.SkipWithError(zelVdError());
                break;
            }
            benchmark::ClobberMemory();
        }
        break;
    }
    case Compose::Whole32:
    case Compose::Changes32: {
        std::vector<uint32_t> words(pixels);
        const vd::ScreenTarget target{reinterpret_cast<uint8_t *>(words.data()), size_t{scene.screen.width} * 4,
                                      vd::ScreenLayout::Xrgb32};
        vd::ScreenStamp stamp;
        for (auto _ : state) {
            vd::ComposeScreen(target, method == Compose::Changes32 ? &stamp : nullptr);
            benchmark::ClobberMemory();
        }
        break;
    }
    case Compose::Avx2:
    case Compose::Avx512:
    case Compose::Avx512Vbmi: {
        const scanout::ScanoutPath path = method == Compose::Avx2     ? scanout::SCANOUT_AVX2
                                          : method == Compose::Avx512 ? scanout::SCANOUT_AVX512
                                                                      : scanout::SCANOUT_AVX512VBMI;
        if (!scanout::ScanoutPathRuns(path)) {
            state.SkipWithError("this CPU does not run the path");
            break;
        }
        std::vector<uint8_t> rgb(pixels * 3);
        const vd::ScreenTarget target{rgb.data(), size_t{scene.screen.width} * 3, vd::ScreenLayout::Rgb24};
        for (auto _ : state) {
            vd::ComposeScreen(target, nullptr, path);
            benchmark::ClobberMemory();
        }
        break;
    }
    case Compose::Memcpy: {
        std::vector<uint32_t> from(pixels, 1), to(pixels);
        for (auto _ : state) {
            memcpy(to.data(), from.data(), pixels * 4);
            benchmark::ClobberMemory();
        }
        break;
    }
    default: {
        const PixmanScene p(b, method == Compose::Pixman24 ? PIXMAN_b8g8r8 : PIXMAN_x8r8g8b8);
        if (!p.ok()) {
            state.SkipWithError("pixman refused an image");
            break;
        }
        for (auto _ : state) {
            p.Composite(scene.screen);
            benchmark::ClobberMemory();
        }
        break;
    }
    }
}

// The dispatch's evidence is taken on the scenes a host plays most: an
// overlay shown 1:1, YUY2 and 5-6-5.
bool DispatchScene(const Scene &s) { return s.source.width == s.screen.width && s.source.height == s.screen.height; }

std::vector<Scene> ComposeScenes() {
    std::vector<Scene> scenes;
    for (Size screen : {Size{1024, 768}, Size{1920, 1080}, Size{2560, 1440}, Size{3840, 2160}, Size{7680, 4320}}) {
        for (uint32_t bits : {16u, 32u}) {
            for (Format format : {Format::Yuy2, Format::Rgb565}) {
                // Scaled: from two thirds of the screen, in whole YUY2 pairs.
                const Size two3{screen.width * 2 / 3 / 2 * 2, screen.height * 2 / 3};
                for (Size source : {screen, two3}) {
                    scenes.push_back(Scene{screen, bits, format, source});
                }
            }
        }
    }
    return scenes;
}

// ---- The colour fill ----

struct FillCase {
    Size area;
    uint32_t bits;
    std::string Name() const { return "fill/" + Text(area) + "x" + std::to_string(bits); }
};

enum class Fill { Blt, Rows, Memset };
constexpr Fill FILL_METHODS[] = {Fill::Blt, Fill::Rows, Fill::Memset};
const char *Name(Fill m) { return m == Fill::Blt ? "blt" : m == Fill::Rows ? "rows" : "memset"; }

void RunFill(benchmark::State &state, const FillCase &c, Fill method) {
    const Scene scene{Size{1920, 1080}, c.bits, Format::Rgb565, Size{64, 64}};
    Booted &b = BootedFor(state, scene);
    if (!b.up) {
        return;
    }
    RECT area{50, 30, static_cast<LONG>(50 + c.area.width), static_cast<LONG>(30 + c.area.height)};
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = vd::DesktopPixel(KEY);
    const vd::SurfaceView d = vd::Desktop();
    const size_t bytes = c.bits / 8, rowBytes = c.area.width * bytes;
    uint8_t *first = d.pixels + area.top * d.pitch + area.left * bytes;
    for (auto _ : state) {
        if (method == Fill::Blt) {
            b.primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx);
        } else if (method == Fill::Rows) {
            scanout::FillRows(first, d.pitch, c.area.width, c.area.height, c.bits / 8, fx.dwFillColor);
        } else {
            uint8_t *row = first;
            for (uint32_t y = 0; y < c.area.height; ++y, row += d.pitch) {
                memset(row, 0x5A, rowBytes);
            }
        }
        benchmark::ClobberMemory();
    }
    vd::ClearTrace();
}

const std::vector<FillCase> FILLS = {{{528, 432}, 16}, {{528, 432}, 32}, {{1816, 1021}, 16}, {{1816, 1021}, 32}};

// ---- The present ----

enum class Present { Present, Compose, Sdl, Memcpy };
constexpr Present PRESENT_METHODS[] = {Present::Present, Present::Compose, Present::Sdl, Present::Memcpy};
const char *Name(Present m) {
    return m == Present::Present ? "present" : m == Present::Compose ? "compose" : m == Present::Sdl ? "sdl" : "memcpy";
}

void RunPresent(benchmark::State &state, const Scene &scene, Present method) {
    Booted &b = BootedFor(state, scene);
    if (!b.up) {
        return;
    }
    const Size s = scene.screen;
    const size_t pixels = size_t{s.width} * s.height;
    std::vector<uint32_t> words(pixels);
    switch (method) {
    case Present::Present: {
        std::string why;
        if (!vd::OpenWindow(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        for (auto _ : state) {
            vd::Present();
        }
        break;
    }
    case Present::Compose: {
        const vd::ScreenTarget target{reinterpret_cast<uint8_t *>(words.data()), size_t{s.width} * 4,
                                      vd::ScreenLayout::Xrgb32};
        vd::ScreenStamp stamp;
        for (auto _ : state) {
            vd::ComposeScreen(target, &stamp);
            benchmark::ClobberMemory();
        }
        break;
    }
    case Present::Sdl: {
#if !ZEL_BENCH_SDL
        state.SkipWithError("the virtual display is built without its window");
        return;
#else
        if (!sdlWindow) {
            sdlWindow = std::make_unique<SdlWindow>(s);
        }
        const SdlWindow &w = *sdlWindow;
        if (w.window != nullptr) {
            SDL_SetWindowSize(w.window, static_cast<int>(s.width), static_cast<int>(s.height));
        }
        SDL_Surface *surface = w.window != nullptr ? SDL_GetWindowSurface(w.window) : nullptr;
        if (surface == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        if (surface->w != static_cast<int>(s.width) || surface->h != static_cast<int>(s.height)) {
            state.SkipWithError("SDL's window is smaller than the screen");
            return;
        }
        state.SetLabel(SDL_GetPixelFormatName(surface->format->format));
        for (auto _ : state) {
            SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, words.data(), surface->w * 4,
                              surface->format->format, surface->pixels, surface->pitch);
            SDL_UpdateWindowSurface(w.window);
        }
        break;
#endif
    }
    default: {
        std::vector<uint32_t> to(pixels);
        for (auto _ : state) {
            memcpy(to.data(), words.data(), pixels * 4);
            benchmark::ClobberMemory();
        }
        break;
    }
    }
}

std::vector<Scene> PresentScenes() {
    std::vector<Scene> scenes;
    for (Size screen : {Size{1024, 768}, Size{1920, 1080}}) {
        for (uint32_t bits : {16u, 32u}) {
            scenes.push_back(Scene{screen, bits, Format::Yuy2, screen});
        }
    }
    return scenes;
}

// ---- The demo's pattern ----

struct PatternCase {
    Size frame;
    demo::Encoding encoding;
    std::string Name() const {
        return "pattern/" + Text(frame) + "/" + (encoding == demo::Encoding::Yuy2 ? "yuy2" : "rgb565");
    }
};

void RunPattern(benchmark::State &state, const PatternCase &c, bool draw) {
    const int32_t stride = static_cast<int32_t>(c.frame.width * 2);
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * c.frame.height);
    uint32_t n = 0;
    for (auto _ : state) {
        if (draw) {
            demo::DrawFrame(frame.data(), stride, c.frame.width, c.frame.height, c.encoding, n++);
        } else {
            memset(frame.data(), static_cast<int>(n++), frame.size());
        }
        benchmark::ClobberMemory();
    }
}

const std::vector<PatternCase> PATTERNS = {
    {{352, 288}, demo::Encoding::Rgb565}, {{1920, 1080}, demo::Encoding::Rgb565}, {{1920, 1080}, demo::Encoding::Yuy2}};

// ---- Rounds and the tables ----

template <typename F> void Add(const std::string &name, F run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME)->UseRealTime();
}

// One round: the scenes in random order (each boots the display anew, so
// its methods run one after the other), a scene's methods in random order.
void RegisterRound(std::mt19937 &random) {
    std::vector<Scene> compose = ComposeScenes();
    std::shuffle(compose.begin(), compose.end(), random);
    for (const Scene &scene : compose) {
        std::vector<Compose> methods(std::begin(COMPOSE_METHODS), std::end(COMPOSE_METHODS));
        if (DispatchScene(scene)) {
            methods.insert(methods.end(), std::begin(DISPATCH_METHODS), std::end(DISPATCH_METHODS));
        }
        std::shuffle(methods.begin(), methods.end(), random);
        for (Compose m : methods) {
            Add("scanout/" + scene.Name() + "/" + Name(m),
                [scene, m](benchmark::State &state) { RunCompose(state, scene, m); });
        }
    }
    for (const FillCase &c : FILLS) {
        std::vector<Fill> methods(std::begin(FILL_METHODS), std::end(FILL_METHODS));
        std::shuffle(methods.begin(), methods.end(), random);
        for (Fill m : methods) {
            Add(c.Name() + "/" + Name(m), [c, m](benchmark::State &state) { RunFill(state, c, m); });
        }
    }
    std::vector<Scene> present = PresentScenes();
    std::shuffle(present.begin(), present.end(), random);
    for (const Scene &scene : present) {
        std::vector<Present> methods(std::begin(PRESENT_METHODS), std::end(PRESENT_METHODS));
        std::shuffle(methods.begin(), methods.end(), random);
        for (Present m : methods) {
            Add("present/" + scene.Name() + "/" + Name(m),
                [scene, m](benchmark::State &state) { RunPresent(state, scene, m); });
        }
    }
    for (const PatternCase &c : PATTERNS) {
        std::vector<bool> order = {true, false};
        std::shuffle(order.begin(), order.end(), random);
        for (bool draw : order) {
            Add(c.Name() + (draw ? "/draw" : "/memset"),
                [c, draw](benchmark::State &state) { RunPattern(state, c, draw); });
        }
    }
}

// A table's rows: case, then per column a method's median time or a ratio.
void PrintRow(rounds::Rates &r, const std::string &name, const std::vector<std::string> &cells) {
    printf("%-34s", name.c_str());
    for (const std::string &cell : cells) {
        printf(" %14s", cell.c_str());
    }
    printf("\n");
    (void)r;
}

std::string Ms(rounds::Rates &r, const std::string &name, const char *method) {
    return rounds::Number(r.MedianMs(name, method), "%.3f");
}

void PrintErrors(rounds::Rates &r, const std::string &name, std::initializer_list<const char *> methods) {
    for (const char *m : methods) {
        if (!r.Of(name, m).error.empty()) {
            printf("    %s: %s\n", m, r.Of(name, m).error.c_str());
        }
    }
}

void PrintTables(rounds::Rates &r) {
    printf("\nScan-out: milliseconds a screen (medians), and how many times as fast one way is as another\n"
           "(the median of the rounds' ratios, the best rounds' in brackets): read, zelVdReadScreen; whole32\n"
           "and changes32, the window's compose, whole and of what changed; memcpy of the screen as 32-bit\n"
           "pixels; pixman24 and pixman32, pixman compositing the same layers into R, G, B bytes and words\n");
    PrintRow(r, "case",
             {"read ms", "whole32 ms", "changes32 ms", "memcpy ms", "read/memcpy", "read/pixman24", "whole32/pix32"});
    for (const Scene &scene : ComposeScenes()) {
        const std::string name = "scanout/" + scene.Name();
        if (!r.Measured(name, "read")) {
            continue;
        }
        PrintRow(r, scene.Name(),
                 {Ms(r, name, "read"), Ms(r, name, "whole32"), Ms(r, name, "changes32"), Ms(r, name, "memcpy"),
                  r.FasterText(name, "read", "memcpy"), r.FasterText(name, "read", "pixman24"),
                  r.FasterText(name, "whole32", "pixman32")});
        PrintErrors(r, name, {"read", "whole32", "changes32", "memcpy", "pixman24", "pixman32"});
    }
    printf("\nThe per-size dispatch: the host's read through the AVX2, AVX-512 and AVX-512 VBMI kernels,\n"
           "milliseconds (medians), each one's speed against memcpy of the screen, and the 512-bit ones' against\n"
           "AVX2's\n");
    PrintRow(r, "case",
             {"avx2 ms", "avx512 ms", "vbmi ms", "read ms", "avx2/memcpy", "avx512/memcpy", "vbmi/memcpy",
              "avx512/avx2", "vbmi/avx2"});
    for (const Scene &scene : ComposeScenes()) {
        const std::string name = "scanout/" + scene.Name();
        if (!DispatchScene(scene) || !r.Measured(name, "avx2")) {
            continue;
        }
        PrintRow(r, scene.Name(),
                 {Ms(r, name, "avx2"), Ms(r, name, "avx512"), Ms(r, name, "vbmi"), Ms(r, name, "read"),
                  r.FasterText(name, "avx2", "memcpy"), r.FasterText(name, "avx512", "memcpy"),
                  r.FasterText(name, "vbmi", "memcpy"), r.FasterText(name, "avx512", "avx2"),
                  r.FasterText(name, "vbmi", "avx2")});
        PrintErrors(r, name, {"avx2", "avx512", "vbmi"});
    }
    printf("\nThe colour fill: Blt of a rectangle of the desktop (the call, traced), its fill alone (rows), and\n"
           "memset of the same rows\n");
    PrintRow(r, "case", {"blt ms", "rows ms", "memset ms", "blt/memset", "rows/memset"});
    for (const FillCase &c : FILLS) {
        if (r.Measured(c.Name(), "blt")) {
            PrintRow(r, c.Name(),
                     {Ms(r, c.Name(), "blt"), Ms(r, c.Name(), "rows"), Ms(r, c.Name(), "memset"),
                      r.FasterText(c.Name(), "blt", "memset"), r.FasterText(c.Name(), "rows", "memset")});
            PrintErrors(r, c.Name(), {"blt", "rows", "memset"});
        }
    }
    const char *display = getenv("DISPLAY");
    printf("\nThe present, %s: the window's present (compose and SDL), its compose alone (what\n"
           "changed), SDL's part alone (the copy into the window's surface and its update), memcpy of the screen\n",
           display != nullptr ? (std::string("on DISPLAY=") + display).c_str() : "on SDL's dummy window");
    PrintRow(r, "case", {"present ms", "compose ms", "sdl ms", "memcpy ms", "present/memcpy"});
    for (const Scene &scene : PresentScenes()) {
        const std::string name = "present/" + scene.Name();
        if (r.Measured(name, "present")) {
            PrintRow(r, scene.Name(),
                     {Ms(r, name, "present"), Ms(r, name, "compose"), Ms(r, name, "sdl"), Ms(r, name, "memcpy"),
                      r.FasterText(name, "present", "memcpy")});
            PrintErrors(r, name, {"present", "compose", "sdl", "memcpy"});
        }
    }
    printf("\nThe demo's pattern: a frame drawn beside memset of its bytes\n");
    PrintRow(r, "case", {"draw ms", "memset ms", "draw/memset"});
    for (const PatternCase &c : PATTERNS) {
        if (r.Measured(c.Name(), "draw")) {
            PrintRow(r, c.Name(),
                     {Ms(r, c.Name(), "draw"), Ms(r, c.Name(), "memset"), r.FasterText(c.Name(), "draw", "memset")});
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    bool ownServer = false;
    std::string value;
    if (rounds::TakeOption(argc, argv, "xvfb", value)) {
        ownServer = true;
    }
    rounds::Options options;
    options.rounds = 5;
    if (!rounds::Initialize(argc, argv, ZEL_BUILD_TYPE, options)) {
        return 1;
    }
    std::unique_ptr<Xvfb> server;
    if (ownServer) {
        // Room for a 1920 x 1080 window and its frame.
        server = std::make_unique<Xvfb>(24, "2560x1600");
        if (server->name().empty()) {
            fprintf(stderr, "zel_screen_bench: Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", server->name().c_str(), 1);
    }
    if (getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    benchmark::AddCustomContext("pixman", pixman_version_string());
    benchmark::AddCustomContext("scan-out kernels", scanout::ScanoutPathName(scanout::SupportedScanoutPath()));
    benchmark::AddCustomContext("window", getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "SDL's dummy");
    rounds::Rates reporter(options.details);
    rounds::Run(options.rounds, reporter, RegisterRound);
    PrintTables(reporter);
    fflush(stdout);
    // The windows before the X server they are on.
    Release(booted);
    vd::CloseWindow();
#if ZEL_BENCH_SDL
    sdlWindow.reset();
#endif
    benchmark::Shutdown();
    return 0;
}
