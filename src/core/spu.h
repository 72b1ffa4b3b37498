#pragma once
#include <cstdint>

#include "core/chip_context.h"
#include "core/registers.h"
#include "core/sample_math.h"
#include "reverb/reverb_unit.h"
#include "stream/stream_buffer.h"
#include "voice/sweep_volume.h"
#include "voice/voice.h"

namespace quorvel {

class OutputStage {
public:
    virtual ~OutputStage() = default;

    SweepVolume mainVolumeLeft;
    SweepVolume mainVolumeRight;
    ReverbUnit reverb;
    int32_t reverbVolumeL = 0;
    int32_t reverbVolumeR = 0;
};

// The emulated sound chip. Not thread-safe: every caller holds the global lock.
class SPU {
public:
    static constexpr int kVoices = reg::kVoiceCount;
    static constexpr uint32_t kRamBytes = 0x80000;
    static constexpr uint32_t kRamMask = 0x7FFFF;
    static constexpr int kMirrorEntries = (reg::kWindowEnd - reg::kWindowStart) / 2;               // 512
    static constexpr int kSavedMirrorEntries = (reg::kStateRegistersEnd - reg::kWindowStart) / 2;  // 256
    static constexpr int kFifoWords = 32;

    explicit SPU(ChipContext& ctx);
    SPU(const SPU&) = delete;
    SPU& operator=(const SPU&) = delete;
    virtual ~SPU() = default;

    // SPUinit's reset: every register written with 0, RAM cleared, voices reset.
    void reset();

    // Register decoding without lock or recording. writeRegister is the
    // host's write. restoreRegister sets the chip's state from a register
    // value without moving data: the data port queues nothing and the control
    // register flushes nothing, so the reset and a save-state restore never
    // write sound RAM through the FIFO.
    void writeRegister(uint32_t address, uint16_t value);
    void restoreRegister(uint32_t address, uint16_t value);
    uint16_t readRegister(uint32_t address);

    // Sound RAM transfers at the transfer address.
    void writeDma(uint16_t value);
    uint16_t readDma();
    void writeDmaMem(const uint16_t* words, int count);
    void readDmaMem(uint16_t* words, int count);

    // Used when a recording starts.
    bool transferReady() const;
    void normaliseTransfer();

    // Status word of 0x1F801DAE.
    uint16_t statusWord() const;

    // Counts an IRQ hit when the byte address is the IRQ address, the
    // interrupt is enabled and none is pending; true when the address matched.
    bool irqHitTest(int32_t byteAddress);

    uint8_t* soundRamBase() { return soundRam; }
    uint16_t* registerMirror() { return mirror; }
    // Mirror entry of an address or offset; odd offsets share the even entry.
    static int mirrorIndex(uint32_t address) {
        return static_cast<int>(((reg::offsetOf(address) & ~1u) - reg::kWindowStart) / 2);
    }

    ChipContext& ctx;

    OutputStage output;
    Voice voices[kVoices];
    StreamBuffer stream;
    // Not written before the reset: pages still zero take no memory.
    alignas(4096) uint8_t soundRam[kRamBytes];
    uint16_t mirror[kMirrorEntries] = {};
    uint16_t control = 0;          // H_SPUctrl
    uint16_t statusHigh = 0;       // last status write & 0xF800
    // H_SPUirqAddr is ctx.irqAddress, which the voices compare too.
    int32_t transferAddress = 0;   // bytes, 0..0x7FFFF
    int32_t irqEnable = 0;         // control bit 6
    int32_t irqFlag = 0;           // status bit 6
    int32_t irqHits = 0;
    int32_t sampleCounter = 0;
    uint16_t fifo[kFifoWords] = {};
    int32_t fifoCount = 0;
    int32_t captureOffset = 0;     // even byte offset 0..0x3FE

private:
    // Whether a write may queue data-port words and flush them into RAM.
    enum class DataPort { Live, Held };

    void decodeWrite(uint32_t address, uint16_t value, DataPort dataPort);
    void writeVoiceRegister(Voice& voice, uint32_t offsetInBlock, uint16_t value);
    void writePitch(Voice& voice, uint16_t value);
    void writeControl(uint16_t value, DataPort dataPort);
    void applyControl(uint16_t value);   // noise clock, reverb, IRQ, CD reverb
    void flushFifo();
    void keyOnVoices(int first, int count, uint16_t bits);
    void keyOffVoices(int first, int count, uint16_t bits);
    void writeEndFlags(int first, int count, uint16_t bits);
    void storeStep(uint16_t word);
    uint16_t loadStep();
};

// Inline: the Mixer's capture stores run it four times a sample.
inline bool SPU::irqHitTest(int32_t byteAddress) {
    if (byteAddress != ctx.irqAddress * 8) return false;
    if (irqFlag == 0 && irqEnable == 1) irqHits = wrapAdd(irqHits, 1);
    return true;
}

} // namespace quorvel
