// The player's loop, step by step.
#include "playback.h"

#include <algorithm>
#include <utility>

namespace play {
namespace {

// What a key does.
enum class Command { Pause, Step, Seek, FullScreen, Louder, Softer, Mute };
struct KeyCommand {
    uint32_t key;
    Command command;
    int64_t seek; // microseconds, for Seek
};
constexpr int64_t SECOND = 1000000;
constexpr KeyCommand KEYS[] = {
    {' ', Command::Pause, 0},
    {'s', Command::Step, 0},
    {KEY_LEFT, Command::Seek, -10 * SECOND},
    {KEY_RIGHT, Command::Seek, 10 * SECOND},
    {KEY_DOWN, Command::Seek, -60 * SECOND},
    {KEY_UP, Command::Seek, 60 * SECOND},
    {'f', Command::FullScreen, 0},
    {'0', Command::Louder, 0},
    {'*', Command::Louder, 0},
    {'9', Command::Softer, 0},
    {'/', Command::Softer, 0},
    {'m', Command::Mute, 0},
};

// While the sound plays on after the video's last frame, the source is
// read on for it and the run heard this often.
constexpr int64_t SOUND_POLL = 10000;

class Player {
  public:
    Player(Source &source, Sink &sink, Viewer &viewer, Clock &clock, const PlayOptions &options, const PlayHooks &hooks,
           AudioOutput *audio)
        : source_(source), sink_(sink), viewer_(viewer), clock_(clock), audio_(audio), options_(options), hooks_(hooks),
          timeline_(FrameInterval(options.fps, options.fileFps), options.fps <= 0),
          fileInterval_(FrameInterval(0, options.fileFps)) {
        result_.last.duration = source.Info().duration;
    }

    PlayResult Run() {
        if (options_.seek > 0) {
            std::string why;
            if (!source_.Seek(options_.seek, why)) {
                Fail("--seek: " + why, true);
                return std::move(result_);
            }
            SoughtTo(options_.seek);
        }
        while (!Stopped() && (options_.frames == 0 || taken_ < options_.frames)) {
            Frame frame;
            const Step read = ReadFrame(frame);
            if (read == Step::Stop) {
                break;
            }
            if (read == Step::Next) {
                continue;
            }
            PlaceFrame(frame);
            if (!PaceFrame()) {
                continue;
            }
            const Step shown = ShowFrame(frame);
            if (shown == Step::Stop) {
                break;
            }
            if (shown == Step::Next) {
                continue;
            }
            if (!Listen()) {
                break;
            }
        }
        result_.elapsed = result_.last.presented > 0 ? lastShown_ - firstShown_ - pausedInRun_ : 0;
        return std::move(result_);
    }

  private:
    // What the loop does after a step: go on with this frame, take the
    // next one, or end.
    enum class Step { On, Next, Stop };

    Step ReadFrame(Frame &frame);
    void PlaceFrame(const Frame &frame);
    bool PaceFrame();
    Step ShowFrame(const Frame &frame);
    Step WriteFrame(const Frame &frame, int64_t lockStart);
    bool Listen();
    void Obey(uint32_t key);
    void Pause(bool paused);
    bool SeekAsked();
    void SoughtTo(int64_t position);
    void FollowTheSound(int64_t now);
    void HearTheSoundOut();
    void NotePacing(int64_t now);

    bool Stopped() {
        if (hooks_.stop && hooks_.stop()) {
            result_.interrupted = true;
        }
        return result_.interrupted;
    }
    void Fail(std::string why, bool fromSource) {
        result_.error = std::move(why);
        result_.errorFromSource = fromSource;
    }
    void Told() {
        if (hooks_.progress) {
            hooks_.progress(result_.last);
        }
    }
    // The display took the surface away and it came back: told the first time.
    void Recovered(const std::string &what) {
        if (!toldRecovery_ && hooks_.recovered) {
            hooks_.recovered("frame " + std::to_string(result_.last.frame) + ": " + what + "; playing on");
        }
        toldRecovery_ = true;
    }

