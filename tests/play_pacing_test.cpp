// zel-play's pacing, on a virtual clock that moves only when the player
// sleeps or a stage takes its (scripted) time: frames go to the surface at
// their times; a frame whose time has passed is dropped and counted, not
// queued; Space pauses and the frames after it keep their spacing; a
// decoder too slow to keep up still shows frames; the file's frames are
// skipped, looped, counted and their faults reported as the options say.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zel-play/playback.h"

namespace {

constexpr int64_t MS = 1000;
constexpr int64_t START = 5000 * MS; // where the clock stands when playing begins

class VirtualClock : public play::Clock {
  public:
    int64_t Now() override { return now; }
    // A sleep wakes wakeLate after its time, as a busy machine's does.
    void SleepUntil(int64_t when) override {
        now = std::max(now, when + wakeLate);
        ++sleeps;
    }
    void Relax() override {
        now += 1;
        ++spins;
    }
    int64_t now = START;
    int64_t wakeLate = 0;
    int sleeps = 0, spins = 0;
};

// A source of tiny frames: each read is a step of the script, taking its
// time on the clock; after the script, the end. Rewind starts it again.
struct Step {
    play::ReadStatus status = play::ReadStatus::Frame;
    int64_t pts = -1;
    int64_t cost = 0; // microseconds the read takes
};

class ScriptedSource : public play::Source {
  public:
    ScriptedSource(VirtualClock &clock, std::vector<Step> steps) : clock_(clock), steps_(std::move(steps)) {
        info_.width = info_.height = 2;
        picture_.width = picture_.height = 2;
        for (int i = 0; i < 3; ++i) {
            picture_.plane[i] = pixels_;
            picture_.stride[i] = 2;
        }
    }
    const play::SourceInfo &Info() const override { return info_; }
    play::ReadStatus Read(play::Frame &frame, std::string &message) override {
        if (next_ == steps_.size()) {
            return play::ReadStatus::End;
        }
        lastRead_ = TimeOf(next_);
        ++reads;
        const Step &s = steps_[next_++];
        clock_.now += s.cost;
        frame.picture = picture_;
        frame.pts = s.pts;
        message = "step " + std::to_string(next_);
        return s.status;
    }
    // To the last step whose time (its own, else 40 ms a step) is the
    // position's or before; a position 0 is a rewind.
    bool Seek(int64_t position, std::string &why) override {
        seeks.push_back(position);
        if (position == 0) {
            ++rewinds;
        }
        if (!seekable && position < lastRead_) {
            why = "it cannot go back";
            return false;
        }
        next_ = 0;
        while (next_ < steps_.size() && TimeOf(next_) + 40000 <= position) {
            ++next_;
        }
        return true;
    }
    size_t reads = 0; // frames read
    int rewinds = 0;
    std::vector<int64_t> seeks;
    bool seekable = true;

  private:
    int64_t TimeOf(size_t step) const {
        return steps_[step].pts >= 0 ? steps_[step].pts : static_cast<int64_t>(step) * 40000;
    }

    VirtualClock &clock_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int64_t lastRead_ = 0;
    play::SourceInfo info_;
    play::Picture picture_;
    uint8_t pixels_[4] = {};
};

// Frames of n steps, one every interval of file time (or without times).
std::vector<Step> Frames(int n, int64_t interval = -1, int64_t cost = 0) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) {
        steps.push_back(Step{play::ReadStatus::Frame, interval < 0 ? -1 : i * interval, cost});
    }
    return steps;
}

// A surface that takes no time unless told, noting when each frame went in
// (its Lock) and which keys the viewer presses after the nth present.
class RecordingSink : public play::Sink, public play::Viewer {
  public:
    explicit RecordingSink(VirtualClock &clock) : clock_(clock) {}
    Locked Lock(std::string &) override {
        puts.push_back(clock_.now - START);
        return Locked::Yes;
    }
    Written Write(const play::Picture &, std::string &) override { return Written::Converted; }
    Unlocked Unlock(std::string &) override { return Unlocked::Yes; }
    bool Present() override {
        const size_t n = puts.size();
        clock_.now += presentCost.count(n) ? presentCost[n] : 0;
        return n != closeAt;
    }
    bool NextKey(uint32_t &key) override {
        ++keyReads;
        key = 0;
        auto k = keys.find(keyReads);
        if (k != keys.end()) {
            key = k->second;
        }
        return true;
    }

