// make_assets OUT.c: the voices program's sound data as C: its samples
// encoded to the chip's ADPCM by our encoder, the envelopes and the reverb
// preset the companion's demo uses.
#include <cmath>
#include <cstdio>
#include <vector>

#include "adpcm/adpcm_encoder.h"
#include "console/voices_plan.h"
#include "quorvel/demo_song.h"
#include "core/registers.h"

namespace {

std::vector<int16_t> sine(size_t samples, double amplitude) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * static_cast<double>(i) / PLAN_SINE_CYCLE)));
    return pcm;
}

// Words, so the program's DMA reads them from aligned memory.
void emit(FILE* out, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "const unsigned int %s[%zu] = {", name, bytes.size() / 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const unsigned word = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | unsigned{bytes[i + 3]} << 24;
        std::fprintf(out, "%s0x%08x,", i % 32 == 0 ? "\n    " : " ", word);
    }
    std::fprintf(out, "\n};\nconst unsigned int %s_bytes = %zu;\n\n", name, bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUT.c\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", argv[1]);
        return 1;
    }
    namespace reg = quorvel::reg;
    std::fprintf(out, "/* Made by make_assets; do not edit. */\n\n");

    std::vector<uint8_t> loop = adpcm::encode(sine(PLAN_SINE_CYCLE * PLAN_SINE_CYCLES, 12000), adpcm::Looping{0});
    // A 16-byte block count divisible by 4 keeps the DMA in whole 16-word blocks.
    emit(out, "sine_adpcm", loop);
    std::vector<uint8_t> oneShot = adpcm::encode(sine(PLAN_ONESHOT_BLOCKS * adpcm::kSamplesPerBlock, 10000));
    emit(out, "oneshot_adpcm", oneShot);

    // Fast attack, full sustain that holds, a release of a few milliseconds.
    std::fprintf(out, "const unsigned short voice_adsr1 = 0x%04x;\n", reg::adsr1(false, 0x18, 0, 15));
    std::fprintf(out, "const unsigned short voice_adsr2 = 0x%04x;\n\n", reg::adsr2(false, false, reg::kSustainHold, false, 5));

    std::fprintf(out, "const unsigned short hall_reverb[32] = {");
    for (size_t i = 0; i < quorvel::tool::kHallReverb.size(); ++i)
        std::fprintf(out, "%s0x%04x,", i % 8 == 0 ? "\n    " : " ", quorvel::tool::kHallReverb[i]);
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
