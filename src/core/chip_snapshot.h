#pragma once
#include <cstdint>
#include <optional>

#include "core/spu.h"
#include "voice/voice_playback.h"

namespace quorvel {

// The chip's running state that replaying its registers cannot rebuild: where
// each voice is in its sample, envelope and sweeps, what it decodes from, the
// noise generator, the hardware reverb's place in its work area, the pending
// interrupt and the transfer state. A save state keeps it in the record's last
// 1,024 bytes, which the layout shared with hosts leaves unused, so that a
// restore goes on with the sound of the saved moment.
struct VoiceSnapshot {
    VoicePlayback playback;
    DecodedBlockSource decoded;
    // Under CacheVagDecode: the history of the cache entry of the block the
    // voice loops back to, when another block than its current one.
    std::optional<AdpcmHistory> loopEntry;

    bool operator==(const VoiceSnapshot&) const = default;
};

struct ChipSnapshot {
    int32_t irqFlag = 0;
    int32_t transferMode = 0;        // control bits 4-5, which block transfers clear
    int32_t captureOffset = 0;
    int32_t irqHits = 0;             // counted since the last output sample
    int32_t noiseShiftRegister = 1;
    int32_t noiseStepCounter = 0;
    int32_t transferAddress = 0;     // as transfers moved it
    SweepRunning mainLeft;
    SweepRunning mainRight;
    int32_t reverbPosition = 0;      // the hardware reverb's work-area position
    int32_t reverbPhase = 0;         // 0: the next sample is an input sample
    int32_t reverbSendL = 0;         // the sends of that input sample
    int32_t reverbSendR = 0;
    int32_t reverbOutputL = 0;       // the last update's result
    int32_t reverbOutputR = 0;
    VoiceSnapshot voices[SPU::kVoices];
    int32_t fifoCount = 0;
    uint16_t fifo[SPU::kFifoWords] = {};

    bool operator==(const ChipSnapshot&) const = default;
};

ChipSnapshot takeSnapshot(const SPU& spu);

// Fills the record's spare bytes: tag, version, length, checksum and the
// fields. The checksum also covers the record's register mirror, so a
// snapshot found beside other registers than its own is not taken.
// Loop entries that do not fit are left out, the last voices' first.
void writeSnapshot(const ChipSnapshot& snapshot, uint8_t* record);

// The record's snapshot when the spare bytes hold one of ours, whole and with
// every field in range for the chip as the replay left it; otherwise none,
// and the restore is the replay alone.
std::optional<ChipSnapshot> readSnapshot(const uint8_t* record, const SPU& replayed);

// After the replay: drops the decodes its key ons made, puts the state back
// and decodes each voice's current block again from the restored RAM.
void applySnapshot(SPU& spu, const ChipSnapshot& snapshot);

} // namespace quorvel
