#pragma once
#include <cstdint>
#include <vector>

#include "output/sound_device.h"
#include "platform/output_platform.h"
#include "support/test_chip.h"
#include "voice/mixer.h"

namespace quorvel::test {

// A millisecond clock, sleep and priority that the test moves and reads.
struct FakeTime final : TimeServices {
    uint32_t now = 0;
    std::vector<uint32_t> sleeps;
    std::vector<ThreadPriority> prioritySets;
    ThreadPriority priority = ThreadPriority::AboveNormal;

    uint32_t milliseconds() override { return now; }
    void sleep(uint32_t ms) override { sleeps.push_back(ms); }
    ThreadPriority currentThreadPriority() override { return priority; }
    void setCurrentThreadPriority(ThreadPriority p) override {
        prioritySets.push_back(p);
        priority = p;
    }
};

// The Mixer never opens a device by itself in these tests: every library
// fails to load.
struct NoDirectSound final : ds::DirectSoundLibrary {
    bool load() override { return false; }
    ds::Result create(ds::DirectSound**) override { return ds::kGenericError; }
    void unload() override {}
};
struct NoWaveOut final : wave::WaveOut {
    wave::Result open(wave::Handle*, uint32_t, const WaveFormat&) override { return 1; }
    wave::Result prepareHeader(wave::Handle, wave::Header*) override { return 1; }
    wave::Result write(wave::Handle, wave::Header*) override { return 1; }
    wave::Result getPosition(wave::Handle, wave::Time*) override { return 1; }
    wave::Result reset(wave::Handle) override { return 1; }
    wave::Result unprepareHeader(wave::Handle, wave::Header*) override { return 1; }
    wave::Result close(wave::Handle) override { return 1; }
};
struct NoSdl final : sdl::SdlAudio {
    bool load() override { return false; }
    void unload() override {}
    int init(uint32_t) override { return -1; }
    void quit() override {}
    int openAudio(sdl::AudioSpec*, sdl::AudioSpec*) override { return -1; }
    void closeAudio() override {}
    void pauseAudio(int) override {}
    void lockAudio() override {}
    void unlockAudio() override {}
    int getAudioStatus() override { return 0; }
    void mixAudio(uint8_t*, const uint8_t*, uint32_t, int) override {}
};

// A play buffer with a position the test sets; records every locked region.
struct FakeDevice final : SoundDevice {
    struct Lock {
        uint32_t start;
        uint32_t count;
    };
    explicit FakeDevice(uint32_t frames) : size(frames) {}

    bool open() override { return true; }
    bool close() override { return true; }
    bool start() override {
        bufferFrames = size;
        frames.assign(2 * size, Frame{0x1111, 0x1111});
        return true;
    }
    bool stop() override { return true; }
    uint32_t playPosition() override { return position; }
    Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) override {
        locks.push_back({startFrame, frameCount});
        return frames.data() + startFrame;
    }
    void commitRegion() override {
        const Lock& l = locks.back();
        for (uint32_t i = size; i < l.start + l.count; ++i) frames[i - size] = frames[i];
    }
    void signal() override { ++signals; }

    uint32_t size;
    uint32_t position = 0;
    std::vector<Frame> frames;
    std::vector<Lock> locks;
    int signals = 0;
};

// A fresh chip and a Mixer on a fake device of 16,384 frames (the default
// 64 KiB buffer), started with the clock at 0.
struct MixerRig {
    explicit MixerRig(uint32_t bufferFrames = 16384) : device(bufferFrames) {
        mixer.device = &device;
    }
    ~MixerRig() { mixer.device = nullptr; }   // the device is the rig's, not the Mixer's

    void start() { mixer.start(); }

    TestChip chip;
    FakeTime time;
    NoDirectSound directSound;
    NoWaveOut waveOut;
    NoSdl sdl;
    FakeDevice device;
    Mixer mixer{*chip.spu, chip.applied, OutputPlatform{time, directSound, waveOut, sdl}};
};

} // namespace quorvel::test
