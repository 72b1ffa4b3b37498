#include "core/spu.h"

#include <cstring>

#include "voice/decode_cache.h"

namespace quorvel {

SPU::SPU(ChipContext& context) : ctx(context) {
    output.reverb.setRegisters(&mirror[mirrorIndex(0x1F801DC0)]);
    ctx.soundRam = soundRam;
    output.reverb.soundRam = soundRam;
    for (int n = 1; n < kVoices; ++n) voices[n].previous = &voices[n - 1];
}

void SPU::reset() {
    replay = 1;
    for (uint32_t offset = 0xC00; offset <= 0xDFE; offset += 2) writeRegisterInternal(0x1F801000 | offset, 0);
    replay = 0;

    std::memset(soundRam, 0, sizeof soundRam);
    ctx.decodeCache->invalidateAll();

    irqAddress = 0;
    transferAddress = 0;
    fifoCount = 0;
    sampleCounter = 0;
    for (Voice& voice : voices) voice.reset();
    stream.reset();
    captureOffset = 0;
}

} // namespace quorvel
