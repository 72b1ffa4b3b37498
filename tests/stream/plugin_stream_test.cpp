/*
 * Loads the built plug-in with dlopen and drives its XA and CD-DA entry points through raw
 * function pointers. The fixture resolves the symbols and runs SPUinit before each test, then
 * shuts down and unloads, so every test starts with a newly initialised stream. Results show only
 * in the sample count written back into the caller's block; the CD-DA calls are checked just by
 * returning.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "stream/xa_block.h"
#include "stream_fixtures.h"

namespace quorvel {
namespace {

// The stream exports of the built plug-in, reached as a Linux host reaches
// them. After SPUinit the XA wait is off, so no call here can wait.
class PluginStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings persistence must not touch the user's configuration.
        const std::filesystem::path config = std::filesystem::path(QUORVEL_BINARY_DIR) / "stream-test-config";
        std::filesystem::create_directories(config);
        // Set before the library is loaded and initialised, so that a lookup of the variable there
        // finds the test directory.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        playXa = reinterpret_cast<void (*)(void*)>(dlsym(handle, "SPUplayADPCMchannel"));
        playCdda = reinterpret_cast<void (*)(short*, int)>(dlsym(handle, "SPUplayCDDAchannel"));
        ASSERT_NE(playXa, nullptr);
        ASSERT_NE(playCdda, nullptr);
        auto init = reinterpret_cast<long (*)()>(dlsym(handle, "SPUinit"));
        ASSERT_NE(init, nullptr);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(init(), 0);
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the handle may still
        // be null here.
        if (!handle) return;
        if (auto shutdown = reinterpret_cast<long (*)()>(dlsym(handle, "SPUshutdown"))) shutdown();
        dlclose(handle);
    }

    void* handle = nullptr;
    void (*playXa)(void*) = nullptr;
    void (*playCdda)(short*, int) = nullptr;
};

TEST_F(PluginStream, FullSectorCountIsRewrittenInTheHostsBlock) {
    // 8064 is a byte count: at two bytes a sample it makes 2016 stereo frames or 4032 mono ones.
    auto stereo = test::makeXaBlock(37800, 1, 8064, 1000, -1000);
    playXa(stereo.get());
    EXPECT_EQ(stereo->sampleCount, 2016);
    auto mono = test::makeXaBlock(37800, 0, 8064, 1000);
    playXa(mono.get());
    EXPECT_EQ(mono->sampleCount, 4032);
}

TEST_F(PluginStream, BlockAtAnOddAddressIsReadAndRewrittenInPlace) {
    auto block = test::makeXaBlock(37800, 1, 8064, 1000, -1000);
    // The spare byte lets the block start at offset 1, off its natural alignment; hence the memcpy
    // to read the count back.
    std::vector<unsigned char> bytes(sizeof(XaBlock) + 1);
    std::memcpy(bytes.data() + 1, block.get(), sizeof(XaBlock));
    playXa(bytes.data() + 1);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 1 + offsetof(XaBlock, sampleCount), sizeof count);
    EXPECT_EQ(count, 2016);
}

TEST_F(PluginStream, BadInputsReturnWithoutHarm) {
    playXa(nullptr);
    // Rate, stereo flag, count. The 8064 row keeps its count because -1 is neither mono nor
    // stereo.
    const int32_t blocks[][3] = {
        {0, 1, 2016}, {37800, -1, 8064}, {37800, 7, 2016}, {-1, 0, 4032},
        {37800, 1, -5}, {37800, 1, INT_MAX}, {1, 0, 4032}, {INT_MAX, 1, 2016},
    };
    for (const auto& b : blocks) {
        auto block = test::makeXaBlock(b[0], b[1], b[2], 300, -300);
        playXa(block.get());
        EXPECT_EQ(block->sampleCount, b[2]);
    }

    playCdda(nullptr, 2352);
    const int counts[] = {0, -4, INT_MIN, 1, 2353, 2354, 292, 40000};
    for (const int count : counts) {
        // Counts are bytes, so odd ones round up: 2353 gets 1177 shorts, enough to cover the last
        // byte.
        std::vector<short> samples(count > 0 ? (count + 1) / 2 : 0, 500);
        playCdda(samples.data(), count);
    }
    std::vector<short> sector(1176, 700);
    playCdda(sector.data(), 2352);
}

} // namespace
} // namespace quorvel
