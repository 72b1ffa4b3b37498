// Mixer::openDevice and Mixer::closeDevice: the device chosen in the settings,
// made by the host's factory and owned by the Mixer in between.
#include "voice/mixer.h"

namespace quorvel {

Mixer::Mixer(const AppliedSettings& applied, TimeServices& time, SoundDeviceFactory& devices)
    : applied_(applied), time_(time), devices_(devices) {}

void Mixer::openDevice() {
    device = devices_.create(applied_.outputDevice, ownerWindow);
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
