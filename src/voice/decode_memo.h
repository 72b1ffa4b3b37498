#pragma once
#include <cstdint>
#include <cstring>

#include "voice/adpcm.h"

namespace quorvel {

// The last decode at each of 1,024 places, keyed by the block's 16 bytes and
// the history handed in: decodeAdpcmBlock is a pure function of those, so a
// looping sample, or several voices playing one, decode each block once.
// Rewritten RAM simply misses. A zeroed entry is the true decode of a zero
// block from zero history, so the table needs no valid flags.
class DecodeMemo {
public:
    static constexpr uint32_t kEntries = 1024;

    virtual ~DecodeMemo() = default;

    // decodeAdpcmBlock of the block at this address (8-byte units).
    AdpcmHistory decode(uint32_t blockAddress, const uint8_t* block, AdpcmHistory history, int32_t* out) {
        Entry& e = entries_[(blockAddress >> 1) & (kEntries - 1)];
        if (e.s1 == history.s1 && e.s2 == history.s2 && std::memcmp(e.bytes, block, sizeof e.bytes) == 0) {
            std::memcpy(out, e.samples, sizeof e.samples);
            return {e.samples[27], e.samples[26]};
        }
        return decodeAfresh(e, block, history, out);
    }

private:
    struct Entry {
        uint8_t bytes[16];
        int32_t s1;
        int32_t s2;
        int32_t samples[28];
    };
    AdpcmHistory decodeAfresh(Entry& e, const uint8_t* block, AdpcmHistory history, int32_t* out);

    // Consecutive blocks take consecutive entries.
    Entry entries_[kEntries];
};

} // namespace quorvel
