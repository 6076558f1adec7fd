// The clock and the video engine that runs on it: the millisecond clock the
// library reads (timeGetTime) and sleeps on (Sleep), real or virtual, and
// the engine's status word, modelled on that clock or scripted.
#pragma once

#include <stdint.h>

namespace vd {

// The clock the environment chose (the real one, unless KeepVirtualClock)
// and the engine's model, as after boot.
void ResetClock();
// From now on, and at every reset, the virtual clock from 0 in steps of 1 ms.
void KeepVirtualClock();

// The status word the next poll reads: the script's next value, or the
// model's for an engine that runs or is stopped.
uint32_t NextStatus(bool running);

} // namespace vd
