// The virtual display's public C controls (virtual_display.h), over the
// C++ control interface the tests use.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "virtual_display.h"
#include "virtual_display/control.h"
#include "virtual_display/explain.h"

namespace vd {
namespace {

// Why the last call of this thread's that failed failed. The text stays in
// this storage of the display's own, which lasts as long as the thread, so
// that a host that keeps the pointer past the next call reads a later text,
// never freed memory, and threads do not write over each other's.
thread_local char lastError[512];
// zelVdExplainFormat's text, kept as zelVdError's is.
thread_local std::string explanation;

int32_t Failed(int32_t code, const std::string &why) {
    snprintf(lastError, sizeof lastError, "%s", why.c_str());
    return code;
}

Config FromC(const ZelVdConfig &c) {
    Config config;
    config.info.present = c.present;
    config.info.extentA = c.extentA;
    config.info.extentB = c.extentB;
    config.info.displayBits = c.displayBits;
    config.info.maxSurfaceWidth = c.maxSurfaceWidth;
    config.info.overlayMemory = c.overlayMemory;
    config.desktopWidth = c.desktopWidth;
    config.desktopHeight = c.desktopHeight;
    config.modeWord = c.modeWord;
    config.answerEscapes = c.answerEscapes != 0;
    config.pitchAlign = c.pitchAlign;
    config.personality = c.directDraw == VD_DIRECTDRAW_DOCUMENTED ? Personality::Documented : Personality::Default;
    config.yuy2 = c.noYuy2 == 0;
    return config;
}

void ToC(const Config &config, ZelVdConfig &c) {
    memset(&c, 0, sizeof c);
    c.size = sizeof c;
    c.present = config.info.present;
    c.extentA = config.info.extentA;
    c.extentB = config.info.extentB;
    c.displayBits = config.info.displayBits;
    c.maxSurfaceWidth = config.info.maxSurfaceWidth;
    c.overlayMemory = config.info.overlayMemory;
    c.desktopWidth = config.desktopWidth;
    c.desktopHeight = config.desktopHeight;
    c.modeWord = config.modeWord;
    c.answerEscapes = config.answerEscapes ? 1 : 0;
    c.pitchAlign = config.pitchAlign;
    c.directDraw = config.personality == Personality::Documented ? VD_DIRECTDRAW_DOCUMENTED : VD_DIRECTDRAW_DEFAULT;
    c.noYuy2 = config.yuy2 ? 0 : 1;
}

// What makes no sense in a configuration, or "" when nothing does.
std::string ConfigProblem(const ZelVdConfig &c) {
    const uint32_t bits = c.displayBits;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return "a depth of " + std::to_string(bits) + " bits: the display offers 8, 16, 24 or 32";
    }
    if (c.pitchAlign == 0) {
        return "a pitchAlign of 0: overlay rows start on a multiple of at least 1 byte";
    }
    if (c.desktopWidth == 0 || c.desktopHeight == 0) {
        return "a desktop of " + std::to_string(c.desktopWidth) + " x " + std::to_string(c.desktopHeight) +
               " pixels: it needs at least one";
    }
    // Rows of whole 32-bit words, and the desktop within a 32-bit process's reach.
    const uint64_t pitch = (static_cast<uint64_t>(c.desktopWidth) * (bits / 8) + 3) & ~uint64_t{3};
    if (pitch * c.desktopHeight > INT32_MAX) {
        return "a desktop of " + std::to_string(c.desktopWidth) + " x " + std::to_string(c.desktopHeight) +
               " pixels at " + std::to_string(bits) + " bits: more memory than a 32-bit process can address";
    }
    if (c.directDraw != VD_DIRECTDRAW_DEFAULT && c.directDraw != VD_DIRECTDRAW_DOCUMENTED) {
        return "a directDraw of " + std::to_string(c.directDraw) + ": the display has VD_DIRECTDRAW_DEFAULT (0) and " +
               "VD_DIRECTDRAW_DOCUMENTED (1)";
    }
    for (uint32_t word : c.reserved) {
        if (word != 0) {
            return "a reserved word that is not 0";
        }
    }
    return "";
}

} // namespace
} // namespace vd

