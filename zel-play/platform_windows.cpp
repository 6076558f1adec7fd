// The platform's pieces on Windows: the performance counter, the system's
// sleep at a millisecond's resolution, the console's control events taken
// as the signals that end a run, _isatty.
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <windows.h>

#include <mmsystem.h>

#include "platform.h"

namespace play {
namespace {

volatile LONG caught = 0;

// As POSIX's signals: Ctrl-C and Ctrl-Break an interrupt, the console
// closed or the session ended a request to terminate.
BOOL WINAPI OnControl(DWORD event) {
    InterlockedExchange(&caught, event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

int64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

} // namespace

int64_t RealClock::Now() {
    static const int64_t frequency = CounterFrequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart / frequency * 1000000 + count.QuadPart % frequency * 1000000 / frequency;
}

void RealClock::SleepUntil(int64_t when) {
    // The system's sleep may end a little before the counter says: again
    // until it does not.
    for (int64_t left = when - Now(); left > 0; left = when - Now()) {
        Sleep(static_cast<DWORD>((left + 999) / 1000));
    }
}

void RealClock::Relax() { YieldProcessor(); }

void CatchEndSignals() {
    // Sleeps to the millisecond, not to the system's tick of 10 to 16 ms.
    timeBeginPeriod(1);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

int CaughtSignal() { return static_cast<int>(caught); }

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

int64_t TellFile(FILE *file) { return _ftelli64(file); }

bool SeekFile(FILE *file, int64_t offset, int whence) { return _fseeki64(file, offset, whence) == 0; }

} // namespace play
