// The platform's pieces on POSIX systems: steady_clock, the thread's sleep,
// sigaction, isatty, mmap.
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

const uint8_t *FileView::Map(FILE *file, size_t bytes) {
    Unmap();
    const int fd = fileno(file);
    struct stat about;
    const off_t offset = ftello(file);
    if (bytes == 0 || fd < 0 || offset < 0 || fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) ||
        about.st_size - offset < static_cast<off_t>(bytes)) {
        return nullptr;
    }
    const off_t start = offset / sysconf(_SC_PAGESIZE) * sysconf(_SC_PAGESIZE);
    const size_t lead = static_cast<size_t>(offset - start);
#if defined(MAP_POPULATE)
    const int flags = MAP_PRIVATE | MAP_POPULATE; // the page tables made in one call, not a fault a page
#else
    const int flags = MAP_PRIVATE;
#endif
    void *base = bytes <= SIZE_MAX - lead ? mmap(nullptr, lead + bytes, PROT_READ, flags, fd, start) : MAP_FAILED;
    if (base == MAP_FAILED) {
        return nullptr;
    }
    if (fseeko(file, offset + static_cast<off_t>(bytes), SEEK_SET) != 0) {
        munmap(base, lead + bytes);
        return nullptr;
    }
    base_ = base;
    length_ = lead + bytes;
    return static_cast<const uint8_t *>(base) + lead;
}

void FileView::Unmap() {
    if (base_ != nullptr) {
        munmap(base_, length_);
        base_ = nullptr;
        length_ = 0;
    }
}

} // namespace play
