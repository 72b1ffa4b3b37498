#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "reverb/reverb_registers.h"
#include "reverb/reverb_unit.h"

namespace quorvel {
inline void PrintTo(const ReverbOutput& out, std::ostream* os) { *os << "(" << out.left << ", " << out.right << ")"; }
} // namespace quorvel

namespace quorvel::test {

using Registers = std::array<uint16_t, kReverbRegisterCount>;

// A reverb unit on the heap (it is about a megabyte) wired to its own sound RAM:
// each engine is tested through it, by its type, and read back as its member.
struct ReverbBench {
    std::vector<uint8_t> ram = std::vector<uint8_t>(524288);
    std::unique_ptr<ReverbUnit> unit = std::make_unique<ReverbUnit>();
    Registers registers{};

    ReverbBench() { unit->soundRam = ram.data(); }

    void set(int index, uint16_t value) {
        registers[index] = value;
        unit->setRegisters(registers.data());
    }
    void configure(const Registers& all) {
        registers = all;
        unit->setRegisters(registers.data());
    }

    ReverbOutput run(int32_t sendL, int32_t sendR, int32_t type) { return unit->process(sendL, sendR, type); }

    int16_t word(int32_t index) const {
        return static_cast<int16_t>(ram[2 * index] | (ram[2 * index + 1] << 8));
    }
    void setWord(int32_t index, int16_t value) {
        ram[2 * index] = static_cast<uint8_t>(value);
        ram[2 * index + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
};

// Feeds one impulse on the first sample and silence afterwards, collecting
// `count` results.
inline std::vector<ReverbOutput> impulseResponse(ReverbBench& bench, int32_t type, int32_t sendL, int32_t sendR,
                                                 int count) {
    std::vector<ReverbOutput> out;
    out.reserve(count);
    for (int n = 0; n < count; ++n) {
        out.push_back(n == 0 ? bench.run(sendL, sendR, type) : bench.run(0, 0, type));
    }
    return out;
}

} // namespace quorvel::test