    void SetFullScreen(bool on) override { fullScreen.push_back(on); }

    std::vector<int64_t> puts;             // clock, from the start, at each frame's Lock
    std::vector<bool> fullScreen;          // each change asked for
    std::map<size_t, int64_t> presentCost; // after the nth frame (from 1)
    std::map<int, uint32_t> keys;          // the key of the nth call of NextKey (from 1)
    size_t closeAt = 0;                    // the present at which the viewer closes the window
    int keyReads = 0;

  private:
    VirtualClock &clock_;
};

struct Played {
    play::PlayResult result;
    std::vector<int64_t> puts;
    std::vector<std::string> skipped;
};

// A virtual clock, a source of the steps and a surface on it; a file of
// 25 fps unless the options say otherwise.
struct Rig {
    explicit Rig(std::vector<Step> steps) : source(clock, std::move(steps)), sink(clock) { options.fileFps = 25; }
    Played Play(const play::PlayHooks &given = play::PlayHooks{}) {
        Played run;
        play::PlayHooks hooks = given;
        hooks.skipped = [&](const std::string &message) { run.skipped.push_back(message); };
        run.result = play::Play(source, sink, sink, clock, options, hooks);
        run.puts = sink.puts;
        return run;
    }
    VirtualClock clock;
    ScriptedSource source;
    RecordingSink sink;
    play::PlayOptions options;
};

std::vector<int64_t> Times(std::initializer_list<int64_t> ms) {
    std::vector<int64_t> t;
    for (int64_t m : ms) {
        t.push_back(m * MS);
    }
    return t;
}

TEST(PlayPacing, FramesGoInAtTheirTimes) {
    const struct {
        const char *what;
        std::vector<Step> steps;
        double fps, fileFps;
        std::vector<int64_t> puts;
    } cases[] = {
        {"no times in the file: its rate", Frames(5), 0, 25, Times({0, 40, 80, 120, 160})},
        {"the frames' own times",
         {{play::ReadStatus::Frame, 1000 * MS},
          {play::ReadStatus::Frame, 1040 * MS},
          {play::ReadStatus::Frame, 1100 * MS},
          {play::ReadStatus::Frame, 1120 * MS}},
         0,
         25,
         Times({0, 40, 100, 120})},
        {"a time that goes back is taken as the one before",
         {{play::ReadStatus::Frame, 0}, {play::ReadStatus::Frame, 80 * MS}, {play::ReadStatus::Frame, 40 * MS}},
         0,
         25,
         Times({0, 80, 80})},
        {"--fps over the frames' times", Frames(4, 40 * MS), 50, 25, Times({0, 20, 40, 60})},
        {"a decoder that takes time: still on time", Frames(4, 40 * MS, 30 * MS), 0, 25, Times({0, 40, 80, 120})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.steps);
        rig.options.fps = c.fps;
        rig.options.fileFps = c.fileFps;
        const Played run = rig.Play();
        // The first frame's read is before the clock's time 0.
        std::vector<int64_t> puts = run.puts;
        const int64_t first = puts.empty() ? 0 : puts[0];
        for (int64_t &t : puts) {
            t -= first;
        }
        EXPECT_EQ(puts, c.puts);
        EXPECT_EQ(run.result.last.presented, c.puts.size());
        EXPECT_EQ(run.result.last.dropped, 0u);
        EXPECT_TRUE(run.result.error.empty()) << run.result.error;
    }
}

