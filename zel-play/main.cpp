// zel-play: a host that plays a video file through libzel's overlay on the
// virtual display: read and decode each frame, convert it straight into the
// locked overlay surface, present it at its time, and watch it in the
// virtual display's window. The library is reached through its public
// header alone, the display through the virtual screen's part.
//
// The run in its steps: the input opened and told, the display planned and
// booted, the window and the session opened, the frames played, and the
// end: stop, the screen written, everything closed and the run summed up.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "command_line.h"
#include "convert.h"
#include "host-shared/text.h"
#include "overlay.h"
#include "platform.h"
#include "playback.h"
#include "report.h"
#include "sdl_audio.h"
#include "source.h"
#include "virtual_screen.h"
#if defined(_WIN32)
#include "windows_screen.h"
#endif

namespace play {
namespace {

using host::Format;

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

void Complain(const std::string &why) {
    fflush(stdout);
    fprintf(stderr, "zel-play: %s\n", why.c_str());
}

class Program {
  public:
    explicit Program(const Options &options)
        : options_(options), file_(options.file == "-" ? "standard input" : options.file),
          name_(BaseName(options.file)) {}

    int Run() {
        OpenInput();
        BootTheDisplay();
        ScreenViewer viewer;
        if (options_.window) {
            std::string why;
            if (!OpenScreenWindow("zel-play: " + name_, window_, why)) {
                Complain(why + "; playing without it");
            }
        }
        std::string why;
        bool tooLarge = false;
        session_.SetOrientation(info().orientation);
        if (!session_.Open(surfaceW_, surfaceH_, window_, options_.format, BootedLimits(), why, tooLarge)) {
            Complain(why);
            session_.Close(why);
            return tooLarge ? 2 : 1;
        }
        FollowWindow(session_);
        TellTheOverlay();
        StartTheSound();
        const PlayResult result = PlayFrames(viewer);
        return Finish(result);
    }

  private:
    const SourceInfo &info() const { return source_->Info(); }

    void OpenInput();
    void BootTheDisplay();
    void TellTheOverlay();
    void StartTheSound();
    PlayResult PlayFrames(Viewer &viewer);
    int Finish(const PlayResult &result);
    void SumUp(const PlayResult &result);

