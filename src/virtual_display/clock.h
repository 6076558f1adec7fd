// The clock and the video engine that runs on it: the millisecond clock the
// library reads (timeGetTime), real or virtual, and the engine's status
// word, modelled on that clock or scripted.
#pragma once

#include <stdint.h>

namespace vd {

// The real clock and the engine's model, as after boot.
void ResetClock();

// The status word the next poll reads: the script's next value, or the
// model's for an engine that runs or is stopped.
uint32_t NextStatus(bool running);

} // namespace vd
