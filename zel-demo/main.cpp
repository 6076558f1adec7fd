// zel-demo: a host that loads libzel as any host does and plays a moving
// test pattern through the overlay of the virtual display: open the driver,
// negotiate, open a stream, show, start, play frames, move and resize the
// window, start again, stop, close. Every result is checked and named; the
// screen is written as a PNG file at the end, and can be watched in the
// virtual display's window as it plays. The virtual display is reached
// through its public C controls alone.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "driver_api.h"
#include "host-shared/display_options.h"
#include "host-shared/placement.h"
#include "host-shared/text.h"
#include "layout.h"
#include "pattern.h"
#include "preview.h"
#include "virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using host::Count;
using host::Format;

const char USAGE[] = "usage: zel-demo [options]\n"
                     "Plays a moving test pattern through libzel's overlay on the virtual display\n"
                     "and writes what the screen shows as a PNG file (zel " ZEL_VERSION_STRING ").\n"
                     "\n"
                     "  --format rgb565|yuy2  pixel format of the overlay surface (rgb565)\n"
                     "  --size WxH            size of the video (352x288)\n"
                     "  --frames N            frames to play; the window moves and grows halfway (90);\n"
                     "                        0: until the window is closed, moving every 90 frames\n"
                     "  --fps N               frames a second, 0 for as fast as they go (30)\n"
                     "  --display WxHxD       the virtual display's desktop: size and depth in bits,\n"
                     "                        8, 16, 24 or 32 (1024x768x16)\n"
                     "  --directdraw default|documented\n"
                     "                        the virtual display's DirectDraw: documented asks for\n"
                     "                        RGB layouts by name and reaches surface memory only\n"
                     "                        under the surface's own lock, as Wine's does (default)\n"
                     "  --png PATH            where the screen is written at the end (screen.png)\n"
                     "  --png-before PATH     also write the screen just before the window moves\n"
                     "  --window              watch it play in a window onto the virtual display's\n"
                     "                        screen; its close button, Escape or Q end the run\n"
                     "  --trace               print every platform call as the display driver sees it\n"
                     "  -h, --help            this text\n"
                     "Options take their value as --name VALUE or --name=VALUE. NO_COLOR turns the\n"
                     "picture of the screen off.\n";

constexpr uint32_t DEFAULT_FRAMES = 90;

struct Options {
    demo::Encoding encoding = demo::Encoding::Rgb565;
    uint32_t width = 352, height = 288;
    uint32_t frames = DEFAULT_FRAMES;
    uint32_t fps = 30;
    uint32_t desktopWidth = 1024, desktopHeight = 768, displayBits = 16;
    uint32_t directDraw = VD_DIRECTDRAW_DEFAULT;
    std::string png = "screen.png";
    std::string pngBefore;
    bool trace = false;
    bool window = false;
};

// Frames a move apart when the demo plays until its window is closed.
constexpr uint32_t MOVE_EVERY = 90;

constexpr const char *PROGRAM = "zel-demo";

