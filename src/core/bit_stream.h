#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvel {

// Fields of any width up to 32 bits, packed least significant bit first into
// bytes: a field's low bit sits at the lowest bit offset, as a little-endian
// word would. Neither side reads or writes past its buffer: a writer that runs
// out of room and a reader that runs past the end report it instead.
class BitWriter {
public:
    BitWriter(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // The value's low `width` bits.
    void put(uint32_t value, int width) {
        for (int i = 0; i < width; ++i, ++at_) {
            if (at_ >= 8 * size_) {
                overrun_ = true;
                return;
            }
            const auto mask = static_cast<uint8_t>(1u << (at_ % 8));
            if ((value >> i) & 1u) bytes_[at_ / 8] |= mask;
            else bytes_[at_ / 8] &= static_cast<uint8_t>(~mask);
        }
    }
    void putSigned(int32_t value, int width) { put(static_cast<uint32_t>(value), width); }

    size_t bits() const { return at_; }
    bool overrun() const { return overrun_; }

private:
    uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool overrun_ = false;
};

class BitReader {
public:
    BitReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Past the end it reads zeros and remembers that it did.
    uint32_t get(int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i, ++at_) {
            if (at_ >= 8 * size_) {
                overrun_ = true;
                return 0;
            }
            value |= static_cast<uint32_t>((bytes_[at_ / 8] >> (at_ % 8)) & 1u) << i;
        }
        return value;
    }
    // A two's-complement field, sign-extended.
    int32_t getSigned(int width) {
        const uint32_t sign = 1u << (width - 1);
        return static_cast<int32_t>(get(width) ^ sign) - static_cast<int32_t>(sign);
    }

    bool overrun() const { return overrun_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool overrun_ = false;
};

} // namespace quorvel
