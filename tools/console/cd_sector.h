#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Raw 2,352-byte CD-ROM sectors in Mode 2 (CD-XA): 12 sync bytes, the header
// (address as minutes, seconds, frames in BCD, and the mode), an 8-byte
// subheader (file, channel, submode, coding information, written twice) and
// then either Form 1 (2,048 data bytes, EDC, 276 ECC bytes) or Form 2 (2,324
// data bytes, EDC). The ECC is left zero: readers of images do not check it.
namespace cd {

constexpr size_t kRawSectorBytes = 2352;
constexpr size_t kForm1Bytes = 2048;
constexpr size_t kForm2Bytes = 2324;
constexpr uint32_t kLeadInSectors = 150;  // the 2 s before sector 0

// Submode bits.
constexpr uint8_t kEndOfRecord = 0x01;
constexpr uint8_t kData = 0x08;
constexpr uint8_t kAudio = 0x04;
constexpr uint8_t kForm2 = 0x20;
constexpr uint8_t kRealTime = 0x40;
constexpr uint8_t kEndOfFile = 0x80;

struct Subheader {
    uint8_t file = 0, channel = 0, submode = kData, coding = 0;
};

using RawSector = std::array<uint8_t, kRawSectorBytes>;

RawSector form1Sector(uint32_t lba, const uint8_t* data, Subheader subheader = {});
RawSector form2Sector(uint32_t lba, const uint8_t* data, Subheader subheader);

// The sector's error-detection code: CRC-32 with the polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
uint32_t edc(const uint8_t* bytes, size_t count);

uint8_t bcd(unsigned value);

} // namespace cd
