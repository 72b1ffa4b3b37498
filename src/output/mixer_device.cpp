// Mixer::openDevice and Mixer::closeDevice: the device chosen in the settings.
#include "output/direct_sound_device.h"
#include "output/sdl_device.h"
#include "output/wave_out_device.h"
#include "voice/mixer.h"

namespace quorvel {

Mixer::Mixer(const AppliedSettings& applied, const OutputPlatform& platform)
    : applied_(applied), platform_(platform) {}

void Mixer::openDevice() {
    switch (applied_.outputDevice) {
    case 1:
        device = new SdlDevice(platform_.sdl, applied_, platform_.time);
        break;
    case 2:
        device = new WaveOutDevice(platform_.waveOut, applied_, platform_.time);
        break;
    default:   // 0, and any value without a device of its own
        device = new DirectSoundDevice(platform_.directSound, applied_, ownerWindow);
        break;
    }
    device->open();
}

bool Mixer::closeDevice() {
    if (!device) return false;
    const bool closed = device->close();
    delete device;
    device = nullptr;
    return closed;
}

} // namespace quorvel
