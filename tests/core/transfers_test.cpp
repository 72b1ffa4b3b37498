/*
 * Moves words between the host and sound RAM by each route, single DMA words, DMA blocks and the
 * data port's queue, and checks what follows from it. The routes share one transfer address, a
 * byte address that steps by two and wraps to 0 at 0x80000. IRQ hits, decode cache validity and
 * the transfer mode bits are observed as it moves. A test builds a fresh chip, places the address,
 * runs a route and inspects RAM, registers and counters. Address registers count units of 8 bytes,
 * so 0x0100 stands for byte 0x800.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/registers.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;

// Sets the field directly because the register counts in units of 8 bytes and could not express
// 0x7FE or an odd address. The register's mirror is not updated by this.
void setTransferAddress(TestChip& chip, uint32_t byteAddress) { chip.spu->transferAddress = static_cast<int32_t>(byteAddress); }

// The count is cleared last, so that a hit raised by these register writes cannot leak into a
// test's own count. The address write is wrapped in a capture to keep its output out of the test
// log.
void armIrqAt(TestChip& chip, uint16_t irqAddress) {
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUirqAddr), irqAddress);
    testing::internal::GetCapturedStdout();
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    chip.spu->irqHits = 0;
}

TEST(DataPort, ThirtyThreeWordsThenAManualWriteStoreTheFirst32) {
    TestChip chip;
    chip.write(address(kTransferAddress), 0x0200);   // byte 0x1000
    // The queue holds 32 words; the 33rd is dropped and does not push out the first.
    for (uint16_t w = 1; w <= 33; ++w) chip.write(address(kDataPort), w);
    EXPECT_EQ(chip.spu->fifoCount, 32);
    EXPECT_EQ(chip.ramWord(0x1000), 0);   // nothing lands before the flush
    chip.write(address(H_SPUctrl), 0x0010);
    for (uint16_t w = 1; w <= 32; ++w) EXPECT_EQ(chip.ramWord(0x1000 + 2u * (w - 1)), w);
    // The 32 words fill 0x40 bytes, 0x1000 to 0x103F. The dropped word would have landed at
    // 0x1040, which is also where the address stops.
    EXPECT_EQ(chip.ramWord(0x1040), 0);
    EXPECT_EQ(chip.spu->transferAddress, 0x1040);
    EXPECT_EQ(chip.spu->fifoCount, 0);
}

TEST(DataPort, OtherTransferModesLeaveTheFifoQueued) {
    TestChip chip;
    chip.write(address(kDataPort), 0xAAAA);
    // Bits 4 and 5 hold the transfer mode. These values give modes 0, 2, 3 and 0, and only mode 1,
    // 0x0010, flushes the queue.
    for (uint16_t control : {0x0000, 0x0020, 0x0030, 0x00C0}) chip.write(address(H_SPUctrl), control);
    EXPECT_EQ(chip.spu->fifoCount, 1);
    EXPECT_EQ(chip.ramWord(0), 0);
}

TEST(DmaMem, WrapsFromTheEndOfSoundRamToItsStart) {
    TestChip chip;
    setTransferAddress(chip, 0x7FFFE);
    const uint16_t words[2] = {0x1234, 0xABCD};
    chip.spu->writeDmaMem(words, 2);
    EXPECT_EQ(chip.ramWord(0x7FFFE), 0x1234);
    EXPECT_EQ(chip.ramWord(0x00000), 0xABCD);
    // The first word moves the address from 0x7FFFE to 0x80000, which wraps to 0; the second moves
    // it on to 2.
    EXPECT_EQ(chip.spu->transferAddress, 2);
    EXPECT_EQ(chip.spu->soundRam[0x7FFFE], 0x34);   // little-endian
    EXPECT_EQ(chip.spu->soundRam[0x7FFFF], 0x12);
}

TEST(DmaMem, OddTransferAddressAccessesTheEvenWord) {
    TestChip chip;
    setTransferAddress(chip, 0x101);
    chip.spu->writeDma(0xBEEF);
    EXPECT_EQ(chip.ramWord(0x100), 0xBEEF);
    // The low bit is ignored when RAM is accessed but kept in the address, so 0x101 steps to 0x103
    // and not to 0x102.
    EXPECT_EQ(chip.spu->transferAddress, 0x103);
    setTransferAddress(chip, 0x101);
    EXPECT_EQ(chip.spu->readDma(), 0xBEEF);
}

TEST(DmaMem, ReadBackInOrderWithOneLogLinePerCall) {
    TestChip chip;
    const uint16_t words[3] = {7, 8, 9};
    setTransferAddress(chip, 0x800);
    chip.spu->writeDmaMem(words, 3);
    uint16_t back[3] = {};
    setTransferAddress(chip, 0x800);
    testing::internal::CaptureStdout();
    // The log line gives the address before the transfer and the size in bytes, so 3 words print
    // as 6. The empty read still logs, from 0x806 where the first one stopped.
    chip.spu->readDmaMem(back, 3);
    chip.spu->readDmaMem(back, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPU::readDMAMemory addr=000800, size=000006\n"
              "SPU::readDMAMemory addr=000806, size=000000\n");
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], 8);
    EXPECT_EQ(back[2], 9);
}

TEST(DmaMem, CountZeroOrNegativeMovesNothingButEndsTheTransferMode) {
    TestChip chip;
    setTransferAddress(chip, 0x400);
    chip.write(address(H_SPUctrl), 0x0030);
    uint16_t words[2] = {0x1111, 0x2222};
    // The count is signed and a negative one acts like zero: no word is copied and the address
    // stays, yet the mode bits of 0x0030 are cleared by the end.
    chip.spu->writeDmaMem(words, 0);
    chip.spu->writeDmaMem(words, -5);
    testing::internal::CaptureStdout();
    chip.spu->readDmaMem(words, -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chip.spu->transferAddress, 0x400);
    EXPECT_EQ(chip.ramWord(0x400), 0);
    EXPECT_EQ(words[0], 0x1111);
    EXPECT_EQ(chip.spu->control, 0);
}

TEST(DmaMem, BlockTransfersClearTheModeButTheMirrorKeepsIt) {
    TestChip chip;
    chip.write(address(H_SPUctrl), 0x0020);
    const uint16_t word = 5;
    chip.spu->writeDma(word);
    EXPECT_EQ(chip.spu->control, 0x0020);   // single words leave it
    chip.spu->writeDmaMem(&word, 1);
    EXPECT_EQ(chip.read(address(kStatus)), 0x0000);
    EXPECT_EQ(chip.read(address(H_SPUctrl)), 0x0000);
    // A block transfer clears the mode in the live control value only. The mirror still holds what
    // the host last wrote to the register.
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(H_SPUctrl)], 0x0020);

    // The same for the reads.
    chip.write(address(H_SPUctrl), 0x0030);
    chip.spu->readDma();
    EXPECT_EQ(chip.spu->control, 0x0030);
    uint16_t back = 0;
    testing::internal::CaptureStdout();
    chip.spu->readDmaMem(&back, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chip.spu->control, 0x0000);
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(H_SPUctrl)], 0x0030);
}

using TransferPath = std::function<void(TestChip&)>;

// One route run from one start address. With the IRQ at byte 0x800, a word stored at 0x7FE ends at
// 0x800 and hits, while one stored at 0x800 ends at 0x802 and does not.
struct IrqStepCase {
    const char* name;
    TransferPath step;
    uint32_t start;
    int32_t hits;
};

class TransferIrq : public testing::TestWithParam<IrqStepCase> {};

// The hit belongs to the word whose end reaches the IRQ address.
TEST_P(TransferIrq, CountsTheWordThatEndsAtTheIrqAddress) {
    const IrqStepCase& c = GetParam();
    TestChip chip;
    armIrqAt(chip, 0x0100);
    setTransferAddress(chip, c.start);
    c.step(chip);
    EXPECT_EQ(chip.spu->irqHits, c.hits);
}

const TransferPath kStore = [](TestChip& chip) { chip.spu->writeDma(1); };
const TransferPath kLoad = [](TestChip& chip) { chip.spu->readDma(); };
const TransferPath kBlockStore = [](TestChip& chip) {
    const uint16_t w = 1;
    chip.spu->writeDmaMem(&w, 1);
};
const TransferPath kBlockLoad = [](TestChip& chip) {
    uint16_t w;
    testing::internal::CaptureStdout();
    chip.spu->readDmaMem(&w, 1);
    testing::internal::GetCapturedStdout();
};
const TransferPath kFifo = [](TestChip& chip) {
    chip.write(address(kDataPort), 1);
    // 0x0050 is mode 1 plus the IRQ enable, bit 6. Writing 0x0010 alone would flush the queue with
    // the IRQ switched off.
    chip.write(address(H_SPUctrl), 0x0050);
};

INSTANTIATE_TEST_SUITE_P(
    Paths, TransferIrq,
    testing::Values(IrqStepCase{"StoreBefore", kStore, 0x7FE, 1}, IrqStepCase{"StoreAt", kStore, 0x800, 0},
                    IrqStepCase{"LoadBefore", kLoad, 0x7FE, 1}, IrqStepCase{"LoadAt", kLoad, 0x800, 0},
                    IrqStepCase{"BlockStoreBefore", kBlockStore, 0x7FE, 1},
                    IrqStepCase{"BlockStoreAt", kBlockStore, 0x800, 0},
                    IrqStepCase{"BlockLoadBefore", kBlockLoad, 0x7FE, 1},
                    IrqStepCase{"FifoBefore", kFifo, 0x7FE, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferIrq, NoHitsWhileTheFlagIsPendingOrTheIrqIsDisabled) {
    TestChip chip;
    armIrqAt(chip, 0x0100);
    // Each half blocks the hit by one condition alone: first a pending flag with the IRQ enabled,
    // then a clear flag with it disabled. The address is set again because the first store moved
    // it past the IRQ address.
    chip.spu->irqFlag = 1;
    setTransferAddress(chip, 0x7FE);
    chip.spu->writeDma(1);
    chip.spu->irqFlag = 0;
    chip.spu->irqEnable = 0;
    setTransferAddress(chip, 0x7FE);
    chip.spu->writeDma(1);
    EXPECT_EQ(chip.spu->irqHits, 0);
}

TEST(TransferIrq, WrapToZeroMeetsIrqAddressZero) {
    TestChip chip;
    armIrqAt(chip, 0x0000);
    setTransferAddress(chip, 0x7FFFE);
    // The comparison uses the wrapped address: 0x7FFFE plus 2 becomes 0, which equals the IRQ
    // address.
    chip.spu->writeDma(1);
    EXPECT_EQ(chip.spu->irqHits, 1);
}

TEST(DecodeCacheInvalidation, EveryHostStoreInvalidatesItsBlock) {
    TestChip chip;
    chip.applied.cacheVagDecode = 1;
    chip.putBlock(0x0100, 0, 0, 0, int8_t{1});
    chip.write(voiceAddress(0, kStartAddress), 0x0100);
    chip.write(address(kKeyOnLow), 1);
    // The cache is indexed by 16-byte block: register value 0x0100 is byte 0x800, and 0x800 / 16
    // is 0x80. Nibble 1 at shift 0 decodes to 1 << 12, or 4096.
    ASSERT_TRUE(chip.cache->valid(0x80));
    EXPECT_EQ(chip.spu->voices[0].block.slots[1], 4096);

    // A DMA word into the block: the next key on decodes the new contents.
    setTransferAddress(chip, 0x802);
    // 0x802 is the first data word, after the block's two header bytes, so shift and filter stay
    // the same and only the nibbles change.
    chip.spu->writeDma(0x3333);   // samples 0-3 become nibble 3
    EXPECT_FALSE(chip.cache->valid(0x80));
    chip.write(voiceAddress(1, kStartAddress), 0x0100);
    chip.write(address(kKeyOnLow), 2);
    EXPECT_EQ(chip.spu->voices[1].block.slots[1], 3 * 4096);
    EXPECT_TRUE(chip.cache->valid(0x80));

    // The data port's flush invalidates too, at the last byte of the block.
    setTransferAddress(chip, 0x80E);
    chip.write(address(kDataPort), 0);
    // The word queued for 0x80E is stored by this write, not by the data port write before it, so
    // this is where the block becomes stale.
    chip.write(address(H_SPUctrl), 0x0010);
    EXPECT_FALSE(chip.cache->valid(0x80));
}

// A start address and queue length with the expected answer. The rows at 0x802 and 0x804 show that
// neither 2-byte nor 4-byte alignment is enough.
struct ReadyCase {
    uint32_t transfer;
    int32_t fifo;
    bool ready;
};

class TransferReady : public testing::TestWithParam<ReadyCase> {};

TEST_P(TransferReady, NeedsAnEmptyFifoAndAnAlignedAddress) {
    TestChip chip;
    setTransferAddress(chip, GetParam().transfer);
    chip.spu->fifoCount = GetParam().fifo;
    EXPECT_EQ(chip.spu->transferReady(), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferReady,
                         testing::Values(ReadyCase{0x800, 0, true}, ReadyCase{0x0, 0, true},
                                         ReadyCase{0x802, 0, false}, ReadyCase{0x804, 0, false},
                                         ReadyCase{0x800, 1, false}));

TEST(TransferNormalisation, AlignsTheAddressAndEndsTheTransferMode) {
    TestChip chip;
    armIrqAt(chip, 0x0101);
    chip.write(address(kDataPort), 0x7777);
    chip.write(address(H_SPUctrl), 0x01F4);   // mode 3, IRQ, reverb, CD reverb, noise bits
    setTransferAddress(chip, 0x80E);
    chip.spu->irqHits = 0;
    // Rounds the address down to 8 bytes, 0x80E to 0x808, which is register value 0x0101 and also
    // the armed IRQ address. Clearing mode bits 4 and 5 turns 0x01F4 into 0x01C4, and unlike a
    // block transfer this updates the mirror too.
    chip.spu->normaliseTransfer();
    EXPECT_EQ(chip.spu->transferAddress, 0x808);
    // Once for the aligned address, once more as the kept bit 6 re-tests it.
    EXPECT_EQ(chip.spu->irqHits, 2);
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(kTransferAddress)], 0x0101);
    EXPECT_EQ(chip.spu->control, 0x01C4);
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(H_SPUctrl)], 0x01C4);
    EXPECT_EQ(chip.spu->output.reverb.masterEnable, 1);
    EXPECT_EQ(chip.spu->stream.cdReverb, 1);
    EXPECT_EQ(chip.ctx.noise.noiseClock, 20);
    // The word queued before the call stays queued, so an aligned address alone does not make
    // transferReady() true.
    EXPECT_EQ(chip.spu->fifoCount, 1);   // never flushed here
}

} // namespace
} // namespace quorvel
