#pragma once
#include <array>
#include <cstdint>

namespace quorvel {

// One decoded ADPCM block per 16-byte block of sound RAM, indexed directly by
// block address; no lookup, no eviction.
struct DecodeCacheEntry {
    int32_t slots[29] = {};
    int32_t s1 = 0;
    int32_t s2 = 0;
    bool valid = false;
};

class DecodeCache {
public:
    static constexpr int kEntries = 32768;

    virtual ~DecodeCache() = default;

    // Clears the entry of the 16-byte block holding this byte address.
    void invalidate(uint32_t byteAddress) { entries_[(byteAddress >> 4) & (kEntries - 1)].valid = false; }
    void invalidateAll() {
        for (auto& e : entries_) e.valid = false;
    }

    DecodeCacheEntry& entry(uint32_t index) { return entries_[index & (kEntries - 1)]; }
    const DecodeCacheEntry& entry(uint32_t index) const { return entries_[index & (kEntries - 1)]; }

private:
    std::array<DecodeCacheEntry, kEntries> entries_{};
};

} // namespace quorvel
