/*
 * Turns PCM into CD-XA sectors and back. For each group the encoder gathers 28 samples per unit,
 * picks a filter and shift, spreads the coded samples across the group's rows and writes the
 * headers; the decoder walks the same layout in reverse. Both keep one history per channel that
 * runs from unit to unit and sector to sector, so sectors of a stream must be passed in order,
 * with one Encoder or Decoder per stream.
 */
#include "xa/xa_encoder.h"

#include <algorithm>
#include <limits>

#include "adpcm/adpcm_encoder.h"
#include "adpcm/adpcm_reference_decoder.h"

namespace xa {
namespace {

constexpr int kHeaderBytes = 16;

int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

// One 8-bit sample: the byte scaled up by 2^(8 - shift) plus the prediction.
int32_t decode8(int32_t byte, int shift, int filter, const adpcm::History& h) {
    // Works in 1/64 of a sample, which the final >> 6 removes. With zero history, byte 100 at
    // shift 2 is 100 * 4096 = 409,600, or 6,400 after the shift.
    const int32_t t = byte * (int32_t{1} << (14 - shift));
    return clamp16((t + quorvel::kAdpcmFilters[filter].f0 * h.s1 + quorvel::kAdpcmFilters[filter].f1 * h.s2) >> 6);
}

struct Unit8 {
    uint8_t header = 0;
    std::array<int8_t, kSamplesPerUnit> bytes{};
    adpcm::History history;
};

// The 8-bit unit whose filter and shift decode closest to the input, each
// byte chosen greedily against the exact decode.
Unit8 encodeUnit8(const int16_t* samples, const adpcm::History& start) {
    // Tries 4 filters by 9 shifts. Only a strictly smaller error replaces the best, so ties go to
    // the lower filter, then the lower shift. All-zero input from a zero history settles on filter
    // 0, shift 0.
    Unit8 best;
    int64_t bestError = std::numeric_limits<int64_t>::max();
    for (int filter = 0; filter < kFilterCount; ++filter) {
        // At shift 8 the step is 64, one whole output unit, so a larger shift would add no
        // precision.
        for (int shift = 0; shift <= 8; ++shift) {
            Unit8 trial;
            trial.header = static_cast<uint8_t>(filter << 4 | shift);
            adpcm::History h = start;
            int64_t error = 0;
            // The error can only grow, so a trial that reaches the best is dropped. Its unfilled
            // bytes do no harm, since it then fails the test below as well.
            for (int i = 0; i < kSamplesPerUnit && error < bestError; ++i) {
                const int32_t prediction = quorvel::kAdpcmFilters[filter].f0 * h.s1 + quorvel::kAdpcmFilters[filter].f1 * h.s2;
                const int64_t step = int64_t{1} << (14 - shift);
                // The division truncates, so the neighbours are tried too. With prediction 0,
                // sample 1000 at shift 2 gives 64,000 / 4096 = 15, which decodes to 960; 16
                // decodes to 1024, which is nearer, and is chosen.
                const int32_t guess = static_cast<int32_t>(std::clamp<int64_t>(
                    (int64_t{samples[i]} * 64 - prediction) / step, -128, 127));
                int32_t chosen = guess, chosenSample = decode8(guess, shift, filter, h);
                for (int32_t b = std::max(-128, guess - 1); b <= std::min(127, guess + 1); ++b) {
                    const int32_t s = decode8(b, shift, filter, h);
                    if (std::abs(s - samples[i]) < std::abs(chosenSample - samples[i])) {
                        chosen = b;
                        chosenSample = s;
                    }
                }
                trial.bytes[i] = static_cast<int8_t>(chosen);
                error += int64_t{chosenSample - samples[i]} * (chosenSample - samples[i]);
                // History takes the decoded sample, not the input, so prediction here matches what
                // the decoder will have. s2 must be moved before s1 is overwritten.
                h.s2 = h.s1;
                h.s1 = chosenSample;
            }
            if (error < bestError) {
                bestError = error;
                trial.history = h;
                best = trial;
            }
        }
    }
    return best;
}

// Unit u of a group takes these 28 samples: mono units follow each other in
// time; stereo units alternate left, right.
void gatherUnit(const int16_t* groupFrames, const Format& format, int unit, int16_t* out) {
    // Stereo unit 5 is channel 1, slot 2: the right samples of frames 56 to 83. Mono unit 5 takes
    // frames 140 to 167.
    const int channels = format.stereo ? 2 : 1;
    const int channel = format.stereo ? unit & 1 : 0;
    const int slot = format.stereo ? unit >> 1 : unit;
    for (int i = 0; i < kSamplesPerUnit; ++i) out[i] = groupFrames[(slot * kSamplesPerUnit + i) * channels + channel];
}

// The header byte of unit u sits at 4 + u; the other header bytes repeat it.
void writeHeaders(uint8_t* group, const Format& format, const uint8_t* headers) {
    // The 16 bytes end up as units 0-3, 0-3, 4-7, 4-7, so bytes 4 to 11 hold all eight in order.
    if (format.bitsPerSample == 4) {
        for (int u = 0; u < 8; ++u) group[4 + u] = headers[u];
        for (int u = 0; u < 4; ++u) {
            group[u] = headers[u];
            group[12 + u] = headers[4 + u];
        }
    } else {
        for (int u = 0; u < 4; ++u) group[u] = group[4 + u] = group[8 + u] = group[12 + u] = headers[u];
    }
}

} // namespace

// 8-bit stereo at 18900 gives 0x01 + 0x04 + 0x10 = 0x15; a rate other than 18900 is coded as
// 37800.
uint8_t codingInfo(const Format& format) {
    return static_cast<uint8_t>((format.stereo ? 0x01 : 0) | (format.sampleRate == 18900 ? 0x04 : 0) |
                                (format.bitsPerSample == 8 ? 0x10 : 0));
}

int unitsPerGroup(const Format& format) { return format.bitsPerSample == 8 ? 4 : 8; }

// 4-bit stereo holds 18 * 8 * 28 / 2 = 2016 frames, 8-bit mono 18 * 4 * 28 = 2016 as well.
size_t framesPerSector(const Format& format) {
    return size_t{kGroupsPerSector} * unitsPerGroup(format) * kSamplesPerUnit / (format.stereo ? 2 : 1);
}

Sector Encoder::encodeSector(const int16_t* frames) {
    // Must start zeroed: 4-bit samples are ORed in below, and the 20 bytes after the 18 * 128 =
    // 2304 of the groups stay as padding.
    Sector sector{};
    const int units = unitsPerGroup(format_);
    const size_t groupSamples = static_cast<size_t>(units) * kSamplesPerUnit;  // both channels
    for (int g = 0; g < kGroupsPerSector; ++g) {
        uint8_t* group = sector.data() + g * kGroupBytes;
        const int16_t* groupFrames = frames + g * groupSamples;
        uint8_t headers[8] = {};
        for (int u = 0; u < units; ++u) {
            int16_t samples[kSamplesPerUnit];
            gatherUnit(groupFrames, format_, u, samples);
            // A reference, so the state left by this unit starts the channel's next one.
            adpcm::History& history = history_[format_.stereo ? u & 1 : 0];
            if (format_.bitsPerSample == 4) {
                const adpcm::EncodedBlock block = adpcm::encodeBlock(samples, history, kFilterCount - 1);
                headers[u] = block.block[0];
                history = block.history;
                for (int i = 0; i < kSamplesPerUnit; ++i) {
                    // The block packs a unit's samples in sequence from byte 2, low nibble first;
                    // the group instead keeps sample i of all units in one 4-byte row. Sample 5 of
                    // unit 3 comes from the high nibble of block byte 4 and goes to the high
                    // nibble of group byte 16 + 20 + 1 = 37.
                    const uint8_t nibble = (block.block[2 + i / 2] >> (4 * (i & 1))) & 0x0F;
                    group[kHeaderBytes + 4 * i + u / 2] |= static_cast<uint8_t>(nibble << (4 * (u & 1)));
                }
            } else {
                const Unit8 unit = encodeUnit8(samples, history);
                headers[u] = unit.header;
                history = unit.history;
                for (int i = 0; i < kSamplesPerUnit; ++i)
                    group[kHeaderBytes + 4 * i + u] = static_cast<uint8_t>(unit.bytes[i]);
            }
        }
        writeHeaders(group, format_, headers);
    }
    return sector;
}

std::vector<Sector> encode(std::span<const int16_t> frames, const Format& format) {
    const size_t perSector = framesPerSector(format) * (format.stereo ? 2 : 1);
    std::vector<int16_t> padded(frames.begin(), frames.end());
    // Rounds up to whole sectors: for 4-bit stereo, 5000 values become 2 * 4032 = 8064. Empty
    // input stays empty and gives no sectors.
    padded.resize((padded.size() + perSector - 1) / perSector * perSector, 0);
    Encoder encoder(format);
    std::vector<Sector> sectors;
    for (size_t at = 0; at < padded.size(); at += perSector) sectors.push_back(encoder.encodeSector(&padded[at]));
    return sectors;
}

// Reads the first 2304 bytes of data; the padding is not touched.
std::vector<int16_t> Decoder::decodeSector(const uint8_t* data) {
    const int units = unitsPerGroup(format_);
    const int channels = format_.stereo ? 2 : 1;
    std::vector<int16_t> out(framesPerSector(format_) * channels);
    for (int g = 0; g < kGroupsPerSector; ++g) {
        const uint8_t* group = data + g * kGroupBytes;
        int16_t* groupOut = out.data() + static_cast<size_t>(g * units * kSamplesPerUnit);
        for (int u = 0; u < units; ++u) {
            // Only header bytes from 4 on are used, so the repeated copies are not compared. The
            // mask keeps the filter within 0-3.
            const int shift = group[4 + u] & 0x0F, filter = (group[4 + u] >> 4) & 3;
            const int channel = format_.stereo ? u & 1 : 0;
            const int slot = format_.stereo ? u >> 1 : u;
            adpcm::History& h = history_[channel];
            for (int i = 0; i < kSamplesPerUnit; ++i) {
                int32_t s;
                if (format_.bitsPerSample == 4) {
                    const int32_t nibble = (group[kHeaderBytes + 4 * i + u / 2] >> (4 * (u & 1))) & 0x0F;
                    // Sign-extends the nibble: 8 to 15 become -8 to -1.
                    s = adpcm::decodeSample(nibble >= 8 ? nibble - 16 : nibble, shift, filter, h);
                } else {
                    // Shifts 9 to 15 fit the header field but are decoded as 8; 15 would otherwise
                    // make the shift count in decode8 negative.
                    s = decode8(static_cast<int8_t>(group[kHeaderBytes + 4 * i + u]), std::min(shift, 8), filter, h);
                }
                h.s2 = h.s1;
                h.s1 = s;
                groupOut[(slot * kSamplesPerUnit + i) * channels + channel] = static_cast<int16_t>(s);
            }
        }
    }
    return out;
}

} // namespace xa
