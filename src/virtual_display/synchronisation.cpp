// Critical sections and one-time initialisation, as mutexes. Untraced: they
// serve the caller's own state, and the display's trace is of the display.
#include "virtual_display/platform_api.h"

extern "C" void WINAPI InitializeCriticalSection(CRITICAL_SECTION *section) {
    pthread_mutex_init(&section->mutex, nullptr);
}

extern "C" void WINAPI EnterCriticalSection(CRITICAL_SECTION *section) { pthread_mutex_lock(&section->mutex); }

extern "C" void WINAPI LeaveCriticalSection(CRITICAL_SECTION *section) { pthread_mutex_unlock(&section->mutex); }

// The flag is read under the mutex at every call, so that every thread sees
// the work done before it was set.
extern "C" BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE once, PINIT_ONCE_FN function, PVOID parameter, PVOID *context) {
    pthread_mutex_lock(&once->mutex);
    if (!once->done) {
        once->done = function(once, parameter, context) != FALSE;
    }
    const BOOL done = once->done ? TRUE : FALSE;
    pthread_mutex_unlock(&once->mutex);
    return done;
}
