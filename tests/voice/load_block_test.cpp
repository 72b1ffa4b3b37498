/*
 * Enters ADPCM blocks through loadBlock and checks the samples, history and buffer a voice ends up
 * with, cache off and on. Blocks are addressed in 8-byte units, so 0x0100 and 0x0102 are
 * neighbours and appear in the cache as 0x80 and 0x81. The first block is flat and leaves 8192 as
 * history; the second is only that history fading, so its samples show whose history was used.
 */
#include <gtest/gtest.h>

#include "support/test_chip.h"
#include "voice/load_block.h"

namespace quorvel {
namespace {

using test::TestChip;

// Filter 1 continues from the history, so a block decodes differently after
// another block than after a key on.
struct LoadBlockChip : TestChip {
    LoadBlockChip() {
        putBlock(0x0100, 0, 0, 0, int8_t{2});   // 8192 throughout
        putBlock(0x0102, 1, 12, 0, int8_t{0});  // pure prediction from the history
    }
    Voice& voice(int n) { return spu->voices[n]; }
    void enter(Voice& v, int32_t block, bool keyOn) {
        v.currentBlock = block;
        loadBlock(v, ctx, keyOn);
    }
};

class LoadBlockModes : public testing::TestWithParam<int32_t> {};

TEST_P(LoadBlockModes, KeyOnStartsFromClearedHistory) {
    LoadBlockChip chip;
    chip.applied.cacheVagDecode = GetParam();
    Voice& v = chip.voice(0);
    v.block.s1 = 30000;
    v.block.s2 = 30000;
    chip.enter(v, 0x0102, true);
    // Had the old 30000 been kept, slot 1 would be (60 x 30000) >> 6 = 28125.
    EXPECT_EQ(v.block.slots[1], 0);
    EXPECT_EQ(v.block.s1, 0);
    EXPECT_EQ(v.block.s2, 0);
}

TEST_P(LoadBlockModes, NextBlockContinuesTheHistoryAndCarriesTheLastSampleIntoSlot0) {
    LoadBlockChip chip;
    chip.applied.cacheVagDecode = GetParam();
    Voice& v = chip.voice(0);
    chip.enter(v, 0x0100, true);
    chip.enter(v, 0x0102, false);
    EXPECT_EQ(v.block.slots[0], 8192);
    EXPECT_EQ(v.block.slots[1], (60 * 8192) >> 6);   // 7680
    EXPECT_EQ(v.block.slots[2], (60 * 7680) >> 6);   // 7200
    // Slots 1 to 28 hold the block's own samples, so s1 is the newest and s2 the one before it.
    EXPECT_EQ(v.block.s1, v.block.slots[28]);
    EXPECT_EQ(v.block.s2, v.block.slots[27]);
}

INSTANTIATE_TEST_SUITE_P(CacheOffAndOn, LoadBlockModes, testing::Values(0, 1));

TEST(LoadBlock, WithoutCacheEachVoiceDecodesIntoItsOwnBuffer) {
    LoadBlockChip chip;
    Voice& v = chip.voice(3);
    chip.enter(v, 0x0100, true);
    EXPECT_EQ(v.block.slots, v.block.own);
    EXPECT_FALSE(chip.cache->valid(0x80));
}

TEST(LoadBlock, CachedEntryIsSharedWithItsFirstHistory) {
    LoadBlockChip chip;
    chip.applied.cacheVagDecode = 1;
    Voice& first = chip.voice(0);
    chip.enter(first, 0x0100, true);
    chip.enter(first, 0x0102, false);
    DecodeCacheEntry& entry = chip.cache->entry(0x81);
    ASSERT_TRUE(chip.cache->valid(0x81));
    EXPECT_EQ(first.block.slots, entry.slots);
    EXPECT_EQ(entry.s1, first.block.s1);

    // A second voice arriving with another history hears the first decode.
    Voice& second = chip.voice(1);
    // Decoded afresh, this history would make slot 1 (60 x -5000) >> 6 = -4688, so the 7680
    // expected below has to come from the entry.
    second.block.s1 = -5000;
    second.block.s2 = 0;
    chip.enter(second, 0x0102, false);
    EXPECT_EQ(second.block.slots, entry.slots);
    EXPECT_EQ(second.block.slots[1], 7680);
    EXPECT_EQ(second.block.s1, entry.s1);
    EXPECT_EQ(second.block.s2, entry.s2);
    // Slot 0 is the last sample of the block the second voice left.
    EXPECT_EQ(entry.slots[0], second.block.own[28]);
}

TEST(LoadBlock, CachedBlockIgnoresRamChangesUntilInvalidated) {
    LoadBlockChip chip;
    chip.applied.cacheVagDecode = 1;
    Voice& v = chip.voice(0);
    chip.enter(v, 0x0100, true);
    chip.putBlock(0x0100, 0, 0, 0, int8_t{-1});   // as the Mixer's capture stores would
    chip.enter(v, 0x0100, true);
    EXPECT_EQ(v.block.slots[1], 8192);
    // Takes a byte address: 0x805 lies inside the block at 0x800, so entry 0x80 is dropped
    // although this is not the block's first byte.
    chip.cache->invalidate(0x0100 * 8 + 5);
    chip.enter(v, 0x0100, true);
    EXPECT_EQ(v.block.slots[1], -4096);
}

TEST(LoadBlock, SwitchingTheCacheOffMovesTheVoiceToItsOwnBuffer) {
    LoadBlockChip chip;
    chip.applied.cacheVagDecode = 1;
    Voice& v = chip.voice(0);
    chip.enter(v, 0x0100, true);
    chip.applied.cacheVagDecode = 0;
    chip.enter(v, 0x0102, false);
    EXPECT_EQ(v.block.slots, v.block.own);
    // The carried sample sits in the cache entry the voice is leaving, so it has to be read before
    // slots is pointed at own.
    EXPECT_EQ(v.block.own[0], 8192);
    EXPECT_EQ(v.block.own[1], 7680);
}

} // namespace
} // namespace quorvel
