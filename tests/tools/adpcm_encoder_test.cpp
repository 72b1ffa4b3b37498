// The encoder against the chip's own decoder: exactness where exactness is
// possible, a stated signal-to-noise ratio where it is not, and the loop flags.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "adpcm/adpcm_encoder.h"
#include "adpcm/adpcm_reference_decoder.h"
#include "voice/adpcm.h"

namespace {

// Decodes a block stream through the plug-in's decoder, history carried on.
std::vector<int16_t> chipDecode(const std::vector<uint8_t>& blocks) {
    std::vector<int16_t> pcm;
    quorvel::AdpcmHistory history;
    for (size_t b = 0; b + adpcm::kBlockBytes <= blocks.size(); b += adpcm::kBlockBytes) {
        int32_t out[adpcm::kSamplesPerBlock];
        history = quorvel::decodeAdpcmBlock(&blocks[b], history, out);
        pcm.insert(pcm.end(), out, out + adpcm::kSamplesPerBlock);
    }
    return pcm;
}

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = double(reference[i]) - decoded[i];
        signal += double(reference[i]) * reference[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / noise);
}

adpcm::Block randomBlock(std::mt19937& rng, int maxShift) {
    adpcm::Block block{};
    block[0] = static_cast<uint8_t>(rng() % adpcm::kFilterCount << 4 | rng() % (maxShift + 1));
    for (int i = 2; i < adpcm::kBlockBytes; ++i) block[i] = static_cast<uint8_t>(rng());
    return block;
}

TEST(AdpcmReferenceDecoder, DecodesTheChipsEdgeCases) {
    struct Case {
        int filter, shift, nibble;
        adpcm::History history;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 7, {}, 28672},   {0, 0, -8, {}, -32768}, {0, 0, 1, {}, 4096},
        {0, 12, 7, {}, 7},      {0, 13, 7, {}, 3},      {0, 13, -1, {}, -1},  // floor, not toward zero
        {1, 5, 0, {-1, 0}, -1},                                               // -60 / 64 rounds down
        {1, 0, 7, {32767, 0}, 32767},                                         // clamped
        {4, 3, -8, {-32768, 32767}, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adpcm::decodeSample(c.nibble, c.shift, c.filter, c.history), c.expected)
            << "filter " << c.filter << " shift " << c.shift << " nibble " << c.nibble;
    }
}

// Whatever the decoder can produce, the encoder finds again exactly: the
// search covers every filter and shift and tracks the clamped history.
TEST(AdpcmEncoder, ReencodesDecoderOutputWithoutError) {
    std::mt19937 rng(11);
    std::vector<uint8_t> blocks;
    for (int b = 0; b < 300; ++b) {
        const adpcm::Block block = randomBlock(rng, adpcm::kMaxShift);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const std::vector<int16_t> pcm = chipDecode(blocks);
    EXPECT_EQ(chipDecode(adpcm::encode(pcm)), pcm);
}

// Measured with the greedy search: sine 57.9 dB, saw 28.6 dB, noise 23.5 dB,
// a full-scale square 23.9 dB. The bounds leave a little room below.
TEST(AdpcmEncoder, RoundTripsThroughTheChipDecoderWithinStatedSnr) {
    constexpr int kFrames = 44100;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> white(-16000, 16000);
    struct Signal {
        const char* name;
        double minSnrDb;
        std::vector<int16_t> pcm;
    };
    std::vector<Signal> signals = {{"sine 440 Hz", 55, {}}, {"saw 220 Hz", 27, {}},
                                   {"white noise", 22, {}}, {"full-scale square", 22, {}}};
    for (int i = 0; i < kFrames; ++i) {
        const double t = i / 44100.0;
        signals[0].pcm.push_back(static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 440 * t))));
        signals[1].pcm.push_back(static_cast<int16_t>(std::lround(20000 * (2 * std::fmod(220 * t, 1.0) - 1))));
        signals[2].pcm.push_back(static_cast<int16_t>(white(rng)));
        signals[3].pcm.push_back(static_cast<int16_t>((i / 50) % 2 ? 32767 : -32768));
    }
    for (const Signal& s : signals) {
        std::vector<int16_t> decoded = chipDecode(adpcm::encode(s.pcm));
        ASSERT_GE(decoded.size(), s.pcm.size());
        decoded.resize(s.pcm.size());
        EXPECT_GE(snrDb(s.pcm, decoded), s.minSnrDb) << s.name;
    }
}

TEST(AdpcmEncoder, SetsLoopFlagsAndPadsToWholeBlocks) {
    using adpcm::Looping;
    struct Case {
        const char* name;
        size_t samples;
        Looping looping;
        std::vector<uint8_t> flags;  // per block
    };
    const Case cases[] = {
        {"one-shot ends with the end flag", 3 * 28, {}, {0, 0, 1}},
        {"a partial last block is padded", 30, {}, {0, 1}},
        {"whole sample looped", 4 * 28, Looping{0}, {4, 0, 0, 3}},
        {"loop from a later block", 5 * 28, Looping{2 * 28}, {0, 0, 4, 0, 3}},
        {"loop start rounds down to its block", 5 * 28, Looping{2 * 28 + 13}, {0, 0, 4, 0, 3}},
        {"one block looping on itself", 28, Looping{0}, {7}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm(c.samples);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
        const std::vector<uint8_t> blocks = adpcm::encode(pcm, c.looping);
        ASSERT_EQ(blocks.size(), c.flags.size() * adpcm::kBlockBytes) << c.name;
        for (size_t b = 0; b < c.flags.size(); ++b) {
            EXPECT_EQ(blocks[b * adpcm::kBlockBytes + 1], c.flags[b]) << c.name << ", block " << b;
        }
    }
}

// After a jump back the loop block follows the loop's own end, not the blocks
// before it; the encoder plans for that, so the loop sounds as clean on every
// pass as the input. Measured: first pass 53 dB, later passes 57 dB.
TEST(AdpcmEncoder, LoopedCycleStaysCleanOnEveryPass) {
    constexpr int kCycle = 112;
    std::vector<int16_t> cycle(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        cycle[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * i / kCycle) +
                                                    5000 * std::sin(6 * M_PI * i / kCycle + 1)));
    }
    std::vector<int16_t> pcm = cycle;  // a lead-in copy, then the looped copy
    pcm.insert(pcm.end(), cycle.begin(), cycle.end());
    const std::vector<uint8_t> blocks = adpcm::encode(pcm, adpcm::Looping{kCycle});
    ASSERT_EQ(blocks.size(), 8u * adpcm::kBlockBytes);

    // Play as a voice does: the lead-in once, then the loop blocks again and again.
    quorvel::AdpcmHistory history;
    int32_t out[adpcm::kSamplesPerBlock];
    for (int b = 0; b < 4; ++b) history = quorvel::decodeAdpcmBlock(&blocks[b * adpcm::kBlockBytes], history, out);
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<int16_t> heard;
        for (int b = 4; b < 8; ++b) {
            history = quorvel::decodeAdpcmBlock(&blocks[b * adpcm::kBlockBytes], history, out);
            heard.insert(heard.end(), out, out + adpcm::kSamplesPerBlock);
        }
        EXPECT_GE(snrDb(cycle, heard), pass == 0 ? 48 : 52) << "pass " << pass;
    }
}

} // namespace