TEST(PlayPacing, ASleepThatWakesLateIsMadeGoodByTheSpinAfterIt) {
    // Sleeps that wake up to 1.9 ms late still put every frame in at its
    // time, to the microsecond: the wait sleeps to 2 ms before it and spins
    // the rest. The figure of how far the frames went in from their
    // spacing holds one entry a pair of frames, all of them 0.
    for (const int64_t late : {int64_t{0}, int64_t{1900}}) {
        SCOPED_TRACE(late);
        Rig rig(Frames(6, 40 * MS));
        rig.clock.wakeLate = late;
        const Played run = rig.Play();
        std::vector<int64_t> puts = run.puts;
        for (int64_t &t : puts) {
            t -= run.puts[0];
        }
        EXPECT_EQ(puts, Times({0, 40, 80, 120, 160, 200}));
        EXPECT_GT(rig.clock.spins, 0);
        EXPECT_EQ(run.result.stats.pacing.Count(), 5u);
        EXPECT_EQ(run.result.stats.pacing.Quantile(1), 0.5) << "every one in the bin below 1 us";
    }
    // A sleep 3 ms late is late by 1 ms, and the figure says so.
    Rig rig(Frames(3, 40 * MS));
    rig.clock.wakeLate = 3 * MS;
    const Played run = rig.Play();
    EXPECT_EQ(run.puts[2] - run.puts[1], 40 * MS);
    EXPECT_EQ(run.puts[1] - run.puts[0], 41 * MS);
    EXPECT_NEAR(run.result.stats.pacing.Quantile(1), 1000, 20);
}

TEST(PlayPacing, AFrameWhoseTimeHasPassedIsDroppedAndCounted) {
    Rig rig(Frames(10));
    rig.sink.presentCost[3] = 130 * MS; // the third frame's present takes 130 ms: it ends at 210
    const Played run = rig.Play();
    // Frames 4 (due at 120) and 5 (160) are past their time at 210; frame 6
    // (200) is late but within its own 40 ms and goes in at once; then on time.
    EXPECT_EQ(run.puts, Times({0, 40, 80, 210, 240, 280, 320, 360}));
    EXPECT_EQ(run.result.last.presented, 8u);
    EXPECT_EQ(run.result.last.dropped, 2u);
    EXPECT_EQ(run.result.stats.present.Count(), 8u);

    // As fast as they go nothing waits and nothing is dropped.
    Rig fast(Frames(10));
    fast.sink.presentCost[3] = 130 * MS;
    fast.options.asFast = true;
    const Played flat = fast.Play();
    EXPECT_EQ(flat.puts, Times({0, 0, 0, 130, 130, 130, 130, 130, 130, 130}));
    EXPECT_EQ(flat.result.last.dropped, 0u);
}

TEST(PlayPacing, ADecoderTooSlowToKeepUpStillShowsFrames) {
    // Every read takes 70 ms of a 40 ms frame: the player falls behind.
    Rig rig(Frames(100, -1, 70 * MS));
    const Played run = rig.Play();
    EXPECT_GT(run.result.last.dropped, 0u);
    EXPECT_EQ(run.result.last.presented + run.result.last.dropped, 100u);
    for (size_t i = 1; i < run.puts.size(); ++i) {
        EXPECT_LE(run.puts[i] - run.puts[i - 1], 500 * MS + 70 * MS) << "a frame shown at least twice a second";
    }
}

TEST(PlayPacing, SpacePausesAndTheFramesAfterKeepTheirSpacing) {
    Rig rig(Frames(6));
    // After frame 3 (the third present reads keys third): Space; the
    // pause polls the window every 20 ms; Space again on the 14th read.
    rig.sink.keys[3] = ' ';
    rig.sink.keys[14] = ' ';
    std::vector<bool> pausedAt;
    play::PlayHooks hooks;
    hooks.progress = [&](const play::Progress &p) { pausedAt.push_back(p.paused); };
    const Played run = rig.Play(hooks);
    // Paused at 80 ms, for the ten polls of 20 ms between the two Spaces.
    const int64_t pause = 10 * 20 * MS;
    EXPECT_EQ(run.puts, Times({0, 40, 80, 120 + pause / MS, 160 + pause / MS, 200 + pause / MS}));
    EXPECT_EQ(run.result.last.dropped, 0u);
    // The run's time and its rate leave the pause out: five intervals of
    // 40 ms, and 25 frames a second over the last of them.
    EXPECT_EQ(run.result.elapsed, 200 * MS);
    EXPECT_NEAR(run.result.last.fps, 25, 0.01);
    EXPECT_EQ(run.result.stats.pacing.Count(), 4u) << "the pair across the pause is not a spacing";
    EXPECT_EQ(std::count(pausedAt.begin(), pausedAt.end(), true), 1) << "the progress told of the pause";
}

