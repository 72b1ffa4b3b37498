#pragma once
#include <cstddef>
#include <cstdint>

#include "core/spu.h"
#include "stream/xa_block.h"

namespace quorvel {

// The save-state record shared with the host: a 16-byte header, the saved
// part of the register mirror, sound RAM and an XA area that may carry one
// pending XaBlock. Little-endian; the host owns the memory.
struct SaveStateLayout {
    static constexpr size_t kTag = 0;
    static constexpr size_t kVersion = 8;
    static constexpr size_t kSize = 12;
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kMirror = 16;
    static constexpr size_t kMirrorBytes = SPU::kSavedMirrorEntries * 2;
    static constexpr size_t kSoundRam = kMirror + kMirrorBytes;
    static constexpr size_t kXaBlock = kSoundRam + SPU::kRamBytes;
    static constexpr size_t kXaSampleCount = kXaBlock + 12;
    static constexpr size_t kXaAreaBytes = 33824;
    static constexpr size_t kRecordBytes = kXaBlock + kXaAreaBytes;
    // The XA area's bytes behind its XaBlock, which the shared layout leaves
    // unused: this plug-in's snapshot of the running chip (core/chip_snapshot.h).
    static constexpr size_t kSnapshot = kXaBlock + sizeof(XaBlock);
    static constexpr size_t kSnapshotBytes = kRecordBytes - kSnapshot;

    static constexpr uint32_t kVersionValue = 1;
    // A pending block plays only when it fits a full mono sector.
    static constexpr int32_t kMaxReplayedSampleCount = XaBlock::kFullSectorBytes / 2;
};

static_assert(SaveStateLayout::kSoundRam == 528);
static_assert(SaveStateLayout::kXaBlock == 524816);
static_assert(SaveStateLayout::kXaSampleCount == 524828);
static_assert(SaveStateLayout::kRecordBytes == 558640);
static_assert(SaveStateLayout::kSnapshot == 557616 && SaveStateLayout::kSnapshotBytes == 1024);

// Tag "KWELM" with its zero byte, version and size. Bytes 6-7 of the tag and
// everything from offset 16 on are left as they were: hosts learn the size
// through a 16-byte buffer.
void writeStateHeader(uint8_t* record);

// Copies sound RAM and the saved mirror into the record, and the snapshot of
// the running chip into its spare bytes. The caller holds the global lock.
void saveChipState(const SPU& spu, uint8_t* record);

// Loads sound RAM and the saved mirror from the record, drops every decoded
// block and rebuilds the chip by replaying each register 0xC00..0xDFE through
// SPU::restoreRegister. Then, when the spare bytes hold a whole snapshot of
// ours, puts the running state back from it; any other bytes there leave the
// replay's result as it is. The header is not checked: any bytes restore.
// The caller holds the global lock.
void restoreChipState(SPU& spu, const uint8_t* record);

// The record's pending XaBlock when its signed sample count asks for a replay
// (at most 4032), else null. The block's other fields are not checked here;
// the XA intake refuses or clips what it cannot play.
uint8_t* pendingXaBlock(uint8_t* record);

} // namespace quorvel
