#pragma once
#include <memory>

#include "core/applied_settings.h"
#include "output/sound_ring_buffer.h"
#include "platform/sdl_audio.h"
#include "voice/sound_device.h"

namespace quorvel {

// Plays through SDL 1.2's audio callback, which consumes the ring; without
// the library the ring keeps wall-clock time and nothing is heard.
class SdlDevice final : public SoundDevice {
public:
    SdlDevice(sdl::SdlAudio& sdl, const AppliedSettings& applied, TimeServices& time);
    ~SdlDevice() override;

    bool open() override;
    bool close() override;
    bool start() override;
    bool stop() override;
    uint32_t playPosition() override;
    Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) override;
    void commitRegion() override;

    // SDL's audio callback; the user data is the device.
    static void QV_SDLCALL audioCallback(void* user, uint8_t* stream, int length);

private:
    sdl::SdlAudio& sdl_;
    const AppliedSettings& applied_;
    TimeServices& time_;
    bool libraryLoaded_ = false;
    bool audioOpened_ = false;
    std::unique_ptr<SoundRingBuffer> ring_;
};

} // namespace quorvel
