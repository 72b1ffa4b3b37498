/*
 * Turns the stored AudioDevice value into a new device bound to its platform service and the
 * shared settings; create neither opens the device nor keeps a pointer to it.
 */
#include "output/device_factory.h"

#include "core/setting_values.h"
#include "output/direct_sound_device.h"
#include "output/sdl_device.h"
#include "output/wave_out_device.h"

namespace quorvel {

SoundDevice* DeviceFactory::create(int32_t audioDevice, void* ownerWindow) {
    switch (audioDevice) {
    case audio_device::kSdl: return new SdlDevice(platform_.sdl, applied_, platform_.time);
    case audio_device::kWaveMapper: return new WaveOutDevice(platform_.waveOut, applied_, platform_.time);
    default: return new DirectSoundDevice(platform_.directSound, applied_, ownerWindow);
    }
}

} // namespace quorvel
