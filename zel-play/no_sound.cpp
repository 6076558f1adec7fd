// A build without SDL2's audio: no sound device, saying why.
#include "sdl_audio.h"

namespace play {

std::unique_ptr<AudioOutput> OpenSoundDevice(int, int, std::string &why) {
    why = "this zel-play is built without sound (SDL2's audio and libswresample)";
    return nullptr;
}

std::string SoundDeviceName() { return ""; }

int SoundDeviceBuffer() { return 0; }

} // namespace play
