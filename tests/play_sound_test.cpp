// zel-play's sound: the buffer between the decoder and the device and the
// clock it tells, the sync policy, the video following a device that runs
// fast or slow (on a virtual clock), and, on SDL's disk driver, a file's
// tone in the device's dump and a beep heard within a frame of its flash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo_run.h"
#include "zel-play/audio.h"
#include "zel-play/platform.h"
#include "zel-play/playback.h"
#include "zel-play/sdl_audio.h"
#include "zel-play/source.h"

namespace {

constexpr int64_t MS = 1000;

TEST(PlaySound, TheBufferTellsTheMomentHeardFromItsLastTake) {
    // 1 kHz mono, a device that takes 10 ms at a time and is heard 5 ms
    // after it takes.
    play::AudioBuffer buffer(play::AudioFormat{1000, 1}, 5 * MS);
    int64_t heard = 0;
    EXPECT_FALSE(buffer.Heard(0, heard)) << "nothing taken: no time";
    const std::vector<int16_t> samples(30, 7);
    buffer.Write(samples.data(), 30, 2000 * MS); // 30 ms from 2 s on
    EXPECT_EQ(buffer.Queued(), 30 * MS);
    uint8_t out[20];
    buffer.Take(out, sizeof out, 100 * MS); // 10 samples at 100 ms
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(buffer.Queued(), 20 * MS);
    const struct {
        int64_t now, heard;
    } moments[] = {{100 * MS, 1995 * MS}, {105 * MS, 2000 * MS}, {109 * MS, 2004 * MS}, {120 * MS, 2010 * MS}};
    for (const auto &m : moments) {
        ASSERT_TRUE(buffer.Heard(m.now, heard));
        EXPECT_EQ(heard, m.heard) << "at " << m.now;
    }
    // Paused, it stands; resumed, it goes on from there.
    buffer.Pause(true, 107 * MS);
    ASSERT_TRUE(buffer.Heard(500 * MS, heard));
    EXPECT_EQ(heard, 2002 * MS);
    buffer.Pause(false, 600 * MS);
    ASSERT_TRUE(buffer.Heard(601 * MS, heard));
    EXPECT_EQ(heard, 2003 * MS);
    // The rest taken and a take that runs dry: silence after the samples,
    // and no time once they are heard.
    uint8_t rest[60];
    buffer.Take(rest, sizeof rest, 700 * MS);
    EXPECT_EQ(rest[38], 7);
    EXPECT_EQ(rest[40], 0) << "silence after the last sample";
    ASSERT_TRUE(buffer.Heard(710 * MS, heard));
    EXPECT_EQ(heard, 2015 * MS);
    EXPECT_FALSE(buffer.Heard(726 * MS, heard)) << "all of it heard";
    buffer.Write(samples.data(), 30, 0);
    buffer.Clear();
    EXPECT_EQ(buffer.Queued(), 0);
    EXPECT_FALSE(buffer.Heard(730 * MS, heard));
}

TEST(PlaySound, TheVideoFollowsTheSoundBeyondTheThresholdAndTheVolumeScales) {
    const struct {
        int64_t drift, correction;
    } cases[] = {{0, 0},
                 {9 * MS, 0},
                 {-10 * MS, 0},
                 {11 * MS, 11 * MS},
                 {-40 * MS, -40 * MS},
                 {9000 * MS, 9000 * MS},
                 {11000 * MS, 0},
                 {-20000 * MS, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(play::AudioCorrection(c.drift), c.correction) << c.drift;
    }
    int16_t samples[] = {32767, -32768, 100, -101, 0};
    play::ScaleSamples(samples, 5, 100);
    EXPECT_EQ(samples[1], -32768);
    play::ScaleSamples(samples, 5, 50);
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 5), (std::vector<int16_t>{16383, -16384, 50, -50, 0}));
    play::ScaleSamples(samples, 5, 0);
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 5), std::vector<int16_t>(5, 0));
}

// ---- The loop against a device on a virtual clock ----

class VirtualClock : public play::Clock {
  public:
    int64_t Now() override { return now; }
    void SleepUntil(int64_t when) override { now = std::max(now, when); }
    void Relax() override { now += 1; }
    int64_t now = 1000 * MS;
};

