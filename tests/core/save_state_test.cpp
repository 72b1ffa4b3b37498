#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/registers.h"
#include "core/save_state.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;
using Layout = SaveStateLayout;

std::vector<uint8_t> saveOf(const SPU& spu) {
    std::vector<uint8_t> record(Layout::kRecordBytes, 0);
    writeStateHeader(record.data());
    saveChipState(spu, record.data());
    return record;
}

void restoreQuietly(SPU& spu, const uint8_t* record) {
    testing::internal::CaptureStdout();
    restoreChipState(spu, record);
    testing::internal::GetCapturedStdout();
}

void putLe32(std::vector<uint8_t>& record, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Voices 3 and 17 keyed on over looping blocks, voice 4 left idle with a
// level in its envelope register, and a spread of global registers.
void playSomething(TestChip& chip) {
    chip.putBlock(0x0100, 1, 4, 0, int8_t{5});
    chip.putBlock(0x0102, 0, 2, 3, int8_t{-3});
    chip.putBlock(0x0200, 2, 6, 6, int8_t{7});
    testing::internal::CaptureStdout();
    chip.write(voiceAddress(3, kVolumeLeft), 0x3000);
    chip.write(voiceAddress(3, kPitch), 0x1000);
    chip.write(voiceAddress(3, kStartAddress), 0x0100);
    chip.write(voiceAddress(3, kAdsr1), 0x7F0F);
    chip.write(voiceAddress(17, kPitch), 0x0800);
    chip.write(voiceAddress(17, kStartAddress), 0x0201);
    chip.write(voiceAddress(4, kEnvelopeLevel), 0x1234);
    chip.write(address(kMainVolumeLeft), 0x3FFF);
    chip.write(address(kReverbVolumeLeft), 0x9234);
    chip.write(address(kReverbOnLow), 0x0008);
    chip.write(address(H_SPUirqAddr), 0x0300);
    chip.write(address(kTransferAddress), 0x0400);
    chip.write(address(H_SPUctrl), 0x00C4);
    chip.write(address(kCdVolumeLeft), 0x8000);
    chip.write(address(reverbOffset(reverb_reg::reflectionVolume)), 0x1111);
    chip.write(address(kKeyOnLow), 0x0008);
    chip.write(address(kKeyOnHigh), 0x0002);
    testing::internal::GetCapturedStdout();
    for (int sample = 0; sample < 200; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
}

TEST(SaveState, RestoreIntoAFreshChipGivesTheSameRamMirrorAndDecodedRegisters) {
    TestChip original;
    playSomething(original);
    const std::vector<uint8_t> record = saveOf(*original.spu);

    TestChip restored;
    testing::internal::CaptureStdout();
    restoreChipState(*restored.spu, record.data());
    const std::string log = testing::internal::GetCapturedStdout();

    const SPU& a = *original.spu;
    const SPU& b = *restored.spu;
    EXPECT_EQ(std::memcmp(a.soundRam, b.soundRam, SPU::kRamBytes), 0);
    EXPECT_TRUE(std::equal(a.mirror, a.mirror + SPU::kSavedMirrorEntries, b.mirror));
    EXPECT_NE(log.find("SPU::writeRegister H_SPUirqAddr value=0300 (00001800)\n"), std::string::npos);
    EXPECT_EQ(b.control, 0x00C4);
    EXPECT_EQ(b.irqEnable, 1);
    EXPECT_EQ(restored.ctx.irqAddress, 0x0300);
    EXPECT_EQ(b.transferAddress, 0x2000);
    EXPECT_EQ(b.fifoCount, 0);
    EXPECT_EQ(b.output.reverbVolumeL, 0x1234);
    EXPECT_EQ(b.output.mainVolumeLeft.currentVolume, a.output.mainVolumeLeft.currentVolume);
    EXPECT_EQ(b.stream.cdVolumeLeft, -32768);
    EXPECT_EQ(b.stream.cdReverb, 1);
    EXPECT_EQ(b.voices[3].reverb, 1);
    EXPECT_EQ(b.voices[4].envelope.stepper.level, 0x1234);
    EXPECT_EQ(b.voices[4].envelope.phase, kPhaseOff);
}

TEST(SaveState, RestoreRestartsTheVoicesOfTheLastKeyOnWrites) {
    TestChip chip;
    playSomething(chip);
    const std::vector<uint8_t> record = saveOf(*chip.spu);
    for (int sample = 0; sample < 500; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
    chip.spu->voices[5].envelope.phase = kPhaseSustain;  // a voice the replay does not key

    restoreQuietly(*chip.spu, record.data());

    for (int n : {3, 17}) {
        const Voice& v = chip.spu->voices[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(v.envelope.phase, kPhaseAttack);
        EXPECT_EQ(v.envelope.stepper.level, 0);
        EXPECT_EQ(v.position, 4096);
        EXPECT_EQ(v.currentBlock, v.startAddress & ~1);
    }
    EXPECT_EQ(chip.spu->voices[17].currentBlock, 0x0200);
    EXPECT_EQ(chip.spu->voices[5].envelope.phase, kPhaseSustain);
}

TEST(SaveState, RestoreDecodesFromTheRestoredRamNotFromStaleCacheEntries) {
    TestChip chip;
    chip.applied.cacheVagDecode = 1;
    playSomething(chip);
    std::vector<uint8_t> record = saveOf(*chip.spu);
    // The record's copy of voice 3's first block differs from the cached one.
    const size_t block = Layout::kSoundRam + 0x0100 * 8;
    for (size_t i = 2; i < 16; ++i) record[block + i] = 0x9C;
    // A block cached now, which the replay keys nothing on, must be dropped.
    chip.putBlock(0x0400, 1, 1, 0, int8_t{2});
    chip.spu->voices[6].startAddress = 0x0400;
    chip.spu->voices[6].keyOn(chip.ctx);
    ASSERT_TRUE(chip.cache->entry(0x0400 / 2).valid);

    restoreQuietly(*chip.spu, record.data());

    TestChip fresh;
    fresh.applied.cacheVagDecode = 1;
    restoreQuietly(*fresh.spu, record.data());
    const int32_t* got = chip.spu->voices[3].block.slots;
    const int32_t* want = fresh.spu->voices[3].block.slots;
    EXPECT_TRUE(std::equal(got + 1, got + DecodedBlock::kSlots, want + 1));
    EXPECT_EQ(chip.spu->voices[3].block.s1, fresh.spu->voices[3].block.s1);
    EXPECT_FALSE(chip.cache->entry(0x0400 / 2).valid);
}

TEST(SaveState, RestoreLeavesTheCountersCaptureAndStreamAlone) {
    TestChip chip;
    const std::vector<uint8_t> record = saveOf(*chip.spu);
    chip.spu->sampleCounter = 12345;
    chip.spu->captureOffset = 0x200;
    chip.spu->mirror[SPU::mirrorIndex(kVoiceVolumes + 0x10)] = 0xBEEF;

    restoreQuietly(*chip.spu, record.data());

    EXPECT_EQ(chip.spu->sampleCounter, 12345);
    EXPECT_EQ(chip.spu->captureOffset, 0x200);
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(kVoiceVolumes + 0x10)], 0xBEEF);
}

TEST(SaveState, HeaderTouchesOnlyTheTagVersionAndSize) {
    std::vector<uint8_t> record(Layout::kRecordBytes, 0xFF);
    writeStateHeader(record.data());
    const uint8_t header[16] = {'K', 'W', 'E', 'L', 'M', 0, 0xFF, 0xFF, 1, 0, 0, 0, 0x30, 0x86, 0x08, 0x00};
    EXPECT_EQ(std::memcmp(record.data(), header, sizeof header), 0);
    EXPECT_TRUE(std::all_of(record.begin() + 16, record.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(SaveState, PendingXaBlockFollowsTheSignedSampleCount) {
    struct Case {
        int32_t sampleCount;
        bool played;
    };
    const Case cases[] = {{0, true},     {4032, true},     {-1, true},       {INT_MIN, true},
                          {4033, false}, {8064, false},    {INT_MAX, false}, {0x7FFF0000, false}};
    std::vector<uint8_t> record(Layout::kRecordBytes, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleCount);
        putLe32(record, Layout::kXaSampleCount, c.sampleCount);
        uint8_t* block = pendingXaBlock(record.data());
        EXPECT_EQ(block, c.played ? record.data() + Layout::kXaBlock : nullptr);
    }
}

// Whatever the bytes, the restore and the playback that follows stay inside
// the chip's memory; the sanitizer build watches every access.
TEST(SaveState, AnyRecordRestoresToAChipThatStillPlays) {
    std::vector<std::vector<uint8_t>> records;
    records.emplace_back(Layout::kRecordBytes, 0xFF);
    records.emplace_back(Layout::kRecordBytes, 0x00);
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(Layout::kRecordBytes);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        records.push_back(std::move(bytes));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        TestChip chip;
        chip.applied.cacheVagDecode = static_cast<int32_t>(i & 1);
        restoreQuietly(*chip.spu, records[i].data());
        const SPU& spu = *chip.spu;
        EXPECT_GE(spu.transferAddress, 0);
        EXPECT_LE(spu.transferAddress, 0x7FFFF);
        EXPECT_EQ(spu.fifoCount, 0);
        for (int sample = 0; sample < 300; ++sample) {
            for (Voice& v : chip.spu->voices) v.step(chip.ctx);
        }
        for (const Voice& v : spu.voices) EXPECT_EQ(v.currentBlock & 1, 0);
        testing::internal::CaptureStdout();
        for (uint32_t offset = kWindowStart; offset < kVoiceVolumesEnd; offset += 2) chip.read(address(offset));
        testing::internal::GetCapturedStdout();
    }
}

} // namespace
} // namespace quorvel
