#pragma once
#include <atomic>
#include <memory>

#include "core/applied_settings.h"
#include "output/sound_ring_buffer.h"
#include "platform/threading.h"
#include "platform/wave_out.h"
#include "voice/sound_device.h"

namespace quorvel {

// Hands the ring's loop to the wave mapper as one endlessly looping header;
// a feeder thread, woken by signal, moves readCursor on by what was played.
class WaveOutDevice final : public SoundDevice {
public:
    WaveOutDevice(wave::WaveOut& waveOut, const AppliedSettings& applied, TimeServices& time);
    ~WaveOutDevice() override;

    bool open() override;
    bool close() override;
    bool start() override;
    bool stop() override;
    uint32_t playPosition() override;
    Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) override;
    void commitRegion() override;
    void signal() override;

    // One pass of the feeder: position read and consume under bufferLock.
    void feed();

private:
    // Keeps why the device cannot play: the service's words, else the
    // call and its result.
    void failed(const char* call, wave::Result result);

    wave::WaveOut& waveOut_;
    const AppliedSettings& applied_;
    TimeServices& time_;
    std::atomic<bool> stopFeeder_{false};
    Thread feeder_;
    Mutex bufferLock_;
    AutoResetEvent dataReady_;
    wave::Handle handle_ = nullptr;
    wave::Header header_{};
    bool headerPrepared_ = false;
    uint32_t framesAccounted_ = 0;
    std::unique_ptr<SoundRingBuffer> ring_;
};

} // namespace quorvel
