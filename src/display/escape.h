// The library's side of the escape channel to the display driver: the
// routines that send the escapes of escape_protocol.h on the display's
// device context. Private to the library.
#pragma once

#include <stdint.h>

#include "escape_protocol.h"
#include "platform/platform.h"

namespace zel {

// Sends one escape on the display context dc and returns ExtEscape's
// result, which no caller judges.
int SendEscape(HDC dc, uint32_t code, int inputSize, const void *input, int outputSize, void *output);

// The display's device context for the library's escapes, or null.
HDC OpenDisplayContext();

// Deletes the context dc, if there is one, and clears it.
void CloseDisplayContext(HDC &dc);

// Reads the display driver's DisplayInfo into info and returns its present
// word; a driver that answers nothing leaves info as it was.
uint32_t GetDisplayInfo(HDC dc, DisplayInfo &info);

// The display driver's mode word.
uint32_t GetDisplayMode(HDC dc);

// Sets the video engine's run state. A word with RUN_STATE_STOP's bit first
// waits, twice and at most RUN_STATE_WAIT_MS each, for the engine to reach
// its blank and go idle, giving the processor up between polls.
int32_t SetRunState(HDC dc, int32_t value);

} // namespace zel
