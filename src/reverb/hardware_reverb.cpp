/*
 * Models a reverb unit that updates its delay lines once per two output samples. An even phase
 * only stores the sends and repeats the last output; an odd phase does the update through
 * writeTaps() and finishUpdate(), then advances the work area by one step. process() handles one
 * sample and locates each tap at every access, while processBlock() places the taps once for a run
 * of updates and hands stretches to updateBatch() where it can. setRegisters() has to follow each
 * register change, since the update uses its decoded copies.
 */
#include "reverb/hardware_reverb.h"

#include <algorithm>
#include <cstddef>

#include "core/sample_math.h"
#include "reverb/reverb_batch.h"
#include "reverb/reverb_taps.h"

namespace quorvel {

using namespace reverb_reg;
using namespace reverb_taps;

void HardwareReverb::setRegisters(const uint16_t* reverbRegisters) {
    for (int i = 0; i < kReverbRegisterCount; ++i) {
        const uint16_t value = reverbRegisters[i];
        // Volumes are signed fractions of 0x8000, while the other registers stay unsigned, so
        // 0xC000 is -0.5 as a volume and 49152 otherwise.
        registers[i] = isReverbVolume(i) ? signExtend16(value) : static_cast<int32_t>(value);
    }
    // The two weights of the reflection filter add up to one: 24576 leaves 8192. A volume of
    // -32768 gives 65536, which no longer fits 16 bits.
    reflectionComplement = 0x8000 - registers[reflectionVolume];
    // Flipping the top bit of a positive volume gives volume - 0x8000: 20480 becomes -12288.
    // Subtracting a product with it therefore adds (1 - volume) times the sample.
    flippedApfVolume = signExtend16(static_cast<uint16_t>(reverbRegisters[apfVolume1] ^ 0x8000));
}

namespace {

// One update's taps through the window of the moment.
struct WindowTaps {
    const WorkAreaWindow& window;
    const int32_t* registers;
    int32_t read(int tap) const { return window.read(tapOffset(registers, tap)); }
    void write(int tap, int32_t value) const { window.write(tapOffset(registers, tap), value); }
};

} // namespace

// The odd sample's work on the delay lines, with masterEnable 1. Every read
// happens before the first write of the update.
template <typename Taps>
void HardwareReverb::writeTaps(int32_t sendL, int32_t sendR, const Taps& taps) const {
    const int32_t* r = registers;
    const int32_t wall = r[wallVolume];
    const int32_t reflection = r[reflectionVolume];
    const int32_t complement = reflectionComplement;

    // The update's input is the mean of the two output-rate samples it covers.
    const int32_t mL = wrapAdd(previousSendL, sendL) >> 1;
    const int32_t mR = wrapAdd(previousSendR, sendR) >> 1;
    const int32_t inL = mulShift(r[inputVolumeL], mL, 15);
    const int32_t inR = mulShift(r[inputVolumeR], mR, 15);

    // Each side's different-side sum reads the other side's source.
    const int32_t sameL = wrapAdd(mulShift(taps.read(kSameSourceL), wall, 15), inL);
    const int32_t sameR = wrapAdd(mulShift(taps.read(kSameSourceR), wall, 15), inR);
    const int32_t diffL = wrapAdd(mulShift(taps.read(kDiffSourceR), wall, 15), inL);
    const int32_t diffR = wrapAdd(mulShift(taps.read(kDiffSourceL), wall, 15), inR);

    // Each reflection blends the word it is about to overwrite with the new sum. With reflection
    // 24576 and complement 8192, an old 1000 and a sum of 2000 give 250 + 1500 = 1750.
    const int32_t newSameL =
        wrapAdd(mulShift(taps.read(kSameReflectL), complement, 15), mulShift(reflection, sameL, 15));
    const int32_t newSameR =
        wrapAdd(mulShift(taps.read(kSameReflectR), complement, 15), mulShift(reflection, sameR, 15));
    const int32_t newDiffL =
        wrapAdd(mulShift(taps.read(kDiffReflectL), complement, 15), mulShift(reflection, diffL, 15));
    const int32_t newDiffR =
        wrapAdd(mulShift(taps.read(kDiffReflectR), complement, 15), mulShift(reflection, diffR, 15));

    const int32_t combL = mulShift(taps.read(kComb1L), r[combVolume1], 15)
                          + mulShift(taps.read(kComb2L), r[combVolume2], 15)
                          + mulShift(taps.read(kComb3L), r[combVolume3], 15)
                          + mulShift(taps.read(kComb4L), r[combVolume4], 15);
    const int32_t combR = mulShift(taps.read(kComb1R), r[combVolume1], 15)
                          + mulShift(taps.read(kComb2R), r[combVolume2], 15)
                          + mulShift(taps.read(kComb3R), r[combVolume3], 15)
                          + mulShift(taps.read(kComb4R), r[combVolume4], 15);

    // Fetched ahead of the writes because the registers may place a source on a word that this
    // update overwrites.
    const int32_t a1L = taps.read(kApfSource1L);
    const int32_t a1R = taps.read(kApfSource1R);
    const int32_t a2L = taps.read(kApfSource2L);
    const int32_t a2R = taps.read(kApfSource2R);

    const int32_t apfVol1 = r[apfVolume1];
    const int32_t apfVol2 = r[apfVolume2];
    const int32_t flipped = flippedApfVolume;
    // The order of the writes counts: where two taps fall on the same word, the later one stays,
    // and finishUpdate() reads that value back.
    taps.write(kApf1L, combL - mulShift(apfVol1, a1L, 15));
    taps.write(kApf1R, combR - mulShift(apfVol1, a1R, 15));
    taps.write(kApf2L, mulShift(apfVol1, combL, 15) - mulShift(apfVol2, a2L, 15) - mulShift(flipped, a1L, 15));
    taps.write(kApf2R, mulShift(apfVol1, combR, 15) - mulShift(apfVol2, a2R, 15) - mulShift(flipped, a1R, 15));
    taps.write(kSameReflectL, newSameL);
    taps.write(kSameReflectR, newSameR);
    taps.write(kDiffReflectL, newDiffL);
    taps.write(kDiffReflectR, newDiffR);
}

// Whatever masterEnable: the new output from the all-pass taps, read after
// the writes, and the result, the midpoint between it and the last one.
template <typename Taps>
ReverbOutput HardwareReverb::finishUpdate(const Taps& taps) {
    const int32_t newL = wrapAdd(taps.read(kApf1L), taps.read(kApf2L)) >> 1;
    const int32_t newR = wrapAdd(taps.read(kApf1R), taps.read(kApf2R)) >> 1;
    // Interpolates back to the output rate. If the last output was 100 and the new one is 200,
    // this sample gives 150 and the next even one 200.
    const ReverbOutput result{wrapAdd(newL, outputL) >> 1, wrapAdd(newR, outputR) >> 1};
    outputL = newL;
    outputR = newR;
    // Wrapping at the top of the range keeps odd and even alternating, and only the lowest bit is
    // tested.
    phase = wrapAdd(phase, 1);
    return result;
}

ReverbOutput HardwareReverb::process(int32_t sendL, int32_t sendR, bool masterEnable, WorkArea& area) {
    if ((phase & 1) == 0) {
        previousSendL = sendL;
        previousSendR = sendR;
        phase = wrapAdd(phase, 1);
        return {outputL, outputR};
    }
    const WorkAreaWindow window = area.window();
    const WindowTaps taps{window, registers};
    // With masterEnable off the lines keep their contents, but the output is still read from them
    // and the area still advances.
    if (masterEnable) writeTaps(sendL, sendR, taps);
    const ReverbOutput result = finishUpdate(taps);
    area.advance();
    return result;
}

void HardwareReverb::processBlock(const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR,
                                  int32_t frames, bool masterEnable, WorkArea& area) {
    const uint32_t size = static_cast<uint32_t>(kSoundRamWords - area.base);
    uint32_t word[kTapCount];
    uint32_t run = 0;   // updates before the first tap reaches the top of RAM
    // Finds every tap's word for the current position and how many updates fit before one must
    // wrap. With size 1000 and taps at 990 and 400, run is min(10, 600) = 10; until then the
    // accesses need no wrap check.
    const auto place = [&] {
        const int32_t relative = area.position - area.base;
        run = size;
        for (int i = 0; i < kTapCount; ++i) {
            word[i] = workAreaWordFromBase(tapOffset(registers, i), relative, size);
            run = std::min(run, size - word[i]);
        }
    };
    place();
    // taps refers to word itself, so a later place() refreshes it and only k has to be reset.
    RunTaps taps{area.ram + 2 * static_cast<size_t>(area.base), word, 0};
    bool batches = canBatch(word, masterEnable);
    for (int32_t t = 0; t < frames; ++t) {
        // A batch must start on an even phase, fit in the frames left and end before any tap
        // wraps; otherwise the single-sample path below takes over.
        if ((phase & 1) == 0 && batches && frames - t >= kBatchFrames && taps.k + kBatchUpdates <= run) {
            updateBatch(*this, sendL + t, sendR + t, outL + t, outR + t, taps, masterEnable);
            // area has to keep pace with taps.k, because place() starts from area.position and the
            // next call resumes there.
            for (int i = 0; i < kBatchUpdates; ++i) area.advance();
            taps.k += kBatchUpdates;
            // The loop's own ++t adds the last frame.
            t += kBatchFrames - 1;
            if (taps.k == run) {
                place();
                taps.k = 0;
                batches = canBatch(word, masterEnable);
            }
            continue;
        }
        if ((phase & 1) == 0) {
            previousSendL = sendL[t];
            previousSendR = sendR[t];
            outL[t] = outputL;
            outR[t] = outputR;
            phase = wrapAdd(phase, 1);
            continue;
        }
        if (masterEnable) writeTaps(sendL[t], sendR[t], taps);
        const ReverbOutput result = finishUpdate(taps);
        outL[t] = result.left;
        outR[t] = result.right;
        area.advance();
        // Checked after area.advance(), so that place() sees the position of the coming update.
        // The batch decision rests on the tap words and is taken anew with them.
        if (++taps.k == run) {
            place();
            taps.k = 0;
            batches = canBatch(word, masterEnable);
        }
    }
}

} // namespace quorvel
