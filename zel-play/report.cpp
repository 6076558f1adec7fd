// The progress, the title and the statistics.
#include "report.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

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

std::string RateText(double fps) {
    std::string text = Format("%.3f", fps);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string ProgressText(const Progress &p, uint32_t frames, bool loop) {
    std::string text = loop ? Format("pass %llu, ", static_cast<unsigned long long>(p.pass)) : "";
    text += Format("frame %llu", static_cast<unsigned long long>(p.frame)) + (frames > 0 ? Format("/%u", frames) : "") +
            ", " + ClockText(p.position);
    if (p.duration > 0) {
        const double share = std::min(100.0, 100.0 * static_cast<double>(p.position) / static_cast<double>(p.duration));
        text += " / " + ClockText(p.duration) + Format(" (%.0f%%)", floor(share));
    }
    return text + Format(", %.1f fps, %llu dropped", p.fps, static_cast<unsigned long long>(p.dropped)) +
           (p.paused ? ", paused" : "");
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
        printf("\r  %s\033[K", ProgressText(p, frames_, loop_).c_str());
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
                  {"present", s.present},
                  {"pacing, off by", s.pacing}};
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
