/*
 * Turns packed 4-bit blocks into 16-bit samples. decodeBlocks runs decodeBlock over the whole
 * blocks in order with one shared History, so each block's output depends on the ones before it.
 */
#include "adpcm/adpcm_reference_decoder.h"

namespace adpcm {

void decodeBlock(const uint8_t* block, History& history, int16_t* out) {
    const int shift = block[0] & 0x0F;
    int filter = block[0] >> 4;
    if (filter >= kFilterCount) filter = 0;
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        const uint8_t byte = block[2 + i / 2];
        // The low nibble plays first, and 8 to 15 stand for -8 to -1: byte 0xF3 gives 3, then -1.
        const int32_t raw = (i & 1) ? (byte >> 4) : (byte & 0x0F);
        const int32_t nibble = raw >= 8 ? raw - 16 : raw;
        const int32_t sample = decodeSample(nibble, shift, filter, history);
        out[i] = static_cast<int16_t>(sample);
        history.s2 = history.s1;
        history.s1 = sample;
    }
}

std::vector<int16_t> decodeBlocks(std::span<const uint8_t> blocks) {
    std::vector<int16_t> pcm(blocks.size() / kBlockBytes * kSamplesPerBlock);
    History history;
    for (size_t b = 0; b < blocks.size() / kBlockBytes; ++b) {
        decodeBlock(blocks.data() + b * kBlockBytes, history, pcm.data() + b * kSamplesPerBlock);
    }
    return pcm;
}

} // namespace adpcm
