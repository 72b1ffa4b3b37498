// A run recorded from a freshly initialised plug-in and replayed by the
// companion gives the frames the run rendered, byte for byte: register
// writes and reads, the four DMA exports, XA and CD-DA sectors, interrupts
// that the host acknowledges, and a snapshot that already holds a sample and
// the voices' settings.
#include <cmath>

#include "recording_plugin.h"
#include "stream/xa_block.h"

namespace rectest {
namespace {

int interrupts = 0;
void countInterrupt() { ++interrupts; }

constexpr unsigned short kSampleAt = 0x0200;   // 8-byte units: byte 0x1000
constexpr int kSampleBlocks = 6;

// Filter 1, shift 6, changing nibbles; the first block sets the loop point,
// the last ends and repeats, so the voices play on.
std::vector<unsigned short> loopedSample() {
    std::vector<unsigned short> words;
    uint32_t seed = 12345;
    for (int b = 0; b < kSampleBlocks; ++b) {
        const uint8_t flags = b == 0 ? 0x04 : b == kSampleBlocks - 1 ? 0x03 : 0x00;
        words.push_back(static_cast<unsigned short>(0x16 | flags << 8));
        for (int i = 0; i < 7; ++i) {
            seed = seed * 1103515245u + 12345u;
            words.push_back(static_cast<unsigned short>(seed >> 16));
        }
    }
    return words;
}

class Replay : public RecordingPlugin {
protected:
    Replay() : RecordingPlugin("replay") {}

    // Renders, acknowledging each interrupt the way a host's handler does.
    void play(int frames) {
        const int before = interrupts;
        render(frames_, frames);
        if (interrupts != before) {
            write(hostReg(0xDAA), 0xC080);   // IRQ enable off: the flag clears
            write(hostReg(0xDAA), 0xC0C0);
        }
    }

    std::vector<short> frames_;
};

TEST_F(Replay, ReplaysEveryKindOfEventToTheSameFrames) {
    load("RecOpt=63\nReverbType=4\n");
    get<void(void (*)())>("SPUregisterCallback")(countInterrupt);

    // Before the recording: in its snapshot only.
    write(hostReg(0xDA6), kSampleAt);
    write(hostReg(0xDAA), 0x0020);
    writeDma(loopedSample());
    for (int v = 0; v < 2; ++v) {
        write(hostVoiceReg(v, 0x0), static_cast<unsigned short>(0x2000 - 0x800 * v));
        write(hostVoiceReg(v, 0x2), static_cast<unsigned short>(0x1800 + 0x800 * v));
        write(hostVoiceReg(v, 0x4), static_cast<unsigned short>(0x0C00 + 0x300 * v));
        write(hostVoiceReg(v, 0x6), kSampleAt);
        write(hostVoiceReg(v, 0x8), 0x20FF);
        write(hostVoiceReg(v, 0xA), 0x1FC4);
    }
    write(hostReg(0xD80), 0x3FFF);
    write(hostReg(0xD82), 0x3FFF);
    write(hostReg(0xD84), 0x2000);
    write(hostReg(0xD86), 0x2000);
    write(hostReg(0xDA2), 0xF000);          // reverb work area, top of RAM
    write(hostReg(0xDC0), 0x0040);
    write(hostReg(0xDC2), 0x0030);
    write(hostReg(0xDAA), 0xC0C0);          // reverb and IRQ enabled
    open();

    write(hostReg(0xD98), 0x0002);          // voice 1 into the reverb
    write(hostReg(0xD88), 0x0003);
    play(700);
    EXPECT_NE(read(hostReg(0xDAE)), 0xFFFF);
    read(hostVoiceReg(0, 0xC));
    play(301);

    // The interrupt, reached by a DMA read across its address.
    write(hostReg(0xDA4), 0x0300);
    write(hostReg(0xDA6), 0x02FE);
    get<unsigned short()>("SPUreadDMA")();
    std::vector<unsigned short> words(40);
    quiet([&] { get<void(unsigned short*, int)>("SPUreadDMAMem")(words.data(), 40); });
    play(256);
    // One word into the sample, changing what voice 0 plays next.
    write(hostReg(0xDA6), kSampleAt + 2);
    get<void(unsigned short)>("SPUwriteDMA")(0x3377);
    play(2000);

    quorvel::XaBlock block{};
    block.sampleRate = 37800;
    block.stereo = 1;
    block.sampleCount = 2016;
    write(hostReg(0xDB0), 0x3000);
    write(hostReg(0xDB2), 0x2800);
    for (int sector = 0; sector < 6; ++sector) {
        for (int i = 0; i < 2016; ++i) {
            const double t = (sector * 2016 + i) / 37800.0;
            block.samples[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * t));
            block.samples[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 660 * t));
        }
        get<void(void*)>("SPUplayADPCMchannel")(&block);
        play(sector == 2 ? 2352 : 2000);
    }
    write(hostReg(0xD8C), 0x0001);          // voice 0 releases
    std::vector<short> sector(1176);
    for (int s = 0; s < 20; ++s) {
        for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<short>((s * 1176 + i) * 37 % 20000 - 10000);
        get<void(short*, int)>("SPUplayCDDAchannel")(sector.data(), 2352);
        play(588);
    }
    play(1500);
    close();
    ASSERT_GT(interrupts, 0);

    const std::string env = "XDG_CONFIG_HOME=" + (home.root / "config").string();
    const auto info = tooltest::runQuorvel("info '" + file + "'", env);
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* kind : {"register write", "register read", "DMA write", "DMA read", "XA sector", "CD-DA sector"}) {
        const size_t at = info.output.find(std::string("  ") + kind + " ");
        ASSERT_NE(at, std::string::npos) << kind << "\n" << info.output;
        EXPECT_GT(std::strtoull(info.output.c_str() + at + 2 + std::strlen(kind), nullptr, 10), 0u)
            << kind << " missing\n" << info.output;
    }

    const std::string wav = scratch / "replay.wav";
    const auto run = tooltest::runQuorvel("play '" + file + "' -o '" + wav + "'", env);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string replayed = tooltest::readFile(wav);
    const std::string rendered(reinterpret_cast<const char*>(frames_.data()), frames_.size() * 2);
    ASSERT_EQ(replayed.size(), 44 + rendered.size());
    EXPECT_TRUE(replayed.compare(44, std::string::npos, rendered) == 0) << "the replay differs from the run";

    // Voice 0's notes dropped: the same run without it.
    const auto masked = tooltest::runQuorvel("play '" + file + "' --voices 1-23 -o '" + wav + "'", env);
    ASSERT_EQ(masked.status, 0) << masked.output;
    EXPECT_NE(tooltest::readFile(wav), replayed);
}

} // namespace
} // namespace rectest
