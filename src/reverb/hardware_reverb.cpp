#include "reverb/hardware_reverb.h"

#include "core/sample_math.h"

namespace quorvel {

using namespace reverb_reg;

void HardwareReverb::setRegisters(const uint16_t* reverbRegisters) {
    for (int i = 0; i < kReverbRegisterCount; ++i) {
        const uint16_t value = reverbRegisters[i];
        registers[i] = isReverbVolume(i) ? signExtend16(value) : static_cast<int32_t>(value);
    }
    reflectionComplement = 0x8000 - registers[reflectionVolume];
    flippedApfVolume = signExtend16(static_cast<uint16_t>(reverbRegisters[apfVolume1] ^ 0x8000));
}

ReverbOutput HardwareReverb::process(int32_t sendL, int32_t sendR, bool masterEnable, WorkArea& area) {
    if ((phase & 1) == 0) {
        previousSendL = sendL;
        previousSendR = sendR;
        phase = wrapAdd(phase, 1);
        return {outputL, outputR};
    }

    const WorkAreaWindow window = area.window();
    if (masterEnable) {
        writeWorkArea(sendL, sendR, window);
    }
    const int32_t* r = registers;
    const int32_t newL = wrapAdd(window.read(r[apf1L]), window.read(r[apf2L])) >> 1;
    const int32_t newR = wrapAdd(window.read(r[apf1R]), window.read(r[apf2R])) >> 1;
    const ReverbOutput result{wrapAdd(newL, outputL) >> 1, wrapAdd(newR, outputR) >> 1};
    outputL = newL;
    outputR = newR;
    area.advance();
    phase = wrapAdd(phase, 1);
    return result;
}

void HardwareReverb::writeWorkArea(int32_t sendL, int32_t sendR, const WorkAreaWindow& area) const {
    const int32_t* r = registers;
    const int32_t wall = r[wallVolume];
    const int32_t reflection = r[reflectionVolume];
    const int32_t complement = reflectionComplement;

    // The update's input is the mean of the two output-rate samples it covers.
    const int32_t mL = wrapAdd(previousSendL, sendL) >> 1;
    const int32_t mR = wrapAdd(previousSendR, sendR) >> 1;
    const int32_t inL = mulShift(r[inputVolumeL], mL, 15);
    const int32_t inR = mulShift(r[inputVolumeR], mR, 15);

    // Every read happens before the first write of the update.
    const int32_t sameL = wrapAdd(mulShift(area.read(r[sameSourceL]), wall, 15), inL);
    const int32_t sameR = wrapAdd(mulShift(area.read(r[sameSourceR]), wall, 15), inR);
    const int32_t diffL = wrapAdd(mulShift(area.read(r[diffSourceR]), wall, 15), inL);
    const int32_t diffR = wrapAdd(mulShift(area.read(r[diffSourceL]), wall, 15), inR);

    const int32_t newSameL =
        wrapAdd(mulShift(area.read(r[sameReflectL]), complement, 15), mulShift(reflection, sameL, 15));
    const int32_t newSameR =
        wrapAdd(mulShift(area.read(r[sameReflectR]), complement, 15), mulShift(reflection, sameR, 15));
    const int32_t newDiffL =
        wrapAdd(mulShift(area.read(r[diffReflectL]), complement, 15), mulShift(reflection, diffL, 15));
    const int32_t newDiffR =
        wrapAdd(mulShift(area.read(r[diffReflectR]), complement, 15), mulShift(reflection, diffR, 15));

    const int32_t combL =
        mulShift(area.read(r[comb1L]), r[combVolume1], 15) + mulShift(area.read(r[comb2L]), r[combVolume2], 15)
        + mulShift(area.read(r[comb3L]), r[combVolume3], 15) + mulShift(area.read(r[comb4L]), r[combVolume4], 15);
    const int32_t combR =
        mulShift(area.read(r[comb1R]), r[combVolume1], 15) + mulShift(area.read(r[comb2R]), r[combVolume2], 15)
        + mulShift(area.read(r[comb3R]), r[combVolume3], 15) + mulShift(area.read(r[comb4R]), r[combVolume4], 15);

    const int32_t a1L = area.read(r[apf1L] - r[apfOffset1]);
    const int32_t a1R = area.read(r[apf1R] - r[apfOffset1]);
    const int32_t a2L = area.read(r[apf2L] - r[apfOffset2]);
    const int32_t a2R = area.read(r[apf2R] - r[apfOffset2]);

    const int32_t apfVol1 = r[apfVolume1];
    const int32_t apfVol2 = r[apfVolume2];
    const int32_t flipped = flippedApfVolume;
    area.write(r[apf1L], combL - mulShift(apfVol1, a1L, 15));
    area.write(r[apf1R], combR - mulShift(apfVol1, a1R, 15));
    area.write(r[apf2L], mulShift(apfVol1, combL, 15) - mulShift(apfVol2, a2L, 15) - mulShift(flipped, a1L, 15));
    area.write(r[apf2R], mulShift(apfVol1, combR, 15) - mulShift(apfVol2, a2R, 15) - mulShift(flipped, a1R, 15));
    area.write(r[sameReflectL], newSameL);
    area.write(r[sameReflectR], newSameR);
    area.write(r[diffReflectL], newDiffL);
    area.write(r[diffReflectR], newDiffR);
}

} // namespace quorvel
