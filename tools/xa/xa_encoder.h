#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adpcm/adpcm_block.h"

// CD-XA ADPCM: the audio a CD sector (Mode 2 Form 2) carries for the drive to
// decode. A sector's 2,324 data bytes hold 18 sound groups of 128 bytes (16
// header bytes, 112 data bytes) and 20 bytes of padding. A group holds 8
// sound units of 28 4-bit samples, or 4 units of 28 8-bit samples; stereo
// alternates the units between left and right. Each unit has its own filter
// (0-3, the first four of the SPU's) and shift.
namespace xa {

constexpr size_t kSectorDataBytes = 2324;
constexpr int kGroupsPerSector = 18;
constexpr int kGroupBytes = 128;
constexpr int kSamplesPerUnit = 28;
constexpr int kFilterCount = 4;

struct Format {
    int sampleRate = 37800;  // or 18900
    int bitsPerSample = 4;   // or 8
    bool stereo = false;
};

// The subheader's coding-information byte.
uint8_t codingInfo(const Format& format);
int unitsPerGroup(const Format& format);
// Sample frames one sector holds (per channel).
size_t framesPerSector(const Format& format);

using Sector = std::array<uint8_t, kSectorDataBytes>;

// Encodes a stream sector by sector; the decoder's history runs on across
// sectors as the drive's does.
class Encoder {
public:
    explicit Encoder(const Format& format) : format_(format) {}
    // framesPerSector() frames, interleaved left, right when stereo.
    Sector encodeSector(const int16_t* frames);

private:
    Format format_;
    std::array<adpcm::History, 2> history_{};
};

// Encodes a whole signal, zero-padded to whole sectors.
std::vector<Sector> encode(std::span<const int16_t> frames, const Format& format);

// The drive's decoding of one sector (frames interleaved when stereo); used to
// check the encoder.
class Decoder {
public:
    explicit Decoder(const Format& format) : format_(format) {}
    std::vector<int16_t> decodeSector(const uint8_t* data);

private:
    Format format_;
    std::array<adpcm::History, 2> history_{};
};

} // namespace xa
