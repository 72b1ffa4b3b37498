// The DirectSound-shaped layer over ALSA.
#include "platform/posix/alsa_direct_sound.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/posix/alsa_loop_player.h"

namespace quorvel {

namespace {

// Presents one ALSA PCM as DirectSound objects: create opens the PCM and returns an AlsaSound,
// which makes primary buffers that only answer calls and one looping buffer that holds the
// samples. The writer changes those samples between lock and unlock while the AlsaLoopPlayer plays
// the same memory, both sharing the buffer's mutex. Positions come from the player's count of
// frames played. Every object ends through release, and the buffers may outlive the caller's own
// reference to the AlsaSound.
bool sameFormat(const WaveFormat& a, const WaveFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign;
}

// Objects count references like COM objects: a buffer keeps its DirectSound
// object (and so the PCM) alive until both are released.
class AlsaSound final : public ds::DirectSound {
public:
    explicit AlsaSound(AlsaLibrary& alsa) : player(alsa) {}

    ds::Result setCooperativeLevel(ds::WindowHandle, uint32_t) override { return ds::kOk; }
    ds::Result createSoundBuffer(const ds::BufferDescription& description, ds::SoundBuffer** buffer) override;
    void release() override {
        // The count starts at 1 for the caller of create and each buffer adds 1, so with both
        // buffers alive the third release deletes the object.
        if (--references == 0) delete this;
    }
    void addReference() { ++references; }

    AlsaLoopPlayer player;
    // Set by createSoundBuffer and cleared when the looping buffer is released, after which a new
    // one can be made.
    bool hasBuffer = false;

private:
    ~AlsaSound() override = default;
    int references = 1;
};

// Holds no samples: lock and unlock fail, while play, stop and restore succeed without doing
// anything, and the position is always 0.
class PrimaryBuffer final : public ds::SoundBuffer {
public:
    explicit PrimaryBuffer(AlsaSound& sound) : sound_(sound) { sound_.addReference(); }

    ds::Result getCaps(ds::BufferCaps& caps) override {
        caps = ds::BufferCaps{ds::kCapsPrimaryBuffer, 0};
        return ds::kOk;
    }
    // The PCM plays the one format there is.
    ds::Result setFormat(const WaveFormat& format) override {
        return sameFormat(format, kStereo16At44100) ? ds::kOk : ds::kGenericError;
    }
    ds::Result lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
        return ds::kGenericError;
    }
    ds::Result unlock(void*, uint32_t, void*, uint32_t) override { return ds::kGenericError; }
    ds::Result play(uint32_t) override { return ds::kOk; }
    ds::Result stop() override { return ds::kOk; }
    ds::Result getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        if (playCursor) *playCursor = 0;
        if (writeCursor) *writeCursor = 0;
        return ds::kOk;
    }
    ds::Result restore() override { return ds::kOk; }
    void release() override {
        sound_.release();
        delete this;
    }

private:
    ~PrimaryBuffer() override = default;
    AlsaSound& sound_;
};

class LoopingBuffer final : public ds::SoundBuffer {
public:
    // The size is rounded down to whole 4-byte frames, so 4099 bytes become 4096. The memory is
    // allocated before the reference is added, so a failed allocation leaves the count of the
    // AlsaSound unchanged.
    LoopingBuffer(AlsaSound& sound, uint32_t bytes) : sound_(sound), memory_(bytes / 4 * 4, 0) {
        sound_.addReference();
    }

    ds::Result getCaps(ds::BufferCaps& caps) override {
        caps = ds::BufferCaps{ds::kCapsGlobalFocus | ds::kCapsGetCurrentPosition2, size()};
        return ds::kOk;
    }
    ds::Result setFormat(const WaveFormat&) override { return ds::kGenericError; }

