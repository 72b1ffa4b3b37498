#include <algorithm>
#include <cstdio>

#include "core/applied_settings.h"
#include "core/sample_math.h"
#include "core/spu.h"

namespace quorvel {

namespace {

bool insideWindow(uint32_t address) { return (address & 0xFFF) >= 0xC00; }

bool isUnknownWrite(uint32_t offset) {
    return offset == 0xDA0 || offset == 0xDAC || (offset >= 0xDB8 && offset <= 0xDBF) || offset >= 0xE60;
}

} // namespace

void SPU::writeRegister(uint32_t address, uint16_t value) {
    if (!insideWindow(address)) return;
    decodeWrite(address, value);
}

void SPU::writeRegisterInternal(uint32_t address, uint16_t value) {
    if (!insideWindow(address)) return;
    replay = 1;
    decodeWrite(address, value);
    replay = 0;
}

void SPU::decodeWrite(uint32_t address, uint16_t value) {
    const uint32_t offset = address & 0xFFF;

    if (offset < 0xD80) {
        writeVoiceRegister(voices[(offset - 0xC00) >> 4], offset & 0xF, value);
    } else {
        auto setFlags = [&](int first, int count, int32_t Voice::*flag) {
            for (int i = 0; i < count; ++i) voices[first + i].*flag = (value >> i) & 1;
        };
        switch (offset) {
        case 0xD80: output.mainVolumeLeft.write(value); break;
        case 0xD82: output.mainVolumeRight.write(value); break;
        // Bits 0-14 only: the reverb output volume is never negative.
        case 0xD84: output.reverbVolumeL = value & 0x7FFF; break;
        case 0xD86: output.reverbVolumeR = value & 0x7FFF; break;
        case 0xD88: keyOnVoices(0, 16, value); break;
        case 0xD8A: keyOnVoices(16, 8, value); break;
        case 0xD8C: keyOffVoices(0, 16, value); break;
        case 0xD8E: keyOffVoices(16, 8, value); break;
        case 0xD90: setFlags(0, 16, &Voice::pitchModulation); break;
        case 0xD92: setFlags(16, 8, &Voice::pitchModulation); break;
        case 0xD94: setFlags(0, 16, &Voice::noise); break;
        case 0xD96: setFlags(16, 8, &Voice::noise); break;
        case 0xD98: setFlags(0, 16, &Voice::reverb); break;
        case 0xD9A: setFlags(16, 8, &Voice::reverb); break;
        case 0xD9C: writeEndFlags(0, 16, value); break;
        case 0xD9E: writeEndFlags(16, 8, value); break;
        case 0xDA2: output.reverb.setWorkAreaStart(value); break;
        case 0xDA4:
            std::printf("SPU::writeRegister H_SPUirqAddr value=%04x (%08x)\n", value, static_cast<unsigned>(value) * 8u);
            ctx.irqAddress = value;
            irqAddress = value;
            irqHitTest(transferAddress);
            break;
        case 0xDA6:
            transferAddress = static_cast<int32_t>(value) * 8;
            irqHitTest(transferAddress);
            break;
        case 0xDA8:
            if (fifoCount < kFifoWords && replay == 0) fifo[fifoCount++] = value;
            break;
        case 0xDAA: writeControl(value); break;
        case 0xDAE: statusHigh = value & 0xF800; break;
        case 0xDB0: stream.cdVolumeLeft = static_cast<int16_t>(value); break;
        case 0xDB2: stream.cdVolumeRight = static_cast<int16_t>(value); break;
        default: break;
        }
    }

    mirror[mirrorIndex(address)] = value;
    if (offset > 0xDBF) output.reverb.setRegisters(&mirror[mirrorIndex(0x1F801DC0)]);
    if (isUnknownWrite(offset)) {
        std::printf("SPU: writeRegister (unknown register=%08lx:%04x)\n", static_cast<unsigned long>(address), value);
    }
}

void SPU::writeVoiceRegister(Voice& voice, uint32_t offsetInBlock, uint16_t value) {
    switch (offsetInBlock) {
    case 0x0: voice.volumeLeft.write(value); break;
    case 0x2: voice.volumeRight.write(value); break;
    case 0x4: writePitch(voice, value); break;
    case 0x6: voice.startAddress = value; break;
    case 0x8: voice.envelope.writeWord1(value); break;
    case 0xA: voice.envelope.writeWord2(value); break;
    case 0xC: voice.envelope.stepper.level = value; break;
    case 0xE: voice.repeatAddress = value; break;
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
        const int64_t scaled = (int64_t{ctx.applied->finetuneFactor} * voice.pitch) >> 15;
        voice.pitch = static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
    }
}

void SPU::keyOnVoices(int first, int count, uint16_t bits) {
    for (int i = 0; i < count; ++i) {
        if ((bits >> i) & 1) voices[first + i].keyOn(ctx);
    }
}

void SPU::keyOffVoices(int first, int count, uint16_t bits) {
    for (int i = 0; i < count; ++i) {
        if ((bits >> i) & 1) voices[first + i].keyOff();
    }
}

void SPU::writeEndFlags(int first, int count, uint16_t bits) {
    for (int i = 0; i < count; ++i) {
        Voice& voice = voices[first + i];
        voice.endFlag = (bits >> i) & 1;
        if (voice.endFlag) voice.envelope.silence();
    }
}

} // namespace quorvel
