// The library's side of the escape channel to the display driver: the
// routines that send the escapes of escape_protocol.h on the display's
// device context. Private to the library.
#pragma once

#include <stdint.h>

#include "escape_protocol.h"

namespace zel {

// Sends one escape on the display context and returns ExtEscape's result,
// which no caller judges.
int SendEscape(uint32_t code, int inputSize, const void *input, int outputSize, void *output);

// Refreshes displayInfo from the display driver and returns its present word.
uint32_t GetDisplayInfo();

// The display driver's mode word.
uint32_t GetDisplayMode();

// Sets the video engine's run state. A word with RUN_STATE_STOP's bit first
// waits, twice and at most RUN_STATE_WAIT_MS each, for the engine to reach
// its blank and go idle.
int32_t SetRunState(int32_t value);

} // namespace zel
