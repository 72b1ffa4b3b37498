// The Windows services: DirectSound, the wave mapper, "SDL.dll" and winmm.
#include "platform/system_output.h"

#include "platform/library_loader.h"
#include "platform/sdl_library.h"
#include "platform/win32/win_output.h"

namespace quorvel {

struct SystemOutput::Impl {
    Impl() : sdl(libraries) {}

    SystemLibraries libraries;
    SystemTime time;
    SystemTimer timer;
    WinDirectSoundLibrary directSound;
    WinWaveOut waveOut;
    SdlLibrary sdl;
};

// The ALSA device name means nothing on Windows.
SystemOutput::SystemOutput(const char*) : impl_(std::make_unique<Impl>()) {}
SystemOutput::~SystemOutput() = default;

OutputPlatform SystemOutput::platform() {
    return OutputPlatform{impl_->time, impl_->directSound, impl_->waveOut, impl_->sdl};
}

TimeServices& SystemOutput::time() { return impl_->time; }
MultimediaTimer& SystemOutput::timer() { return impl_->timer; }

} // namespace quorvel
