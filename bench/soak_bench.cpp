// The soak: a host's whole session 100,000 times over, through libzel.so as
// any host loads it: open the driver, open a stream, start it, lock, copy a
// frame in and out, unlock, close the stream and the driver. It reports the
// time a cycle takes and what is left at the end: the library's blocks and
// DirectDraw objects (none) and the process's resident memory, which must
// not grow once the first cycles have warmed it up.
//
// The display is booted once, as a host that plays for hours finds it: what
// it keeps of released objects and of its trace stays within its limits, so
// that neither the library's memory nor the display's can grow.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver_api.h"
#include "records.h"
#include "virtual_display/control.h"

namespace {

constexpr int CYCLES = 100000;
constexpr int ROUND = 1000; // cycles between two looks at what is left
// Cycles before the memory is first measured: by then the trace has filled
// to its limit twice and the display keeps as many released objects as it
// ever will.
constexpr int WARM_UP = 10 * ROUND;
constexpr long GROWTH_ALLOWED = 256; // KiB of resident memory: the allocator's noise
constexpr int WIDTH = 176, HEIGHT = 144;

// Set by a soak that found something left or grown: the run's exit status.
bool soakFailed = false;

void Fail(benchmark::State &state, const std::string &what) {
    soakFailed = true;
    state.SkipWithError(what.c_str());
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Boot() {
    vd::Config config;
    config.desktopWidth = 320;
    config.desktopHeight = 240;
    vd::Reset(config);
    vd::UseVirtualClock(0, 1); // the stop waits for the engine's blank on the display's own clock
}

// One session; false at the first call that fails.
bool Cycle(const StreamFormat &format, std::vector<uint16_t> &frame, std::vector<uint16_t> &back) {
    DriverTable *driver = nullptr;
    StreamTable *stream = nullptr;
    LockInfo info{};
    const ZelRect whole{0, 0, WIDTH, HEIGHT};
    const int32_t stride = WIDTH * 2;
    return zelDriverProc(MSG_OPEN_DRIVER, 0, &driver) == RC_OK &&
           driver->OpenStream(driver, &format, &stream) == RC_OK && stream->StartVideo(stream) == RC_OK &&
           stream->Lock(stream, &info) == RC_OK &&
           stream->CopyToSurface(stream, frame.data(), stride, &whole, &info, &whole) == RC_OK &&
           stream->CopyFromSurface(stream, &info, &whole, back.data(), stride, &whole) == RC_OK &&
           stream->Unlock(stream) == RC_OK && stream->CloseStream(stream) == RC_OK &&
           driver->CloseDriver(driver) == RC_OK;
}

void Soak(benchmark::State &state) {
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, records::Placement(WIDTH, HEIGHT, 16, 16));
    std::vector<uint16_t> frame(WIDTH * HEIGHT), back(WIDTH * HEIGHT);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    }
    Boot();
    int done = 0;
    long warmKiB = 0;
    vd::LiveObjects left;
    for (auto _ : state) {
        if (!Cycle(format, frame, back) || back != frame) {
            Fail(state, "a cycle failed");
            return;
        }
        if (++done % ROUND == 0) {
            left = vd::Live();
            if (!left.empty()) {
                Fail(state, "a cycle left " + left.Describe());
                return;
            }
            if (done == WARM_UP) {
                warmKiB = ResidentKiB();
            }
        }
    }
    const long endKiB = ResidentKiB();
    state.counters["blocks"] = left.blocks;
    state.counters["objects"] = left.directDraws + left.surfaces;
    state.counters["released_kept"] = vd::ReleasedKept();
    state.counters["rss_KiB"] = static_cast<double>(endKiB);
    state.counters["rss_growth_KiB"] = static_cast<double>(endKiB - warmKiB);
    if (endKiB - warmKiB > GROWTH_ALLOWED) {
        Fail(state, "the process's memory grew");
    }
}

BENCHMARK(Soak)->Iterations(CYCLES)->Unit(benchmark::kMicrosecond);

} // namespace

// Google Benchmark's own main exits 0 after a skipped benchmark; a soak
// that finds a leak fails the run.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return soakFailed ? 1 : 0;
}
