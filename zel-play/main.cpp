// zel-play: a host that plays a video file through libzel's overlay on the
// virtual display: read and decode each frame, convert it straight into the
// locked overlay surface, present it at its time, and watch it in the
// virtual display's window. The library and the display are reached through
// their public headers alone.
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert.h"
#include "host-shared/display_options.h"
#include "host-shared/text.h"
#include "overlay.h"
#include "playback.h"
#include "source.h"
#include "virtual_display.h"

namespace {

using host::Format;

// The text repeats facts kept elsewhere, so change both together: the defaults in parentheses come
// from Options and the code that reads it, the range of desktops from DESKTOPS in overlay.cpp, and
// the exit statuses from Refuse and the returns in Run.
const char USAGE[] = "usage: zel-play [options] FILE\n"
                     "Plays a video through libzel's overlay on the virtual display (zel " ZEL_VERSION_STRING ").\n"
                     "FILE is a Y4M file, - for Y4M on standard input, or any file FFmpeg reads\n"
                     "(when zel-play is built with it).\n"
                     "\n"
                     "  --window              play in a window onto the virtual display's screen: Space\n"
                     "                        pauses and resumes; its close button, Escape or Q end the run\n"
                     "  --fps N               frames a second instead of the file's; 0: as fast as they go\n"
                     "  --frames N            play N frames (all of them)\n"
                     "  --start N             skip the file's first N frames (0)\n"
                     "  --loop                start again at the end (not for standard input)\n"
                     "  --place X,Y,WxH       the overlay's window on the desktop (centred, at 1:1 or\n"
                     "                        scaled down to fit)\n"
                     "  --display WxHxD       the virtual display's desktop: size and depth in bits, 8, 16,\n"
                     "                        24 or 32 (the smallest of 1024x768 to 3840x2160 that holds\n"
                     "                        the video, at 32 bits); its overlay surfaces are as wide as it\n"
                     "  --format auto|yuy2|rgb565\n"
                     "                        the overlay surface's pixel format: auto takes YUY2 where the\n"
                     "                        display offers it, else RGB 5-6-5 (auto)\n"
                     "  --directdraw default|documented\n"
                     "                        the virtual display's DirectDraw: documented asks for\n"
                     "                        RGB layouts by name and reaches surface memory only\n"
                     "                        under the surface's own lock, as Wine's does (default)\n"
                     "  --png PATH            write the screen after the last frame to PATH\n"
                     "  --stats               the median and 99th percentile time a frame of each stage\n"
                     "  -h, --help            this text\n"
                     "Options take their value as --name VALUE or --name=VALUE. Exit status: 0 when it\n"
                     "played, 1 when it stopped on an error after playing, 2 for a fault of the command\n"
                     "line or the input found before playing.\n";

// The command line once ParseOptions has checked it. Several defaults double as "not given", and
// the two flags placed and displayChosen say whether a window or a desktop was asked for, since
// the numbers alone could not tell.
struct Options {
    std::string file;
    bool window = false, loop = false, stats = false;
    double fps = -1; // -1: the file's
    // A frames of 0 means the whole file. The parser refuses an explicit --frames 0, so the value
    // cannot come from the user.
    uint32_t frames = 0, start = 0;
    bool placed = false;
    uint32_t placeX = 0, placeY = 0, placeW = 0, placeH = 0;
    bool displayChosen = false;
    play::DisplayPlan display;
    play::FormatChoice format = play::FormatChoice::Auto;
    std::string png;
};

// Faults of the command line end here, in ParseOptions and also in Run, where a --display or
// --place can turn out wrong only once the display is planned or booted.
[[noreturn]] void Usage(const std::string &problem) { host::Refuse("zel-play", problem); }

// An input fault found before playing.
[[noreturn]] void Refuse(const std::string &why) {
    // Standard output may be buffered while standard error is not. Flushing first keeps the lines
    // already printed ahead of the error when both go to the same terminal or log.
    fflush(stdout);
    fprintf(stderr, "zel-play: %s\n", why.c_str());
    // exit runs no destructors of local objects, so a caller that holds an open session must close
    // it before it comes here.
    exit(2);
}

// Takes a whole decimal number and nothing after it: 29.97 passes, while 25fps leaves end on the f
// and fails. The first character must be a digit, which turns away a sign, leading space, nan and
// inf, so a parsed rate cannot be mistaken for the -1 that means the file's own. The value is
// written even when the answer is false.
bool ParseRate(const std::string &text, double &value) {
    char *end = nullptr;
    value = strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && (isdigit(static_cast<unsigned char>(text[0])) != 0) && value <= 1000;
}

// Collects every option through the take callback, then checks what depends on more than one of
// them once the whole line is read. A fault ends the process, so the caller gets only options that
// passed these checks.
Options ParseOptions(int argc, char **argv) {
    // The flag beside each name tells the parser whether the option takes a value. A new option
    // needs an entry here, a branch in take and a line in USAGE.
    static const host::KnownOption known[] = {{"--window", false}, {"--fps", true},    {"--frames", true},
                                              {"--start", true},   {"--loop", false},  {"--place", true},
                                              {"--display", true}, {"--format", true}, {"--directdraw", true},
                                              {"--png", true},     {"--stats", false}, {"--help", false}};
    Options o;
    std::vector<std::string> files;
    // Called with an option's name and its value. An option given twice simply overwrites its
    // field, so the last one wins.
    auto take = [&](const std::string &name, const std::string &value) {
        std::vector<uint32_t> n;
        if (name == "--help") {
            fputs(USAGE, stdout);
            exit(0);
        } else if (name == "--window") {
            o.window = true;
        } else if (name == "--loop") {
            o.loop = true;
        } else if (name == "--stats") {
            o.stats = true;
        } else if (name == "--fps") {
            if (!ParseRate(value, o.fps)) {
                Usage("--fps wants a rate up to 1000 (25, 29.97; 0: as fast as they go)");
            }
        } else if (name == "--frames") {
            // Zero is refused because a frames of 0 already stands for the whole file further on.
            if (!host::ParseCount(value, o.frames, UINT32_MAX) || o.frames == 0) {
                Usage("--frames wants a count of at least 1");
            }
        } else if (name == "--start") {
            if (!host::ParseCount(value, o.start, UINT32_MAX)) {
                Usage("--start wants a count");
            }
        } else if (name == "--place") {
            // The value is cut at its second comma. In 100,80,640x360 the commas are at 3 and 6,
            // so 100,80 goes to the position and 640x360 to the size.
            const size_t first = value.find(',');
            const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
            std::vector<uint32_t> size;
            // The order of these tests matters: the two elements of size are read only after both
            // halves have parsed. A window of no width or no height is refused here; whether it
            // lies on the desktop is checked in Run, when the desktop's size is settled.
            if (second == std::string::npos || !host::ParseCounts(value.substr(0, second), ',', 2, n) ||
                !host::ParseCounts(value.substr(second + 1), 'x', 2, size) || size[0] == 0 || size[1] == 0) {
                Usage("--place wants X,Y,WxH: where the window's top left is, and its size (100,80,640x360, say)");
            }
            o.placeX = n[0];
            o.placeY = n[1];
            o.placeW = size[0];
            o.placeH = size[1];
            o.placed = true;
        } else if (name == "--display") {
            // DisplayOption answers with the problem in words, and an empty string means that it
            // took the value. The --directdraw branch below works the same way.
            if (const std::string problem =
                    host::DisplayOption(value, o.display.width, o.display.height, o.display.bits);
                !problem.empty()) {
                Usage(problem);
            }
            o.displayChosen = true;
        } else if (name == "--format") {
            if (value == "auto" || value == "yuy2" || value == "rgb565") {
                o.format = value == "auto"   ? play::FormatChoice::Auto
                           : value == "yuy2" ? play::FormatChoice::Yuy2
                                             : play::FormatChoice::Rgb565;
            } else {
                Usage("--format is auto, yuy2 or rgb565");
            }
        } else if (name == "--directdraw") {
            if (const std::string problem = host::DirectDrawOption(value, o.display.directDraw); !problem.empty()) {
                Usage(problem);
            }
        } else if (name == "--png") {
            if (value.empty()) {
                Usage("--png wants a path");
            }
            o.png = value;
        }
    };
    host::ParseCommandLine(
        argc, argv, known, take, [&](const std::string &file) { files.push_back(file); },
        [](const std::string &problem) { Usage(problem); });
    // The lone - for standard input has to arrive as a file too, so exactly one name is expected
    // in either case.
    if (files.size() != 1) {
        Usage(files.empty() ? "which file? (- for Y4M on standard input)"
                            : "one file at a time, not " + std::to_string(files.size()));
    }
    o.file = files[0];
    if (o.loop && o.file == "-") {
        Usage("--loop plays a file again from its start, which standard input cannot");
    }
    // The path is tried before anything plays, so a mistyped directory is reported at once and not
    // after the whole video has run.
    if (const std::string why = o.png.empty() ? "" : host::CannotWrite(o.png); !why.empty()) {
        Usage("cannot write the screen to " + o.png + ": " + why);
    }
    return o;
}

// ---- Output ----

std::string Milliseconds(double microseconds) { return Format("%.3f ms", microseconds / 1000); }

// Minutes, seconds and tenths, cut off and not rounded: 83,450,000 microseconds are 834 tenths,
// which print as 1:23.4. There is no hours field, so one hour reads 60:00.0.
std::string Clock(int64_t microseconds) {
    const int64_t tenths = microseconds / 100000;
    return Format("%lld:%02lld.%lld", static_cast<long long>(tenths / 600), static_cast<long long>(tenths / 10 % 60),
                  static_cast<long long>(tenths % 10));
}

// Keeps what follows the last slash, so clips/a.y4m gives a.y4m. A path without a slash comes back
// whole.
std::string BaseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return path == "-" ? "standard input" : slash == std::string::npos ? path : path.substr(slash + 1);
}

