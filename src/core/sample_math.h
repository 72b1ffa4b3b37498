#pragma once
#include <cstdint>

// Arithmetic helpers shared by every sample path. Right shifts of signed
// values are arithmetic (floor division by a power of two); C++20 defines that.
namespace quorvel {

constexpr int32_t clamp16(int32_t v) {
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

constexpr int64_t clamp16(int64_t v) {
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// Arithmetic shift right; spelled out so call sites read as the definition.
constexpr int32_t asr(int32_t v, int shift) { return v >> shift; }

// Remainder with the sign of the divisor (divisor > 0).
constexpr int32_t floorMod(int32_t value, int32_t divisor) {
    int32_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// Wrapping 32-bit arithmetic where the chip and the integer reverbs rely on
// two's-complement wrap: defined whatever the sends and registers hold.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapNeg(int32_t a) { return wrapSub(0, a); }
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// (a × b) >> shift, the product wrapped to 32 bits: the volume scaling of
// voices, CD audio and reverb terms. Where the product fits, as it does for
// every voice and CD sample, the wrap changes nothing.
constexpr int32_t mulShift(int32_t a, int32_t b, int shift) { return wrapMul(a, b) >> shift; }

// Truncation toward zero that saturates at the int32 limits, where a plain
// conversion would be undefined (a far-off pacing rate, a runaway float reverb).
constexpr int32_t truncToInt32(double value) {
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace quorvel
