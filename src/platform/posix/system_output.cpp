// The Linux services: ALSA under the DirectSound and waveOut shapes, SDL 1.2.
#include "platform/system_output.h"

#include "platform/library_loader.h"
#include "platform/posix/alsa_direct_sound.h"
#include "platform/posix/alsa_library.h"
#include "platform/posix/alsa_wave_out.h"
#include "platform/sdl_library.h"

namespace quorvel {

// Members are built in this order and destroyed in reverse. libraries stays ahead of alsa and sdl,
// which are constructed from it, and alsa ahead of directSound and waveOut. The sdl destructor
// still unloads through libraries.
struct SystemOutput::Impl {
    explicit Impl(const char* alsaDevice)
        : alsa(libraries), directSound(alsa, alsaDevice), waveOut(alsa, alsaDevice), sdl(libraries) {}

    SystemLibraries libraries;
    SystemTime time;
    SystemTimer timer;
    AlsaLibrary alsa;
    AlsaDirectSound directSound;
    AlsaWaveOut waveOut;
    SdlLibrary sdl;
};

SystemOutput::SystemOutput(const char* alsaDevice) : impl_(std::make_unique<Impl>(alsaDevice)) {}
SystemOutput::~SystemOutput() = default;

// Built anew on each call from the same four services; the multimedia timer is not among them.
OutputPlatform SystemOutput::platform() {
    return OutputPlatform{impl_->time, impl_->directSound, impl_->waveOut, impl_->sdl};
}

TimeServices& SystemOutput::time() { return impl_->time; }
MultimediaTimer& SystemOutput::timer() { return impl_->timer; }

} // namespace quorvel