// Each option: its name, whether it takes a value, and what it does with it.
const host::Rule<Options> OPTION_RULES[] = {
    {"--format", true,
     [](Options &o, const std::string &value) -> std::string {
         if (value != "rgb565" && value != "yuy2") {
             return "--format is rgb565 or yuy2";
         }
         o.encoding = value == "yuy2" ? demo::Encoding::Yuy2 : demo::Encoding::Rgb565;
         return "";
     }},
    {"--size", true,
     [](Options &o, const std::string &value) -> std::string {
         std::vector<uint32_t> dims;
         if (!host::ParseCounts(value, 'x', 2, dims) || dims[0] < 32 || dims[1] < 24 || dims[0] % 2 != 0) {
             return "--size wants WxH, at least 32x24, with an even width (352x288, say)";
         }
         o.width = dims[0];
         o.height = dims[1];
         return "";
     }},
    {"--frames", true,
     [](Options &o, const std::string &value) -> std::string {
         return host::ParseCount(value, o.frames) ? "" : "--frames wants a count (0: until the window is closed)";
     }},
    {"--fps", true,
     [](Options &o, const std::string &value) -> std::string {
         return host::ParseCount(value, o.fps) ? "" : "--fps wants a count (0: as fast as they go)";
     }},
    {"--display", true,
     [](Options &o, const std::string &value) {
         return host::DisplayOption(value, o.desktopWidth, o.desktopHeight, o.displayBits);
     }},
    {"--png", true,
     [](Options &o, const std::string &value) -> std::string {
         o.png = value;
         return value.empty() ? "--png wants a path" : "";
     }},
    {"--trace", false, host::Flag<Options, &Options::trace>},
    {"--png-before", true, host::Text<Options, &Options::pngBefore>},
    {"--help", false,
     [](Options &, const std::string &) -> std::string {
         fputs(USAGE, stdout);
         exit(0);
     }},
    {"--window", false, host::Flag<Options, &Options::window>},
    {"--directdraw", true,
     [](Options &o, const std::string &value) { return host::DirectDrawOption(value, o.directDraw); }},
};

Options ParseOptions(int argc, char **argv) {
    Options options;
    if (const std::vector<std::string> rest = host::ReadOptions(PROGRAM, OPTION_RULES, argc, argv, options);
        !rest.empty()) {
        host::Refuse(PROGRAM, "unexpected argument " + rest.front());
    }
    // The screen's pictures can be written where the options say.
    for (const std::string *path : {&options.png, &options.pngBefore}) {
        if (const std::string why = path->empty() ? "" : host::CannotWrite(*path); !why.empty()) {
            host::Refuse(PROGRAM, "cannot write the screen to " + *path + ": " + why);
        }
    }
    // Until the window is closed: there must be one to close.
    options.window = options.window || options.frames == 0;
    return options;
}

// ---- Results ----

void PrintStep(const std::string &step, const std::string &result, const std::string &detail) {
    printf("%-16s %-8s %s\n", step.c_str(), result.c_str(), detail.c_str());
}

std::string WindowText(const ZelRect &r) {
    return Format("%ldx%ld at (%ld,%ld)", static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
                  static_cast<long>(r.left), static_cast<long>(r.top));
}

