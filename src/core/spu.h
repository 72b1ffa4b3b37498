#pragma once
#include <cstdint>

#include "core/chip_context.h"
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
    static constexpr int kVoices = 24;
    static constexpr uint32_t kRamBytes = 0x80000;
    static constexpr uint32_t kRamMask = 0x7FFFF;
    static constexpr int kMirrorEntries = 512;        // 0xC00..0xFFF
    static constexpr int kSavedMirrorEntries = 256;   // 0xC00..0xDFF
    static constexpr int kFifoWords = 32;

    explicit SPU(ChipContext& ctx);
    SPU(const SPU&) = delete;
    SPU& operator=(const SPU&) = delete;
    virtual ~SPU() = default;

    // SPUinit's reset: every register written with 0, RAM cleared, voices reset.
    void reset();

    // Register decoding without lock or recording. writeRegister is the host
    // path (data port queues, control flushes); writeRegisterInternal sets the
    // replay flag around the decoding (reset, save-state restore).
    void writeRegister(uint32_t address, uint16_t value);
    void writeRegisterInternal(uint32_t address, uint16_t value);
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

    uint8_t* soundRamBase() { return soundRam; }
    uint16_t* registerMirror() { return mirror; }
    static int mirrorIndex(uint32_t address) { return static_cast<int>(((address & 0xFFE) - 0xC00) / 2); }

    ChipContext& ctx;

    OutputStage output;
    Voice voices[kVoices];
    StreamBuffer stream;
    alignas(16) uint8_t soundRam[kRamBytes] = {};
    uint16_t mirror[kMirrorEntries] = {};
    uint16_t control = 0;          // H_SPUctrl
    uint16_t statusHigh = 0;       // last status write & 0xF800
    uint16_t irqAddress = 0;       // H_SPUirqAddr, 8-byte units
    int32_t transferAddress = 0;   // bytes, 0..0x7FFFF
    int32_t irqEnable = 0;         // control bit 6
    int32_t irqFlag = 0;           // status bit 6
    int32_t irqHits = 0;
    int32_t sampleCounter = 0;
    uint16_t fifo[kFifoWords] = {};
    int32_t fifoCount = 0;
    uint8_t replay = 0;
    int32_t captureOffset = 0;     // even byte offset 0..0x3FE

private:
    void decodeWrite(uint32_t address, uint16_t value);
    void writeVoiceRegister(Voice& voice, uint32_t offsetInBlock, uint16_t value);
    void writePitch(Voice& voice, uint16_t value);
    void writeControl(uint16_t value);
    void applyControl(uint16_t value);   // noise clock, reverb, IRQ, CD reverb
    void flushFifo();
    void keyOnVoices(int first, int count, uint16_t bits);
    void keyOffVoices(int first, int count, uint16_t bits);
    void writeEndFlags(int first, int count, uint16_t bits);
    void irqHitTest(int32_t byteAddress);
    void storeStep(uint16_t word);
    uint16_t loadStep();
};

} // namespace quorvel
