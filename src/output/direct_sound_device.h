#pragma once
#include <memory>

#include "core/applied_settings.h"
#include "platform/direct_sound.h"
#include "voice/sound_device.h"

namespace quorvel {

// Plays through a looping DirectSound secondary buffer; regions that wrap
// past its end go through wrapBuffer and are split on commit.
class DirectSoundDevice final : public SoundDevice {
public:
    DirectSoundDevice(ds::DirectSoundLibrary& library, const AppliedSettings& applied, ds::WindowHandle owner);
    ~DirectSoundDevice() override;

    bool open() override;
    bool close() override;
    bool start() override;
    bool stop() override;
    uint32_t playPosition() override;
    Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) override;
    void commitRegion() override;

private:
    // Keep why the device cannot play: the service's own words for a failed
    // load or create where it has them, else the call and its result.
    bool serviceFailed(std::string otherwise);
    bool callFailed(const char* call, ds::Result result);

    ds::DirectSoundLibrary& library_;
    const AppliedSettings& applied_;
    bool libraryLoaded_ = false;
    ds::DirectSound* directSound_ = nullptr;
    ds::SoundBuffer* primaryBuffer_ = nullptr;
    ds::SoundBuffer* playBuffer_ = nullptr;
    ds::WindowHandle owner_;
    void* lockedPart1_ = nullptr;
    void* lockedPart2_ = nullptr;
    uint32_t lockedBytes1_ = 0;
    uint32_t lockedBytes2_ = 0;
    std::unique_ptr<Frame[]> wrapBuffer_;
};

} // namespace quorvel
