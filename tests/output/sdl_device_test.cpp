/*
 * Drives SdlDevice through open, start, writing, callback, stop and close against a fake SDL, with
 * the test acting as the audio thread and a fake clock as time. Frames go in through lockRegion
 * and commitRegion and come out in the callback's stream, which also moves the play position. The
 * last part checks SdlLibrary, which finds the entry points through a loader, with entries or the
 * whole library taken away.
 */
#include <gtest/gtest.h>

#include "output/output_fakes.h"
#include "output/sdl_device.h"
#include "platform/library_loader.h"
#include "platform/sdl_library.h"
#include "support/fake_time.h"

namespace quorvel {
namespace {

using test::FakeSdl;
using test::FakeTime;

class SdlDeviceTest : public ::testing::Test {
protected:
    // This body runs after the device member is built, so the size reaches the device only because
    // it reads the settings later. The members the device is given must stay declared before it.
    SdlDeviceTest() { applied.bufferSize = 1; }   // 256 frames

    FakeSdl sdl;
    FakeTime time;
    AppliedSettings applied;
    SdlDevice device{sdl, applied, time};
};

TEST_F(SdlDeviceTest, OpenClosesAudioLeftOpenAndAsksForTheOutputFormat) {
    sdl.status = sdl::kPlaying;
    EXPECT_TRUE(device.open());
    // The plain "SDL_OpenAudio" entry also shows that no obtained spec was passed.
    EXPECT_EQ(sdl.log.calls(), (std::vector<std::string>{"SDL_Init 16", "SDL_CloseAudio", "SDL_OpenAudio"}));
    EXPECT_EQ(sdl.spec.freq, 44100);
    EXPECT_EQ(sdl.spec.format, 0x8010);
    EXPECT_EQ(sdl.spec.channels, 2);
    EXPECT_EQ(sdl.spec.samples, 2048);
    // The callback is static and finds its device through userdata.
    EXPECT_EQ(sdl.spec.userdata, &device);
}

TEST_F(SdlDeviceTest, CallbackPlaysWhatWasCommittedAndMovesThePosition) {
    device.open();
    ASSERT_TRUE(device.start());
    EXPECT_EQ(device.playPosition(), 32u);   // readCursor starts an eighth in
    // Written right at the play position, so the next callback reads exactly these frames.
    Frame* region = device.lockRegion(32, 10);
    for (int i = 0; i < 10; ++i) region[i] = Frame{int16_t(100 + i), int16_t(-i)};
    device.commitRegion();

    // 40 bytes are 10 frames of 4 bytes, which takes the position from 32 to 42.
    uint8_t stream[40] = {};
    sdl.runCallback(stream, sizeof stream);
    Frame first;
    std::memcpy(&first, stream, 4);
    EXPECT_EQ(first.left, 100);
    EXPECT_EQ(sdl.mixedVolume, 128);
    EXPECT_EQ(device.playPosition(), 42u);
}

TEST_F(SdlDeviceTest, CallbackAskingForMoreThanTheBufferGetsOneBufferAndSilenceBehind) {
    device.open();
    device.start();
    // 1000 frames are asked of a loop of 256: 1024 bytes are mixed, and the cursor goes once round
    // from 32 back to 32. The stream is zeroed here, so any frame written behind them would show.
    std::vector<uint8_t> stream(4 * 1000, 0);
    sdl.runCallback(stream.data(), int(stream.size()));
    EXPECT_EQ(sdl.mixedBytes, 256u * 4u);
    EXPECT_EQ(device.playPosition(), 32u);   // a whole loop later
    for (size_t i = 256 * 4; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0) << i;
}

TEST_F(SdlDeviceTest, CallbackWithoutARingLeavesSilenceAndSaysSo) {
    device.open();   // opened, not started: no ring
    uint8_t stream[16] = {};
    ::testing::internal::CaptureStdout();
    sdl.runCallback(stream, sizeof stream);
    // Null userdata gives the same message as a device without a ring, so the line is expected
    // twice.
    SdlDevice::audioCallback(nullptr, stream, sizeof stream);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "pdsbs or pdsbs->lpesb: NULL\npdsbs or pdsbs->lpesb: NULL\n");
    for (uint8_t byte : stream) EXPECT_EQ(byte, 0);
}

TEST_F(SdlDeviceTest, RegionsAreWrittenUnderTheAudioLockAndStopPausesFirst) {
    device.open();
    device.start();
    // Drops the entries of open and start. The first lock pair then belongs to the region, held
    // from lockRegion to commitRegion, and the second to stop, after the pause.
    sdl.log.clear();
    device.lockRegion(0, 4);
    device.commitRegion();
    device.stop();
    EXPECT_EQ(sdl.log.calls(), (std::vector<std::string>{"SDL_LockAudio", "SDL_UnlockAudio", "SDL_PauseAudio 1",
                                                         "SDL_LockAudio", "SDL_UnlockAudio"}));
    EXPECT_EQ(device.playPosition(), 0u);
    EXPECT_TRUE(device.close());
}

TEST_F(SdlDeviceTest, WithoutTheLibraryItSaysSoAndKeepsWallClockTime) {
    sdl.present = false;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(device.open());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SPU: SDL.dll load error.\nSPU: AudioDevice Disabled.\n");
    EXPECT_FALSE(device.start());
    EXPECT_EQ(device.bufferFrames, 256u);
    time.now += 1000;
    // 1000 ms at 44100 Hz are 44100 frames, which is frame 68 of a 256-frame loop.
    EXPECT_EQ(device.playPosition(), 44100u % 256u);
    // Frames 250 to 259 pass the loop's end by 4, so index 9 checks that the region stays writable
    // there without SDL.
    device.lockRegion(250, 10)[9] = Frame{1, 1};
    device.commitRegion();
    EXPECT_TRUE(device.stop());
    EXPECT_FALSE(device.close());
    EXPECT_TRUE(sdl.log.calls().empty());
}

// A loader with SDL's entry points, minus the ones a test takes away.
class FakeLoader final : public LibraryLoader {
public:
    void* load(const char* name) override {
        loaded = name;
        return present ? this : nullptr;
    }
    void* symbol(void*, const char* name) override {
        // Every entry gets the same address; it only has to be non-null, as the test never calls
        // through it.
        return std::string(name) == missing ? nullptr : reinterpret_cast<void*>(&dummy);
    }
    void unload(void*) override { ++unloads; }

    static void dummy() {}
    bool present = true;
    std::string missing;
    std::string loaded;
    int unloads = 0;
};

TEST(SdlLibrary, LoadsSdlByItsWindowsNameAndCountsAMissingEntryAsMissing) {
    FakeLoader loader;
    SdlLibrary library(loader);
    EXPECT_TRUE(library.load());
    EXPECT_EQ(loader.loaded, "SDL.dll");
    EXPECT_EQ(library.failure(), "");
    library.unload();

    loader.missing = "SDL_MixAudio";
    EXPECT_FALSE(library.load());
    // One unload is the explicit one above; the other comes from the failed load, which gives the
    // library back when an entry is missing.
    EXPECT_EQ(loader.unloads, 2);
    EXPECT_EQ(library.failure(), "SDL.dll has no SDL_MixAudio");

    loader.present = false;
    EXPECT_FALSE(library.load());
    EXPECT_EQ(library.failure(), "SDL.dll cannot be loaded");   // the loader's words
}

} // namespace
} // namespace quorvel