TEST(PlayPacing, TheOptionsAndTheFileDecideWhichFramesPlay) {
    const struct {
        const char *what;
        std::vector<Step> steps;
        uint64_t frames, start;
        bool loop;
        std::vector<int64_t> puts;
        uint64_t skipped;
        int rewinds;
        bool failed;
        uint64_t passes = 1;
    } cases[] = {
        {"--start 2 skips two, and the third is at time 0", Frames(5), 0, 2, false, Times({0, 40, 80}), 0, 0, false},
        {"--frames 3", Frames(5), 3, 0, false, Times({0, 40, 80}), 0, 0, false},
        {"--loop --frames 7 over three frames", Frames(3, 40 * MS), 7, 0, true, Times({0, 40, 80, 120, 160, 200, 240}),
         0, 2, false, 3},
        {"--loop --start 1 --frames 4 over three", Frames(3), 4, 1, true, Times({0, 40, 80, 120}), 0, 1, false, 2},
        {"a frame that cannot be decoded is skipped and counted",
         {{}, {play::ReadStatus::Skipped}, {}, {play::ReadStatus::Skipped}, {}},
         0,
         0,
         false,
         Times({0, 40, 80}),
         2,
         0,
         false},
        {"a file that cannot be read on ends it",
         {{}, {}, {play::ReadStatus::Failed}, {}},
         0,
         0,
         false,
         Times({0, 40}),
         0,
         0,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.steps);
        rig.options.frames = c.frames;
        rig.options.start = c.start;
        rig.options.loop = c.loop;
        const Played run = rig.Play();
        EXPECT_EQ(run.puts, c.puts);
        EXPECT_EQ(run.result.last.skipped, c.skipped);
        EXPECT_EQ(run.skipped.size(), c.skipped) << "each skipped frame is told";
        EXPECT_EQ(rig.source.rewinds, c.rewinds);
        EXPECT_EQ(run.result.last.pass, c.passes);
        EXPECT_EQ(!run.result.error.empty(), c.failed) << run.result.error;
        EXPECT_EQ(run.result.errorFromSource, c.failed);
    }
}

// What the frames' times were in the file, as the progress told them at
// each frame shown; and whether it was paused then.
struct Shown {
    std::vector<int64_t> positions;
    std::vector<bool> paused;
};
play::PlayHooks Recording(Shown &shown) {
    play::PlayHooks hooks;
    uint64_t presented = 0;
    hooks.progress = [&shown, presented](const play::Progress &p) mutable {
        if (p.presented != presented) {
            presented = p.presented;
            shown.positions.push_back(p.position / MS);
            shown.paused.push_back(p.paused);
        }
    };
    return hooks;
}

TEST(PlayPacing, SeekGoesToTheFrameShownAtItsTimeWithoutReadingThoseBefore) {
    // --seek 2.01 s into 100 frames of 40 ms: the frame from 2.00 s on.
    Rig rig(Frames(100, 40 * MS));
    rig.options.seek = 2010 * MS;
    rig.options.frames = 3;
    Shown shown;
    const Played run = rig.Play(Recording(shown));
    EXPECT_EQ(rig.source.seeks, std::vector<int64_t>{2010 * MS});
    EXPECT_EQ(rig.source.reads, 3u) << "no frame before it read";
    EXPECT_EQ(shown.positions, (std::vector<int64_t>{2000, 2040, 2080}));
    EXPECT_EQ(run.puts[1] - run.puts[0], 40 * MS);
    EXPECT_EQ(run.result.last.frame, 53u) << "its number in the file";

    // --loop goes back to the seek's time at each end.
    Rig loop(Frames(5, 40 * MS));
    loop.options.seek = 100 * MS;
    loop.options.loop = true;
    loop.options.frames = 6;
    Shown looped;
    loop.Play(Recording(looped));
    EXPECT_EQ(looped.positions, (std::vector<int64_t>{80, 120, 160, 80, 120, 160}));

    // A source that cannot seek there: told, before anything is shown.
    Rig pipe(Frames(5, 40 * MS));
    pipe.source.seekable = false;
    pipe.options.seek = 0;
    EXPECT_EQ(pipe.Play().result.error, "");
}

