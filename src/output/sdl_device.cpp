// The SDL device: SDL's audio thread pulls frames out of the ring.
#include "output/sdl_device.h"

#include <cstdio>

#include "core/chip_constants.h"
#include "output/play_buffer_size.h"

namespace quorvel {

// Feeds SDL's audio callback from the ring: the writer fills a region between lockRegion and
// commitRegion, and audioCallback takes frames at the read cursor and mixes them into SDL's
// stream. SDL's audio lock guards the ring on both sides, so a region stays locked until its
// commit. The calls run open, start, stop, close, and a region can only be locked once start has
// made the ring. Without the library, start still makes one, so the position keeps moving.
SdlDevice::SdlDevice(sdl::SdlAudio& sdl, const AppliedSettings& applied, TimeServices& time)
    : sdl_(sdl), applied_(applied), time_(time) {}

SdlDevice::~SdlDevice() {
    // Stopping comes first: it needs the library still loaded to pause SDL and take the audio lock
    // before the ring goes.
    stop();
    close();
}

bool SdlDevice::open() {
    if (libraryLoaded_) return true;
    libraryLoaded_ = sdl_.load();
    if (!libraryLoaded_) {
        fault_ = sdl_.failure();
        if (fault_.empty()) fault_ = "SDL.dll cannot be loaded";
        std::fputs("SPU: SDL.dll load error.\n", stderr);
        std::fputs("SPU: AudioDevice Disabled.\n", stderr);
        return false;
    }
    sdl_.init(sdl::kInitAudio);
    // SDL 1.2 refuses to open audio that is already open in the process, so an earlier opening is
    // closed first.
    if (sdl_.getAudioStatus() != sdl::kStopped) sdl_.closeAudio();
    sdl::AudioSpec desired{};
    desired.freq = kOutputRate;
    desired.format = sdl::kAudioS16Lsb;
    desired.channels = 2;
    desired.samples = 2048;
    desired.callback = &SdlDevice::audioCallback;
    desired.userdata = this;
    // Success all the same: no callback will ever run, and the position stands.
    audioOpened_ = sdl_.openAudio(&desired, nullptr) >= 0;
    if (!audioOpened_) {
        fault_ = sdl_.failure();
        if (fault_.empty()) fault_ = "SDL_OpenAudio failed";
    }
    return true;
}

bool SdlDevice::close() {
    if (!libraryLoaded_) return false;
    sdl_.quit();
    sdl_.unload();
    libraryLoaded_ = false;
    audioOpened_ = false;
    return true;
}

bool SdlDevice::start() {
    bufferFrames = playBufferFrames(applied_.bufferSize);
    auto ring = SoundRingBuffer::create(bufferFrames, time_);
    if (!libraryLoaded_) {
        ring_ = std::move(ring);
        return false;
    }
    ring->clockFromTime = false;
    // The ring changes hands under the audio lock, never during a callback.
    sdl_.lockAudio();
    ring_ = std::move(ring);
    sdl_.unlockAudio();
    sdl_.pauseAudio(0);
    // If openAudio failed, the reason it left in fault_ stays.
    if (audioOpened_) fault_.clear();
    return true;
}

bool SdlDevice::stop() {
    if (!libraryLoaded_) {
        ring_.reset();
        return true;
    }
    sdl_.pauseAudio(1);
    // A callback already running holds the audio lock; taking it waits for it.
    sdl_.lockAudio();
    // From here the callback finds no ring; the memory itself is freed on return, after the lock
    // is given up.
    std::unique_ptr<SoundRingBuffer> old = std::move(ring_);
    sdl_.unlockAudio();
    return true;
}

uint32_t SdlDevice::playPosition() { return ring_ ? ring_->position() : 0; }

Frame* SdlDevice::lockRegion(uint32_t startFrame, uint32_t frameCount) {
    if (libraryLoaded_) sdl_.lockAudio();
    return ring_->lockRegion(startFrame, frameCount);
}

void SdlDevice::commitRegion() {
    ring_->commit();
    if (libraryLoaded_) sdl_.unlockAudio();
}

void QV_SDLCALL SdlDevice::audioCallback(void* user, uint8_t* stream, int length) {
    auto* device = static_cast<SdlDevice*>(user);
    if (!device || !device->ring_) {
        std::fputs("pdsbs or pdsbs->lpesb: NULL\n", stdout);
        return;
    }
    uint32_t frames = length > 0 ? static_cast<uint32_t>(length) / 4u : 0u;
    // The ring can be smaller than SDL's request: 1 KiB holds 256 frames, so a callback for 2048
    // mixes only 256.
    if (frames > device->bufferFrames) frames = device->bufferFrames;
    const Frame* source = device->ring_->consume(frames);
    device->sdl_.mixAudio(stream, reinterpret_cast<const uint8_t*>(source), frames * 4u, sdl::kMixMaxVolume);
}

} // namespace quorvel
