/*
 * Builds complete raw sectors around a caller's payload. Both form functions follow one order:
 * settle the Form 2 submode bit, write sync, header and doubled subheader, copy the data to byte
 * 24, then compute the EDC, which covers subheader and data and so has to come last.
 */
#include "console/cd_sector.h"

#include <cstring>

namespace cd {
namespace {

constexpr size_t kSubheaderAt = 16;

void writeHeader(RawSector& s, uint32_t lba, Subheader sub) {
    s[0] = 0x00;
    for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
    s[11] = 0x00;
    const uint32_t address = lba + kLeadInSectors;
    // Sector 64 gives address 214, which is 00:02:64, stored as 0x00 0x02 0x64.
    s[12] = bcd(address / (60 * 75));
    s[13] = bcd(address / 75 % 60);
    s[14] = bcd(address % 75);
    s[15] = 2;
    const uint8_t bytes[4] = {sub.file, sub.channel, sub.submode, sub.coding};
    std::memcpy(&s[kSubheaderAt], bytes, 4);
    std::memcpy(&s[kSubheaderAt + 4], bytes, 4);
}

// `end` is where the data stops: 2072 in Form 1, 2348 in Form 2, whose four code bytes finish the
// sector exactly.
void writeEdc(RawSector& s, size_t end) {
    const uint32_t code = edc(&s[kSubheaderAt], end - kSubheaderAt);
    for (int i = 0; i < 4; ++i) s[end + i] = static_cast<uint8_t>(code >> (8 * i));
}

} // namespace

// Holds two digits, so values up to 99.
uint8_t bcd(unsigned value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

uint32_t edc(const uint8_t* bytes, size_t count) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1) ? 0xD8018001u : 0);
            t[i] = v;
        }
        return t;
    }();
    uint32_t code = 0;
    for (size_t i = 0; i < count; ++i) code = (code >> 8) ^ table[(code ^ bytes[i]) & 0xFF];
    return code;
}

RawSector form1Sector(uint32_t lba, const uint8_t* data, Subheader sub) {
    RawSector s{};
    sub.submode &= static_cast<uint8_t>(~kForm2);
    writeHeader(s, lba, sub);
    std::memcpy(&s[24], data, kForm1Bytes);
    writeEdc(s, 24 + kForm1Bytes);
    return s;
}

RawSector form2Sector(uint32_t lba, const uint8_t* data, Subheader sub) {
    RawSector s{};
    sub.submode |= kForm2;
    writeHeader(s, lba, sub);
    std::memcpy(&s[24], data, kForm2Bytes);
    writeEdc(s, 24 + kForm2Bytes);
    return s;
}

} // namespace cd