// A device that starts hearing at start and runs at speed times the
// clock's rate, for as long as the file's sound lasts.
class VirtualDevice : public play::AudioOutput {
  public:
    VirtualDevice(VirtualClock &clock, double speed, int64_t length) : clock_(clock), speed_(speed), length_(length) {}
    play::AudioFormat Format() const override { return {48000, 2}; }
    void Write(const int16_t *, size_t, int64_t) override {}
    int64_t Queued() override { return 0; }
    bool Heard(int64_t &position) override {
        if (start_ < 0) {
            start_ = clock_.now;
        }
        const int64_t now = paused_ ? pausedAt_ : clock_.now;
        position = static_cast<int64_t>(static_cast<double>(now - start_ - pausedFor_) * speed_);
        return position < length_;
    }
    void Pause(bool paused) override {
        pauses.push_back(paused);
        if (paused) {
            pausedAt_ = clock_.now;
        } else {
            pausedFor_ += clock_.now - pausedAt_;
        }
        paused_ = paused;
    }
    void Flush() override {}
    void SetVolume(int percent, bool muted) override { volumes.push_back(muted ? -percent : percent); }
    std::vector<bool> pauses;
    std::vector<int> volumes; // negative: muted at that volume

  private:
    VirtualClock &clock_;
    double speed_;
    int64_t length_;
    int64_t start_ = -1, pausedAt_ = 0, pausedFor_ = 0;
    bool paused_ = false;
};

// Frames every 40 ms; the moment of the file on the screen when each goes in.
class Frames40 : public play::Source {
  public:
    explicit Frames40(int count) : count_(count) { info_.width = info_.height = 2; }
    const play::SourceInfo &Info() const override { return info_; }
    play::ReadStatus Read(play::Frame &frame, std::string &) override {
        if (next_ == count_) {
            return play::ReadStatus::End;
        }
        frame.picture.width = frame.picture.height = 2;
        frame.pts = next_++ * 40 * MS;
        return play::ReadStatus::Frame;
    }
    bool Seek(int64_t position, std::string &) override {
        seeks.push_back(position);
        next_ = static_cast<int>(position / (40 * MS));
        return true;
    }
    std::vector<int64_t> seeks;

  private:
    int count_, next_ = 0;
    play::SourceInfo info_;
};

class Screen : public play::Sink, public play::Viewer {
  public:
    explicit Screen(VirtualClock &clock, play::AudioOutput &device) : clock_(clock), device_(device) {}
    Locked Lock(std::string &) override { return Locked::Yes; }
    Written Write(const play::Picture &, std::string &) override { return Written::Converted; }
    Unlocked Unlock(std::string &) override { return Unlocked::Yes; }
    bool Present() override {
        int64_t heard = 0;
        if (device_.Heard(heard)) {
            heardAtPresent.push_back(heard);
        }
        clock_.now += cost;
        return true;
    }
    bool NextKey(uint32_t &key) override {
        auto k = keys.find(++reads);
        key = k != keys.end() ? k->second : 0;
        return true;
    }
    std::vector<int64_t> heardAtPresent;
    std::map<int, uint32_t> keys;
    int reads = 0;
    int64_t cost = 0; // of a present

  private:
    VirtualClock &clock_;
    play::AudioOutput &device_;
};

TEST(PlaySound, FramesAreShownAsTheSoundIsHeardWhetherItsDeviceRunsFastOrSlow) {
    // Each frame is shown within the sync threshold of its sound, and what
    // the sound's clock moves away from the video in a frame's time.
    const struct {
        const char *what;
        double speed;
        int64_t showCost;
        bool drops;
        int64_t played; // the clock's time for the 250 frames, ms
    } cases[] = {
        {"a device on time", 1.0, 0, false, 9960},
        {"8% fast: the frames follow", 1.08, 0, false, 9222},
        {"8% slow: the frames wait", 0.92, 0, false, 10826},
        {"half again as fast, frames that take 35 ms to show: frames dropped", 1.5, 35 * MS, true, 6640},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        VirtualDevice device(clock, c.speed, 100000 * MS);
        Frames40 source(250); // 10 s
        Screen screen(clock, device);
        screen.cost = c.showCost;
        play::PlayOptions options;
        options.fileFps = 25;
        play::PlayHooks hooks;
        std::vector<int64_t> shown; // the frame's moment at each present
        hooks.progress = [&](const play::Progress &p) {
            if (p.presented > shown.size()) {
                shown.push_back(p.position);
            }
        };
        const play::PlayResult result = play::Play(source, screen, screen, clock, options, hooks, &device);
        ASSERT_EQ(result.last.presented + result.last.dropped, 250u);
        EXPECT_EQ(result.last.dropped > 0, c.drops) << result.last.dropped;
        EXPECT_NEAR(static_cast<double>(result.elapsed) / MS, static_cast<double>(c.played), 60);
        ASSERT_EQ(shown.size(), screen.heardAtPresent.size());
        int64_t worst = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            worst = std::max(worst, std::abs(screen.heardAtPresent[i] - shown[i]));
        }
        const int64_t driftInAFrame = static_cast<int64_t>(fabs(c.speed - 1) * 40 * MS) + c.showCost;
        EXPECT_LE(worst, play::AUDIO_SYNC_THRESHOLD + driftInAFrame + MS) << "a frame from its sound";
    }
}

