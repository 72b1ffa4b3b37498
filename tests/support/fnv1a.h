#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvel::test {

// FNV-1a, 64 bits: the fingerprint by which tests pin rendered bytes. Pass
// the previous result as `hash` to go on over more bytes.
constexpr uint64_t kFnv1aBasis = 0xCBF29CE484222325u;

inline uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = kFnv1aBasis) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

} // namespace quorvel::test