// The terminal's progress line and the window's title, a few times a second.
class Reporter {
  public:
    Reporter(std::string name, uint32_t frames) : name_(std::move(name)), frames_(frames) {}

    // Lets an update through at once when playback is paused or has just changed between paused
    // and playing. Otherwise one within 250,000 microseconds of the last is dropped, which holds
    // the output to about four a second.
    void Update(const play::Progress &p) {
        const int64_t now = clock_.Now();
        if (!p.paused && p.paused == paused_ && now - last_ < 250000) {
            return;
        }
        last_ = now;
        paused_ = p.paused;
        // The state is asked again on each update because the viewer may close the window, or it
        // may never have opened.
        if (zelVdWindowState() == VD_WINDOW_OPEN) {
            zelVdSetWindowTitle((p.paused ? Format("zel-play: %s, frame %llu, paused", name_.c_str(),
                                                   static_cast<unsigned long long>(p.frame))
                                          : Format("zel-play: %s, frame %llu, %.1f fps, %llu dropped", name_.c_str(),
                                                   static_cast<unsigned long long>(p.frame), p.fps,
                                                   static_cast<unsigned long long>(p.dropped)))
                                    .c_str());
        }
        if (tty_) {
            // The carriage return goes back to the start of the line and the escape sequence after
            // the text clears the rest of it, so a shorter line leaves no tail of a longer one. No
            // newline is written, hence the explicit flush.
            printf("\r  frame %llu%s, %s, %.1f fps, %llu dropped%s\033[K", static_cast<unsigned long long>(p.frame),
                   frames_ > 0 ? Format("/%u", frames_).c_str() : "", Clock(p.time).c_str(), p.fps,
                   static_cast<unsigned long long>(p.dropped), p.paused ? ", paused" : "");
            fflush(stdout);
            shown_ = true;
        }
    }

