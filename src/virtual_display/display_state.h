// The virtual display's own state, shared by its parts.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "virtual_display/control.h"

namespace vd {

class VirtualDirectDraw;
class VirtualSurface;

// Pixel memory of one surface; duplicates share it.
struct SurfaceMemory {
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    uint32_t bitsPerPixel = 16;
    uint32_t fourCC = 0;
    bool primary = false;
    std::vector<uint8_t> bytes; // the desktop's memory lives in the display, not here
    uint8_t *pixels = nullptr;
    unsigned long overlayBytes = 0; // what it takes of the overlay memory
    int interfaces = 0;
    bool locked = false;
    uint64_t unlockedSum = 0; // the pixels' checksum while not locked
};

struct HardwareOverlay {
    std::shared_ptr<SurfaceMemory> surface;
    bool visible = false;
    RECT src{}, dst{};
    uint32_t key = 0;
};

struct Fault {
    std::string name;
    int remaining; // calls to let through before failing
    bool persistent;
};

struct MemoryBlock {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

struct Display {
    Config config;
    // clock
    bool virtualClock = false;
    uint32_t clock = 0, clockStep = 0;
    // status word
    std::vector<uint32_t> statusScript;
    size_t statusNext = 0;
    // trace and faults
    std::vector<Call> trace;
    std::function<void(const Call &)> listener;
    std::vector<Fault> faults;
    // GDI and the display driver
    std::set<HDC> dcs;
    DriverSide driver;
    // kernel memory
    std::map<HGLOBAL, std::unique_ptr<MemoryBlock>> blocks;
    // DirectDraw
    std::vector<uint8_t> desktop;
    int32_t desktopPitch = 0;
    std::vector<std::unique_ptr<VirtualDirectDraw>> directDraws; // kept until reset
    std::vector<std::unique_ptr<VirtualSurface>> surfaces;       // kept until reset
    HardwareOverlay overlay;
    DDCOLORKEY primaryDestKey{};
    int duplicates = 0;
    int overlaysCreated = 0;
    int useAfterRelease = 0;
    int unlockedWrites = 0;
};

Display &TheDisplay();

// Consumes one call of the named function against the armed faults.
bool ShouldFail(const char *name);

// What an ExtEscape passed and was answered, for its record.
struct EscapeBlocks {
    uint32_t code = 0;
    std::vector<uint8_t> input, output;
};

// Puts a call into the trace, where the listener and the window hear it.
void AddToTrace(Call call);

// The one way every platform function and method of the virtual display
// ends: the call recorded with the interface it was called on (or null), its
// arguments and effect, its result and whether a fault was injected; the
// result is answered. Handles and addresses are recorded as their value.
template <typename Result>
Result Record(const char *name, const void *object, std::string detail, Result result, bool injected,
              EscapeBlocks escape = {}) {
    Call call;
    call.name = name;
    call.object = object;
    call.detail = std::move(detail);
    if constexpr (std::is_pointer_v<Result>) {
        call.result = reinterpret_cast<long>(result);
    } else {
        call.result = static_cast<long>(result);
    }
    call.injected = injected;
    call.escape = escape.code;
    call.input = std::move(escape.input);
    call.output = std::move(escape.output);
    AddToTrace(std::move(call));
    return result;
}

uint32_t DesktopBytesPerPixel();
void PaintDesktopPattern();
void ResetDirectDraw(); // every object gone, as after boot

} // namespace vd
