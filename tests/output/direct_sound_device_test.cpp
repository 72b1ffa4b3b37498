/*
 * Drives a DirectSoundDevice against a fake DirectSound that logs the calls and keeps the play
 * buffer as plain bytes, so the tests see both the order of calls and where samples land. Open
 * prepares the primary buffer and its format, start makes and plays the looping play buffer, and
 * stop and close undo the two in reverse. Between start and stop, audio goes in through lockRegion
 * and commitRegion, in frames of 4 bytes. The last test fails one step at a time and expects
 * lockRegion to work even where no play buffer exists.
 */
#include <gtest/gtest.h>

#include "output/direct_sound_device.h"
#include "output/output_fakes.h"

namespace quorvel {
namespace {

using test::FakeDirectSound;

class DirectSoundDeviceTest : public ::testing::Test {
protected:
    // This body runs after the device member has been built, so the size counts only because the
    // device reads it later, at open or start.
    DirectSoundDeviceTest() { applied.bufferSize = 1; }   // 256 frames

    // Left samples count up from first, so a value tells which input frame it came from. The
    // returned pointer serves only to compare addresses, as the region is over after commitRegion.
    Frame* writeRegion(uint32_t start, uint32_t count, int16_t first) {
        Frame* region = device.lockRegion(start, count);
        for (uint32_t i = 0; i < count; ++i) region[i] = Frame{int16_t(first + i), 0};
        device.commitRegion();
        return region;
    }
    // Valid only between start and stop, while the secondary buffer exists.
    int16_t played(uint32_t frame) const {
        int16_t left;
        std::memcpy(&left, sound.secondary->memory.data() + frame * 4, 2);
        return left;
    }