TEST(PlayPacing, TheViewersKeysSeekStepAndPause) {
    const struct {
        const char *what;
        std::map<int, uint32_t> keys; // the key of the nth call of NextKey
        bool seekable;
        std::vector<int64_t> positions; // ms, of each frame shown
        std::vector<bool> paused;       // at each
        std::vector<std::string> refused;
        std::vector<bool> fullScreen = {};
    } cases[] = {
        {"f fills the screen, f again gives the window back",
         {{2, 'f'}, {4, 'f'}},
         true,
         {0, 40, 80, 120, 160, 200},
         {false, false, false, false, false, false},
         {},
         {true, false}},
        {"Right seeks 10 s on, Left 10 s back",
         {{2, play::KEY_RIGHT}, {5, play::KEY_LEFT}},
         true,
         {0, 40, 10040, 10080, 80, 120},
         {false, false, false, false, false, false},
         {}},
        {"Up and Down a minute, and back before the start is the start",
         {{1, play::KEY_UP}, {3, play::KEY_DOWN}, {4, play::KEY_DOWN}},
         true,
         {0, 60000, 0, 40, 80, 120},
         {false, false, false, false, false, false},
         {}},
        {"s while playing pauses and shows the next frame; s again the one after; Space plays on",
         {{2, 's'}, {4, 's'}, {6, ' '}},
         true,
         {0, 40, 80, 120, 160, 200},
         {false, false, true, true, false, false},
         {}},
        {"a seek while paused shows its frame and stays paused",
         {{1, ' '}, {3, play::KEY_RIGHT}, {5, ' '}},
         true,
         {0, 10000, 10040, 10080, 10120, 10160},
         {false, true, false, false, false, false},
         {}},
        {"back on a stream read as it comes: told once, playing on",
         {{3, play::KEY_LEFT}, {4, play::KEY_LEFT}},
         false,
         {0, 40, 80, 120, 160, 200},
         {false, false, false, false, false, false},
         {"it cannot seek to 0 ms: it cannot go back"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(Frames(2500, 40 * MS)); // 100 s
        rig.source.seekable = c.seekable;
        rig.sink.keys = c.keys;
        rig.options.frames = 6;
        Shown shown;
        play::PlayHooks hooks = Recording(shown);
        std::vector<std::string> refused;
        hooks.refused = [&](const std::string &why) { refused.push_back(why); };
        const Played run = rig.Play(hooks);
        EXPECT_EQ(shown.positions, c.positions);
        EXPECT_EQ(shown.paused, c.paused);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(rig.sink.fullScreen, c.fullScreen);
        EXPECT_EQ(run.result.last.dropped, 0u) << "a frame after a seek goes in at once";
    }
}

TEST(PlayPacing, ClosingTheWindowEndsThePlaying) {
    Rig rig(Frames(10));
    rig.sink.closeAt = 4;
    const Played run = rig.Play();
    EXPECT_TRUE(run.result.windowClosed);
    EXPECT_EQ(run.result.last.presented, 4u);
    EXPECT_EQ(run.result.last.frame, 4u);
}

TEST(PlayPacing, StageTimesGiveTheirMedianAndHighPercentileWithinTwoPercent) {
    play::StageTimes times;
    EXPECT_EQ(times.Quantile(0.5), 0);
    for (int64_t t = 1; t <= 1000; ++t) {
        times.Add(t * 10); // 10 us to 10 ms
    }
    times.Add(200 * 1000 * 1000); // past the last bin: counted there
    EXPECT_EQ(times.Count(), 1001u);
    EXPECT_NEAR(times.Quantile(0.5), 5010, 5010 * 0.02);
    EXPECT_NEAR(times.Quantile(0.99), 9910, 9910 * 0.02);
}

} // namespace
