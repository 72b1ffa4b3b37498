#pragma once
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "support/test_chip.h"
#include "voice/mixer.h"
#include "voice/sound_device.h"

namespace quorvel::test {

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
        // Not the default, so a pacing sleep is seen to restore what it found.
        time.priority = ThreadPriority::AboveNormal;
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
