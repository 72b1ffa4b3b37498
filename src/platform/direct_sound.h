#pragma once
#include <cstdint>
#include <string>

#include "platform/wave_format.h"

namespace quorvel::ds {

// The part of DirectSound that the DirectSound device calls, shaped like the
// COM interfaces: objects are released, never deleted, and every call returns
// an HRESULT-like result.
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kGenericError = static_cast<Result>(0x80004005);   // E_FAIL
constexpr Result kBufferLost = static_cast<Result>(0x88780096);     // DSERR_BUFFERLOST

constexpr uint32_t kCooperativePriority = 2;          // DSSCL_PRIORITY
constexpr uint32_t kCapsPrimaryBuffer = 0x1;          // DSBCAPS_PRIMARYBUFFER
constexpr uint32_t kCapsGetCurrentPosition2 = 0x10000;
constexpr uint32_t kCapsGlobalFocus = 0x8000;
constexpr uint32_t kPlayLooping = 0x1;                // DSBPLAY_LOOPING

// DSBUFFERDESC: the device fills in flags, size and format.
struct BufferDescription {
    uint32_t flags;
    uint32_t bufferBytes;
    const WaveFormat* format;   // none for the primary buffer
};

// DSBCAPS, the fields the device reads.
struct BufferCaps {
    uint32_t flags;
    uint32_t bufferBytes;
};

using WindowHandle = void*;

class SoundBuffer {
public:
    virtual Result getCaps(BufferCaps& caps) = 0;
    virtual Result setFormat(const WaveFormat& format) = 0;
    virtual Result lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                        void** part2, uint32_t* bytes2, uint32_t flags) = 0;
    virtual Result unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    virtual Result play(uint32_t flags) = 0;
    virtual Result stop() = 0;
    virtual Result getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) = 0;
    virtual Result restore() = 0;
    virtual void release() = 0;

protected:
    virtual ~SoundBuffer() = default;
};

class DirectSound {
public:
    virtual Result setCooperativeLevel(WindowHandle window, uint32_t level) = 0;
    virtual Result createSoundBuffer(const BufferDescription& description, SoundBuffer** buffer) = 0;
    virtual void release() = 0;

protected:
    virtual ~DirectSound() = default;
};

// "dsound.dll" and its entry "DirectSoundCreate".
class DirectSoundLibrary {
public:
    virtual ~DirectSoundLibrary() = default;
    virtual bool load() = 0;
    virtual Result create(DirectSound** object) = 0;   // the default device
    virtual void unload() = 0;
    // Why the last load or create failed, in words for the user; empty
    // where the result code is all there is to say.
    virtual std::string failure() const { return {}; }
};

} // namespace quorvel::ds
