// The DirectSound device: a looping secondary buffer, written in place where
// a region does not wrap.
#include "output/direct_sound_device.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "output/play_buffer_size.h"

namespace quorvel {

namespace {

// DirectSound's results, named as its documentation names them.
std::string resultText(ds::Result result) {
    struct Known {
        uint32_t code;
        const char* words;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {0x88780078, "no sound driver is available", "DSERR_NODRIVER"},
        {0x8878000A, "the sound device is in use", "DSERR_ALLOCATED"},
        {0x887800A0, "another application has priority", "DSERR_OTHERAPPHASPRIO"},
        {0x88780064, "the format is not supported", "DSERR_BADFORMAT"},
        {0x88780046, "the cooperative level is too low", "DSERR_PRIOLEVELNEEDED"},
        {0x88780032, "the call is not valid now", "DSERR_INVALIDCALL"},
        {0x88780096, "the buffer memory was lost", "DSERR_BUFFERLOST"},
        {0x80070057, "a parameter is not valid", "DSERR_INVALIDPARAM"},
        {0x8007000E, "out of memory", "DSERR_OUTOFMEMORY"},
        {0x80004001, "not supported", "DSERR_UNSUPPORTED"},
        {0x80004005, "an undetermined error", "DSERR_GENERIC"},
    };
    // The table holds unsigned 32-bit codes with the top bit set, so the result is converted
    // before it is compared.
    const auto code = static_cast<uint32_t>(result);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    // 0x8878000A gives "the sound device is in use (DSERR_ALLOCATED, 0x8878000A)"; a code outside
    // the table gives only its hex form.
    for (const Known& known : kKnown) {
        if (known.code == code) return std::string(known.words) + " (" + known.name + ", " + hex + ")";
    }
    return std::string("result ") + hex;
}

} // namespace

// The library and the settings are kept by reference and must outlive the device. Nothing is
// loaded or created until open.
DirectSoundDevice::DirectSoundDevice(ds::DirectSoundLibrary& library, const AppliedSettings& applied,
                                     ds::WindowHandle owner)
    : library_(library), applied_(applied), owner_(owner) {}

// A device whose close was skipped still gives back what it holds.
DirectSoundDevice::~DirectSoundDevice() {
    // The play buffer goes before the DirectSound object that created it. Both calls test what
    // they hold, so running them again after a normal shutdown does nothing.
    stop();
    close();
}

bool DirectSoundDevice::serviceFailed(std::string otherwise) {
    fault_ = library_.failure();
    if (fault_.empty()) fault_ = std::move(otherwise);
    return false;
}

// The result is false in every case, so a caller can record the fault and fail in one statement;
// start uses it for the text alone when Play fails.
bool DirectSoundDevice::callFailed(const char* call, ds::Result result) {
    fault_ = std::string(call) + " failed: " + resultText(result);
    return false;
}

// Each step needs the one before it. A failure returns at once and leaves what was already
// acquired for close to release.
bool DirectSoundDevice::open() {
    if (directSound_) return true;
    libraryLoaded_ = library_.load();
    if (!libraryLoaded_) return serviceFailed("dsound.dll cannot be loaded");
    ds::Result result = library_.create(&directSound_);
    if (result != ds::kOk) {
        directSound_ = nullptr;
        return serviceFailed("DirectSoundCreate failed: " + resultText(result));
    }
    // Setting the primary buffer's format below requires at least the priority level.
    result = directSound_->setCooperativeLevel(owner_, ds::kCooperativePriority);
    if (result != ds::kOk) return callFailed("SetCooperativeLevel", result);
    // A primary buffer is described with size 0 and no format; its format is set separately by
    // setFormat.
    const ds::BufferDescription primary{ds::kCapsPrimaryBuffer, 0, nullptr};
    result = directSound_->createSoundBuffer(primary, &primaryBuffer_);
    if (result != ds::kOk) {
        primaryBuffer_ = nullptr;
        return callFailed("CreateSoundBuffer (primary)", result);
    }
    result = primaryBuffer_->setFormat(kStereo16At44100);
    if (result != ds::kOk) return callFailed("SetFormat", result);
    ds::BufferCaps caps{};
    result = primaryBuffer_->getCaps(caps);
    return result == ds::kOk || callFailed("GetCaps (primary)", result);
}

bool DirectSoundDevice::close() {
    // Releases in reverse order of open, with the library last because the objects' code lives in
    // it. Cleared pointers make a second close harmless.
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

    // Global focus keeps the sound audible when another window is in front. A frame is two 16-bit
    // samples, hence 4 bytes.
    const ds::BufferDescription description{ds::kCapsGlobalFocus | ds::kCapsGetCurrentPosition2,
                                            bufferFrames * 4u, &kStereo16At44100};
    ds::Result result = directSound_->createSoundBuffer(description, &playBuffer_);
    if (result != ds::kOk) {
        playBuffer_ = nullptr;
        return callFailed("CreateSoundBuffer", result);
    }
    ds::BufferCaps caps{};
    uint32_t size = bufferFrames * 4u;
    // The size DirectSound reports replaces the requested one only if it holds at least one frame.
    if (playBuffer_->getCaps(caps) == ds::kOk && caps.bufferBytes >= 4) size = caps.bufferBytes;

    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // The whole buffer is cleared before it loops, since a new buffer's contents are not
    // guaranteed to be silence.
    result = playBuffer_->lock(0, size, &part1, &bytes1, &part2, &bytes2, 0);
    if (result != ds::kOk) {
        playBuffer_->release();
        playBuffer_ = nullptr;
        return callFailed("Lock", result);
    }
    if (part1) std::memset(part1, 0, bytes1);
    if (part2) std::memset(part2, 0, bytes2);
    playBuffer_->unlock(part1, bytes1, part2, bytes2);
    // Cleared before Play, so that a Play failure stays readable although start still returns
    // true.
    fault_.clear();
    // The buffer stands ready whatever Play says; only the user hears the difference.
    result = playBuffer_->play(ds::kPlayLooping);
    if (result != ds::kOk) callFailed("Play", result);

    // With 1000 frames wanted (4000 bytes) and 4096 bytes given, bufferFrames becomes 1024.
    if (size / 4 != wanted) {
        // DirectSound chose another size: the wrap buffer follows it.
        std::unique_ptr<Frame[]> resized(new (std::nothrow) Frame[size / 4]);
        // On failure the first wrap buffer and its matching bufferFrames stay, so lockRegion still
        // has memory to hand out.
        if (!resized) {
            playBuffer_->stop();
            playBuffer_->release();
            playBuffer_ = nullptr;
            fault_ = "no memory for a play buffer of " + std::to_string(size) + " bytes";
            return false;
        }
        wrapBuffer_ = std::move(resized);
        bufferFrames = size / 4;
    }
    return true;
}

bool DirectSoundDevice::stop() {
    wrapBuffer_.reset();
    // Makes a later commitRegion return without touching the released buffer.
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
    // A size that is not a multiple of 4 leaves a partial frame at the end: in 4098 bytes, cursor
    // 4096 gives frame 1024, outside 0..1023, and is reported as 0.
    return frame < bufferFrames ? frame : 0;
}

// Returns one contiguous block for the caller to fill before commitRegion. frameCount must not
// exceed bufferFrames, which is all the wrap buffer holds.
Frame* DirectSoundDevice::lockRegion(uint32_t startFrame, uint32_t frameCount) {
    lockedPart1_ = nullptr;
    lockedPart2_ = nullptr;
    lockedBytes1_ = 0;
    lockedBytes2_ = 0;
    if (!playBuffer_) return wrapBuffer_.get();
    // In a 1024-frame buffer, 100 frames from frame 1000 lock 400 bytes at offset 4000: 96 up to
    // the end and 304 from the start.
    const ds::Result result = playBuffer_->lock(startFrame * 4u, frameCount * 4u, &lockedPart1_, &lockedBytes1_,
                                                &lockedPart2_, &lockedBytes2_, 0);
    if (result != ds::kOk) {
        // Lost memory comes back with Restore; this one write is dropped.
        playBuffer_->restore();
        // A null first part tells commitRegion that there is nothing to copy or unlock.
        lockedPart1_ = nullptr;
        return wrapBuffer_.get();
    }
    if (lockedBytes2_ != 0) return wrapBuffer_.get();
    return static_cast<Frame*>(lockedPart1_);
}

void DirectSoundDevice::commitRegion() {
    if (!lockedPart1_ || !playBuffer_) return;
    // Only a wrapped region was staged. In the example of 96 and 304 bytes, the second copy starts
    // at staged byte 96. Otherwise the frames are already in place and need only the unlock.
    if (lockedBytes2_ != 0) {
        const auto* staged = reinterpret_cast<const uint8_t*>(wrapBuffer_.get());
        std::memcpy(lockedPart1_, staged, lockedBytes1_);
        std::memcpy(lockedPart2_, staged + lockedBytes1_, lockedBytes2_);
    }
    playBuffer_->unlock(lockedPart1_, lockedBytes1_, lockedPart2_, lockedBytes2_);
    lockedPart1_ = nullptr;
}

} // namespace quorvel
