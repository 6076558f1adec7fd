// What the host checks hear of the caller's lock: the library's own, which
// every entry holds from its first line to its return.
#pragma once

namespace vd {

// hook (null: none) runs as the lock is about to be left, the end of every
// table entry and of the export, on the thread that leaves it.
void OnLockLeaving(void (*hook)());

} // namespace vd
