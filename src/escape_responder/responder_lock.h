/* The escape responder's locks: critical sections made ready at their first
 * use, by whichever thread takes the word from 0 (not made) to 1 (being
 * made) and then to 2 (ready) while the others yield. NT 4.0 has neither
 * SRW locks nor one-time initialisation, and a host may call in from any
 * thread first. They live as long as the host's process: the responder is
 * linked into the host, and no unload deletes them. */
#ifndef ZEL_RESPONDER_LOCK_H
#define ZEL_RESPONDER_LOCK_H

#include <windows.h>

typedef struct FirstUseLock {
    LONG volatile readiness;
    CRITICAL_SECTION section;
} FirstUseLock;

static inline void LockFirstUse(FirstUseLock *lock) {
    if (InterlockedCompareExchange(&lock->readiness, 1, 0) == 0) {
        InitializeCriticalSection(&lock->section);
        InterlockedCompareExchange(&lock->readiness, 2, 1);
    } else {
        while (InterlockedCompareExchange(&lock->readiness, 2, 2) != 2) {
            SwitchToThread();
        }
    }
    EnterCriticalSection(&lock->section);
}

static inline void UnlockFirstUse(FirstUseLock *lock) { LeaveCriticalSection(&lock->section); }

#endif /* ZEL_RESPONDER_LOCK_H */