std::string Bytes(double bytes) {
    return bytes >= 1 << 30   ? Format("%.2f GiB", bytes / (1 << 30))
           : bytes >= 1 << 20 ? Format("%.1f MiB", bytes / (1 << 20))
                              : Format("%.1f KiB", bytes / 1024);
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- The trace ----

// Prints each platform call as it is made. The stop waits poll the status
// word, read the clock and yield, often thousands of times: a run of polls
// with one status shows its first and last calls and the count between; a
// poll that answers another status starts a new run.
class TracePrinter {
  public:
    void Listen(const ZelVdCall &call) {
        if (call.kind == VD_CALL_OTHER) {
            Flush();
            Print(call.description);
            return;
        }
        if (call.kind == VD_CALL_STATUS_POLL && (!polling_ || call.status != status_)) {
            Flush();
            polling_ = true;
            status_ = call.status;
        }
        if (++run_ <= SHOWN_AT_START) {
            Print(call.description);
            return;
        }
        held_.push_back(call.description);
        if (held_.size() > SHOWN_AT_END) {
            held_.erase(held_.begin());
            ++skipped_;
        }
    }

    void Flush() {
        if (skipped_ > 0) {
            printf("  |   ... %ld more status polls, clock readings and yields like these ...\n", skipped_);
        }
        for (const std::string &line : held_) {
            Print(line);
        }
        held_.clear();
        run_ = skipped_ = 0;
        polling_ = false;
    }

  private:
    static constexpr long SHOWN_AT_START = 4, SHOWN_AT_END = 2;
    static void Print(const std::string &line) { printf("  | %s\n", line.c_str()); }

    long run_ = 0, skipped_ = 0;
    bool polling_ = false;
    uint32_t status_ = 0;
    std::vector<std::string> held_;
};

TracePrinter tracePrinter;

// ---- Failures ----

// What the run holds open, so that a failure can close it again.
struct Session {
    void *library = nullptr;
    DriverTable *driver = nullptr;
    StreamTable *stream = nullptr;
    bool locked = false;
    bool painted = false; // the window, painted on the desktop with its key, until the close paints it away
    ZelRect window{};
} session;

// Closes what the run holds, in the order it was opened, and says so.
void CloseSession() {
    Session &s = session;
    zelVdCloseWindow();
    if (s.locked) {
        s.locked = false;
        PrintStep("Unlock", zelResultName(s.stream->Unlock(s.stream)), "");
    }
    if (s.stream != nullptr) {
        StreamTable *stream = s.stream;
        s.stream = nullptr;
        PrintStep("CloseStream", zelResultName(stream->CloseStream(stream)), "");
    }
    if (s.driver != nullptr) {
        DriverTable *driver = s.driver;
        s.driver = nullptr;
        PrintStep("CloseDriver", zelResultName(driver->CloseDriver(driver)), "");
    }
    if (s.painted) {
        s.painted = false;
        zelVdRestoreDesktop(&s.window); // the window goes: the desktop shows where it was
    }
    tracePrinter.Flush();
    zelVdSetCallListener(nullptr, nullptr);
    if (s.library != nullptr) {
        dlclose(s.library);
        s.library = nullptr;
    }
}

[[noreturn]] void Fail(const std::string &step, const std::string &what) {
    fflush(stdout);
    fprintf(stderr, "zel-demo: %s failed: %s\n", step.c_str(), what.c_str());
    CloseSession();
    exit(1);
}

// A failure names the step and the code; a success is printed when asked.
// (Work out rc before the detail: arguments are evaluated in no fixed order.)
void Check(const std::string &step, int32_t rc, bool print = true, const std::string &detail = "") {
    if (rc != RC_OK) {
        Fail(step, host::CodeText(rc));
    }
    if (print) {
        PrintStep(step, zelResultName(rc), detail);
    }
}

// ---- Progress ----

// One line, rewritten in place on a terminal, once the run has lasted a while.
class Progress {
  public:
    explicit Progress(bool enabled) : enabled_(enabled), tty_(isatty(STDOUT_FILENO) != 0) {}

    void Update(uint32_t played, uint32_t total, const ZelRect &window, double bytes) {
        const Clock::time_point now = Clock::now();
        const double since = Milliseconds(now - start_), sinceLast = Milliseconds(now - last_);
        if (!enabled_ || since < (tty_ ? 500 : 2000) || sinceLast < (tty_ ? 100 : 1000)) {
            return;
        }
        last_ = now;
        const std::string line =
            Format("  frame %u%s, window %s, %s copied", played, total > 0 ? Format("/%u", total).c_str() : "",
                   WindowText(window).c_str(), Bytes(bytes).c_str());
        printf(tty_ ? "\r%s\033[K" : "%s\n", line.c_str());
        fflush(stdout);
        shown_ = true;
    }

    // Clears the line before anything else is printed.
    void Done() {
        if (shown_ && tty_) {
            printf("\r\033[K");
        }
        shown_ = false;
    }

  private:
    bool enabled_, tty_, shown_ = false;
    Clock::time_point start_ = Clock::now(), last_ = Clock::time_point{};
};

// ---- The host's window ----

constexpr uint32_t FRAME_GREY = 0xC0C0C0;
constexpr uint32_t TITLE_BLUE = 0x003399;

// What the window owner paints: its frame and title bar, and the client
// area in the colour key, where the overlay is to show.
void PaintWindow(const demo::Window &w, uint32_t colorKey) {
    session.painted = true;
    session.window = w.frame;
    zelVdFillDesktop(&w.frame, FRAME_GREY);
    const ZelRect title{w.client.left, w.frame.top + demo::BORDER, w.client.right, w.client.top - 2};
    zelVdFillDesktop(&title, TITLE_BLUE);
    const int32_t button = title.bottom - title.top - 6;
    for (int32_t i = 1; i <= 3; ++i) {
        const int32_t right = title.right - 3 - (i - 1) * (button + 3);
        const ZelRect box{right - button, title.top + 3, right, title.bottom - 3};
        zelVdFillDesktop(&box, FRAME_GREY);
    }
    zelVdFillDesktop(&w.client, colorKey);
}

ZelVdConfig Display() {
    ZelVdConfig config;
    zelVdGetConfig(&config);
    return config;
}

void WritePicture(const std::string &path, const char *what) {
    if (zelVdWriteScreenPng(path.c_str()) != VD_OK) {
        Fail("writing the screen", zelVdError());
    }
    const ZelVdConfig display = Display();
    printf("%-16s %s (%ux%u)\n", what, path.c_str(), display.desktopWidth, display.desktopHeight);
}

demo::Picture ReadScreen() {
    const ZelVdConfig display = Display();
    demo::Picture screen;
    screen.width = display.desktopWidth;
    screen.height = display.desktopHeight;
    screen.rgb.resize(static_cast<size_t>(screen.width) * screen.height * 3);
    if (zelVdReadScreen(screen.rgb.data(), static_cast<uint32_t>(screen.rgb.size())) != VD_OK) {
        Fail("reading the screen", zelVdError());
    }
    return screen;
}

// ---- The walk ----

struct Player {
    const Options &options;
    StreamTable *stream;
    std::vector<uint8_t> frame;
    int32_t stride;
    uint32_t played = 0;
    double bytes = 0;
    Clock::duration copying{};
    Clock::time_point start = Clock::now();
    std::deque<Clock::time_point> recent; // when the frames of the last second were presented
    bool closed = false;                  // by the window's viewer
    Progress progress;

    Player(const Options &o, StreamTable *s)
        : options(o), stream(s), frame(static_cast<size_t>(o.width) * o.height * BYTES_PER_PIXEL),
          stride(static_cast<int32_t>(o.width * BYTES_PER_PIXEL)), progress(!o.trace) {}

    // Bytes a second over the time spent in CopyToSurface; 0 before any.
    double CopyRate() const {
        const double seconds = std::chrono::duration<double>(copying).count();
        return seconds > 0 ? bytes / seconds : 0;
    }

    // The frame is shown in the window, whose title tells how the run goes;
    // false once its viewer has closed it.
    bool Present() {
        const Clock::time_point now = Clock::now();
        recent.push_back(now);
        while (now - recent.front() > std::chrono::seconds(1)) {
            recent.pop_front();
        }
        if (zelVdWindowState() == VD_WINDOW_OPEN) {
            const double span = std::chrono::duration<double>(now - recent.front()).count();
            const double fps = span > 0 ? static_cast<double>(recent.size() - 1) / span : 0;
            zelVdSetWindowTitle(
                Format("zel-demo: frame %u, %.1f fps, copy %s/s", played + 1, fps, Bytes(CopyRate()).c_str()).c_str());
        }
        closed = zelVdPresent() == VD_WINDOW_CLOSED;
        return !closed;
    }

    // Draws, locks, copies, unlocks and presents frames until count have
    // been played or the window's viewer closes it; false when it did.
    bool PlayUntil(uint32_t count, const ZelRect &window) {
        const ZelRect whole{0, 0, static_cast<int32_t>(options.width), static_cast<int32_t>(options.height)};
        for (; played < count; ++played) {
            if (options.fps > 0) {
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(uint64_t{played} * 1000000 / options.fps));
            }
            demo::DrawFrame(frame.data(), stride, options.width, options.height, options.encoding, played + 1);
            // Failures name the frame; the first frame's steps are shown.
            auto check = [&](const char *step, int32_t rc, const std::string &detail) {
                Check(Format("%s, frame %u", step, played + 1), rc, false);
                if (played == 0) {
                    PrintStep(step, zelResultName(rc), detail.empty() ? "frame 1" : "frame 1: " + detail);
                }
            };
            LockInfo info;
            memset(&info, 0, sizeof info);
            const int32_t locked = stream->Lock(stream, &info);
            session.locked = locked == RC_OK;
            check("Lock", locked, Format("surface at %p, pitch %d", info.surfaceAddress, static_cast<int>(info.pitch)));
            const Clock::time_point before = Clock::now();
            const int32_t copied = stream->CopyToSurface(stream, frame.data(), stride, &whole, &info, &whole);
            copying += Clock::now() - before;
            check("CopyToSurface", copied, Format("%ux%u pixels", options.width, options.height));
            const int32_t unlocked = stream->Unlock(stream);
            session.locked = unlocked != RC_OK;
            check("Unlock", unlocked, "");
            bytes += static_cast<double>(frame.size());
            progress.Update(played + 1, options.frames, window, bytes);
            if (!Present()) {
                ++played;
                break;
            }
        }
        progress.Done();
        return !closed;
    }
};

