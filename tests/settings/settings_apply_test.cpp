/*
 * Checks how the settings record becomes the values the plug-in runs on. The tests edit fields of
 * a Settings object, call apply or applyAtInit, and compare the AppliedSettings that was filled
 * in. Plain fields are copied as they stand, while the fine-tune factor is computed and the async
 * mode and XA wait depend on the clock method. The two objects stay separate between calls, so an
 * edit shows up in the running values only after another apply.
 */
#include <gtest/gtest.h>

#include <climits>

#include "config_home.h"
#include "platform/posix/file_config_store.h"
#include "settings/settings.h"

namespace quorvel {
namespace {

// apply never touches the store; a store in a private home keeps it that way.
class SettingsApply : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the private home is there
    // before the store and outlasts both it and the settings.
    ConfigHome home;
    FileConfigStore store;
    Settings settings{store};
    AppliedSettings applied;
};

// The factor is cut, not rounded: -120 gives 32767 / 2 = 16383.5 and must read 16383, and 1 gives
// about 32956.8 and must read 32956.
TEST_F(SettingsApply, FinetuneFactorIsTwoToTheFinetuneOver120Times32767Truncated) {
    const struct {
        int32_t finetune;
        int32_t factor;
    } cases[] = {
        {0, 32767}, {120, 65534}, {-120, 16383}, {360, 262136}, {-360, 4095}, {1, 32956},
        {1920, 2147418112},       // 2^16 x 32767: the last factor that fits 32 bits
        {1921, INT32_MAX},        // beyond 32 bits: held at the top rather than undefined
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finetune);
        settings.Finetune = c.finetune;
        settings.apply(applied);
        EXPECT_EQ(applied.finetuneFactor, c.factor);
        // The fine-tune value itself passes through unlimited even where its factor is held at the
        // top.
        EXPECT_EQ(applied.finetune, c.finetune);
    }
}

// Methods 2 and 3 count as host driven, and -1 falls in with 0 and 1. From the same AsyncMode 2
// and wait 1, method 1 yields 0 and 1, method 3 yields 2 and 0.
TEST_F(SettingsApply, TheHostDrivenClockKeepsAsyncModeAndDropsTheXaWait) {
    const struct {
        int32_t audioOutMethod;
        int32_t asyncMode;
        int32_t xaWait;
    } cases[] = {
        {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 2, 0}, {3, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audioOutMethod);
        settings.AudioOutMethod = c.audioOutMethod;
        settings.AsyncMode = 2;
        settings.WaitForXABufferIsFree = 1;
        settings.apply(applied);
        EXPECT_EQ(applied.asyncMode, c.asyncMode);
        EXPECT_EQ(applied.xaWait, c.xaWait);
    }
}

// The expected values all differ, so two fields swapped in apply would show. AsyncMode 2 arrives
// as 0 because method 1 is not host driven.
TEST_F(SettingsApply, EveryRunningValueComesFromItsOwnField) {
    settings.AudioDevice = 2;
    settings.SoundBufferSize = 999;
    settings.AudioOutMethod = 1;
    settings.AsyncMode = 2;
    settings.WaitForXABufferIsFree = 7;
    settings.CacheVagDecode = 3;
    settings.Finetune = 120;
    settings.ReverbType = 9;
    settings.RecOpt = 63;
    settings.SPUIRQWaitCPUAction = 5;
    settings.SPUIRQForceInterruptFlag7 = 6;

    settings.apply(applied);

    EXPECT_EQ(applied.outputDevice, 2);
    EXPECT_EQ(applied.bufferSize, 999);
    EXPECT_EQ(applied.asyncMode, 0);
    EXPECT_EQ(applied.xaWait, 7);
    EXPECT_EQ(applied.cacheVagDecode, 3);
    EXPECT_EQ(applied.finetune, 120);
    EXPECT_EQ(applied.finetuneFactor, 65534);
    EXPECT_EQ(applied.reverbType, 9);
    EXPECT_EQ(applied.recOpt, 63);
    EXPECT_EQ(applied.waitForCpu, 5);
    EXPECT_EQ(applied.forceFlag7, 6);
}

TEST_F(SettingsApply, TheDefaultsApplyAsTheirRunningValues) {
    settings.apply(applied);

    EXPECT_EQ(applied.outputDevice, 0);
    EXPECT_EQ(applied.bufferSize, 64);
    EXPECT_EQ(applied.asyncMode, 0);
    EXPECT_EQ(applied.xaWait, 1);
    EXPECT_EQ(applied.cacheVagDecode, 0);
    EXPECT_EQ(applied.finetuneFactor, 32767);
    EXPECT_EQ(applied.reverbType, 4);
    EXPECT_EQ(applied.recOpt, 5);
}

// The wait is 1 by default and the CPU wait is set to 1 here, so both zeros come from applyAtInit;
// the reverb type shows that other fields still pass.
TEST_F(SettingsApply, TheInitApplyHoldsXaWaitAndWaitForCpuOffUntilTheNextApply) {
    settings.SPUIRQWaitCPUAction = 1;
    settings.ReverbType = 2;

    settings.applyAtInit(applied);
    EXPECT_EQ(applied.xaWait, 0);
    EXPECT_EQ(applied.waitForCpu, 0);
    EXPECT_EQ(applied.reverbType, 2);

    settings.apply(applied);
    EXPECT_EQ(applied.xaWait, 1);
    EXPECT_EQ(applied.waitForCpu, 1);
}

TEST_F(SettingsApply, AChangeReachesTheRunningValuesOnlyAtTheNextApply) {
    settings.apply(applied);
    settings.ReverbType = 1;
    settings.RecOpt = 0;
    settings.CacheVagDecode = 1;
    EXPECT_EQ(applied.reverbType, 4);
    EXPECT_EQ(applied.recOpt, 5);
    EXPECT_EQ(applied.cacheVagDecode, 0);

    settings.apply(applied);
    EXPECT_EQ(applied.reverbType, 1);
    EXPECT_EQ(applied.recOpt, 0);
    EXPECT_EQ(applied.cacheVagDecode, 1);
}

// The first load finds no file and creates one with the defaults, which gives the second load a
// stored 4 to bring back.
TEST_F(SettingsApply, LoadReplacesUnsavedChangesWithTheStoredRecord) {
    settings.load();
    settings.ReverbType = 0;   // as the realtime window would, without saving

    settings.load();
    settings.apply(applied);

    EXPECT_EQ(applied.reverbType, 4);
}

} // namespace
} // namespace quorvel