    // Two pieces where the range wraps past the end. The buffer stays locked
    // against the player until unlock.
    ds::Result lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
                    uint32_t) override {
        // Bad arguments are refused before the mutex is taken, so a failed lock must not be
        // followed by unlock.
        if (offset >= size() || bytes > size() || bytes == 0 || !part1 || !bytes1) return ds::kGenericError;
        guard_.lock();
        // Comparing with the space left avoids overflow in offset + bytes. In a 65536-byte buffer,
        // 10000 bytes from 60000 give 5536 at the offset and 4464 at the start.
        const uint32_t first = bytes <= size() - offset ? bytes : size() - offset;
        *part1 = memory_.data() + offset;
        *bytes1 = first;
        if (part2) *part2 = first < bytes ? memory_.data() : nullptr;
        if (bytes2) *bytes2 = bytes - first;
        return ds::kOk;
    }
    ds::Result unlock(void*, uint32_t, void*, uint32_t) override {
        guard_.unlock();
        return ds::kOk;
    }

    ds::Result play(uint32_t) override {
        if (playing_) return ds::kOk;
        // The player gets a pointer into memory_, which is never resized, so the pointer holds
        // until stop.
        if (!sound_.player.play(memory_.data(), size() / 4, &guard_)) return ds::kGenericError;
        playing_ = true;
        return ds::kOk;
    }
    ds::Result stop() override {
        if (playing_) sound_.player.stop();
        playing_ = false;
        return ds::kOk;
    }
    ds::Result getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        const uint32_t frames = size() / 4;
        // The running frame count is folded into the loop and turned into bytes: 20000 frames
        // played in a 16384-frame buffer give frame 3616, byte 14464. A stopped buffer reports 0.
        const uint32_t cursor = playing_ ? static_cast<uint32_t>(sound_.player.framesPlayed() % frames) * 4 : 0;
        if (playCursor) *playCursor = cursor;
        if (writeCursor) *writeCursor = cursor;
        return ds::kOk;
    }
    ds::Result restore() override { return ds::kOk; }
    void release() override {
        // The player must stop before the memory and mutex it was given are destroyed. hasBuffer
        // is cleared before the reference is dropped, because that release may delete the
        // AlsaSound.
        stop();
        sound_.hasBuffer = false;
        sound_.release();
        delete this;
    }

private:
    ~LoopingBuffer() override = default;
    uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }

    AlsaSound& sound_;
    std::vector<uint8_t> memory_;
    Mutex guard_;
    bool playing_ = false;
};

ds::Result AlsaSound::createSoundBuffer(const ds::BufferDescription& description, ds::SoundBuffer** buffer) {
    if (!buffer) return ds::kGenericError;
    *buffer = nullptr;
    if (description.flags & ds::kCapsPrimaryBuffer) {
        *buffer = new PrimaryBuffer(*this);
        return ds::kOk;
    }
    // One PCM carries one secondary buffer.
    if (hasBuffer || !description.format || !sameFormat(*description.format, kStereo16At44100) ||
        description.bufferBytes < 4) {
        // Fewer than 4 bytes would make a buffer of no frames, and getCurrentPosition would divide
        // by zero.
        return ds::kGenericError;
    }
    LoopingBuffer* looping = nullptr;
    try {
        looping = new LoopingBuffer(*this, description.bufferBytes);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a result code, as callers of this interface expect no
        // exception.
        return ds::kGenericError;
    }
    // Set only once the buffer exists, so a failed attempt does not block the next one.
    hasBuffer = true;
    *buffer = looping;
    return ds::kOk;
}

} // namespace

AlsaDirectSound::AlsaDirectSound(AlsaLibrary& alsa, const char* device) : alsa_(alsa), device_(device) {}

bool AlsaDirectSound::load() {
    failure_.clear();
    if (alsa_.load()) return true;
    failure_ = alsa_.loadFailure();
    return false;
}

ds::Result AlsaDirectSound::create(ds::DirectSound** object) {
    if (!object) return ds::kGenericError;
    *object = nullptr;
    failure_.clear();
    auto* sound = new AlsaSound(alsa_);
    if (!sound->player.open(device_, failure_)) {
        // Drops the only reference, which deletes the object; the destructor is private, so it
        // cannot be deleted directly here. The reason stays in failure_, which was handed to open.
        sound->release();
        return ds::kGenericError;
    }
    *object = sound;
    return ds::kOk;
}

void AlsaDirectSound::unload() {}

} // namespace quorvel