// libzel by its versioned name, in the folder of the virtual display the
// demo runs on (found through the program's RUNPATH): beside it in the tree
// as once installed. A path, not the bare name, so that the search does not
// hang on which object calls dlopen (a sanitizer's interceptor, say).
std::string LibraryPath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&zelVdReset), &info) == 0 || info.dli_fname == nullptr) {
        return ZEL_LIBRARY_FILE;
    }
    const std::string display = info.dli_fname;
    const size_t slash = display.rfind('/');
    return slash == std::string::npos ? ZEL_LIBRARY_FILE : display.substr(0, slash + 1) + ZEL_LIBRARY_FILE;
}

// The virtual display as the options ask for it; its refusal is a usage error.
void BootDisplay(const Options &options) {
    // The default display's overlay limits, which a --size can go past.
    const ZelVdConfig config =
        host::DisplayConfig(options.desktopWidth, options.desktopHeight, options.displayBits, options.directDraw);
    if (zelVdReset(&config) != VD_OK) {
        host::Refuse(PROGRAM, Format("--display %ux%ux%u: the virtual display ", options.desktopWidth,
                                     options.desktopHeight, options.displayBits) +
                                  zelVdError());
    }
}

void PrintSummary(const Player &player, double stopMs) {
    const double copySeconds = std::chrono::duration<double>(player.copying).count();
    const double rate = player.CopyRate();
    printf("\n%-16s %u\n", "frames played", player.played);
    printf("%-16s %.0f (%s, %s a frame)\n", "bytes copied", player.bytes, Bytes(player.bytes).c_str(),
           Bytes(static_cast<double>(player.frame.size())).c_str());
    printf("%-16s %s/s (%.2f ms in CopyToSurface)\n", "copy throughput", rate > 0 ? Bytes(rate).c_str() : "-",
           copySeconds * 1000);
    printf("%-16s %.1f ms (StopVideo waits for the engine's blank)\n", "stop latency", stopMs);
}

