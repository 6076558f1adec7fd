// Sound through SDL2: SDL's callback takes each buffer from the player's
// AudioBuffer under a lock, with the time it took it, which is the sound's
// clock; the volume scales the samples taken.
#include "sdl_audio.h"

#include <SDL.h>

#include <mutex>

#include "host-shared/text.h"
#include "platform.h"

namespace play {
namespace {

std::string opened;
int openedBuffer = 0;

// From SDL's take of a buffer to its first sample heard: a device's driver
// keeps about one buffer of its own before the speaker; SDL's drivers that
// write to a file or to nothing hear a buffer as they take it.
int64_t DeviceLatency(const char *driver, const SDL_AudioSpec &have) {
    const std::string name = driver != nullptr ? driver : "";
    if (name == "disk" || name == "dummy") {
        return 0;
    }
    return static_cast<int64_t>(have.samples) * 1000000 / have.freq;
}

// SDL's buffer: a callback about 30 times a second, at least 512 moments,
// as a whole power of two.
Uint16 BufferFor(int rate) {
    Uint16 samples = 512;
    while (samples < 8192 && samples * 2 <= rate / 30) {
        samples = static_cast<Uint16>(samples * 2);
    }
    return samples;
}

class SdlSound : public AudioOutput {
  public:
    ~SdlSound() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Open(int rate, int channels, std::string &why) {
        // Signals stay the player's: Ctrl-C ends it as it would without sound.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = std::string("SDL has no sound here: ") + SDL_GetError();
            return false;
        }
        started_ = true;
        SDL_AudioSpec want, have;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(std::min(channels, 8));
        want.samples = BufferFor(rate);
        want.callback = [](void *self, Uint8 *stream, int length) {
            static_cast<SdlSound *>(self)->Fill(stream, static_cast<size_t>(length));
        };
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device_ == 0) {
            why = std::string("SDL cannot open a sound device: ") + SDL_GetError();
            return false;
        }
        format_ = AudioFormat{have.freq, have.channels};
        buffer_ = std::make_unique<AudioBuffer>(format_, DeviceLatency(SDL_GetCurrentAudioDriver(), have));
        openedBuffer = have.samples;
        opened = host::Format("%s, %d Hz, %d channel%s", SDL_GetCurrentAudioDriver(), have.freq, have.channels,
                              have.channels == 1 ? "" : "s");
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    AudioFormat Format() const override { return format_; }
    void Write(const int16_t *samples, size_t frames, int64_t pts) override {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer_->Write(samples, frames, pts);
    }
    int64_t Queued() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return buffer_->Queued();
    }
    bool Heard(int64_t &position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return buffer_->Heard(clock_.Now(), position);
    }
    void Pause(bool paused) override {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
        std::lock_guard<std::mutex> lock(mutex_);
        buffer_->Pause(paused, clock_.Now());
    }
    void Flush() override {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer_->Clear();
    }
    void SetVolume(int percent, bool muted) override {
        std::lock_guard<std::mutex> lock(mutex_);
        volume_ = muted ? 0 : percent;
    }

  private:
    // SDL's thread.
    void Fill(uint8_t *stream, size_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer_->Take(stream, length, clock_.Now());
        ScaleSamples(reinterpret_cast<int16_t *>(stream), length / sizeof(int16_t), volume_);
    }

    bool started_ = false;
    SDL_AudioDeviceID device_ = 0;
    AudioFormat format_;
    std::mutex mutex_;
    std::unique_ptr<AudioBuffer> buffer_;
    int volume_ = 100;
    RealClock clock_;
};

} // namespace

std::unique_ptr<AudioOutput> OpenSoundDevice(int rate, int channels, std::string &why) {
    auto sound = std::make_unique<SdlSound>();
    if (!sound->Open(rate, channels, why)) {
        return nullptr;
    }
    return sound;
}

std::string SoundDeviceName() { return opened; }

int SoundDeviceBuffer() { return openedBuffer; }

} // namespace play
