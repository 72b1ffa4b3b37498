#pragma once
#include <cstdint>

namespace quorvel {

// Holds the state of every reverb engine at once, so switching the type costs
// nothing. Fed by the reverb registers; run once per output sample.
// (The engines are filled in by the reverb work; the chip relies on the
// fields and operations declared here.)
struct ReverbOutput {
    int32_t left = 0;
    int32_t right = 0;
};

class ReverbUnit {
public:
    ReverbUnit();
    virtual ~ReverbUnit();

    // Re-derives every engine's parameters from the 32 reverb registers
    // (mirror entries of 0xDC0..0xDFE, in address order).
    void setRegisters(const uint16_t* reverbRegisters);

    // One output sample: the summed sends in, the engine's return out, by the
    // applied reverb type (read at every call).
    ReverbOutput process(int32_t sendL, int32_t sendR, int32_t reverbType);

    // 0xDA2: the work-area base and position, 16-bit word index into sound RAM.
    void setWorkAreaStart(uint16_t value) {
        workAreaBase = static_cast<int32_t>(value) * 4;
        workAreaPosition = workAreaBase;
    }

    int32_t masterEnable = 0;       // control bit 7
    int32_t workAreaBase = 0;       // word index
    int32_t workAreaPosition = 0;   // word index
    uint8_t* soundRam = nullptr;    // set by the SPU constructor
};

} // namespace quorvel