// On a terminal that takes colour, and unless NO_COLOR asks otherwise.
bool ShowsColour() {
    const char *term = getenv("TERM");
    const char *noColor = getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) != 0 && term != nullptr && strcmp(term, "dumb") != 0 &&
           (noColor == nullptr || noColor[0] == '\0');
}

// The host's window moves to another place and size; the desktop shows
// again where it was, and the video plays on.
void MoveWindow(StreamTable *stream, const demo::Window &from, const demo::Window &to, uint32_t colorKey,
                const Options &options) {
    zelVdRestoreDesktop(&from.frame);
    PaintWindow(to, colorKey);
    const PlacementBlock moved = host::PlacementFor(to.frame, to.client, options.width, options.height, options.width);
    const Clock::time_point moveStart = Clock::now();
    const int32_t moveRc = stream->SetPlacement(stream, &moved);
    const double moveMs = Milliseconds(Clock::now() - moveStart);
    Check("SetPlacement", moveRc, true, "window " + WindowText(to.client) + Format(", %.1f ms", moveMs));
    Check("StartVideo", stream->StartVideo(stream));
}

// The window the options ask for; a display that cannot show one plays
// without it, a set number of frames.
void OpenWindow(Options &options) {
    if (!options.window) {
        return;
    }
    zelVdSetWindowTitle("zel-demo");
    if (zelVdOpenWindow() != VD_OK) {
        const bool endless = options.frames == 0;
        options.frames = endless ? DEFAULT_FRAMES : options.frames;
        fprintf(stderr, "zel-demo: %s; playing %swithout it\n", zelVdError(),
                endless ? Count(options.frames, "frame").append(" ").c_str() : "");
    }
}

