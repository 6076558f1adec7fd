// The command line.
#include "command_line.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#if !defined(_WIN32)
#include "host-shared/display_options.h"
#endif
#include "host-shared/options.h"
#include "host-shared/text.h"
#include "source.h"
#include "zel_version.h"

namespace play {
namespace {

const char USAGE[] = "usage: zel-play [options] FILE\n"
#if defined(_WIN32)
                     "Plays a video through zel.dll's overlay on this screen, in a window of its own\n"
                     "(zel " ZEL_VERSION_STRING "). FILE is a Y4M file; - reads Y4M from standard input\n"
                     "(ffmpeg -i any.mp4 -f yuv4mpegpipe - | zel-play --responder -).\n"
#else
                     "Plays a video through libzel's overlay on the virtual display (zel " ZEL_VERSION_STRING ").\n"
                     "FILE is a Y4M file, or anything FFmpeg opens when zel-play is built with it (a\n"
                     "file, an image sequence such as img%03d.png, a URL such as file: or pipe:); - reads\n"
                     "standard input (Y4M, or any container FFmpeg reads from a pipe).\n"
#endif
                     "\n"
                     "  --window              play in a window of the video: Space pauses and resumes, s steps\n"
                     "                        a frame, Left and Right seek 10 s, Down and Up 60 s, f fills the\n"
                     "                        screen and back; its close button, Escape or Q end the run\n"
#if defined(_WIN32)
                     "                        (on Windows the window always opens: the overlay is placed in it)\n"
                     "  --responder           the escape responder answers the display driver's escapes and\n"
                     "                        shows the overlay: for Wine, or a Windows without zel's driver\n"
#else
                     "  --desktop             the virtual display's whole desktop, the video in a window on\n"
                     "                        it (so too with --display or --place)\n"
#endif
                     "  --fps N               frames a second instead of the file's; 0: as fast as they go\n"
                     "  --frames N            play N frames (all of them)\n"
                     "  --seek TIME           begin at TIME, seconds (90, 1.5) or h:mm:ss (1:30): the key frame\n"
                     "                        before it found, and decoded on from there to it\n"
                     "  --start N             skip the file's first N frames (0)\n"
                     "  --loop                start again at the end (not for standard input)\n"
                     "  --video-stream N      play the file's stream N (as FFmpeg numbers them; its best video)\n"
                     "  --no-audio            the video alone, its sound not played\n"
                     "  --volume N            the sound's volume, 0 to 100 (100); 9 and 0 (or / and *) turn it\n"
                     "                        down and up in the window, m mutes it\n"
                     "  --no-autorotate       the picture as it is stored, not turned as its display matrix says\n"
                     "  --place X,Y,WxH       the overlay's window on the desktop (centred, at 1:1 or\n"
                     "                        scaled down to fit)\n"
#if !defined(_WIN32)
                     "  --display WxHxD       the virtual display's desktop: size and depth in bits, 8, 16,\n"
                     "                        24 or 32 (the smallest of 1024x768 to 3840x2160 that holds\n"
                     "                        the video, at 32 bits); its overlay surfaces are as wide as it\n"
#endif
                     "  --format auto|yuy2|rgb565\n"
                     "                        the overlay surface's pixel format: auto takes YUY2 where the\n"
                     "                        display offers it, else RGB 5-6-5 (auto)\n"
#if !defined(_WIN32)
                     "  --directdraw default|documented\n"
                     "                        the virtual display's DirectDraw: documented asks for\n"
                     "                        RGB layouts by name and reaches surface memory only\n"
                     "                        under the surface's own lock, as Wine's does (default)\n"
                     "  --png PATH            write the screen after the last frame to PATH\n"
#endif
                     "  --stats               the median and 99th percentile time a frame of each stage\n"
                     "  --version             zel-play's version and the libraries it reads and plays with\n"
                     "  -h, --help            this text\n"
                     "Options take their value as --name VALUE or --name=VALUE. Exit status: 0 when it\n"
                     "played, 1 when it stopped on an error after playing, 2 for a fault of the command\n"
                     "line or the input found before playing, 130 when Ctrl-C ended it (143: SIGTERM).\n";

bool ParseRate(const std::string &text, double &value) {
    char *end = nullptr;
    value = strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && (isdigit(static_cast<unsigned char>(text[0])) != 0) && value <= 1000;
}

// Seconds with a fraction, from 0 to limit.
bool ParseSeconds(const std::string &text, double limit, double &seconds) {
    char *end = nullptr;
    seconds = strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && isdigit(static_cast<unsigned char>(text[0])) != 0 && seconds <= limit;
}

std::string TakeSeek(Options &o, const std::string &value) {
    return ParseTime(value, o.seek) ? "" : "--seek wants a time: seconds (90, 1.5) or h:mm:ss (1:30, 1:02:03.5)";
}

std::string TakePlace(Options &o, const std::string &value) {
    std::vector<uint32_t> at, size;
    const size_t first = value.find(',');
    const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos || !host::ParseCounts(value.substr(0, second), ',', 2, at) ||
        !host::ParseCounts(value.substr(second + 1), 'x', 2, size) || size[0] == 0 || size[1] == 0) {
        return "--place wants X,Y,WxH: where the window's top left is, and its size (100,80,640x360, say)";
    }
    o.placeX = at[0];
    o.placeY = at[1];
    o.placeW = size[0];
    o.placeH = size[1];
    o.placed = true;
    return "";
}

#if !defined(_WIN32)
std::string TakeDisplay(Options &o, const std::string &value) {
    o.displayChosen = true;
    return host::DisplayOption(value, o.display.width, o.display.height, o.display.bits);
}
#endif

std::string TakeFormat(Options &o, const std::string &value) {
    if (value != "auto" && value != "yuy2" && value != "rgb565") {
        return "--format is auto, yuy2 or rgb565";
    }
    o.format = value == "auto" ? FormatChoice::Auto : value == "yuy2" ? FormatChoice::Yuy2 : FormatChoice::Rgb565;
    return "";
}

std::string Help(Options &, const std::string &) {
    fputs(USAGE, stdout);
    exit(0);
}

std::string Version(Options &, const std::string &) {
    printf("zel-play %s\n", ZEL_VERSION_STRING);
    for (const std::string &line : BuiltWith()) {
        printf("  %s\n", line.c_str());
    }
    exit(0);
}

using host::Flag;
const host::Rule<Options> RULES[] = {
    {"--help", false, Help},
    {"--version", false, Version},
    {"--window", false, Flag<Options, &Options::window>},
    {"--loop", false, Flag<Options, &Options::loop>},
    {"--stats", false, Flag<Options, &Options::stats>},
    {"--fps", true,
     [](Options &o, const std::string &v) -> std::string {
         return ParseRate(v, o.fps) ? "" : "--fps wants a rate up to 1000 (25, 29.97; 0: as fast as they go)";
     }},
    {"--frames", true,
     [](Options &o, const std::string &v) -> std::string {
         return host::ParseCount(v, o.frames, UINT32_MAX) && o.frames > 0 ? "" : "--frames wants a count of at least 1";
     }},
    {"--start", true,
     [](Options &o, const std::string &v) -> std::string {
         return host::ParseCount(v, o.start, UINT32_MAX) ? "" : "--start wants a count";
     }},
    {"--video-stream", true,
     [](Options &o, const std::string &v) -> std::string {
         uint32_t n = 0;
         if (!host::ParseCount(v, n, 9999)) {
             return "--video-stream wants a stream's number, as FFmpeg numbers them (0, 1, ...)";
         }
         o.videoStream = static_cast<int>(n);
         return "";
     }},
    {"--seek", true, TakeSeek},
#if defined(_WIN32)
    {"--responder", false,
     [](Options &o, const std::string &) -> std::string {
         o.display.responder = true;
         return "";
     }},
#else
    {"--desktop", false, Flag<Options, &Options::desktop>},
#endif
    {"--no-autorotate", false, Flag<Options, &Options::noAutorotate>},
    {"--no-audio", false, Flag<Options, &Options::noAudio>},
    {"--volume", true,
     [](Options &o, const std::string &v) -> std::string {
         return host::ParseCount(v, o.volume, 100) ? "" : "--volume wants a percentage from 0 to 100";
     }},
    {"--place", true, TakePlace},
    {"--format", true, TakeFormat},
#if !defined(_WIN32)
    {"--display", true, TakeDisplay},
    {"--directdraw", true,
     [](Options &o, const std::string &v) { return host::DirectDrawOption(v, o.display.directDraw); }},
    {"--png", true,
     [](Options &o, const std::string &v) -> std::string {
         o.png = v;
         return v.empty() ? "--png wants a path" : "";
     }},
#endif
};

// What no single option can tell: the file, and options that meet.
void CheckTogether(const std::vector<std::string> &files, Options &o) {
    if (files.size() != 1) {
        Usage(files.empty() ? "which file? (- for Y4M on standard input)"
                            : "one file at a time, not " + std::to_string(files.size()));
    }
    o.file = files[0];
    if (o.loop && o.file == "-") {
        Usage("--loop plays a file again from its start, which standard input cannot");
    }
#if !defined(_WIN32)
    if (const std::string why = o.png.empty() ? "" : host::CannotWrite(o.png); !why.empty()) {
        Usage("cannot write the screen to " + o.png + ": " + why);
    }
#endif
}

} // namespace

void Usage(const std::string &problem) { host::Refuse("zel-play", problem); }

bool ParseTime(const std::string &text, int64_t &microseconds) {
    // The parts after the first, each under 60, the last with a fraction.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ':') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() > 3) {
        return false;
    }
    double seconds = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        double part = 0;
        if (!ParseSeconds(parts[i], i == 0 ? 1e7 : 59.999999, part) ||
            (!last && parts[i].find('.') != std::string::npos)) {
            return false;
        }
        seconds = seconds * 60 + part;
    }
    microseconds = static_cast<int64_t>(llround(seconds * 1e6));
    return true;
}

Options ParseOptions(int argc, char **argv) {
    Options o;
#if defined(_WIN32)
    // The desktop is the system's, whole, and the overlay is placed in the
    // player's own window, which therefore always opens.
    o.window = o.desktop = true;
#endif
    CheckTogether(host::ReadOptions("zel-play", RULES, argc, argv, o), o);
    return o;
}

} // namespace play
