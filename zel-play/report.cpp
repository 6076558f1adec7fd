// The progress, the title and the statistics.
#include "report.h"

#include <stdio.h>

#include "host-shared/text.h"

namespace play {
namespace {

using host::Format;

std::string Milliseconds(double microseconds) { return Format("%.3f ms", microseconds / 1000); }

} // namespace

std::string ClockText(int64_t microseconds) {
    const int64_t tenths = microseconds / 100000;
    return Format("%lld:%02lld.%lld", static_cast<long long>(tenths / 600), static_cast<long long>(tenths / 10 % 60),
                  static_cast<long long>(tenths % 10));
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return path == "-" ? "standard input" : slash == std::string::npos ? path : path.substr(slash + 1);
}

void Reporter::Update(const Progress &p) {
    const int64_t now = clock_.Now();
    if (!p.paused && p.paused == paused_ && now - last_ < 250000) {
        return;
    }
    last_ = now;
    paused_ = p.paused;
    const unsigned long long frame = p.frame, dropped = p.dropped;
    viewer_.SetTitle(
        p.paused ? Format("zel-play: %s, frame %llu, paused", name_.c_str(), frame)
                 : Format("zel-play: %s, frame %llu, %.1f fps, %llu dropped", name_.c_str(), frame, p.fps, dropped));
    if (tty_) {
        printf("\r  frame %llu%s, %s, %.1f fps, %llu dropped%s\033[K", frame,
               frames_ > 0 ? Format("/%u", frames_).c_str() : "", ClockText(p.time).c_str(), p.fps, dropped,
               p.paused ? ", paused" : "");
        fflush(stdout);
        shown_ = true;
    }
}

void Reporter::Done() {
    if (shown_) {
        printf("\r\033[K");
        fflush(stdout);
    }
    shown_ = false;
}

void PrintStats(const Stats &s) {
    printf("\n%-18s %10s %10s   %s\n", "stage, a frame", "median", "99th", "frames");
    const struct {
        const char *name;
        const StageTimes &times;
    } stages[] = {{"read+decode", s.readDecode},
                  {"convert", s.convert},
                  {"lock+copy+unlock", s.lockCopyUnlock},
                  {"present", s.present}};
    for (const auto &stage : stages) {
        if (stage.times.Count() == 0) {
            printf("%-18s %10s %10s   0\n", stage.name, "-", "-");
            continue;
        }
        printf("%-18s %10s %10s   %llu\n", stage.name, Milliseconds(stage.times.Quantile(0.5)).c_str(),
               Milliseconds(stage.times.Quantile(0.99)).c_str(), static_cast<unsigned long long>(stage.times.Count()));
    }
}

} // namespace play
