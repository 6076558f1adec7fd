// Critical sections as mutexes, the interlocked exchange as an atomic one,
// and the yield. Untraced: they serve the caller's own state, and the
// display's trace is of the display. The host checks hear a section left.
#include "virtual_display/synchronisation.h"

#include <atomic>
#include <thread>

#include "virtual_display/platform_api.h"

namespace vd {
namespace {

std::atomic<void (*)()> leaving{nullptr};

} // namespace

void OnLockLeaving(void (*hook)()) { leaving.store(hook); }

} // namespace vd

// Recursive, as a critical section is: the thread that holds it enters
// again, as a call listener that calls into its caller does.
extern "C" void WINAPI InitializeCriticalSection(CRITICAL_SECTION *section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

extern "C" void WINAPI EnterCriticalSection(CRITICAL_SECTION *section) { pthread_mutex_lock(&section->mutex); }

extern "C" void WINAPI LeaveCriticalSection(CRITICAL_SECTION *section) {
    if (void (*hook)() = vd::leaving.load()) {
        hook();
    }
    pthread_mutex_unlock(&section->mutex);
}

extern "C" void WINAPI DeleteCriticalSection(CRITICAL_SECTION *section) { pthread_mutex_destroy(&section->mutex); }

extern "C" LONG WINAPI InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand) {
    LONG held = comparand;
    __atomic_compare_exchange_n(target, &held, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return held;
}

// Whether another thread ran is not known here; nobody asks.
extern "C" BOOL WINAPI SwitchToThread(void) {
    std::this_thread::yield();
    return TRUE;
}
