#include "core/spu.h"

#include <cstring>

#include "voice/decode_cache.h"

namespace quorvel {

SPU::SPU(ChipContext& context) : ctx(context) {
    output.reverb.setRegisters(&mirror[mirrorIndex(reg::kReverbRegisters)]);
    ctx.soundRam = soundRam;
    output.reverb.soundRam = soundRam;
    for (int n = 1; n < kVoices; ++n) voices[n].previous = &voices[n - 1];
}

void SPU::reset() {
    for (uint32_t offset = reg::kWindowStart; offset < reg::kStateRegistersEnd; offset += 2) {
        restoreRegister(reg::address(offset), 0);
    }

    // Only the pages that hold something are written: a page never touched
    // (the library just loaded) stays without memory.
    // Read a word at a time, OR-ed without a branch: one test per page.
    constexpr uint32_t kPage = 4096;
    for (uint32_t at = 0; at < kRamBytes; at += kPage) {
        uint8_t* page = soundRam + at;
        uint64_t bits = 0;
        for (uint32_t i = 0; i < kPage; i += sizeof bits) {
            uint64_t word;
            std::memcpy(&word, page + i, sizeof word);
            bits |= word;
        }
        if (bits != 0) std::memset(page, 0, kPage);
    }
    ctx.decodeCache->invalidateAll();

    ctx.irqAddress = 0;
    transferAddress = 0;
    fifoCount = 0;
    sampleCounter = 0;
    for (Voice& voice : voices) voice.reset();
    stream.reset();
    captureOffset = 0;
}

} // namespace quorvel
