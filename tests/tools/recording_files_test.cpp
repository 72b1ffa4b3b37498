// Bad recordings meet quorvel play and quorvel info: each is refused or
// replayed up to its last good event with a message that says where, and no
// count in the file makes either read or reserve past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

using tooltest::runQuorvel;
using tooltest::ScratchDir;

// A recording built byte by byte: an empty chip's snapshot, then records.
class File {
public:
    // All zero apart from the duration, which fills the last four of these 524804 bytes. Records
    // are appended behind them, so the first one starts at offset 524804, a number the expected
    // messages rely on.
    explicit File(int32_t duration) : bytes_(524804, '\0') { put32At(524800, static_cast<uint32_t>(duration)); }
    File& write(int32_t time, uint32_t address, uint16_t value) {
        header(time, 0);
        put32(address);
        put16(value);
        return *this;
    }
    // The declared count and the words really appended are separate, so a record can promise more
    // than it holds: count 1000 with 10 words needs 9 + 2000 = 2009 bytes, while only 9 + 20 = 29
    // are there.
    File& dmaWrite(int32_t time, uint32_t count, size_t wordsGiven) {
        header(time, 2);
        put32(count);
        bytes_.append(wordsGiven * 2, '\x11');
        return *this;
    }
    // Appends no sector data, so a count above zero leaves the record cut short. This count is in
    // bytes, where the DMA count is in 16-bit words: 9 + 4294967295 gives the 4294967304 the
    // message quotes.
    File& cdda(int32_t time, uint32_t count) {
        header(time, 5);
        put32(count);
        return *this;
    }
    File& header(int32_t time, uint8_t type) {
        put32(static_cast<uint32_t>(time));
        bytes_.push_back(static_cast<char>(type));
        return *this;
    }
    File& raw(const std::string& tail) {
        bytes_ += tail;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    void put16(uint16_t v) {
        bytes_.push_back(static_cast<char>(v));
        bytes_.push_back(static_cast<char>(v >> 8));
    }
    // Low half first, and put16 puts the low byte first, so the file is little-endian whatever the
    // host: 0x1F801D80 becomes 80 1D 80 1F.
    void put32(uint32_t v) {
        put16(static_cast<uint16_t>(v));
        put16(static_cast<uint16_t>(v >> 16));
    }
    void put32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * i));
    }
    std::string bytes_;
};

constexpr uint32_t kMainLeft = 0x1F801D80;

TEST(RecordingFiles, BadFilesStopWhereTheyGoBadAndSayWhere) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string says;    // by both commands
        long frames;         // in the WAV; -1: none written
    };
    // A register write takes 5 + 4 + 2 = 11 bytes, so a record after one write starts at 524815
    // and after two at 524826. A refused record ends the WAV at the time of the last good event,
    // or at 0 frames if there was none. A duration before the last event gives way to that event's
    // time, and the status stays 0.
    const Case cases[] = {
        {"good", File(2000).write(0, kMainLeft, 0x3FFF).write(500, kMainLeft, 0x1000).bytes(), 0, "", 2000},
        {"shorter than the snapshot", std::string(100, '\0'), 1,
         "the file is 100 bytes, shorter than the 524804-byte snapshot", -1},
        {"unknown type", File(2000).write(0, kMainLeft, 1).write(500, kMainLeft, 2).header(600, 9).raw("xxxx").bytes(),
         1, "at byte offset 524826: unknown event type 9", 500},
        {"record cut short", File(2000).write(300, kMainLeft, 1).dmaWrite(400, 1000, 10).bytes(), 1,
         "at byte offset 524815: the DMA write record is cut short: it needs 2009 bytes, the file has 29 left", 300},
        {"DMA count past any file", File(2000).write(300, kMainLeft, 1).dmaWrite(400, 0xFFFFFFFF, 0).bytes(), 1,
         "at byte offset 524815: the DMA write record is cut short: it needs 8589934599 bytes", 300},
        {"CD-DA count past any file", File(2000).cdda(100, 0xFFFFFFFF).bytes(), 1,
         "at byte offset 524804: the CD-DA sector record is cut short: it needs 4294967304 bytes", 0},
        {"header cut short", File(2000).write(300, kMainLeft, 1).raw("\x01\x02\x03").bytes(), 1,
         "at byte offset 524815: the last record is cut short", 300},
        {"time going back", File(2000).write(500, kMainLeft, 1).write(400, kMainLeft, 2).bytes(), 1,
         "at byte offset 524815: the register write at sample 400 goes back in time (the event before it is at "
         "sample 500)",
         500},
        {"duration never written", File(0).write(0, kMainLeft, 1).write(1000, kMainLeft, 2).bytes(), 0,
         "the host may have ended without finishing it", 1000},
        {"duration before the last event", File(700).write(1000, kMainLeft, 2).bytes(), 0,
         "the host may have ended without finishing it", 1000},
    };
    ScratchDir dir("recording-files");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string spu = dir / "bad.spu", wav = dir / "bad.wav";
        // The cases share this path, so a WAV left by the one before would fail the check that
        // none was written.
        std::filesystem::remove(wav);
        tooltest::writeFile(spu, c.bytes);

        const auto played = runQuorvel("play '" + spu + "' -o '" + wav + "'");
        EXPECT_EQ(played.status, c.status) << played.output;
        EXPECT_NE(played.output.find(c.says), std::string::npos) << played.output;
        if (c.frames < 0) {
            EXPECT_FALSE(std::filesystem::exists(wav));
        } else {
            // 44 bytes of WAV header, then 4 bytes a frame for two 16-bit channels: 500 frames
            // make 2044 bytes.
            EXPECT_EQ(static_cast<long>(std::filesystem::file_size(wav)), 44 + 4 * c.frames);
        }

        const auto info = runQuorvel("info '" + spu + "'");
        EXPECT_EQ(info.status, c.status) << info.output;
        // With status 0, info is held only to the opening words of play's note; for errors it must
        // give the same text. The good case's empty string is found in any output.
        const std::string noted = c.status == 0 && !c.says.empty() ? "the host may have ended" : c.says;
        EXPECT_NE(info.output.find(noted), std::string::npos) << info.output;
    }
}

TEST(RecordingFiles, VoiceListsAndTheirErrors) {
    ScratchDir dir("voice-lists");
    const std::string spu = dir / "one.spu";
    tooltest::writeFile(spu, File(10).write(0, kMainLeft, 1).bytes());
    for (const char* good : {"0", "0-3,7", "23", "5-5,1"}) {
        const auto run = runQuorvel("play '" + spu + "' --voices " + good + " -o '" + dir / "x.wav" + "'");
        EXPECT_EQ(run.status, 0) << good << "\n" << run.output;
    }
    for (const char* bad : {"24", "3-1", "", "1,", "a", "-1", "1-", "0--3"}) {
        // The list is quoted because an empty one would otherwise vanish from the command line and
        // leave -o as the next word after --voices. A bad list exits with 2, a bad recording with
        // 1.
        const auto run = runQuorvel("play '" + spu + "' --voices '" + bad + "' -o '" + dir / "x.wav" + "'");
        EXPECT_EQ(run.status, 2) << bad << "\n" << run.output;
        EXPECT_NE(run.output.find("--voices wants voices 0-23"), std::string::npos) << bad << "\n" << run.output;
    }
}

} // namespace