    // Clears the line before anything else is printed.
    void Done() {
        // Writes nothing when no progress line is standing, so output sent to a file or a pipe
        // gets no control characters. The next Update may draw the line again.
        if (shown_) {
            printf("\r\033[K");
            fflush(stdout);
        }
        shown_ = false;
    }

  private:
    std::string name_;
    uint32_t frames_;
    // The progress line is drawn only on a terminal. The window's title does not depend on this.
    bool tty_ = isatty(STDOUT_FILENO) != 0;
    bool shown_ = false, paused_ = false;
    play::RealClock clock_;
    int64_t last_ = 0;
};

void PrintStats(const play::Stats &s) {
    printf("\n%-18s %10s %10s   %s\n", "stage, a frame", "median", "99th", "frames");
    // The table holds references into the caller's Stats and copies no samples, which is fine
    // because it does not outlive this call.
    const struct {
        const char *name;
        const play::StageTimes &times;
    } stages[] = {{"read+decode", s.readDecode},
                  {"convert", s.convert},
                  {"lock+copy+unlock", s.lockCopyUnlock},
                  {"present", s.present}};
    for (const auto &stage : stages) {
        // A stage that was never timed has no median to show, so it gets dashes and a count of 0.
        if (stage.times.Count() == 0) {
            printf("%-18s %10s %10s   0\n", stage.name, "-", "-");
            continue;
        }
        printf("%-18s %10s %10s   %llu\n", stage.name, Milliseconds(stage.times.Quantile(0.5)).c_str(),
               Milliseconds(stage.times.Quantile(0.99)).c_str(), static_cast<unsigned long long>(stage.times.Count()));
    }
}

