// The platform's pieces on POSIX systems: steady_clock, the thread's sleep,
// sigaction, isatty, 64-bit file offsets.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform.h"

namespace play {
namespace {

volatile sig_atomic_t caught = 0;

} // namespace

int64_t RealClock::Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RealClock::SleepUntil(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
}

void RealClock::Relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void CatchEndSignals() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = [](int signal) { caught = signal; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int CaughtSignal() { return caught; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

// off_t is 64 bits: the build defines _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "files larger than 2 GiB");

int64_t TellFile(FILE *file) { return ftello(file); }

bool SeekFile(FILE *file, int64_t offset, int whence) { return fseeko(file, offset, whence) == 0; }

} // namespace play
