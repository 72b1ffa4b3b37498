/*
 * Routes the reverb sends to the engine picked by the reverb type and keeps the settings of the
 * engines in step with the registers. With the master enable off, the software engines are not run
 * and return silence, while the hardware engine still runs because its output and position go on.
 * For the hardware engine, the work-area position is lent out in a WorkArea and taken back after
 * the call. Unknown types pass the sends through.
 */
#include "reverb/reverb_unit.h"

#include <algorithm>

#include "core/sample_math.h"

namespace quorvel {

// Zeroed registers go through the normal path, so derived values are valid before the first
// register write; the TiMidity lines, for example, get length 1 rather than 0.
ReverbUnit::ReverbUnit() {
    const uint16_t zeros[kReverbRegisterCount] = {};
    setRegisters(zeros);
}

void ReverbUnit::setRegisters(const uint16_t* reverbRegisters) {
    echo.clear();
    timidity.configure(reverbRegisters);
    // The room size is a constant, independent of the registers.
    freeverb.setRoomSize(FreeverbModel::kRoomValue);
    tapLine.configure(reverbRegisters);
    hardware.setRegisters(reverbRegisters);
}

ReverbOutput ReverbUnit::process(int32_t sendL, int32_t sendR, int32_t reverbType) {
    using namespace reverb_type;
    switch (reverbType) {
    case kOff:
        return {};
    case kTimidity:
        return masterEnable ? timidity.process(sendL, sendR) : ReverbOutput{};
    case kFreeverb:
        return masterEnable ? runFreeverb(sendL, sendR) : ReverbOutput{};
    case kTapLine:
        return masterEnable ? tapLine.process(sendL, sendR) : ReverbOutput{};
    case kHardware: {
        WorkArea area{soundRam, workAreaBase, workAreaPosition};
        const ReverbOutput out = hardware.process(sendL, sendR, masterEnable != 0, area);
        // Without this copy back, the next call would start from the old position.
        workAreaPosition = area.position;
        return out;
    }
    case kEcho:
        return masterEnable ? echo.process(sendL, sendR) : ReverbOutput{};
    default:
        return {sendL, sendR};
    }
}

void ReverbUnit::processBlock(const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR,
                              int32_t frames, int32_t reverbType) {
    using namespace reverb_type;
    switch (reverbType) {
    case kHardware: {
        WorkArea area{soundRam, workAreaBase, workAreaPosition};
        hardware.processBlock(sendL, sendR, outL, outR, frames, masterEnable != 0, area);
        workAreaPosition = area.position;
        return;
    }
    case kOff:
        std::fill_n(outL, frames, 0);
        std::fill_n(outR, frames, 0);
        return;
    case kTimidity:
    case kFreeverb:
    case kTapLine:
    case kEcho:
        break;
    default:   // passes the sends through
        std::copy_n(sendL, frames, outL);
        std::copy_n(sendR, frames, outR);
        return;
    }
    // These engines have no block form here, so they go sample by sample through process, which
    // also applies the master enable.
    for (int32_t t = 0; t < frames; ++t) {
        const ReverbOutput out = process(sendL[t], sendR[t], reverbType);
        outL[t] = out.left;
        outR[t] = out.right;
    }
}

ReverbOutput ReverbUnit::runFreeverb(int32_t sendL, int32_t sendR) {
    // The sends go in unscaled; a float holds integers exactly up to 16,777,216.
    const float inL = static_cast<float>(sendL);
    const float inR = static_cast<float>(sendR);
    float outL = 0.0f;
    float outR = 0.0f;
    freeverb.process(&inL, &inR, &outL, &outR, 1, 1);
    // Exact in double, so the saturation points stay those of the float.
    return {truncToInt32(outL), truncToInt32(outR)};
}

} // namespace quorvel