TEST(PlaySound, PauseStopsTheSoundAndTheKeysSetItsVolume) {
    VirtualClock clock;
    VirtualDevice device(clock, 1.0, 100000 * MS);
    Frames40 source(8);
    Screen screen(clock, device);
    screen.keys = {{1, '9'}, {2, '9'}, {3, ' '}, {6, ' '}, {7, 'm'}, {8, '0'}, {9, 'm'}, {10, '*'}, {11, '/'}};
    play::PlayOptions options;
    options.fileFps = 25;
    options.volume = 50;
    const play::PlayResult result = play::Play(source, screen, screen, clock, options, play::PlayHooks{}, &device);
    EXPECT_EQ(result.last.presented, 8u);
    EXPECT_EQ(device.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(device.volumes, (std::vector<int>{50, 40, 30, -30, -40, 40, 50, 40}));
}

TEST(PlaySound, AfterFramesSteppedInAPauseTheSoundStartsAgainAtTheNextFrame) {
    VirtualClock clock;
    VirtualDevice device(clock, 1.0, 100000 * MS);
    Frames40 source(10);
    Screen screen(clock, device);
    // Space, s (frame 2), s (frame 3), Space.
    screen.keys = {{1, ' '}, {2, 's'}, {4, 's'}, {6, ' '}};
    play::PlayOptions options;
    options.fileFps = 25;
    const play::PlayResult result = play::Play(source, screen, screen, clock, options, play::PlayHooks{}, &device);
    EXPECT_EQ(source.seeks, std::vector<int64_t>{120 * MS}) << "to frame 4, after the frame stepped to";
    EXPECT_EQ(result.last.presented, 10u);
}

#if defined(ZEL_PLAY_SOUND) && defined(ZEL_PLAY_FFMPEG)

bool HasFfmpeg() { return RunShell("command -v ffmpeg >/dev/null").status == 0; }

// SDL's disk driver writes what it plays to path, at the pace it plays.
struct DiskDevice {
    explicit DiskDevice(const std::string &path) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    }
    ~DiskDevice() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// A screen that notes when each bright frame is presented.
class FlashWatcher : public play::Sink, public play::Viewer {
  public:
    Locked Lock(std::string &) override { return Locked::Yes; }
    Written Write(const play::Picture &p, std::string &) override {
        bright_ = p.plane[0][p.width / 2] > 128;
        return Written::Converted;
    }
    Unlocked Unlock(std::string &) override { return Unlocked::Yes; }
    bool Present() override {
        if (bright_) {
            flashes.push_back(clock_.Now());
        }
        return true;
    }
    bool NextKey(uint32_t &key) override {
        key = 0;
        return true;
    }
    std::vector<int64_t> flashes; // the clock at each

  private:
    play::RealClock clock_;
    bool bright_ = false;
};

// The disk driver's dump read from a pipe as it writes it: the bytes, and
// when each piece came. The driver writes each buffer it takes at once and
// then sleeps for the buffer's length, so that its samples play from that
// moment on; its writes reach the pipe a stdio buffer at a time, the last
// of its buffers in each piece taken at the piece's arrival.
class DumpReader {
  public:
    explicit DumpReader(std::string path) : path_(std::move(path)), thread_([this] { Read(); }) {}
    ~DumpReader() { Join(); }
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::vector<int16_t> Samples() const {
        std::vector<int16_t> s(bytes_.size() / 2);
        memcpy(s.data(), bytes_.data(), s.size() * 2);
        return s;
    }
    // When mono sample index began to play, for a device of rate taking
    // buffers of buffer moments.
    int64_t PlayedAt(int64_t index, int rate, int64_t buffer) const {
        for (const auto &piece : pieces_) {
            if (piece.second / 2 > index) {
                const int64_t lastBufferStart = piece.second / 2 - buffer;
                return piece.first + (index - lastBufferStart) * 1000000 / rate;
            }
        }
        return -1;
    }

  private:
    void Read() {
        const int fd = open(path_.c_str(), O_RDONLY); // until the driver opens it
        if (fd < 0) {
            return;
        }
        char chunk[65536];
        play::RealClock clock;
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            bytes_.append(chunk, static_cast<size_t>(n));
            pieces_.emplace_back(clock.Now(), static_cast<int64_t>(bytes_.size()));
        }
        close(fd);
    }

    std::string path_;
    std::string bytes_;
    std::vector<std::pair<int64_t, int64_t>> pieces_; // when, and the bytes then
    std::thread thread_;
};

