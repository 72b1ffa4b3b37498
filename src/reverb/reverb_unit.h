#pragma once
#include <cstdint>

#include "core/setting_values.h"
#include "reverb/echo_reverb.h"
#include "reverb/freeverb_model.h"
#include "reverb/hardware_reverb.h"
#include "reverb/reverb_output.h"
#include "reverb/tap_line_reverb.h"
#include "reverb/timidity_reverb.h"

namespace quorvel {

// Holds the state of every reverb engine at once, so switching the type costs
// nothing and resets nothing. Fed by the reverb registers; run once per
// output sample. About 1.1 MB: lives inside the chip, never on a stack.
class ReverbUnit {
public:
    ReverbUnit();
    virtual ~ReverbUnit() = default;

    // Re-derives every engine's parameters from the 32 reverb registers
    // (mirror entries of 0xDC0..0xDFE, in address order). Silences the echo
    // and the TiMidity reverb; the hardware engine keeps its state and work area.
    void setRegisters(const uint16_t* reverbRegisters);

    // One output sample: the summed sends in, the engine's return out, by the
    // applied reverb type (read at every call).
    ReverbOutput process(int32_t sendL, int32_t sendR, int32_t reverbType);
    // process for `frames` samples in a row, under one reverb type.
    void processBlock(const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR, int32_t frames,
                      int32_t reverbType);

    // 0xDA2: the work-area base and position, 16-bit word index into sound RAM.
    void setWorkAreaStart(uint16_t value) {
        workAreaBase = static_cast<int32_t>(value) * 4;
        workAreaPosition = workAreaBase;
    }

    int32_t masterEnable = 0;       // control bit 7
    int32_t workAreaBase = 0;       // word index
    int32_t workAreaPosition = 0;   // word index, workAreaBase .. 262143
    uint8_t* soundRam = nullptr;    // set by the SPU constructor; 512 KiB

    EchoReverb echo;
    TimidityReverb timidity;
    FreeverbModel freeverb;
    TapLineReverb tapLine;
    HardwareReverb hardware;

private:
    ReverbOutput runFreeverb(int32_t sendL, int32_t sendR);
};

} // namespace quorvel
