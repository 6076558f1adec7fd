// The private escape channel to the display driver: the six escape codes,
// the blocks they carry, and the library's routines that send them. The
// display driver's side includes this header too, so the protocol is written
// down once.
#pragma once

#include <stddef.h>
#include <stdint.h>

// 'Z' 'E' 'L' in the three high bytes, the function number in the low byte.
enum : uint32_t {
    ESC_GET_INFO = 0x5A454C01u,      // out: DisplayInfo (32)
    ESC_GET_MODE = 0x5A454C02u,      // out: mode word (4)
    ESC_SET_RUN_STATE = 0x5A454C03u, // in: run-state word (4)
    ESC_POLL_STATUS = 0x5A454C04u,   // in: poll word (4), out: status word (4)
    ESC_SURFACE_READY = 0x5A454C05u, // no blocks
    ESC_SET_OVERLAY = 0x5A454C06u,   // in: OverlayParams (56)
};

// Bits of the status word that the stop waits for.
enum : uint32_t {
    STATUS_ACTIVE = 0x01u, // clear ends the second wait
    STATUS_VBLANK = 0x08u, // set ends the first wait
};

// Each stop wait gives up after this many milliseconds.
enum : uint32_t { RUN_STATE_WAIT_MS = 200 };

struct DisplayInfo {
    uint32_t present; // 0: no overlay on this display
    uint32_t extentA;
    uint32_t extentB;
    uint32_t reserved0;
    uint32_t displayBits; // bits per pixel of the display mode
    uint32_t maxSurfaceWidth;
    uint32_t overlayMemory; // bytes
    uint32_t reserved1;
};
static_assert(sizeof(DisplayInfo) == 32, "DisplayInfo");
static_assert(offsetof(DisplayInfo, displayBits) == 16, "DisplayInfo.displayBits");
static_assert(offsetof(DisplayInfo, overlayMemory) == 24, "DisplayInfo.overlayMemory");

struct OverlayParams {
    int32_t windowLeft, windowTop, windowRight, windowBottom;
    int32_t targetLeft, targetTop, targetRight, targetBottom;
    int32_t minWidth;
    int32_t minHeight;
    int32_t bytesPerPixel;
    int32_t pitch;
    uint32_t surfaceAddress;
    int32_t mode;
};
static_assert(sizeof(OverlayParams) == 56, "OverlayParams");
static_assert(offsetof(OverlayParams, minWidth) == 32, "OverlayParams.minWidth");
static_assert(offsetof(OverlayParams, surfaceAddress) == 48, "OverlayParams.surfaceAddress");
static_assert(offsetof(OverlayParams, mode) == 52, "OverlayParams.mode");

namespace zel {

// Sends one escape on the display context and returns ExtEscape's result,
// which no caller judges.
int SendEscape(uint32_t code, int inputSize, const void *input, int outputSize, void *output);

// Refreshes displayInfo from the display driver and returns its present word.
uint32_t GetDisplayInfo();

// The display driver's mode word.
uint32_t GetDisplayMode();

// Sets the video engine's run state. Stopping (bit 0 set) first waits, twice
// and at most RUN_STATE_WAIT_MS each, for the engine to reach the blank.
int32_t SetRunState(int32_t value);

} // namespace zel
