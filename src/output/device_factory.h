#pragma once
#include "core/applied_settings.h"
#include "platform/output_platform.h"
#include "voice/sound_device.h"

namespace quorvel {

// The three devices over the platform's services: 1 SDL, 2 the wave mapper,
// 0 and any value without a device of its own DirectSound.
class DeviceFactory final : public SoundDeviceFactory {
public:
    DeviceFactory(const OutputPlatform& platform, const AppliedSettings& applied)
        : platform_(platform), applied_(applied) {}

    SoundDevice* create(int32_t audioDevice, void* ownerWindow) override;

private:
    OutputPlatform platform_;
    const AppliedSettings& applied_;
};

} // namespace quorvel
