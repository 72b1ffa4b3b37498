#include "voice/decode_memo.h"

#include <cstring>

namespace quorvel {

AdpcmHistory DecodeMemo::decode(uint32_t blockAddress, const uint8_t* block, AdpcmHistory history, int32_t* out) {
    Entry& e = entries_[(blockAddress >> 1) & (kEntries - 1)];
    if (e.s1 == history.s1 && e.s2 == history.s2 && std::memcmp(e.bytes, block, sizeof e.bytes) == 0) {
        std::memcpy(out, e.samples, sizeof e.samples);
        return {e.samples[27], e.samples[26]};
    }
    const AdpcmHistory after = decodeAdpcmBlock(block, history, out);
    std::memcpy(e.bytes, block, sizeof e.bytes);
    e.s1 = history.s1;
    e.s2 = history.s2;
    std::memcpy(e.samples, out, sizeof e.samples);
    return after;
}

} // namespace quorvel
