/*
 * Handles a memo miss: decodes the block, then replaces the entry's key and samples together.
 */
#include "voice/decode_memo.h"

#include <cstring>

namespace quorvel {

AdpcmHistory DecodeMemo::decodeAfresh(Entry& e, const uint8_t* block, AdpcmHistory history, int32_t* out) {
    const AdpcmHistory after = decodeAdpcmBlock(block, history, out);
    std::memcpy(e.bytes, block, sizeof e.bytes);
    // The key is the history handed in, not the one returned.
    e.s1 = history.s1;
    e.s2 = history.s2;
    std::memcpy(e.samples, out, sizeof e.samples);
    return after;
}

} // namespace quorvel
