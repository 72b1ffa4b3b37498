#pragma once
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_chip.h"
#include "voice/mixer.h"
#include "voice/sound_device.h"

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

// The rigs hand the Mixer their own device; none is made through it.
struct NoDevices final : SoundDeviceFactory {
    SoundDevice* create(int32_t, void*) override {
        ADD_FAILURE() << "the rig's Mixer opens no device";
        return nullptr;
    }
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
    NoDevices devices;
    FakeDevice device;
    Mixer mixer{*chip.spu, chip.applied, time, devices};
};

} // namespace quorvel::test
