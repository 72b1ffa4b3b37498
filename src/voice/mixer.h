#pragma once
#include <cstdint>

#include "core/applied_settings.h"
#include "core/chip_constants.h"
#include "voice/frame.h"
#include "voice/pacing_trim.h"
#include "voice/sound_device.h"
#include "voice/time_services.h"

namespace quorvel {

class SPU;

// Advances emulated sound time: cycles become samples, samples are mixed
// into the device's play buffer. Every operation runs under the global lock.
class Mixer {
public:
    using IrqCallback = void (*)();

    // The clock paces and ticks; the factory makes the device openDevice opens.
    Mixer(const AppliedSettings& applied, TimeServices& time, SoundDeviceFactory& devices);
    // The plug-in's and the tests' Mixer: frames are mixed from this chip.
    Mixer(SPU& spu, const AppliedSettings& applied, TimeServices& time, SoundDeviceFactory& devices);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    virtual ~Mixer() = default;   // releases nothing: closeDevice does

    // Resets the time accounting and starts the device; the device's result.
    bool start();
    // Clears running and stops the device; the device's result.
    bool stop();
    void tick();
    // Called back from the interrupt callback (the lock is re-entrant),
    // advance and render mix nothing: the cycles wait in the accumulator for
    // the next advance, a requested sample and a render make no frame.
    void advance(int32_t cycles, int32_t samples);
    int32_t render(Frame* frames, int32_t count);
    // True while frames are being mixed, so also inside the interrupt callback.
    bool mixing() const { return mixing_; }
    // Creates the device chosen by AudioDevice and opens it.
    void openDevice();
    // Closes and destroys the device; close's result.
    bool closeDevice();

    void* ownerWindow = nullptr;       // from SPUopen, for DirectSound
    SoundDevice* device = nullptr;     // owned from openDevice to closeDevice
    bool running = false;
    IrqCallback irqCallback = nullptr;
    int32_t pendingIrq = 0;
    bool waitingForCpu = false;
    int32_t writeCursor = 0;
    int32_t cycleAccumulator = 0;
    uint32_t lastTime = 0;             // millisecond clock at the last tick
    uint32_t elapsedMs = 0;
    uint32_t deliveredCycles = 0;

    // Kept across stop and start: frames mixed ahead of a device write and
    // the cycles-to-samples ratio with Smooth pacing's controller state.
    static constexpr int32_t kStagingFrames = 256;
    static constexpr double kDefaultSamplesPerCycle = 1.0 / kCyclesPerSample;
    Frame staging[kStagingFrames] = {};
    int32_t pendingFrames = 0;
    double samplesPerCycle = kDefaultSamplesPerCycle;
    double smoothRate = kOutputRate;
    uint32_t smoothTime = 0;           // millisecond clock at the last Smooth adjustment
    // Simple and Wait pacing's view of the queue over time; from the start.
    PacingTrim pacingTrim;

private:
    // Up to count frames through mixFrame; fewer after an interrupt that
    // makes the host wait. Frames mixed.
    int32_t mixFrames(Frame* dest, int32_t count);
    // Takes the cycles of frames mixed off the accumulator.
    void takeCycles(int32_t frames);
    // AsyncMode's pacing before a device write: moves the write cursor (or
    // sleeps) and sets samplesPerCycle. The room left to write into.
    int32_t paceWriteCursor(int32_t bufferFrames);
    void writeSilence(int32_t frames);
    // Silence over frames that the cursor skips and that hold audio of a lap
    // before, fading from the last frame written so that the skip does not
    // click.
    void silenceSkipped(int32_t frames);
    // Tells the stream how the coming frames consume CD audio.
    void tellStream();

    SPU* spu_ = nullptr;               // none: nothing is mixed
    bool mixing_ = false;
    const AppliedSettings& applied_;
    TimeServices& time_;
    SoundDeviceFactory& devices_;
};

} // namespace quorvel
