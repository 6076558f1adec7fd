// What zel-play tells while it plays: a rate as people say it, and the
// progress line with the time, the file's length, the share played and,
// with --loop, the pass.
#include <gtest/gtest.h>

#include "zel-play/report.h"

namespace {

TEST(PlayReport, ARateIsWrittenAsPeopleSayIt) {
    const struct {
        double fps;
        const char *text;
    } cases[] = {{25, "25"},
                 {30000.0 / 1001, "29.97"},
                 {24000.0 / 1001, "23.976"},
                 {60000.0 / 1001, "59.94"},
                 {12.5, "12.5"},
                 {1000, "1000"},
                 {0.5, "0.5"}};
    for (const auto &c : cases) {
        EXPECT_EQ(play::RateText(c.fps), c.text);
    }
}

TEST(PlayReport, TheProgressLineGivesTheTimeTheLengthAndTheShare) {
    const auto progress = [](uint64_t frame, int64_t position, int64_t duration, uint64_t pass, bool paused) {
        play::Progress p;
        p.frame = frame;
        p.position = position;
        p.duration = duration;
        p.pass = pass;
        p.paused = paused;
        p.fps = 29.97;
        p.dropped = 2;
        return p;
    };
    const struct {
        const char *what;
        play::Progress p;
        uint32_t frames;
        bool loop;
        const char *line;
    } cases[] = {
        {"a file of known length", progress(57, 2200000, 10000000, 1, false), 0, false,
         "frame 57, 0:02.2 / 0:10.0 (22%), 30.0 fps, 2 dropped"},
        {"its length not known", progress(57, 2200000, -1, 1, false), 0, false,
         "frame 57, 0:02.2, 30.0 fps, 2 dropped"},
        {"--frames and paused", progress(3, 80000, 3723000000, 1, true), 10, false,
         "frame 3/10, 0:00.0 / 62:03.0 (0%), 30.0 fps, 2 dropped, paused"},
        {"the second pass of --loop", progress(4, 9990000, 10000000, 2, false), 0, true,
         "pass 2, frame 4, 0:09.9 / 0:10.0 (99%), 30.0 fps, 2 dropped"},
        {"a time past the length given", progress(4, 11000000, 10000000, 1, false), 0, false,
         "frame 4, 0:11.0 / 0:10.0 (100%), 30.0 fps, 2 dropped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play::ProgressText(c.p, c.frames, c.loop), c.line);
    }
}

} // namespace
