#pragma once
#include <cstdint>
#include <string>

#include "voice/frame.h"

namespace quorvel {

// The output the Mixer writes through: a looping play buffer of bufferFrames
// frames. Operations keep this slot order.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual uint32_t playPosition() = 0;
    // A contiguous area for frames startFrame.. (modulo bufferFrames);
    // exactly one commitRegion follows on the same thread.
    virtual Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) = 0;
    virtual void commitRegion() = 0;
    virtual void signal() {}

    // Why the device cannot play, in words for the user; empty while it
    // can. Set where open or start fail, also where the device goes on in
    // silence and reports success; cleared by a start that plays.
    const std::string& fault() const { return fault_; }

    uint32_t bufferFrames = 0;

protected:
    std::string fault_;
};

// Makes the device an AudioDevice value chooses. The chip knows only the
// interface; the host side owns the devices and their services.
class SoundDeviceFactory {
public:
    virtual ~SoundDeviceFactory() = default;
    // A new device, owned by the caller; ownerWindow is the host's window
    // handle from SPUopen (DirectSound wants one).
    virtual SoundDevice* create(int32_t audioDevice, void* ownerWindow) = 0;
};

} // namespace quorvel