void PrintPlan(const Options &options) {
    const bool yuy2 = options.encoding == demo::Encoding::Yuy2;
    printf("zel-demo: %ux%u %s video, %s at %s, on a %ux%u %u-bit virtual display\n", options.width, options.height,
           yuy2 ? "YUY2" : "RGB 5-6-5",
           options.frames > 0 ? Count(options.frames, "frame").c_str() : "until the window is closed",
           options.fps > 0 ? Format("%u fps", options.fps).c_str() : "full speed", options.desktopWidth,
           options.desktopHeight, options.displayBits);
}

// Loads libzel as any host does, and opens the driver.
DriverTable *OpenDriver() {
    const std::string library = LibraryPath();
    session.library = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (session.library == nullptr) {
        Fail("loading " + library, dlerror());
    }
    auto driverProc = reinterpret_cast<ZelDriverProcFn>(dlsym(session.library, "zelDriverProc"));
    if (driverProc == nullptr) {
        Fail("loading " + library, "no zelDriverProc");
    }
    Check("open driver", driverProc(MSG_OPEN_DRIVER, 0, &session.driver));
    DriverTable *driver = session.driver;
    const int32_t status = driver->QueryStatus(driver);
    if (status != QUERY_MODE_ON && status != QUERY_MODE_OFF) {
        Fail("QueryStatus", Format("answered %d, not QUERY_MODE_ON or QUERY_MODE_OFF", status));
    }
    printf("%-16s %-8d %s\n", "QueryStatus", status, status == QUERY_MODE_ON ? "(mode bit set)" : "(mode bit clear)");
    return driver;
}

// What the library offers, then the host's own choice, tested: the format
// the stream opens with, shown in window.
StreamFormat Negotiate(DriverTable *driver, const Options &options, const demo::Window &window) {
    StreamFormat offer;
    memset(&offer, 0, sizeof offer);
    offer.size = STREAM_FORMAT_SIZE;
    const int32_t offered = driver->NegotiateFormat(driver, 0, &offer, &offer);
    Check(
        "NegotiateFormat", offered, true,
        Format("offers pixel formats 0x%X, options 0x%X, flags 0x%X", offer.pixelFormat, offer.optionSet, offer.flags));
    const uint32_t pixelFormat = options.encoding == demo::Encoding::Yuy2 ? PIXEL_FORMAT_YUY2 : PIXEL_FORMAT_RGB_2;
    if ((offer.pixelFormat & pixelFormat) == 0) {
        Fail("NegotiateFormat", Format("pixel format %u is not offered", pixelFormat));
    }
    StreamFormat choice = offer;
    choice.pixelFormat = pixelFormat;
    choice.optionSet = OPTION_1;
    choice.flags = FLAG_MODE_ON;
    choice.placement = host::PlacementFor(window.frame, window.client, options.width, options.height, options.width);
    StreamFormat format;
    const int32_t accepted = driver->NegotiateFormat(
        driver, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT, &choice, &format);
    Check("NegotiateFormat", accepted, true,
          Format("accepts pixel format %u, option %u, flags 0x%X, key 0x%06X", format.pixelFormat, format.optionSet,
                 format.flags, format.colorKey));
    return format;
}

