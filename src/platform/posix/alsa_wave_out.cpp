// The waveOut-shaped layer over ALSA.
#include "platform/posix/alsa_wave_out.h"

#include "core/chip_constants.h"
#include "platform/posix/alsa_loop_player.h"

namespace quorvel {

namespace {

constexpr uint32_t kPrepared = 0x02;   // WHDR_PREPARED

// What a wave handle points to, from open() until close() deletes it. While playing is set, a
// second write is refused.
struct AlsaWaveDevice {
    explicit AlsaWaveDevice(AlsaLibrary& alsa) : player(alsa) {}
    AlsaLoopPlayer player;
    bool playing = false;
};

AlsaWaveDevice* device(wave::Handle handle) { return static_cast<AlsaWaveDevice*>(handle); }

} // namespace

AlsaWaveOut::AlsaWaveOut(AlsaLibrary& alsa, const char* device) : alsa_(alsa), device_(device) {}

// A refused format leaves failure_ empty; only a failed ALSA open fills it here. The device id is
// ignored in favour of device_.
wave::Result AlsaWaveOut::open(wave::Handle* handle, uint32_t, const WaveFormat& format) {
    if (!handle) return wave::kError;
    *handle = nullptr;
    failure_.clear();
    if (format.formatTag != kWaveFormatPcm || format.channels != 2 || format.samplesPerSec != kOutputRate ||
        format.bitsPerSample != 16) {
        return wave::kError;
    }
    auto* opened = new AlsaWaveDevice(alsa_);
    if (!opened->player.open(device_, failure_)) {
        delete opened;
        return wave::kBadDevice;
    }
    *handle = opened;
    return wave::kOk;
}

// Requires 4 bytes, one 16-bit stereo frame, so that write() does not hand the player a loop of 0
// frames.
wave::Result AlsaWaveOut::prepareHeader(wave::Handle handle, wave::Header* header) {
    if (!handle || !header || !header->data || header->bufferLength < 4) return wave::kInvalidHandle;
    header->flags |= kPrepared;
    return wave::kOk;
}

wave::Result AlsaWaveOut::write(wave::Handle handle, wave::Header* header) {
    if (!handle || !header || !(header->flags & kPrepared)) return wave::kInvalidHandle;
    AlsaWaveDevice& wave = *device(handle);
    // Only the endless loop the wave mapper device writes is played.
    const uint32_t loop = wave::kBeginLoop | wave::kEndLoop;
    failure_.clear();
    if ((header->flags & loop) != loop || wave.playing) return wave::kError;
    // Bytes become frames of 4, rounded down: 4,098 bytes loop as 1,024 frames, and the last 2
    // bytes are not played.
    if (!wave.player.play(header->data, header->bufferLength / 4, header->guard)) {
        failure_ = "ALSA: the playback thread did not start";
        return wave::kError;
    }
    wave.playing = true;
    return wave::kOk;
}

wave::Result AlsaWaveOut::getPosition(wave::Handle handle, wave::Time* time) {
    if (!handle || !time) return wave::kInvalidHandle;
    const AlsaWaveDevice& wave = *device(handle);
    time->type = wave::kTimeSamples;
    // The 32-bit position wraps after 2^32 samples, about 27 hours at 44.1 kHz.
    time->sample = wave.playing ? static_cast<uint32_t>(wave.player.framesPlayed()) : 0;
    return wave::kOk;
}

// Stopping joins the playback thread, so once this returns the header's memory is no longer being
// read.
wave::Result AlsaWaveOut::reset(wave::Handle handle) {
    if (!handle) return wave::kInvalidHandle;
    device(handle)->player.stop();
    device(handle)->playing = false;
    return wave::kOk;
}

// Only the flag changes; playback already started goes on reading the memory until reset() or
// close().
wave::Result AlsaWaveOut::unprepareHeader(wave::Handle handle, wave::Header* header) {
    if (!handle || !header) return wave::kInvalidHandle;
    header->flags &= ~kPrepared;
    return wave::kOk;
}

// The player's destructor stops the thread and closes the PCM, so no reset() is needed first. The
// handle must not be used afterwards.
wave::Result AlsaWaveOut::close(wave::Handle handle) {
    if (!handle) return wave::kInvalidHandle;
    delete device(handle);
    return wave::kOk;
}

} // namespace quorvel