// The one thing the signal handler touches. Its type is the kind the C and C++ standards let a
// handler write, and volatile makes each look by the stop hook a real read.
volatile sig_atomic_t interrupted = 0;

// Runs one playback from opening the source to the summary and returns the exit status. Faults
// found before the session opens leave through Refuse or Usage with exit; after that, errors are
// gathered in status so that the window, the stream and the driver are still closed in order.
int Run(const Options &options) {
    std::string why;
    std::unique_ptr<play::Source> source = play::OpenSource(options.file, why);
    if (!source) {
        Refuse(why);
    }
    const play::SourceInfo &info = source->Info();
    // Messages name the file as it was given; the window's title by its name alone.
    const std::string file = options.file == "-" ? "standard input" : options.file;
    const std::string name = BaseName(options.file);
    // Three significant digits are enough for this line, so 29.97 shows as 30 fps. Playback gets
    // the unrounded rate through fileFps.
    printf(
        "zel-play: %s: %ux%u %s, %s%s, %s, %s\n", file.c_str(), info.width, info.height, play::LayoutName(info.layout),
        play::ColourName(info.colour), info.colourTold ? "" : " (the file says nothing)",
        info.fps > 0 ? Format("%.3g fps", info.fps).c_str() : "no frame rate (25 fps taken)", info.description.c_str());

    // The picture as it is seen: its pixels in their aspect.
    const uint32_t shownW = std::max<uint32_t>(
        1, static_cast<uint32_t>(llround(static_cast<double>(info.width) * info.aspectNum / info.aspectDen)));
    // A copy, because FitDesktop may fill in the size while the depth and the DirectDraw kind stay
    // as chosen. A 720x576 video with pixels of 16:15 has a shownW of 768, so it gets the 1024x768
    // desktop.
    play::DisplayPlan display = options.display;
    if (!options.displayChosen) {
        play::FitDesktop(shownW, info.height, display);
    }
    // The same failure is reported in two ways: as a fault of the input when the desktop was
    // derived from the video, and as a fault of the command line when the user named it.
    if (!play::BootDisplay(display, why)) {
        const std::string desktop = Format("%ux%ux%u", display.width, display.height, display.bits);
        if (!options.displayChosen) {
            Refuse(Format("%s: a %ux%u video wants a %s desktop, and the virtual display ", file.c_str(), info.width,
                          info.height, desktop.c_str()) +
                   why);
        }
        Usage("--display " + desktop + ": the virtual display " + why);
    }
    ZelRect window;
    if (options.placed) {
        // Added in 64 bits, since X and the width may each be close to the 32-bit limit and their
        // sum could wrap to a small number that passes the check. Right and bottom are one past
        // the last pixel, so 0,0,1024x768 just fits a 1024x768 desktop.
        const uint64_t right = uint64_t{options.placeX} + options.placeW,
                       bottom = uint64_t{options.placeY} + options.placeH;
        if (right > display.width || bottom > display.height) {
            Usage(Format("--place %u,%u,%ux%u reaches outside the %ux%u desktop", options.placeX, options.placeY,
                         options.placeW, options.placeH, display.width, display.height));
        }
        window = ZelRect{static_cast<long>(options.placeX), static_cast<long>(options.placeY), static_cast<long>(right),
                         static_cast<long>(bottom)};
    } else {
        window = play::CentredWindow(shownW, info.height, display.width, display.height);
    }
    // Read back from the display, since BootDisplay works out the surface width and overlay memory
    // itself and the plan does not hold them. The desktop's size is used again for the line about
    // the PNG.
    ZelVdConfig booted;
    zelVdGetConfig(&booted);
    printf("%-16s %ux%u %u-bit virtual display; overlay surfaces up to %u pixels wide, %.1f MiB\n", "display",
           booted.desktopWidth, booted.desktopHeight, booted.displayBits, booted.maxSurfaceWidth,
           booted.overlayMemory / 1048576.0);

    if (options.window) {
        zelVdSetWindowTitle(("zel-play: " + name).c_str());
        // A window that will not open is no reason to stop: the video still plays on the virtual
        // display and --png still works.
        if (zelVdOpenWindow() != VD_OK) {
            fprintf(stderr, "zel-play: %s; playing without it\n", zelVdError());
        }
    }
    play::OverlaySession session;
    bool tooLarge = false;
    // Open may fail halfway with the driver or the stream already open, so Close is called here as
    // well. Its own message goes to a separate string and is not printed, as the first error is
    // the one that matters. A video too large for the display counts as a fault found before
    // playing, hence 2.
    if (!session.Open(info.width, info.height, window, options.format, why, tooLarge)) {
        fflush(stdout);
        fprintf(stderr, "zel-play: %s\n", why.c_str());
        std::string closing;
        session.Close(closing);
        return tooLarge ? 2 : 1;
    }
    // When the file's layout is already the surface's, Write hands the frame to the library's
    // copy. Otherwise it converts, and the line below names the path the converter takes on this
    // machine.
    const bool yuy2 = session.Format() == play::SurfaceFormat::Yuy2;
    printf(
        "%-16s %s %ux%u, in a window %ldx%ld at (%ld,%ld); %s\n", "overlay", yuy2 ? "YUY2" : "RGB 5-6-5", info.width,
        info.height, static_cast<long>(window.right - window.left), static_cast<long>(window.bottom - window.top),
        static_cast<long>(window.left), static_cast<long>(window.top),
        info.layout == (yuy2 ? play::Layout::Yuyv : play::Layout::Rgb565)
            ? "frames copied by the library"
            : Format("frames converted by the %s path", play::ConvertPathName(play::SupportedConvertPath())).c_str());
    fflush(stdout);

    play::PlayOptions playing;
    // The rate is split into two fields. Without --fps the option is -1, which gives fps 0 and
    // asFast false; --fps 0 gives fps 0 and asFast true; --fps 25 gives 25 and false. The file's
    // own rate travels separately.
    playing.fps = options.fps > 0 ? options.fps : 0;
    playing.asFast = options.fps == 0;
    playing.frames = options.frames;
    playing.start = options.start;
    playing.loop = options.loop;
    playing.fileFps = info.fps;
    Reporter reporter(name, options.frames);
    play::PlayHooks hooks;
    // The hooks hold references to reporter and file, so both must outlive the call to Play.
    hooks.progress = [&](const play::Progress &p) { reporter.Update(p); };
    hooks.skipped = [&](const std::string &message) {
        // The progress line has no newline at its end, so it is cleared first or the message would
        // be written onto it.
        reporter.Done();
        fprintf(stderr, "zel-play: %s: %s; skipped\n", file.c_str(), message.c_str());
    };
    hooks.recovered = [&](const std::string &message) {
        reporter.Done();
        fprintf(stderr, "zel-play: %s\n", message.c_str());
    };
    // This is how Ctrl-C reaches playback: the handler sets the flag, and Play learns of it when
    // it calls this hook.
    hooks.stop = [] { return interrupted != 0; };
    play::RealClock clock;
    const play::PlayResult result = play::Play(*source, session, clock, playing, hooks);
    reporter.Done();

    const play::Progress &p = result.last;
    int status = 0;
    if (!result.error.empty()) {
        fflush(stdout);
        fprintf(stderr, "zel-play: %s%s\n", result.errorFromSource ? (file + ": ").c_str() : "", result.error.c_str());
        // The status is 2 only when the source failed before a single frame was presented, which
        // makes it a fault of the input. An error of the display, or one of either kind after a
        // frame was shown, gives 1.
        status = p.presented > 0 || !result.errorFromSource ? 1 : 2;
    } else if (p.presented == 0) {
        // Closed by hand because Refuse ends in exit, which would skip the session's destructor
        // and leave the stream and driver open.
        session.Close(why);
        Refuse(options.start > 0 ? Format("%s: --start %u skips every frame it has", file.c_str(), options.start)
                                 : file + ": it has no frames");
    }
    if (result.windowClosed) {
        printf("%-16s by its viewer, after frame %llu\n", "window closed", static_cast<unsigned long long>(p.frame));
    }
    if (result.interrupted) {
        printf("%-16s after frame %llu\n", "interrupted", static_cast<unsigned long long>(p.frame));
    }
    // Skipped after a playback error, which has already set the status and printed its message.
    // Close below still runs in either case.
    if (status == 0 && !session.Stop(why)) {
        fprintf(stderr, "zel-play: %s\n", why.c_str());
        status = 1;
    }
    // The overlay is shown until the stream closes.
    if (status == 0 && !options.png.empty()) {
        // Must come before the session is closed, or the last frame would be gone from the screen
        // that is written.
        if (zelVdWriteScreenPng(options.png.c_str()) != VD_OK) {
            fprintf(stderr, "zel-play: writing the screen failed: %s\n", zelVdError());
            status = 1;
        } else {
            printf("%-16s %s (%ux%u)\n", "screen", options.png.c_str(), booted.desktopWidth, booted.desktopHeight);
        }
    }
    zelVdCloseWindow();
    if (!session.Close(why)) {
        fprintf(stderr, "zel-play: %s\n", why.c_str());
        status = 1;
    }
    // The elapsed time is in microseconds.
    const double seconds = static_cast<double>(result.elapsed) / 1e6;
    printf("%-16s %s in %.2f s%s; %llu dropped, %llu skipped%s\n", "played", host::Count(p.presented, "frame").c_str(),
           seconds, seconds > 0 ? Format(", %.1f fps", static_cast<double>(p.presented - 1) / seconds).c_str() : "",
           static_cast<unsigned long long>(p.dropped), static_cast<unsigned long long>(p.skipped),
           p.lost > 0 ? Format(", %llu lost to the display", static_cast<unsigned long long>(p.lost)).c_str() : "");
    if (options.stats) {
        PrintStats(result.stats);
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    // Options are parsed before the handlers are installed, so until then Ctrl-C ends the process
    // in the usual way.
    const Options options = ParseOptions(argc, argv);
    struct sigaction action;
    // Zeroed flags leave out SA_RESTART, so a blocking system call that the signal interrupts can
    // return early and is not silently resumed.
    memset(&action, 0, sizeof action);
    // The handler does nothing but set the flag, because little else may be done inside a signal
    // handler. A lambda without captures converts to the plain function pointer needed here.
    action.sa_handler = [](int) { interrupted = 1; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return Run(options);
}