extern "C" {

void zelVdDefaultConfig(ZelVdConfig *config) {
    if (config != nullptr) {
        vd::ToC(vd::Config{}, *config);
    }
}

int32_t zelVdReset(const ZelVdConfig *config) {
    ZelVdConfig wanted;
    zelVdDefaultConfig(&wanted);
    if (config != nullptr) {
        if (config->size != sizeof *config) {
            return vd::Failed(VD_BAD_SIZE, "a configuration whose size word is " + std::to_string(config->size) +
                                               ", not " + std::to_string(sizeof *config));
        }
        wanted = *config;
    }
    if (const std::string problem = vd::ConfigProblem(wanted); !problem.empty()) {
        return vd::Failed(VD_BAD_CONFIG, "refused " + problem);
    }
    const vd::HeldDisplay hold; // the configuration restored is the one replaced
    const vd::Config before = vd::CurrentConfig();
    try {
        if (!vd::Reset(vd::FromC(wanted))) {
            const vd::HeldObjects held = vd::Held();
            return vd::Failed(VD_BUSY, "refused while " + std::to_string(held.directDraws) +
                                           " DirectDraw objects and " + std::to_string(held.surfaces) +
                                           " surfaces are still held: close the driver first (after an open that "
                                           "failed, open the driver again and close it)");
        }
    } catch (const std::bad_alloc &) {
        vd::Reset(before);
        return vd::Failed(VD_BAD_CONFIG, "refused a desktop of " + std::to_string(wanted.desktopWidth) + " x " +
                                             std::to_string(wanted.desktopHeight) + " pixels: no memory for it");
    }
    return VD_OK;
}

void zelVdGetConfig(ZelVdConfig *config) {
    if (config != nullptr) {
        vd::ToC(vd::CurrentConfig(), *config);
    }
}

const char *zelVdError(void) { return vd::lastError; }

void zelVdGetMode(ZelVdMode *mode) {
    if (mode == nullptr) {
        return;
    }
    const vd::Mode now = vd::CurrentMode();
    memset(mode, 0, sizeof *mode);
    mode->size = sizeof *mode;
    mode->desktopWidth = now.desktopWidth;
    mode->desktopHeight = now.desktopHeight;
    mode->displayBits = now.displayBits;
    mode->maxSurfaceWidth = now.maxSurfaceWidth;
    mode->overlayMemory = now.overlayMemory;
}

int32_t zelVdChangeMode(const ZelVdMode *mode) {
    if (mode == nullptr) {
        return vd::Failed(VD_NULL_POINTER, "no mode to change to");
    }
    if (mode->size != sizeof *mode) {
        return vd::Failed(VD_BAD_SIZE, "a mode whose size word is " + std::to_string(mode->size) + ", not " +
                                           std::to_string(sizeof *mode));
    }
    // The display in the new mode, as a configuration would boot it.
    const vd::HeldDisplay hold;
    ZelVdConfig wanted;
    zelVdGetConfig(&wanted);
    wanted.desktopWidth = mode->desktopWidth;
    wanted.desktopHeight = mode->desktopHeight;
    wanted.displayBits = mode->displayBits;
    std::string problem = vd::ConfigProblem(wanted);
    if (problem.empty() && (mode->reserved[0] != 0 || mode->reserved[1] != 0)) {
        problem = "a reserved word that is not 0";
    }
    if (!problem.empty()) {
        return vd::Failed(VD_BAD_CONFIG, "refused " + problem);
    }
    vd::Mode next;
    next.desktopWidth = mode->desktopWidth;
    next.desktopHeight = mode->desktopHeight;
    next.displayBits = mode->displayBits;
    next.maxSurfaceWidth = mode->maxSurfaceWidth;
    next.overlayMemory = mode->overlayMemory;
    try {
        vd::ChangeMode(next);
    } catch (const std::bad_alloc &) {
        return vd::Failed(VD_BAD_CONFIG, "refused a desktop of " + std::to_string(mode->desktopWidth) + " x " +
                                             std::to_string(mode->desktopHeight) + " pixels: no memory for it");
    }
    return VD_OK;
}

int32_t zelVdLoseSurfaces(uint32_t kinds) {
    if (kinds == 0 || (kinds & ~VD_ALL_SURFACES) != 0) {
        char why[128];
        snprintf(why, sizeof why, "surfaces of kinds 0x%X: the display has VD_PRIMARY_SURFACE and VD_OVERLAY_SURFACES",
                 kinds);
        return vd::Failed(VD_BAD_CONFIG, why);
    }
    vd::LoseSurfaces(kinds);
    return VD_OK;
}

void zelVdSetBlitterBusy(uint32_t busy) { vd::SetBlitterBusy(busy != 0); }

int32_t zelVdUseVirtualClock(uint32_t start, uint32_t step) {
    if (!vd::UseVirtualClock(start, step)) {
        return vd::Failed(VD_BAD_CONFIG, "a clock step of 0: the clock would never advance, nor a wait end");
    }
    return VD_OK;
}

void zelVdUseRealClock(void) { vd::UseRealClock(); }

void zelVdFillDesktop(const ZelRect *area, uint32_t rgb) {
    if (area != nullptr) {
        vd::FillDesktop(
            *area, vd::Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
    }
}

void zelVdRestoreDesktop(const ZelRect *area) {
    if (area != nullptr) {
        vd::RestoreDesktop(*area);
    }
}

int32_t zelVdReadScreen(uint8_t *rgb, uint32_t bytes) {
    if (rgb == nullptr) {
        return vd::Failed(VD_NULL_POINTER, "no buffer for the screen");
    }
    const vd::HeldDisplay hold; // no change of mode between the size and the screen
    const vd::Config c = vd::CurrentConfig();
    const size_t rowBytes = static_cast<size_t>(c.desktopWidth) * 3, screenBytes = rowBytes * c.desktopHeight;
    if (bytes < screenBytes) {
        return vd::Failed(VD_SMALL_BUFFER, "a buffer of " + std::to_string(bytes) + " bytes for a screen of " +
                                               std::to_string(screenBytes));
    }
    vd::ComposeScreen(vd::ScreenTarget{rgb, rowBytes, vd::ScreenLayout::Rgb24}); // straight into the host's memory
    return VD_OK;
}

int32_t zelVdWriteScreenPng(const char *path) {
    if (path == nullptr) {
        return vd::Failed(VD_NULL_POINTER, "no path for the PNG file");
    }
    std::string error;
    if (!vd::WriteScreenPng(path, &error)) {
        return vd::Failed(VD_WRITE_FAILED, std::string(path) + ": " + error);
    }
    return VD_OK;
}

int32_t zelVdTraceFile(const char *path) {
    if (path == nullptr) {
        vd::StopTraceFile();
        return VD_OK;
    }
    vd::Boot(); // so that the file starts with the display that runs
    std::string why;
    return vd::TraceFile(path, why) ? VD_OK : vd::Failed(VD_WRITE_FAILED, why);
}

int32_t zelVdCheckFaults(const char *faults) {
    if (faults == nullptr) {
        return vd::Failed(VD_NULL_POINTER, "no faults to read");
    }
    std::vector<vd::FaultRequest> read;
    std::string why;
    return vd::ParseFaults(faults, read, why) ? VD_OK : vd::Failed(VD_BAD_CONFIG, why);
}

const char *zelVdExplainFormat(DriverTable *driver, uint32_t request, const StreamFormat *format, int32_t *result) {
    int32_t answered = 0;
    vd::explanation = vd::ExplainFormat(driver, request, format, answered);
    if (result != nullptr) {
        *result = answered;
    }
    return vd::explanation.c_str();
}

void zelVdSetCallListener(ZelVdCallListener listener, void *context) { vd::SetCallListener(listener, context); }

int32_t zelVdSetChecks(uint32_t on) {
    if (!vd::UseChecks(on != 0)) {
        const vd::HeldObjects held = vd::Held();
        return vd::Failed(VD_BUSY, "refused while " + std::to_string(held.directDraws) + " DirectDraw objects and " +
                                       std::to_string(held.surfaces) +
                                       " surfaces are held: switch the checks before the driver opens");
    }
    return VD_OK;
}

uint32_t zelVdChecksBroken(void) { return vd::ChecksBroken(); }

int32_t zelVdWriteFormat(const StreamFormat *format, const char *path) {
    if (format == nullptr || path == nullptr) {
        return vd::Failed(VD_NULL_POINTER, format == nullptr ? "no format to write" : "no path for the dump");
    }
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        return vd::Failed(VD_WRITE_FAILED, std::string(path) + ": " + strerror(errno));
    }
    // As xxd -p lays it out: 30 bytes a line.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(format);
    for (size_t i = 0; i < sizeof *format; ++i) {
        fprintf(file, "%02x%s", bytes[i], i % 30 == 29 || i + 1 == sizeof *format ? "\n" : "");
    }
    if (fclose(file) != 0) {
        return vd::Failed(VD_WRITE_FAILED, std::string(path) + ": " + strerror(errno));
    }
    return VD_OK;
}

static_assert(vd::PRIMARY_SURFACE == VD_PRIMARY_SURFACE && vd::OVERLAY_SURFACES == VD_OVERLAY_SURFACES &&
                  vd::ALL_SURFACES == VD_ALL_SURFACES,
              "the kinds of surface as the C controls name them");

static_assert(static_cast<uint32_t>(vd::WindowState::None) == VD_WINDOW_NONE &&
                  static_cast<uint32_t>(vd::WindowState::Open) == VD_WINDOW_OPEN &&
                  static_cast<uint32_t>(vd::WindowState::Closed) == VD_WINDOW_CLOSED,
              "the window's states as the C controls name them");

int32_t zelVdOpenWindow(void) {
    std::string why;
    return vd::OpenWindow(&why) ? VD_OK : vd::Failed(VD_NO_WINDOW, why);
}

void zelVdCloseWindow(void) { vd::CloseWindow(); }

uint32_t zelVdPresent(void) { return static_cast<uint32_t>(vd::Present()); }

uint32_t zelVdWindowState(void) { return static_cast<uint32_t>(vd::CurrentWindowState()); }

void zelVdSetWindowTitle(const char *title) {
    if (title != nullptr) {
        vd::SetWindowTitle(title);
    }
}

uint32_t zelVdReadKey(void) { return vd::ReadKey(); }

int32_t zelVdSetWindowFullScreen(uint32_t on) {
    return vd::SetFullScreen(on != 0) ? VD_OK : vd::Failed(VD_NO_WINDOW, "no window is open");
}

} // extern "C"
