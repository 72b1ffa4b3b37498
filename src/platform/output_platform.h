#pragma once
#include "platform/direct_sound.h"
#include "platform/sdl_audio.h"
#include "platform/system_time.h"
#include "platform/wave_out.h"

namespace quorvel {

// The services the Mixer and its devices are built on. The plug-in hands in
// the system's; tests hand in fakes.
struct OutputPlatform {
    TimeServices& time;
    ds::DirectSoundLibrary& directSound;
    wave::WaveOut& waveOut;
    sdl::SdlAudio& sdl;
};

} // namespace quorvel
