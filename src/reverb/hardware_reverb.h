#pragma once
#include <cstdint>

#include "reverb/reverb_output.h"
#include "reverb/reverb_registers.h"
#include "reverb/work_area.h"

namespace quorvel {

// The chip's own reverb: delay lines in the work area, updated at half the
// output rate (even samples take the input, odd samples do the work).
class HardwareReverb {
public:
    virtual ~HardwareReverb() = default;

    // Copies the registers (volumes sign-extended, offsets zero-extended) and
    // derives the two volumes the update needs. The running state and the
    // work area are left alone.
    void setRegisters(const uint16_t* reverbRegisters);

    // One output sample. With masterEnable 0 the work area is only read, but
    // the output still follows it and the position still moves.
    ReverbOutput process(int32_t sendL, int32_t sendR, bool masterEnable, WorkArea& area);
    // The same for `frames` output samples in a row: each tap's place is
    // found once and then moves a word per update, until one wraps.
    void processBlock(const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR, int32_t frames,
                      bool masterEnable, WorkArea& area);

    bool operator==(const HardwareReverb&) const = default;

    int32_t phase = 0;            // output samples seen; only bit 0 matters
    int32_t previousSendL = 0;    // sends of the last even sample
    int32_t previousSendR = 0;
    int32_t outputL = 0;          // result of the last odd sample
    int32_t outputR = 0;
    int32_t registers[kReverbRegisterCount] = {};
    int32_t reflectionComplement = 0;   // 0x8000 - reflectionVolume: 1..65536
    int32_t flippedApfVolume = 0;            // apfVolume1 with bit 15 inverted

private:
    template <typename Taps>
    void writeTaps(int32_t sendL, int32_t sendR, const Taps& taps) const;
    template <typename Taps>
    ReverbOutput finishUpdate(const Taps& taps);
};

} // namespace quorvel