    Source &source_;
    Sink &sink_;
    Viewer &viewer_;
    Clock &clock_;
    AudioOutput *audio_;
    const PlayOptions &options_;
    const PlayHooks &hooks_;
    PlayResult result_;
    FrameTimeline timeline_;
    const int64_t fileInterval_; // between frames of the file that carry no time
    RateMeter rate_;
    uint64_t inPass_ = 0;  // frames read in this pass
    uint64_t taken_ = 0;   // frames presented or dropped
    bool started_ = false; // the clock is set: origin_ is the clock at time 0
    int64_t origin_ = 0;
    int64_t readStart_ = 0;
    int64_t lastShown_ = 0, firstShown_ = 0;
    int64_t pausedInRun_ = 0; // paused between the first frame shown and the last
    // The clock when the frame before went in and its time, for the
    // pacing's figure; wentIn_ < 0: that frame was not shown, or a pause
    // came between.
    int64_t wentIn_ = -1, wentInTime_ = 0;
    bool toldRecovery_ = false;
    bool paused_ = false;
    int64_t pausedSince_ = 0;
    bool anchorNext_ = false;   // the next frame goes in at once, and the time line starts again from it
    bool stepping_ = false;     // the next frame is shown, paused
    bool movedInPause_ = false; // a step or a seek: the time line starts again when the pause ends
    bool steppedInPause_ = false;
    int64_t seekTo_ = -1; // a seek the viewer asked for
    bool fullScreen_ = false;
    std::string refused_; // the last refusal told
    int volume_ = options_.volume;
    bool muted_ = false;
};

// Step 1: the next frame of the file, a frame that cannot be decoded
// skipped and told, again from the start at the end with --loop, the
// frames --start skips left out.
Player::Step Player::ReadFrame(Frame &frame) {
    std::string message;
    readStart_ = clock_.Now();
    switch (source_.Read(frame, message)) {
    case ReadStatus::Skipped:
        ++result_.last.skipped;
        if (hooks_.skipped) {
            hooks_.skipped(message);
        }
        return Step::Next;
    case ReadStatus::Failed: Fail(message, true); return Step::Stop;
    case ReadStatus::End:
        HearTheSoundOut();
        if (!options_.loop || taken_ == 0 || result_.windowClosed || Stopped()) {
            return Step::Stop;
        }
        if (!source_.Seek(options_.seek, message)) {
            Fail(message, true);
            return Step::Stop;
        }
        ++result_.last.pass;
        SoughtTo(options_.seek);
        anchorNext_ = false; // a pass follows the one before at its spacing
        return Step::Next;
    case ReadStatus::Frame: break;
    }
    if (inPass_++ < options_.start) {
        return Step::Next;
    }
    result_.stats.readDecode.Add(clock_.Now() - readStart_);
    result_.last.frame = inPass_;
    result_.last.position = frame.pts >= 0 ? frame.pts : static_cast<int64_t>(inPass_ - 1) * fileInterval_;
    return Step::On;
}

// Step 2: the frame's time on the playing time line.
void Player::PlaceFrame(const Frame &frame) {
    result_.last.time = timeline_.Place(frame.pts);
    ++taken_;
}

// Step 3: waits for the frame's time; false when it is dropped instead.
bool Player::PaceFrame() {
    if (options_.asFast) {
        return true;
    }
    const int64_t now = clock_.Now(), time = result_.last.time;
    if (!started_ || anchorNext_) {
        origin_ = now - time;
        lastShown_ = now;
        started_ = true;
        anchorNext_ = false;
    }
    FollowTheSound(now);
    const int64_t due = origin_ + time;
    switch (PaceOf(now, due, timeline_.Interval(), lastShown_)) {
    case Pace::Drop:
        ++result_.last.dropped;
        wentIn_ = -1;
        Told();
        return false;
    case Pace::Late:
        origin_ = now - time;
        wentIn_ = -1;
        return true;
    case Pace::Wait: WaitUntil(clock_, due, [this] { source_.Pump(); }); return true;
    }
    return true;
}

// Step 4: the frame into the surface and presented.
Player::Step Player::ShowFrame(const Frame &frame) {
    std::string why;
    const int64_t lockStart = clock_.Now();
    NotePacing(lockStart);
    const Sink::Locked locked = sink_.Lock(why);
    if (locked == Sink::Locked::Failed) {
        Fail("Lock, frame " + std::to_string(result_.last.frame) + " failed: " + why, false);
        return Step::Stop;
    }
    if (locked == Sink::Locked::Regained) {
        Recovered(why);
    }
    const Step written = WriteFrame(frame, lockStart);
    if (written != Step::On) {
        return written;
    }
    const int64_t unlocked = clock_.Now();
    const bool open = viewer_.Present();
    const int64_t shown = clock_.Now();
    Progress &p = result_.last;
    result_.stats.present.Add(shown - unlocked);
    ++p.presented;
    firstShown_ = p.presented == 1 ? lockStart : firstShown_;
    lastShown_ = shown;
    rate_.Shown(shown);
    p.fps = rate_.Fps();
    Told();
    if (!open) {
        result_.windowClosed = true;
        return Step::Stop;
    }
    return Step::On;
}

// The write and the unlock of a locked surface, timed.
Player::Step Player::WriteFrame(const Frame &frame, int64_t lockStart) {
    std::string why, unlockWhy;
    const int64_t writeStart = clock_.Now();
    const Sink::Written written = sink_.Write(frame.picture, why);
    const int64_t writeEnd = clock_.Now();
    const Sink::Unlocked unlocked = sink_.Unlock(unlockWhy);
    const int64_t unlockEnd = clock_.Now();
    if (written == Sink::Written::Failed || unlocked == Sink::Unlocked::Failed) {
        const bool copy = written == Sink::Written::Failed;
        Fail((copy ? "CopyToSurface, frame " : "Unlock, frame ") + std::to_string(result_.last.frame) +
                 " failed: " + (copy ? why : unlockWhy),
             false);
        return Step::Stop;
    }
    if (unlocked == Sink::Unlocked::Lost) {
        // The next Lock gives the display its lock back first.
        ++result_.last.lost;
        Recovered(unlockWhy);
        Told();
        return Step::Next;
    }
    if (written == Sink::Written::Converted) {
        result_.stats.convert.Add(writeEnd - writeStart);
        result_.stats.lockCopyUnlock.Add((writeStart - lockStart) + (unlockEnd - writeEnd));
    } else {
        result_.stats.lockCopyUnlock.Add(unlockEnd - lockStart);
    }
    return Step::On;
}

// Step 5: the viewer's keys, each obeyed. While paused the window is heard
// until a key moves on (a step, a seek: their frame is shown, and the
// pause goes on) or ends the pause. False when the run ends (the window
// closed, or stopped).
bool Player::Listen() {
    for (;;) {
        uint32_t key = 0;
        if (!viewer_.NextKey(key)) {
            result_.windowClosed = true;
            return false;
        }
        if (key != 0) {
            Obey(key);
            continue;
        }
        if (seekTo_ >= 0 || stepping_ || !paused_ || Stopped()) {
            break;
        }
        clock_.SleepUntil(clock_.Now() + PAUSE_POLL);
    }
    stepping_ = false;
    return !result_.interrupted && SeekAsked();
}

void Player::Obey(uint32_t key) {
    for (const KeyCommand &k : KEYS) {
        if (k.key != key) {
            continue;
        }
        switch (k.command) {
        case Command::Pause: Pause(!paused_); break;
        case Command::Step:
            Pause(true);
            stepping_ = anchorNext_ = movedInPause_ = steppedInPause_ = true;
            break;
        case Command::Seek:
            seekTo_ = std::max<int64_t>(0, (seekTo_ >= 0 ? seekTo_ : result_.last.position) + k.seek);
            break;
        case Command::FullScreen:
            fullScreen_ = !fullScreen_;
            viewer_.SetFullScreen(fullScreen_);
            break;
        case Command::Louder:
        case Command::Softer:
        case Command::Mute:
            volume_ = std::min(100, std::max(0, volume_ + (k.command == Command::Louder   ? VOLUME_STEP
                                                           : k.command == Command::Softer ? -VOLUME_STEP
                                                                                          : 0)));
            muted_ = k.command == Command::Mute ? !muted_ : muted_;
            if (audio_ != nullptr) {
                audio_->SetVolume(volume_, muted_);
            }
            break;
        }
    }
}

// The frames' times move on by a pause's length: those after it keep
// their spacing; after a step or a seek in it, the time line starts again
// from the next frame.
void Player::Pause(bool paused) {
    if (paused == paused_) {
        return;
    }
    const int64_t now = clock_.Now();
    paused_ = result_.last.paused = paused;
    if (audio_ != nullptr) {
        audio_->Pause(paused);
    }
    if (paused) {
        pausedSince_ = now;
    } else {
        const int64_t length = now - pausedSince_;
        origin_ += length;
        pausedInRun_ += length;
        rate_.Paused(length);
        wentIn_ = -1;
        anchorNext_ = anchorNext_ || movedInPause_;
        movedInPause_ = false;
        // The sound stood still while the frames were stepped: it starts
        // again at the next frame's time, so that the two meet.
        if (steppedInPause_ && audio_ != nullptr && seekTo_ < 0) {
            seekTo_ = result_.last.position + fileInterval_;
        }
        steppedInPause_ = false;
    }
    Told();
}

// The seek the viewer asked for: false when it ends the run (the source
// cannot read on).
bool Player::SeekAsked() {
    if (seekTo_ < 0) {
        return true;
    }
    const int64_t target = seekTo_;
    seekTo_ = -1;
    std::string why;
    if (!source_.Seek(target, why)) {
        if (why != refused_ && hooks_.refused) {
            hooks_.refused("it cannot seek to " + std::to_string(target / 1000) + " ms: " + why);
        }
        refused_ = why;
        return true;
    }
    SoughtTo(target);
    movedInPause_ = paused_;
    return true;
}

// The source stands at position: the next frame goes in at once.
void Player::SoughtTo(int64_t position) {
    inPass_ = static_cast<uint64_t>(position / fileInterval_);
    timeline_.NewPass();
    anchorNext_ = true;
    wentIn_ = -1;
}

// With sound, the time line follows it: where the sound is heard now
// tells when the frame is due; the time line moves there where the two are
// apart by more than the sync threshold. A frame then late is dropped, and
// one early waits while the frame before stays on the screen.
void Player::FollowTheSound(int64_t now) {
    int64_t heard = 0;
    if (audio_ == nullptr || !audio_->Heard(heard)) {
        return;
    }
    const int64_t dueBySound = now + (result_.last.position - heard);
    origin_ += AudioCorrection(dueBySound - (origin_ + result_.last.time));
}

// After the video's last frame the sound plays to its end, the source read
// on for it; the window is heard meanwhile.
void Player::HearTheSoundOut() {
    int64_t heard = 0;
    while (audio_ != nullptr && !paused_ && audio_->Heard(heard) && !Stopped()) {
        source_.Pump();
        uint32_t key = 0;
        if (!viewer_.NextKey(key)) {
            result_.windowClosed = true;
            return;
        }
        clock_.SleepUntil(clock_.Now() + SOUND_POLL);
    }
}

// The frame went in at the clock's now: how far from its time after the
// frame before, where that one went in just before it.
void Player::NotePacing(int64_t now) {
    const int64_t time = result_.last.time;
    if (wentIn_ >= 0 && !options_.asFast) {
        const int64_t off = (now - wentIn_) - (time - wentInTime_);
        result_.stats.pacing.Add(off < 0 ? -off : off);
    }
    wentIn_ = now;
    wentInTime_ = time;
}

} // namespace

PlayResult Play(Source &source, Sink &sink, Viewer &viewer, Clock &clock, const PlayOptions &options,
                const PlayHooks &hooks, AudioOutput *audio) {
    if (audio != nullptr) {
        audio->SetVolume(options.volume, false);
    }
    return Player(source, sink, viewer, clock, options, hooks, audio).Run();
}

} // namespace play
