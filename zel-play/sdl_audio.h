// The sound device through SDL2's audio, where the build has it: the
// system's default device, in signed 16-bit samples at the rate and with
// the channels it takes (libswresample makes the file's sound so).
#pragma once

#include <memory>
#include <string>

#include "audio.h"

namespace play {

// A device for sound of rate and channels (the file's); it may take
// another rate and count of channels, which Format() then gives. Null, and
// why, where there is none (no sound device, a build without SDL2).
std::unique_ptr<AudioOutput> OpenSoundDevice(int rate, int channels, std::string &why);
// "pulseaudio, 48000 Hz, 2 channels": the device opened last.
std::string SoundDeviceName();
// The moments of each buffer it takes.
int SoundDeviceBuffer();

} // namespace play