    const Options &options_;
    const std::string file_; // as given, for messages
    const std::string name_; // its name alone, for the window's title
    std::unique_ptr<Source> source_;
    uint32_t surfaceW_ = 0, surfaceH_ = 0; // the picture as shown: turned where the file says
    uint32_t shownW_ = 0, shownH_ = 0;     // and as it is seen, its pixels in their aspect
    DisplayPlan display_;
    ZelRect window_{};
    OverlaySession session_;
    std::unique_ptr<AudioOutput> sound_;
};

// The file opened and told in one line.
void Program::OpenInput() {
    std::string why;
    SourceOptions reading;
    reading.videoStream = options_.videoStream;
    reading.autorotate = !options_.noAutorotate;
    source_ = OpenSource(options_.file, why, reading);
    if (!source_) {
        Refuse(why);
    }
    const SourceInfo &i = info();
    printf("zel-play: %s: %ux%u %s, %s%s, %s, %s\n", file_.c_str(), i.width, i.height, LayoutName(i.layout),
           ColourName(i.colour), i.colourTold ? "" : " (the file says nothing)",
           i.fps > 0 ? (RateText(i.fps) + " fps").c_str() : "no frame rate (25 fps taken)", i.description.c_str());
    if (i.orientation.Turned()) {
        printf("%-16s %s, as its display matrix says (--no-autorotate shows it as stored)\n", "shown",
               OrientationName(i.orientation));
    }
    // The surface holds the picture as shown; the window, its pixels in
    // their aspect too.
    const bool swapped = i.orientation.SidesSwapped();
    surfaceW_ = swapped ? i.height : i.width;
    surfaceH_ = swapped ? i.width : i.height;
    const uint32_t aspectW =
        std::max<uint32_t>(1, static_cast<uint32_t>(llround(static_cast<double>(i.width) * i.aspectNum / i.aspectDen)));
    shownW_ = swapped ? i.height : aspectW;
    shownH_ = swapped ? aspectW : i.height;
}

// The display that holds the video booted, and the window placed on it.
void Program::BootTheDisplay() {
    std::string why;
    display_ = options_.display;
    // The window shows the desktop whole: one of the video's size, unless
    // the desktop is asked for.
    const bool wholeDesktop = options_.desktop || options_.displayChosen || options_.placed;
    if (!options_.displayChosen) {
        FitDesktop(shownW_, shownH_, display_);
    }
    if (!wholeDesktop) {
        display_.width = shownW_;
        display_.height = shownH_;
    }
    if (!BootDisplay(display_, why)) {
        const std::string desktop = Format("%ux%ux%u", display_.width, display_.height, display_.bits);
        if (!options_.displayChosen) {
            Refuse(Format("%s: a %ux%u video wants a %s desktop, and the virtual display ", file_.c_str(), surfaceW_,
                          surfaceH_, desktop.c_str()) +
                   why);
        }
        Usage("--display " + desktop + ": the virtual display " + why);
    }
    if (options_.placed) {
        const uint64_t right = uint64_t{options_.placeX} + options_.placeW,
                       bottom = uint64_t{options_.placeY} + options_.placeH;
        if (right > display_.width || bottom > display_.height) {
            Usage(Format("--place %u,%u,%ux%u reaches outside the %ux%u desktop", options_.placeX, options_.placeY,
                         options_.placeW, options_.placeH, display_.width, display_.height));
        }
        window_ = ZelRect{static_cast<long>(options_.placeX), static_cast<long>(options_.placeY),
                          static_cast<long>(right), static_cast<long>(bottom)};
    } else {
        window_ = CentredWindow(shownW_, shownH_, display_.width, display_.height);
    }
    printf("%-16s %s\n", "display", DescribeDisplay().c_str());
}

void Program::TellTheOverlay() {
    const bool yuy2 = session_.Format() == SurfaceFormat::Yuy2;
    const ZelRect &w = window_;
    printf("%-16s %s %ux%u, in a window %ldx%ld at (%ld,%ld); %s\n", "overlay", yuy2 ? "YUY2" : "RGB 5-6-5", surfaceW_,
           surfaceH_, static_cast<long>(w.right - w.left), static_cast<long>(w.bottom - w.top),
           static_cast<long>(w.left), static_cast<long>(w.top),
           info().layout == (yuy2 ? Layout::Yuyv : Layout::Rgb565) && !info().orientation.Turned()
               ? "frames copied by the library"
               : Format("frames converted by the %s path", ConvertPathName(SupportedConvertPath())).c_str());
    fflush(stdout);
}

// The file's sound on the system's device, and the sound line: what it
// is and where it goes, or why it is not played (told once, on the
// standard error, where the device is missing).
void Program::StartTheSound() {
    const SourceInfo &i = info();
    if (i.sound.empty()) {
        return;
    }
    std::string why;
    const char *off = options_.noAudio    ? "not played (--no-audio)"
                      : options_.fps >= 0 ? "not played: --fps plays the video at a rate of its own"
                                          : nullptr;
    if (off == nullptr) {
        sound_ = OpenSoundDevice(i.soundRate, i.soundChannels, why);
        if (!sound_ || !source_->StartSound(*sound_, why)) {
            sound_.reset();
            Complain("no sound: " + why + "; playing without it");
            off = "not played";
        }
    }
    printf("%-16s %s, %s\n", "sound", i.sound.c_str(), off != nullptr ? off : ("through " + SoundDeviceName()).c_str());
    fflush(stdout);
}

PlayResult Program::PlayFrames(Viewer &viewer) {
    PlayOptions playing;
    playing.fps = options_.fps > 0 ? options_.fps : 0;
    playing.asFast = options_.fps == 0;
    playing.frames = options_.frames;
    playing.start = options_.start;
    playing.loop = options_.loop;
    playing.fileFps = info().fps;
    playing.seek = options_.seek;
    playing.volume = static_cast<int>(options_.volume);
    Reporter reporter(name_, options_.frames, options_.loop, viewer);
    PlayHooks hooks;
    hooks.progress = [&](const Progress &p) { reporter.Update(p); };
    hooks.skipped = [&](const std::string &message) {
        reporter.Done();
        fprintf(stderr, "zel-play: %s: %s; skipped\n", file_.c_str(), message.c_str());
    };
    hooks.recovered = [&](const std::string &message) {
        reporter.Done();
        fprintf(stderr, "zel-play: %s\n", message.c_str());
    };
    hooks.stop = [] { return CaughtSignal() != 0; };
    hooks.refused = [&](const std::string &message) {
        reporter.Done();
        fprintf(stderr, "zel-play: %s: %s\n", file_.c_str(), message.c_str());
    };
    RealClock clock;
    const PlayResult result = Play(*source_, session_, viewer, clock, playing, hooks, sound_.get());
    reporter.Done();
    return result;
}

// The end: what stopped it told, the engine stopped, the screen written,
// everything closed, the run summed up.
int Program::Finish(const PlayResult &result) {
    const Progress &p = result.last;
    std::string why;
    int status = 0;
    if (!result.error.empty()) {
        Complain((result.errorFromSource ? file_ + ": " : "") + result.error);
        status = p.presented > 0 || !result.errorFromSource ? 1 : 2;
    } else if (p.presented == 0) {
        session_.Close(why);
        Refuse(options_.start > 0 ? Format("%s: --start %u skips every frame it has", file_.c_str(), options_.start)
                                  : file_ + ": it has no frames");
    }
    if (result.windowClosed) {
        printf("%-16s by its viewer, after frame %llu\n", "window closed", static_cast<unsigned long long>(p.frame));
    }
    if (result.interrupted) {
        printf("%-16s after frame %llu\n", "interrupted", static_cast<unsigned long long>(p.frame));
    }
    const int signal = result.interrupted ? CaughtSignal() : 0;
    if (status == 0 && !session_.Stop(why)) {
        Complain(why);
        status = 1;
    }
    // The overlay is shown until the stream closes.
    if (status == 0 && !options_.png.empty()) {
        if (!WriteScreen(options_.png, why)) {
            Complain("writing the screen failed: " + why);
            status = 1;
        } else {
            printf("%-16s %s (%ux%u)\n", "screen", options_.png.c_str(), display_.width, display_.height);
        }
    }
    CloseScreenWindow();
    sound_.reset();
    if (!session_.Close(why)) {
        Complain(why);
        status = 1;
    }
    GiveBackDesktop(window_);
    SumUp(result);
    // Ended by a signal, after everything is closed: the shell's status
    // for a program the signal ended, so that a script tells it from a run
    // that played to its end.
    return status == 0 && signal != 0 ? 128 + signal : status;
}

void Program::SumUp(const PlayResult &result) {
    const Progress &p = result.last;
    const double seconds = static_cast<double>(result.elapsed) / 1e6;
    printf("%-16s %s%s in %.2f s%s; %llu dropped, %llu skipped%s\n", "played",
           host::Count(p.presented, "frame").c_str(),
           options_.loop
               ? Format(", %llu pass%s", static_cast<unsigned long long>(p.pass), p.pass == 1 ? "" : "es").c_str()
               : "",
           seconds, seconds > 0 ? Format(", %.1f fps", static_cast<double>(p.presented - 1) / seconds).c_str() : "",
           static_cast<unsigned long long>(p.dropped), static_cast<unsigned long long>(p.skipped),
           p.lost > 0 ? Format(", %llu lost to the display", static_cast<unsigned long long>(p.lost)).c_str() : "");
    if (options_.stats) {
        PrintStats(result.stats);
    }
}

} // namespace
} // namespace play

int main(int argc, char **argv) {
    const play::Options options = play::ParseOptions(argc, argv);
    play::CatchEndSignals();
    return play::Program(options).Run();
}
