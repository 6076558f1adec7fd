// The library's state as the suite and the fuzz target reach it: the one
// record the table entries work on, read where a test checks what a call
// left; the library put back as just loaded; and the counters set as a
// host's calls would leave them, without the calls.
#pragma once

#include "display/surface.h"
#include "state/driver_state.h"

namespace library {

inline zel::DriverState &State() { return zel::driverState; }

// The state as at load: what it holds of the display released, surfaces
// before the DirectDraw object as a close releases them, and the record of
// the live streams, then zero in every member. The display is the caller's to boot afresh, which it refuses while
// anything made on it is held.
inline void Reload() {
    zel::CloseDirectDraw(State());
    zel::FreeLiveStreams(State());
    State() = zel::DriverState{};
}

// As if count streams were open, or count locks held.
inline void SetOpenStreamCount(int32_t count) { State().openStreamCount = count; }
inline void SetLockCount(int32_t count) { State().lockCount = count; }

} // namespace library
