#pragma once
#include <array>
#include <cstdint>

namespace quorvel {

// One decoded ADPCM block per 16-byte block of sound RAM, indexed directly by
// block address; no lookup, no eviction.
struct DecodeCacheEntry {
    int32_t slots[29];
    int32_t s1;
    int32_t s2;
};

// The entries' valid flags are a bitmap of their own: invalidating (every
// DMA word, the reset) touches 4 KiB, never the 4 MiB of entries, so the
// entries take memory only once the cache is used. An entry is written
// before it is read: it is decoded, and slot 0 set, when a voice enters it.
class DecodeCache {
public:
    static constexpr int kEntries = 32768;

    virtual ~DecodeCache() = default;

    // Clears the entry of the 16-byte block holding this byte address.
    void invalidate(uint32_t byteAddress) {
        const uint32_t index = (byteAddress >> 4) & (kEntries - 1);
        valid_[index >> 6] &= ~(uint64_t{1} << (index & 63));
    }
    void invalidateAll() { valid_.fill(0); }

    bool valid(uint32_t index) const {
        index &= kEntries - 1;
        return (valid_[index >> 6] >> (index & 63)) & 1;
    }
    void setValid(uint32_t index, bool valid) {
        index &= kEntries - 1;
        const uint64_t bit = uint64_t{1} << (index & 63);
        valid_[index >> 6] = valid ? valid_[index >> 6] | bit : valid_[index >> 6] & ~bit;
    }

    DecodeCacheEntry& entry(uint32_t index) { return entries_[index & (kEntries - 1)]; }
    const DecodeCacheEntry& entry(uint32_t index) const { return entries_[index & (kEntries - 1)]; }

private:
    std::array<uint64_t, kEntries / 64> valid_{};
    std::array<DecodeCacheEntry, kEntries> entries_;
};

} // namespace quorvel