// The window painted, the stream opened in it, the overlay shown and the
// engine started.
StreamTable *OpenStream(DriverTable *driver, const StreamFormat &format, const demo::Window &window) {
    PaintWindow(window, format.colorKey);
    Check("OpenStream", driver->OpenStream(driver, &format, &session.stream), true,
          "window " + WindowText(window.client));
    StreamTable *stream = session.stream;
    Check("ShowOverlay", stream->ShowOverlay(stream));
    Check("StartVideo", stream->StartVideo(stream));
    return stream;
}

// Halfway the window moves and grows. Played until its window is closed,
// it moves back and forth every MOVE_EVERY frames.
void Play(Player &player, const demo::Layout &layout, uint32_t colorKey) {
    const Options &options = player.options;
    const bool endless = options.frames == 0;
    const demo::Window *at = &layout.first;
    for (uint32_t moves = 0;; ++moves) {
        const uint32_t from = player.played;
        const uint32_t until = endless ? from + MOVE_EVERY : moves == 0 ? (options.frames + 1) / 2 : options.frames;
        const bool open = player.PlayUntil(until, at->client);
        if (player.played > from) {
            printf("%-16s %s\n", "played", Count(player.played - from, "frame").c_str());
        }
        if (!open || (!endless && moves == 1)) {
            break;
        }
        if (moves == 0 && !options.pngBefore.empty()) {
            WritePicture(options.pngBefore, "screen before");
        }
        const demo::Window *to = at == &layout.first ? &layout.second : &layout.first;
        MoveWindow(player.stream, *at, *to, colorKey, options);
        at = to;
    }
    if (player.closed) {
        printf("%-16s by its viewer, after frame %u\n", "window closed", player.played);
    }
}

// Stops the engine, writes the screen as it shows the last frame and closes
// what is open. The screen as it was, and how long the stop took.
demo::Picture Finish(DriverTable *driver, StreamTable *stream, const Options &options, double &stopMs) {
    const Clock::time_point stopStart = Clock::now();
    const int32_t stopRc = stream->StopVideo(stream);
    stopMs = Milliseconds(Clock::now() - stopStart);
    Check("StopVideo", stopRc, true, Format("%.1f ms", stopMs));
    // The overlay is still shown until the stream closes.
    demo::Picture screen = ReadScreen();
    WritePicture(options.png, "screen");
    // The window goes with the playback, showing its last frame until then.
    zelVdCloseWindow();
    session.stream = nullptr;
    Check("CloseStream", stream->CloseStream(stream));
    session.driver = nullptr;
    Check("CloseDriver", driver->CloseDriver(driver));
    CloseSession();
    return screen;
}

// The screen as a picture in the terminal, where it shows colour.
void ShowScreen(const demo::Picture &screen, const Options &options) {
    winsize size{};
    if (!options.trace && ShowsColour()) {
        const uint32_t columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 8 ? size.ws_col : 80;
        printf("\n");
        // 64 columns put two cells on each of the wallpaper's tiles.
        demo::PrintPreview(stdout, screen, std::min(columns - 2, 64u));
    }
}

int Run(Options options) {
    BootDisplay(options);
    OpenWindow(options);
    PrintPlan(options);
    if (options.trace) {
        zelVdSetCallListener([](const ZelVdCall *call, void *) { tracePrinter.Listen(*call); }, nullptr);
    }
    DriverTable *driver = OpenDriver();
    const demo::Layout layout =
        demo::LayoutFor(options.desktopWidth, options.desktopHeight, options.width, options.height);
    const StreamFormat format = Negotiate(driver, options, layout.first);
    StreamTable *stream = OpenStream(driver, format, layout.first);
    Player player(options, stream);
    Play(player, layout, format.colorKey);
    double stopMs = 0;
    const demo::Picture screen = Finish(driver, stream, options, stopMs);
    PrintSummary(player, stopMs);
    ShowScreen(screen, options);
    return 0;
}

} // namespace

int main(int argc, char **argv) { return Run(ParseOptions(argc, argv)); }