    // The device is built from the three members above it, so it has to stay last; it is then also
    // destroyed first.
    FakeDirectSound sound;
    AppliedSettings applied;
    int window = 0;
    DirectSoundDevice device{sound, applied, &window};
};

TEST_F(DirectSoundDeviceTest, OpensWithPriorityForTheOwnerWindowAndTheOutputFormat) {
    EXPECT_TRUE(device.open());
    EXPECT_EQ(sound.log.calls(), (std::vector<std::string>{"load", "DirectSoundCreate", "SetCooperativeLevel",
                                                           "CreateSoundBuffer primary", "primary SetFormat",
                                                           "primary GetCaps"}));
    EXPECT_EQ(sound.window, &window);
    EXPECT_EQ(sound.cooperativeLevel, ds::kCooperativePriority);
    EXPECT_EQ(sound.format.samplesPerSec, 44100u);
    EXPECT_EQ(sound.format.avgBytesPerSec, 176400u);
    EXPECT_EQ(sound.format.blockAlign, 4);
}

TEST_F(DirectSoundDeviceTest, StartCreatesASilentLoopingBufferOfTheReportedSize) {
    // Size 1 asks for 256 frames, 1,024 bytes. The fake reports 2,048, so bufferFrames must follow
    // the report: 2,048 / 4 = 512.
    sound.reportedBytes = 2048;   // DirectSound may round the size it was asked for
    device.open();
    // Drops what open logged, so the list below holds start's calls alone. Lock and Unlock come
    // before Play: the silence is in place before anything is heard.
    sound.log.clear();
    ASSERT_TRUE(device.start());
    EXPECT_EQ(sound.secondaryFlags, 0x18000u);
    EXPECT_EQ(device.bufferFrames, 512u);
    for (uint8_t byte : sound.secondary->memory) ASSERT_EQ(byte, 0);
    EXPECT_EQ(sound.log.calls(),
              (std::vector<std::string>{"CreateSoundBuffer", "GetCaps", "Lock", "Unlock", "Play looping"}));
}

TEST_F(DirectSoundDeviceTest, PositionIsThePlayCursorInFrames) {
    device.open();
    device.start();
    sound.playCursorBytes = 400;
    EXPECT_EQ(device.playPosition(), 100u);
}

TEST_F(DirectSoundDeviceTest, RegionEndingAtTheBufferEndIsWrittenInPlace) {
    device.open();
    device.start();
    // 156 + 100 is exactly 256: the region touches the end without wrapping. Its last frame holds
    // 1 + 99 = 100.
    Frame* region = writeRegion(156, 100, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(region), sound.secondary->memory.data() + 156 * 4);
    EXPECT_EQ(played(255), 100);
}

TEST_F(DirectSoundDeviceTest, WrappingRegionLandsSplitAtTheEndAndTheStart) {
    device.open();
    device.start();
    // 200 + 100 passes the end by 44 frames. The caller still fills one contiguous region, outside
    // the buffer; 1 to 56 then land in frames 200 to 255 and 57 to 100 in frames 0 to 43. Frame 44
    // must stay untouched.
    Frame* region = writeRegion(200, 100, 1);
    EXPECT_NE(reinterpret_cast<uint8_t*>(region), sound.secondary->memory.data() + 200 * 4);
    EXPECT_EQ(played(200), 1);
    EXPECT_EQ(played(255), 56);
    EXPECT_EQ(played(0), 57);
    EXPECT_EQ(played(43), 100);
    EXPECT_EQ(played(44), 0);
}

TEST_F(DirectSoundDeviceTest, LostBufferIsRestoredAndOnlyThatWriteIsDropped) {
    device.open();
    device.start();
    // The first write finds the buffer lost and is dropped, so frame 10 still reads 0. The same
    // write then lands without a restart.
    sound.secondary->lost = true;
    writeRegion(10, 20, 7);
    EXPECT_EQ(sound.log.count("Restore"), 1u);
    EXPECT_EQ(played(10), 0);
    writeRegion(10, 20, 7);
    EXPECT_EQ(played(10), 7);
}

TEST_F(DirectSoundDeviceTest, StopReleasesThePlayBufferAndCloseTheRest) {
    device.open();
    device.start();
    device.stop();
    EXPECT_EQ(sound.secondary, nullptr);
    device.close();
    EXPECT_EQ(sound.primary, nullptr);
    EXPECT_EQ(sound.log.count("DirectSound Release"), 1u);
    EXPECT_EQ(sound.log.count("unload"), 1u);
}

TEST_F(DirectSoundDeviceTest, EmptyBufferSizeGetsTheDefaultBuffer) {
    applied.bufferSize = 0;
    device.open();
    device.start();
    EXPECT_EQ(device.bufferFrames, 16384u);
    EXPECT_EQ(sound.secondary->memory.size(), 65536u);
}

// After a failed step the device keeps working for the Mixer without touching
// any DirectSound object that does not exist.
TEST(DirectSoundDeviceFailure, EachFailedStepLeavesAUsableDevice) {
    struct Case {
        const char* step;
        bool opens, starts;
    };
    // From SetCooperativeLevel to primary GetCaps, open reports failure but start can still make a
    // play buffer. In the last row it is the other way round.
    const Case cases[] = {{"load", false, false},
                          {"DirectSoundCreate", false, false},
                          {"SetCooperativeLevel", false, true},
                          {"CreateSoundBuffer primary", false, true},
                          {"SetFormat", false, true},
                          {"primary GetCaps", false, true},
                          {"CreateSoundBuffer", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        FakeDirectSound sound;
        sound.failAt = c.step;
        AppliedSettings applied;
        applied.bufferSize = 1;
        const bool created = std::string(c.step) != "load" && std::string(c.step) != "DirectSoundCreate";
        {
            // The inner block ends the device's life before the final counts, so they take in its
            // destructor as well as close and would show a second release.
            DirectSoundDevice device(sound, applied, nullptr);
            EXPECT_EQ(device.open(), c.opens);
            EXPECT_EQ(device.start(), c.starts);
            if (!created) {
                EXPECT_EQ(sound.log.count("CreateSoundBuffer"), 0u);
            }
            if (!c.starts) {
                EXPECT_EQ(device.bufferFrames, 256u);
                EXPECT_EQ(device.playPosition(), 0u);
                // 200 + 256 runs past the 256 frames, so this is a wrapping region of full length,
                // and the write below touches its last frame.
                Frame* region = device.lockRegion(200, 256);
                ASSERT_NE(region, nullptr);
                region[255] = Frame{1, 1};
                device.commitRegion();
                EXPECT_EQ(sound.log.count("Lock"), 0u);
            }
            device.stop();
            device.close();
        }
        EXPECT_EQ(sound.log.count("DirectSound Release"), created ? 1u : 0u);
        // A failed DirectSoundCreate leaves a loaded library behind, which must still be unloaded
        // although there is no object to release.
        EXPECT_EQ(sound.log.count("unload"), std::string(c.step) == "load" ? 0u : 1u);
    }
}

} // namespace
} // namespace quorvel
