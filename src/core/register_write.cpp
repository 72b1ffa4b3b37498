/*
 * Decodes register writes into the chip's live state, then records the raw value in the mirror.
 * Host writes and save-state replays share one decoder and differ only in the DataPort argument,
 * which decides whether the data-port FIFO may fill or be flushed. Voice-block offsets go to
 * writeVoiceRegister(); the global registers go through a switch in which one write can reach up
 * to 16 voices. Key ons, key offs and the interrupt address test take effect within the write
 * itself.
 */
#include <algorithm>
#include <cstdio>

#include "core/applied_settings.h"
#include "core/registers.h"
#include "core/sample_math.h"
#include "core/spu.h"

namespace quorvel {

using namespace reg;

void SPU::writeRegister(uint32_t address, uint16_t value) {
    if (!insideWindow(address)) return;
    decodeWrite(address, value, DataPort::Live);
}

void SPU::restoreRegister(uint32_t address, uint16_t value) {
    if (!insideWindow(address)) return;
    // Held keeps the replay away from the FIFO: a replayed data-port word is not queued, and a
    // replayed manual-write mode does not flush queued words over the sound RAM just restored.
    decodeWrite(address, value, DataPort::Held);
}

void SPU::decodeWrite(uint32_t address, uint16_t value, DataPort dataPort) {
    const uint32_t offset = offsetOf(address);

    if (offset < kVoiceBlocksEnd) {
        writeVoiceRegister(voices[voiceOf(offset)], inVoiceBlock(offset), value);
    } else {
        // Both values of a bit act: each voice of the group gets its flag set or cleared. Bit i
        // belongs to voice first + i, so bit 2 of a high register is voice 18.
        auto setFlags = [&](int first, int count, int32_t Voice::*flag) {
            for (int i = 0; i < count; ++i) voices[first + i].*flag = field(value, i, 1);
        };
        switch (offset) {
        case kMainVolumeLeft: output.mainVolumeLeft.write(value); break;
        case kMainVolumeRight: output.mainVolumeRight.write(value); break;
        // Bits 0-14 only: the reverb output volume is never negative.
        case kReverbVolumeLeft: output.reverbVolumeL = field(value, 0, 15); break;
        case kReverbVolumeRight: output.reverbVolumeR = field(value, 0, 15); break;
        case kKeyOnLow: keyOnVoices(0, 16, value); break;
        case kKeyOnHigh: keyOnVoices(16, 8, value); break;
        case kKeyOffLow: keyOffVoices(0, 16, value); break;
        case kKeyOffHigh: keyOffVoices(16, 8, value); break;
        case kPitchModulationLow: setFlags(0, 16, &Voice::pitchModulation); break;
        case kPitchModulationHigh: setFlags(16, 8, &Voice::pitchModulation); break;
        case kNoiseLow: setFlags(0, 16, &Voice::noise); break;
        case kNoiseHigh: setFlags(16, 8, &Voice::noise); break;
        case kReverbOnLow: setFlags(0, 16, &Voice::reverb); break;
        case kReverbOnHigh: setFlags(16, 8, &Voice::reverb); break;
        case kEndFlagsLow: writeEndFlags(0, 16, value); break;
        case kEndFlagsHigh: writeEndFlags(16, 8, value); break;
        case kWorkAreaStart: output.reverb.setWorkAreaStart(value); break;
        case H_SPUirqAddr:
            std::printf("SPU::writeRegister H_SPUirqAddr value=%04x (%08x)\n", value, static_cast<unsigned>(value) * 8u);
            ctx.irqAddress = value;
            irqHitTest(transferAddress);
            break;
        case kTransferAddress:
            // The register counts 8-byte units and transferAddress counts bytes: 0x1000 becomes
            // 0x8000. ctx.irqAddress above stays in register units.
            transferAddress = static_cast<int32_t>(value) * 8;
            irqHitTest(transferAddress);
            break;
        case kDataPort:
            // Words wait here until a live control write selects the manual-write mode. Once the
            // FIFO is full, further words are dropped, though the mirror still records them.
            if (fifoCount < kFifoWords && dataPort == DataPort::Live) fifo[fifoCount++] = value;
            break;
        case H_SPUctrl: writeControl(value, dataPort); break;
        case kStatus: statusHigh = value & 0xF800; break;
        case kCdVolumeLeft: stream.cdVolumeLeft = static_cast<int16_t>(value); break;
        case kCdVolumeRight: stream.cdVolumeRight = static_cast<int16_t>(value); break;
        default: break;
        }
    }

    // The mirror takes the value as written, not as decoded. A pitch is therefore stored before
    // fine tuning, and a replay scales it once rather than twice.
    mirror[mirrorIndex(address)] = value;
    // Must follow the mirror update, because the reverb is handed the whole register block from
    // the mirror, not the single value.
    if (offset >= kReverbRegisters) output.reverb.setRegisters(&mirror[mirrorIndex(kReverbRegisters)]);
    if (isUnknownWrite(offset)) {
        std::printf("SPU: writeRegister (unknown register=%08lx:%04x)\n", static_cast<unsigned long>(address), value);
    }
}

void SPU::writeVoiceRegister(Voice& voice, uint32_t offsetInBlock, uint16_t value) {
    switch (offsetInBlock) {
    case kVolumeLeft: voice.volumeLeft.write(value); break;
    case kVolumeRight: voice.volumeRight.write(value); break;
    case kPitch: writePitch(voice, value); break;
    case kStartAddress: voice.startAddress = value; break;
    case kAdsr1: voice.envelope.writeWord1(value); break;
    case kAdsr2: voice.envelope.writeWord2(value); break;
    case kEnvelopeLevel: voice.envelope.stepper.level = value; break;
    case kRepeatAddress: voice.repeatAddress = value; break;
    default: break;   // odd offsets: mirror only
    }
}

void SPU::writePitch(Voice& voice, uint16_t value) {
    if (value > 0x3FFF) std::printf("Voice::setPitch over 14bits Pitch=%.4X\n", value);
    voice.pitch = value;
    // Formed wide: with the dialog's largest fine tune (factor 262136) a 32-bit
    // product wraps negative above 0x2000 and silences the note. Only a
    // hand-edited fine tune can push the result past 32 bits; it saturates,
    // and the voice caps its step at 0x3FFF anyway.
    if (ctx.applied->finetune != 0) {
        // The factor has 15 fraction bits: 32768 leaves the pitch alone, while 65536 turns 0x1000
        // into 0x2000.
        const int64_t scaled = (int64_t{ctx.applied->finetuneFactor} * voice.pitch) >> 15;
        voice.pitch = static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
    }
}

void SPU::keyOnVoices(int first, int count, uint16_t bits) {
    // Only set bits act; a 0 leaves its voice untouched. For the high register the count of 8
    // makes bits 8-15 irrelevant.
    for (int i = 0; i < count; ++i) {
        if (field(bits, i, 1)) voices[first + i].keyOn(ctx);
    }
}

void SPU::keyOffVoices(int first, int count, uint16_t bits) {
    for (int i = 0; i < count; ++i) {
        if (field(bits, i, 1)) voices[first + i].keyOff();
    }
}

void SPU::writeEndFlags(int first, int count, uint16_t bits) {
    for (int i = 0; i < count; ++i) {
        Voice& voice = voices[first + i];
        // Unlike the key registers, a 0 acts too: it clears the flag. A 1 also silences the
        // envelope, and since a replay goes up through the offsets, this comes after the key ons
        // and applies to voices they have just started.
        voice.endFlag = field(bits, i, 1);
        if (voice.endFlag) voice.envelope.silence();
    }
}

} // namespace quorvel
