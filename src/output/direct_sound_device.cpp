// The DirectSound device: a looping secondary buffer, written in place where
// a region does not wrap.
#include "output/direct_sound_device.h"

#include <cstring>
#include <new>

#include "output/play_buffer_size.h"

namespace quorvel {

DirectSoundDevice::DirectSoundDevice(ds::DirectSoundLibrary& library, const AppliedSettings& applied,
                                     ds::WindowHandle owner)
    : library_(library), applied_(applied), owner_(owner) {}

// A device whose close was skipped still gives back what it holds.
DirectSoundDevice::~DirectSoundDevice() {
    stop();
    close();
}

bool DirectSoundDevice::open() {
    if (directSound_) return true;
    libraryLoaded_ = library_.load();
    if (!libraryLoaded_) return false;
    if (library_.create(&directSound_) != ds::kOk) {
        directSound_ = nullptr;
        return false;
    }
    if (directSound_->setCooperativeLevel(owner_, ds::kCooperativePriority) != ds::kOk) return false;
    const ds::BufferDescription primary{ds::kCapsPrimaryBuffer, 0, nullptr};
    if (directSound_->createSoundBuffer(primary, &primaryBuffer_) != ds::kOk) {
        primaryBuffer_ = nullptr;
        return false;
    }
    if (primaryBuffer_->setFormat(kStereo16At44100) != ds::kOk) return false;
    ds::BufferCaps caps{};
    return primaryBuffer_->getCaps(caps) == ds::kOk;
}

bool DirectSoundDevice::close() {
    if (primaryBuffer_) primaryBuffer_->release();
    primaryBuffer_ = nullptr;
    if (directSound_) directSound_->release();
    directSound_ = nullptr;
    if (libraryLoaded_) library_.unload();
    libraryLoaded_ = false;
    return true;
}

bool DirectSoundDevice::start() {
    // Without a play buffer the Mixer still gets somewhere to write: frames
    // go to wrapBuffer and are dropped, and the position stands at 0.
    bufferFrames = playBufferFrames(applied_.bufferSize);
    wrapBuffer_.reset(new (std::nothrow) Frame[bufferFrames]);
    if (!wrapBuffer_) {
        // More than the process can give (a huge hand-edited size in a 32-bit
        // host): the default buffer rather than ending the host.
        bufferFrames = playBufferFrames(kDefaultSoundBufferSize);
        wrapBuffer_.reset(new Frame[bufferFrames]);
    }
    if (!directSound_) return false;
    const uint32_t wanted = bufferFrames;

    const ds::BufferDescription description{ds::kCapsGlobalFocus | ds::kCapsGetCurrentPosition2,
                                            bufferFrames * 4u, &kStereo16At44100};
    if (directSound_->createSoundBuffer(description, &playBuffer_) != ds::kOk) {
        playBuffer_ = nullptr;
        return false;
    }
    ds::BufferCaps caps{};
    uint32_t size = bufferFrames * 4u;
    if (playBuffer_->getCaps(caps) == ds::kOk && caps.bufferBytes >= 4) size = caps.bufferBytes;

    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (playBuffer_->lock(0, size, &part1, &bytes1, &part2, &bytes2, 0) != ds::kOk) {
        playBuffer_->release();
        playBuffer_ = nullptr;
        return false;
    }
    if (part1) std::memset(part1, 0, bytes1);
    if (part2) std::memset(part2, 0, bytes2);
    playBuffer_->unlock(part1, bytes1, part2, bytes2);
    playBuffer_->play(ds::kPlayLooping);

    if (size / 4 != wanted) {
        // DirectSound chose another size: the wrap buffer follows it.
        std::unique_ptr<Frame[]> resized(new (std::nothrow) Frame[size / 4]);
        if (!resized) {
            playBuffer_->stop();
            playBuffer_->release();
            playBuffer_ = nullptr;
            return false;
        }
        wrapBuffer_ = std::move(resized);
        bufferFrames = size / 4;
    }
    return true;
}

bool DirectSoundDevice::stop() {
    wrapBuffer_.reset();
    lockedPart1_ = nullptr;
    if (playBuffer_) {
        playBuffer_->stop();
        playBuffer_->release();
        playBuffer_ = nullptr;
    }
    return true;
}

uint32_t DirectSoundDevice::playPosition() {
    if (!playBuffer_) return 0;
    uint32_t playCursor = 0;
    if (playBuffer_->getCurrentPosition(&playCursor, nullptr) != ds::kOk) return 0;
    const uint32_t frame = playCursor / 4;
    return frame < bufferFrames ? frame : 0;
}

Frame* DirectSoundDevice::lockRegion(uint32_t startFrame, uint32_t frameCount) {
    lockedPart1_ = nullptr;
    lockedPart2_ = nullptr;
    lockedBytes1_ = 0;
    lockedBytes2_ = 0;
    if (!playBuffer_) return wrapBuffer_.get();
    const ds::Result result = playBuffer_->lock(startFrame * 4u, frameCount * 4u, &lockedPart1_, &lockedBytes1_,
                                                &lockedPart2_, &lockedBytes2_, 0);
    if (result != ds::kOk) {
        // Lost memory comes back with Restore; this one write is dropped.
        playBuffer_->restore();
        lockedPart1_ = nullptr;
        return wrapBuffer_.get();
    }
    if (lockedBytes2_ != 0) return wrapBuffer_.get();
    return static_cast<Frame*>(lockedPart1_);
}

void DirectSoundDevice::commitRegion() {
    if (!lockedPart1_ || !playBuffer_) return;
    if (lockedBytes2_ != 0) {
        const auto* staged = reinterpret_cast<const uint8_t*>(wrapBuffer_.get());
        std::memcpy(lockedPart1_, staged, lockedBytes1_);
        std::memcpy(lockedPart2_, staged + lockedBytes1_, lockedBytes2_);
    }
    playBuffer_->unlock(lockedPart1_, lockedBytes1_, lockedPart2_, lockedBytes2_);
    lockedPart1_ = nullptr;
}

} // namespace quorvel
