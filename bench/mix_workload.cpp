/*
 * Generates the mixing workload as plain data, without touching a chip: first the sound RAM words,
 * then an ordered list of register writes that plays them. Both halves share the sample and block
 * counts, so the start addresses in the list are right only when the words were uploaded at
 * kSampleStart. The noise seed is fixed, so repeated calls give identical data and runs stay
 * comparable.
 */
#include "mix_workload.h"

#include <cstddef>

#include "core/registers.h"

namespace quorvel::bench {

using namespace reg;

namespace {

constexpr int32_t kSamples = 8;            // distinct looped samples, voices share them
constexpr int32_t kSampleBlocks = 64;      // 1,792 source samples each

constexpr uint16_t kRoom[kReverbRegisterCount] = {
    0x00C0, 0x0080, 0x6000, 0x5000, 0xB800, 0x4800, 0xC000, 0xA000, 0x5800, 0x4C00, 0x0700,
    0x0640, 0x06C0, 0x0600, 0x0680, 0x05C0, 0x0500, 0x0480, 0x0540, 0x04A0, 0x0400, 0x0380,
    0x0360, 0x0300, 0x0440, 0x03C0, 0x0240, 0x0200, 0x0180, 0x0140, 0x7000, 0x7000};

} // namespace

std::vector<uint16_t> mixWorkloadSamples() {
    std::vector<uint8_t> bytes(kSamples * kSampleBlocks * 16);
    uint32_t seed = 12345;
    for (int32_t b = 0; b < kSamples * kSampleBlocks; ++b) {
        uint8_t* block = bytes.data() + 16 * b;
        const int32_t inSample = b % kSampleBlocks;
        block[0] = 0x14;
        // The second byte of a block holds its flags: 4 marks the loop start, 3 means end and
        // repeat, 0 plain data.
        block[1] = inSample == 0 ? 4 : (inSample == kSampleBlocks - 1 ? 3 : 0);
        for (int i = 2; i < 16; ++i) {
            seed = seed * 1103515245u + 12345u;
            block[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
    std::vector<uint16_t> words(bytes.size() / 2);
    // Low byte first whatever the host's byte order: bytes 0x14, 0x04 become 0x0414.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

std::vector<RegisterWrite> mixWorkloadRegisters(int voices) {
    std::vector<RegisterWrite> w = {
        {H_SPUctrl, kControlEnable | kControlUnmute | kControlReverbEnable},
        {kMainVolumeLeft, 0x3FFF},
        {kMainVolumeRight, 0x3FFF},
        {kReverbVolumeLeft, 0x3000},
        {kReverbVolumeRight, 0x3000},
        {kWorkAreaStart, 0xE000},   // work area: the top 64 KiB
    };
    for (int i = 0; i < kReverbRegisterCount; ++i) w.push_back({reverbOffset(i), kRoom[i]});
    uint32_t on = 0;
    for (int n = 0; n < voices; ++n) {
        // Panning drifts across the voices while left plus right stays 0x0F00: voice 0 has
        // 0x0600/0x0900, voice 23 has 0x08E0/0x0620.
        w.push_back({voiceOffset(n, kVolumeLeft), static_cast<uint16_t>(0x0600 + 0x20 * n)});
        w.push_back({voiceOffset(n, kVolumeRight), static_cast<uint16_t>(0x0900 - 0x20 * n)});
        // Half to double speed, spread like the notes of a tune.
        w.push_back({voiceOffset(n, kPitch), static_cast<uint16_t>(0x0800 + n * 0x0140)});
        // Addresses count 8-byte units, so a 16-byte block takes two. Voice 9 shares sample 1,
        // which starts 128 units after sample 0.
        w.push_back({voiceOffset(n, kStartAddress),
                     static_cast<uint16_t>(ramUnits(kSampleStart) + (n % kSamples) * kSampleBlocks * 2)});
        w.push_back({voiceOffset(n, kAdsr1), 0x0A4A});   // linear attack, exponential decay to 11/16
        w.push_back({voiceOffset(n, kAdsr2), 0x1FC4});   // sustain rate 127: held until key off
        on |= 1u << n;
    }
    w.push_back({kReverbOnLow, static_cast<uint16_t>(on)});
    w.push_back({kReverbOnHigh, static_cast<uint16_t>(on >> 16)});
    // Key-on comes last, since a voice starts with the address, pitch and envelope already
    // written. 24 voices give 0xFFFF and 0x00FF.
    w.push_back({kKeyOnLow, static_cast<uint16_t>(on)});
    w.push_back({kKeyOnHigh, static_cast<uint16_t>(on >> 16)});
    return w;
}

} // namespace quorvel::bench
