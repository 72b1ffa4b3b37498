#include "core/save_state.h"

#include <cstring>

#include "core/chip_snapshot.h"
#include "core/little_endian.h"
#include "core/registers.h"
#include "voice/decode_cache.h"

namespace quorvel {

void writeStateHeader(uint8_t* record) {
    static constexpr char kTag[] = "KWELM";
    std::memcpy(record + SaveStateLayout::kTag, kTag, sizeof kTag);
    putLe32(record + SaveStateLayout::kVersion, SaveStateLayout::kVersionValue);
    putLe32(record + SaveStateLayout::kSize, static_cast<uint32_t>(SaveStateLayout::kRecordBytes));
}

void saveChipState(const SPU& spu, uint8_t* record) {
    std::memcpy(record + SaveStateLayout::kSoundRam, spu.soundRam, SPU::kRamBytes);
    uint8_t* mirror = record + SaveStateLayout::kMirror;
    for (int i = 0; i < SPU::kSavedMirrorEntries; ++i) {
        mirror[2 * i] = static_cast<uint8_t>(spu.mirror[i]);
        mirror[2 * i + 1] = static_cast<uint8_t>(spu.mirror[i] >> 8);
    }
    writeSnapshot(takeSnapshot(spu), record);
}

void restoreChipState(SPU& spu, const uint8_t* record) {
    std::memcpy(spu.soundRam, record + SaveStateLayout::kSoundRam, SPU::kRamBytes);
    spu.ctx.decodeCache->invalidateAll();

    const uint8_t* mirror = record + SaveStateLayout::kMirror;
    for (int i = 0; i < SPU::kSavedMirrorEntries; ++i) {
        spu.mirror[i] = static_cast<uint16_t>(mirror[2 * i] | mirror[2 * i + 1] << 8);
    }

    // Each entry is read just before its own write, so whatever an earlier
    // write left in the mirror is what gets replayed.
    for (uint32_t offset = reg::kWindowStart; offset < reg::kStateRegistersEnd; offset += 2) {
        spu.restoreRegister(reg::address(offset), spu.mirror[SPU::mirrorIndex(offset)]);
    }
    // The replay restarts only the voices of the last key-on writes and
    // leaves the rest as they were at load time; the snapshot, when there is
    // one, puts back the moment of the save.
    if (const std::optional<ChipSnapshot> snapshot = readSnapshot(record, spu)) applySnapshot(spu, *snapshot);
}

uint8_t* pendingXaBlock(uint8_t* record) {
    const auto sampleCount = static_cast<int32_t>(getLe32(record + SaveStateLayout::kXaSampleCount));
    if (sampleCount > SaveStateLayout::kMaxReplayedSampleCount) return nullptr;
    return record + SaveStateLayout::kXaBlock;
}

} // namespace quorvel
