#pragma once
#include <cstdint>

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "voice/voice.h"

// How a voice walks from block to block: the loop flags of an ADPCM block
// and what they do as the block is entered and as it is left.
namespace quorvel {

// Loop flags of an ADPCM block: byte 1, bits 0-2.
constexpr uint8_t kFlagEnd = 1;
constexpr uint8_t kFlagRepeat = 2;
constexpr uint8_t kFlagLoopStart = 4;

// Flag byte of the block at this address (8-byte units).
inline uint8_t blockFlags(const uint8_t* soundRam, int32_t block) {
    return soundRam[(static_cast<uint32_t>(block) * 8u + 1u) & 0x7FFFFu] & 7u;
}

// A block becoming current: a loop start marks the repeat point, an end bit
// raises the end flag while that last block is still to be played.
inline void applyEnteringBlockRule(Voice& voice, uint8_t flags) {
    if (flags & kFlagLoopStart) voice.repeatAddress = voice.currentBlock;
    if (flags & kFlagEnd) voice.endFlag = 1;
}

// The block just finished decides where playback goes next. The caller masks
// the new current block to 16 bits.
inline void applyLeavingBlockRule(Voice& voice, uint8_t flags, ChipContext& ctx) {
    if (!(flags & kFlagEnd)) {
        voice.currentBlock += 2;
        return;
    }
    if (!(flags & kFlagRepeat)) voice.envelope.silence();
    voice.repeatAddress &= 0xFFFE;
    voice.currentBlock = voice.repeatAddress;
    if (flags == 7 && ctx.applied->forceFlag7 && voice.irqMark) {
        voice.irqMark = 0;
        ++ctx.voiceIrqHits;
    }
}

} // namespace quorvel
