#pragma once
#include <cstdint>
#include <vector>

// Seeded programs that drive a chip the way a busy game does, for comparing
// two ways of producing the same sound: the chip's block mixing against its
// frame-by-frame path, or one build of the plug-in against another.
namespace quorvel::check {

// The settings a program runs under.
struct ProgramSettings {
    int32_t reverbType = 4;
    int32_t cacheVagDecode = 0;
    int32_t waitForCpu = 0;   // SPUIRQWaitCPUAction: an interrupt ends the render call
    int32_t forceFlag7 = 0;   // SPUIRQForceInterruptFlag7
};

// A chip as a host drives it: the chip itself in the tests, a loaded plug-in
// in the comparison of two builds.
class ChipHost {
public:
    virtual ~ChipHost() = default;
    virtual void writeRegister(uint32_t address, uint16_t value) = 0;
    // At the transfer address, as SPUwriteDMAMem.
    virtual void writeDma(uint16_t* words, int count) = 0;
    // A 32,800-byte XA record, as SPUplayADPCMchannel.
    virtual void playXa(void* block) = 0;
    virtual void playCdda(int16_t* samples, int byteCount) = 0;
    // As SPUrender: count frames into frames (left, right), fewer when an
    // interrupt makes the host wait.
    virtual void render(int16_t* frames, int count) = 0;
};

class RandomProgram {
public:
    RandomProgram(uint32_t seed, int32_t frames);

    const ProgramSettings& settings() const { return settings_; }

    // Plays the whole program; returns every render call's buffer, two
    // values per frame. A buffer starts filled with a marker, so frames a
    // call leaves unwritten are compared too.
    std::vector<int16_t> run(ChipHost& host);

    // The host's interrupt callback forwards here, still inside the render:
    // the interrupt is acknowledged, and now and then the callback changes
    // the chip as well (key on, pitch, RAM, the IRQ address).
    void interrupt(ChipHost& host);

    int interrupts() const { return interrupts_; }

private:
    struct Sample {
        uint32_t start;    // byte address
        int32_t blocks;
        uint32_t repeat;   // byte address for the repeat register
    };
    // Small, platform-independent generator: the program must be the same
    // bytes on every build that runs it.
    struct Rng {
        uint64_t state;
        uint32_t next();
        int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
        bool chance(int percent) { return pick(100) < percent; }
        uint16_t word() { return static_cast<uint16_t>(next()); }
    };

    void write(ChipHost& host, uint32_t offset, uint16_t value);
    void writeControl(ChipHost& host, uint16_t value);
    void writeVoice(ChipHost& host, int voice, uint32_t offsetInBlock, uint16_t value);
    void dma(ChipHost& host, uint32_t byteAddress, std::vector<uint16_t> words);
    void dataPort(ChipHost& host, uint32_t byteAddress, const std::vector<uint16_t>& words);

    std::vector<uint16_t> makeBlocks(Rng& rng, const std::vector<uint8_t>& flags);
    Sample makeSample(ChipHost& host);
    void rewriteSampleBlock(ChipHost& host, Rng& rng);
    void setUpVoice(ChipHost& host, int voice);
    void setUpReverb(ChipHost& host);
    uint16_t volume(Rng& rng);
    uint16_t pitch(Rng& rng);
    uint16_t voices(Rng& rng, int count);
    void moveIrqAddress(ChipHost& host, Rng& rng);
    void setUp(ChipHost& host);
    void between(ChipHost& host, int32_t rendered);
    void feedCd(ChipHost& host, int32_t rendered);
    int32_t nextChunk();

    Rng rng_;
    Rng callbackRng_;
    int32_t frames_;
    ProgramSettings settings_;
    std::vector<Sample> samples_;
    uint16_t control_ = 0;
    uint16_t workArea_ = 0;
    int interrupts_ = 0;
    int32_t cdFrames_ = 0;
    int32_t cdPhase_ = 0;
    int32_t cdStyle_ = 0;
};

// The interrupt callback a host registers: forwards to the program that is
// running now.
void forwardInterrupt();

} // namespace quorvel::check
