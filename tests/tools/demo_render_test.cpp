// The rendered demo through the real plug-in: a well-formed WAV, the same
// bytes on every run, whatever the user's own settings say.
#include <gtest/gtest.h>

#include <cstdint>

#include "tool_process.h"

namespace {

using tooltest::runQuorvel;
using tooltest::ScratchDir;

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

TEST(DemoRender, WritesA44kStereoWavOfTheRequestedLength) {
    ScratchDir dir("render-wav");
    // Shorter than the 27 s piece, and longer: past its end the render goes on.
    const struct {
        const char* seconds;
        uint32_t frames;
    } cases[] = {{"1.5", 66150}, {"30", 1323000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto run = runQuorvel(std::string("demo --seconds ") + c.seconds + " -o " + dir / "demo.wav",
                                    "-u XDG_CONFIG_HOME HOME=" + dir.path().string());
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string wav = tooltest::readFile(dir.path() / "demo.wav");
        const uint32_t kFrames = c.frames;
        ASSERT_EQ(wav.size(), 44 + kFrames * 4);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(wav, 4), 36 + kFrames * 4);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(wav, 16), 16u);
        EXPECT_EQ(le16(wav, 20), 1);      // PCM
        EXPECT_EQ(le16(wav, 22), 2);      // stereo
        EXPECT_EQ(le32(wav, 24), 44100u);
        EXPECT_EQ(le32(wav, 28), 44100u * 4);
        EXPECT_EQ(le16(wav, 32), 4);
        EXPECT_EQ(le16(wav, 34), 16);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(le32(wav, 40), kFrames * 4);
    }
}

// Two renders compared byte for byte. The second runs with a user settings
// file that would change the sound if it were read (no reverb, a fine-tune of
// an octave): a render uses settings of its own. What the bytes must be is
// pinned apart from this, by the whole demo's fingerprint (demo_sound_test.cpp).
TEST(DemoRender, IsTheSameBytesOnEveryRunWhateverTheUserSettings) {
    ScratchDir dir("render-determinism");
    const std::string plain = "-u XDG_CONFIG_HOME HOME=" + dir / "home-a";
    const std::string config = dir / "config";
    const std::string userSettings = "ReverbType=0\nFinetune=120\nCacheVagDecode=1\n";
    tooltest::writeFile(std::filesystem::path(config) / "spuQuorvel" / "spuQuorvel.cfg", userSettings);

    const auto first = runQuorvel("demo --seconds 2 -o " + dir / "a.wav", plain);
    const auto second = runQuorvel("demo --seconds 2 -o " + dir / "b.wav", "XDG_CONFIG_HOME=" + config);
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    const std::string a = tooltest::readFile(dir.path() / "a.wav"), b = tooltest::readFile(dir.path() / "b.wav");
    ASSERT_EQ(a.size(), 44u + 88200u * 4);
    EXPECT_TRUE(a == b) << "renders differ";

    // The user's file is read by nobody and left as it was; none is created.
    EXPECT_EQ(tooltest::readFile(std::filesystem::path(config) / "spuQuorvel" / "spuQuorvel.cfg"), userSettings);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "home-a" / ".config"));
}

} // namespace
