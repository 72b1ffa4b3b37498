#pragma once

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "voice/decode_cache.h"
#include "voice/decode_memo.h"
#include "voice/voice.h"

namespace quorvel {

// Points the voice's slots at its current block, decoded: into its own
// buffer, or the DecodeCache entry when CacheVagDecode is on (read at every call).
// Slot 0 receives the last sample of the block being left. keyOn starts the
// decode from cleared history. Inline: the block mixer runs it at every
// block change.
inline void loadBlock(Voice& voice, ChipContext& ctx, bool keyOn) {
    DecodedBlock& block = voice.block;
    const int32_t previousLast = block.slots[28];
    const uint32_t blockAddress = static_cast<uint32_t>(voice.currentBlock) & 0xFFFE;
    const uint8_t* source = ctx.soundRam + blockAddress * 8;

    if (ctx.applied->cacheVagDecode == 0) {
        block.slots = block.own;
        block.cacheEntry = -1;
        block.own[0] = previousLast;
        if (keyOn) block.s1 = block.s2 = 0;
        const AdpcmHistory after = ctx.decodeMemo->decode(blockAddress, source, {block.s1, block.s2}, block.own + 1);
        block.s1 = after.s1;
        block.s2 = after.s2;
        return;
    }

    DecodeCache& cache = *ctx.decodeCache;
    DecodeCacheEntry& entry = cache.entry(blockAddress / 2);
    entry.slots[0] = previousLast;
    block.slots = entry.slots;
    block.cacheEntry = static_cast<int32_t>(blockAddress / 2);
    if (cache.valid(blockAddress / 2)) {
        // The first decode since the block was written wins, with its history.
        block.s1 = entry.s1;
        block.s2 = entry.s2;
        return;
    }
    if (keyOn) block.s1 = block.s2 = 0;
    const AdpcmHistory after = ctx.decodeMemo->decode(blockAddress, source, {block.s1, block.s2}, entry.slots + 1);
    block.s1 = entry.s1 = after.s1;
    block.s2 = entry.s2 = after.s2;
    cache.setValid(blockAddress / 2, true);
}

} // namespace quorvel