TEST(PlaySoundOnDisk, ABeepIsHeardWithinAFrameOfItsFlash) {
    if (!HasFfmpeg()) {
        GTEST_SKIP() << "the ffmpeg command is not installed (scripts/setup.sh installs it): the test has no way to "
                        "make its file";
    }
    // A flash (a white frame) and a 40 ms beep at 1 kHz each second, 25 fps,
    // 48 kHz mono: the sound as PCM, so that no coder's delay comes between.
    const std::string clip = testing::TempDir() + "zel_beep_flash_" + std::to_string(getpid()) + ".mkv",
                      dump = testing::TempDir() + "zel_beep_" + std::to_string(getpid()) + ".fifo";
    ASSERT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=25:d=4,geq=lum='if(lt(mod(T,1),0.04),"
                       "235,16)':cb=128:cr=128\" -f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.04),0.8*sin(2*PI*1000*t),0)':"
                       "s=48000:d=4\" -c:v ffv1 -c:a pcm_s16le " +
                       clip)
                  .status,
              0);
    remove(dump.c_str());
    ASSERT_EQ(mkfifo(dump.c_str(), 0600), 0);
    DumpReader reader(dump);
    std::vector<int64_t> flashes;
    int64_t buffer = 0;
    {
        const DiskDevice disk(dump);
        std::string why;
        std::unique_ptr<play::Source> source = play::OpenSource(clip, why);
        ASSERT_TRUE(source) << why;
        ASSERT_EQ(source->Info().soundRate, 48000);
        std::unique_ptr<play::AudioOutput> device = play::OpenSoundDevice(48000, 1, why);
        ASSERT_TRUE(device) << why;
        ASSERT_EQ(device->Format().rate, 48000);
        ASSERT_EQ(device->Format().channels, 1);
        buffer = play::SoundDeviceBuffer();
        ASSERT_TRUE(source->StartSound(*device, why)) << why;
        FlashWatcher watcher;
        play::RealClock clock;
        play::PlayOptions options;
        options.fileFps = 25;
        const play::PlayResult result =
            play::Play(*source, watcher, watcher, clock, options, play::PlayHooks{}, device.get());
        ASSERT_EQ(result.error, "");
        flashes = watcher.flashes;
    }
    reader.Join();
    // The beeps' onsets in the dump.
    const std::vector<int16_t> played = reader.Samples();
    std::vector<int64_t> beeps;
    for (size_t i = 0; i < played.size(); ++i) {
        if (abs(played[i]) > 3000 && (beeps.empty() || static_cast<int64_t>(i) - beeps.back() > 24000)) {
            beeps.push_back(static_cast<int64_t>(i));
        }
    }
    ASSERT_EQ(beeps.size(), 4u) << "one a second";
    ASSERT_EQ(flashes.size(), 4u);
    // The first flash is shown before the device starts; from the second on
    // each is within a frame of its beep.
    for (size_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int64_t heard = reader.PlayedAt(beeps[k], 48000, buffer);
        ASSERT_GE(heard, 0);
        EXPECT_LE(std::abs(flashes[k] - heard), 40 * MS)
            << "the flash " << (flashes[k] - heard) / MS << " ms after its beep";
    }
    remove(clip.c_str());
    remove(dump.c_str());
}

#endif

} // namespace
