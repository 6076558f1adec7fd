// The library's state as the suite and the fuzz target reach it: the one
// record the table entries work on, read where a test checks what a call
// left; the library put back as just loaded; and the counters set as a
// host's calls would leave them, without the calls.
#pragma once

#include "state/driver_state.h"

namespace library {

inline zel::DriverState &State() { return zel::driverState; }

// The state as at load: zero in every member. The display it held is the
// caller's to boot afresh.
inline void Reload() { State() = zel::DriverState{}; }

// As if count streams were open, or count locks held.
inline void SetOpenStreamCount(int32_t count) { State().openStreamCount = count; }
inline void SetLockCount(int32_t count) { State().lockCount = count; }

} // namespace library
