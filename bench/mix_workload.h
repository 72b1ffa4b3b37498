#pragma once
#include <cstdint>
#include <vector>

// The mixing benchmarks' chip, as a game would program it: looped samples
// uploaded to sound RAM, voices keyed on with a held sustain, reverb on every
// voice, a medium room. bench_mix_frame applies it to a chip of its own,
// bench_plugin_render through a loaded plug-in's exports.
namespace quorvel::bench {

// Filter 1, shift 4, pseudo-random nibbles; each sample's last block loops
// back to its first. Little-endian words for sound RAM from kSampleStart on.
constexpr uint32_t kSampleStart = 0x1000;
std::vector<uint16_t> mixWorkloadSamples();

struct RegisterWrite {
    uint32_t offset;   // 0xC00..0xFFF
    uint16_t value;
};
// After the samples are in RAM: the control register (IRQ off), volumes,
// the reverb, and `voices` voices keyed on.
std::vector<RegisterWrite> mixWorkloadRegisters(int voices);

} // namespace quorvel::bench
