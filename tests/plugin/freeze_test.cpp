#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/registers.h"

namespace {

using namespace quorvel::reg;

constexpr uint32_t kReflectionVolume = address(reverbOffset(quorvel::reverb_reg::reflectionVolume));
constexpr size_t kRecordBytes = 558640;
constexpr size_t kMirror = 16;
constexpr size_t kSoundRam = 528;
constexpr size_t kXaBlock = 524816;
constexpr size_t kSnapshot = 557616;   // the XA area's last 1,024 bytes, behind its XaBlock
constexpr uint8_t kHeader[16] = {'K', 'W', 'E', 'L', 'M', 0, 0xFF, 0xFF, 1, 0, 0, 0, 0x30, 0x86, 0x08, 0x00};

using Record = std::vector<uint8_t>;

void putLe32(Record& record, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Fills the record's XA area with one block of the given shape whose samples
// are all 1000.
void putXaBlock(Record& record, int32_t rate, int32_t stereo, int32_t count) {
    putLe32(record, kXaBlock + 0, rate);
    putLe32(record, kXaBlock + 4, 4);
    putLe32(record, kXaBlock + 8, stereo);
    putLe32(record, kXaBlock + 12, count);
    for (size_t i = 0; i < 16384; ++i) {
        record[kXaBlock + 32 + 2 * i] = 0xE8;
        record[kXaBlock + 33 + 2 * i] = 0x03;
    }
}

bool allBytes(const uint8_t* begin, const uint8_t* end, uint8_t value) {
    return std::all_of(begin, end, [value](uint8_t b) { return b == value; });
}

// The plug-in as a Linux host drives it: dlopen and exports only.
class Freeze : public testing::Test {
protected:
    template <typename Fn, typename... Args>
    auto call(const char* name, Args... args) {
        auto* fn = reinterpret_cast<Fn*>(dlsym(handle, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn(args...);
    }

    void SetUp() override {
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        quiet([&] { ASSERT_EQ(call<long()>("SPUinit"), 0); });
    }
    void TearDown() override {
        if (!handle) return;
        call<long()>("SPUshutdown");
        dlclose(handle);
    }

    template <typename Body>
    void quiet(Body body) {
        testing::internal::CaptureStdout();
        body();
        testing::internal::GetCapturedStdout();
    }

    long freeze(uint32_t mode, void* record) {
        long result = 0;
        quiet([&] { result = call<long(uint32_t, void*)>("SPUfreeze", mode, record); });
        return result;
    }
    void write(unsigned long address, unsigned short value) {
        quiet([&] { call<void(unsigned long, unsigned short)>("SPUwriteRegister", address, value); });
    }
    unsigned short read(unsigned long address) {
        unsigned short value = 0;
        quiet([&] { value = call<unsigned short(unsigned long)>("SPUreadRegister", address); });
        return value;
    }
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
        call<void(short*, int)>("SPUrender", out.data(), frames * 4);
        return out;
    }
    static int loudFrames(const std::vector<int16_t>& frames) {
        int loud = 0;
        for (size_t i = 0; i < frames.size(); i += 2) loud += (frames[i] != 0 || frames[i + 1] != 0);
        return loud;
    }

    // Something to save: RAM through DMA, a keyed voice, global registers.
    void playSomething() {
        std::vector<unsigned short> words(4096);
        // Blocks of shift 0, filter 0 and no loop flags, with varied nibbles.
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = i % 8 == 0 ? 0x0200 : static_cast<unsigned short>(i * 0x9E37u + 0x1234u);
        }
        write(address(kTransferAddress), 0x0200);
        quiet([&] { call<void(unsigned short*, int)>("SPUwriteDMAMem", words.data(), static_cast<int>(words.size())); });
        write(voiceAddress(3, kVolumeLeft), 0x3FFF);
        write(voiceAddress(3, kVolumeRight), 0x3FFF);
        write(voiceAddress(3, kPitch), 0x1000);
        write(voiceAddress(3, kStartAddress), 0x0200);
        write(voiceAddress(3, kAdsr1), 0x0A00);
        write(address(kMainVolumeLeft), 0x3FFF);
        write(address(kMainVolumeRight), 0x3FFF);
        write(address(H_SPUirqAddr), 0x0300);
        write(kReflectionVolume, 0x1234);
        write(address(H_SPUctrl), 0x00C0);
        write(address(kKeyOnLow), 0x0008);
    }

    void* handle = nullptr;
};

TEST_F(Freeze, NullRecordReturnsZeroInEveryMode) {
    for (uint32_t mode : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(freeze(mode, nullptr), 0) << mode;
}

TEST_F(Freeze, HeaderOnlyModeWritesNothingPastSixteenBytes) {
    // Exactly the host's 16-byte buffer, so the sanitizer sees any overrun.
    Record small(16, 0xFF);
    EXPECT_EQ(freeze(2, small.data()), 1);
    EXPECT_EQ(std::memcmp(small.data(), kHeader, 16), 0);

    Record full(kRecordBytes, 0xFF);
    EXPECT_EQ(freeze(2, full.data()), 1);
    EXPECT_EQ(std::memcmp(full.data(), kHeader, 16), 0);
    EXPECT_TRUE(allBytes(full.data() + 16, full.data() + kRecordBytes, 0xFF));
}

TEST_F(Freeze, SaveZeroesTheRecordFirstAndOtherModesSaveOverIt) {
    playSomething();
    Record saved(kRecordBytes, 0xFF);
    Record over(kRecordBytes, 0xFF);
    EXPECT_EQ(freeze(1, saved.data()), 1);
    EXPECT_EQ(freeze(7, over.data()), 1);

    uint8_t header[16];
    std::memcpy(header, kHeader, 16);
    header[6] = header[7] = 0;
    EXPECT_EQ(std::memcmp(saved.data(), header, 16), 0);
    EXPECT_TRUE(allBytes(saved.data() + kXaBlock, saved.data() + kSnapshot, 0));
    EXPECT_EQ(std::memcmp(over.data(), kHeader, 16), 0);
    EXPECT_TRUE(allBytes(over.data() + kXaBlock, over.data() + kSnapshot, 0xFF));
    EXPECT_EQ(std::memcmp(saved.data() + kMirror, over.data() + kMirror, kXaBlock - kMirror), 0);
    // Both carry the snapshot of the running chip in the spare bytes.
    EXPECT_EQ(std::memcmp(saved.data() + kSnapshot, "QVST", 4), 0);
    EXPECT_EQ(std::memcmp(saved.data() + kSnapshot, over.data() + kSnapshot, kRecordBytes - kSnapshot), 0);

    // The mirror is in address order, little-endian; RAM is byte for byte.
    EXPECT_EQ(saved[kMirror + (0xDC4 - 0xC00)], 0x34);
    EXPECT_EQ(saved[kMirror + (0xDC4 - 0xC00) + 1], 0x12);
    EXPECT_EQ(saved[kSoundRam + 0x1000], 0x00);
    EXPECT_EQ(saved[kSoundRam + 0x1001], 0x02);
    EXPECT_EQ(saved[kSoundRam + 0x1002], 0x6B);
    EXPECT_EQ(saved[kSoundRam + 0x1003], 0xB0);
}

TEST_F(Freeze, SaveThenRestoreIsBitForBitAndTheKeyedVoiceGoesOn) {
    playSomething();
    render(64);
    const unsigned short level = read(voiceAddress(3, kEnvelopeLevel));
    ASSERT_NE(level, 0) << "the attack has not moved";
    Record first(kRecordBytes);
    ASSERT_EQ(freeze(1, first.data()), 1);

    quiet([&] { call<long()>("SPUinit"); });   // a different chip: silent, zero RAM
    ASSERT_EQ(read(kReflectionVolume), 0);
    EXPECT_EQ(freeze(0, first.data()), 1);
    EXPECT_EQ(read(voiceAddress(3, kEnvelopeLevel)), level) << "voice 3 goes on from the saved moment";
    EXPECT_EQ(read(address(H_SPUctrl)), 0x00C0);

    Record second(kRecordBytes);
    ASSERT_EQ(freeze(1, second.data()), 1);
    EXPECT_TRUE(first == second);
    EXPECT_GT(loudFrames(render(64)), 0);
}

// As an older build of the plug-in saved it, and as other plug-ins' records
// look: nothing in the spare bytes. The register replay alone restarts the
// keyed voice.
TEST_F(Freeze, ARecordWithoutASnapshotRestartsTheKeyedVoice) {
    playSomething();
    render(64);
    Record record(kRecordBytes);
    ASSERT_EQ(freeze(1, record.data()), 1);
    std::fill(record.begin() + kSnapshot, record.end(), 0);

    quiet([&] { call<long()>("SPUinit"); });
    EXPECT_EQ(freeze(0, record.data()), 1);
    EXPECT_EQ(read(voiceAddress(3, kEnvelopeLevel)), 0) << "voice 3 starts its attack again";
    EXPECT_GT(loudFrames(render(64)), 0);
}

// What a user expects of a save state: after the load the sound goes on
// from the saved moment, whatever played in between.
TEST_F(Freeze, AfterARestoreTheSoundGoesOnFromTheSavedMoment) {
    playSomething();
    render(300);
    Record record(kRecordBytes);
    ASSERT_EQ(freeze(1, record.data()), 1);
    const std::vector<int16_t> afterSave = render(2048);

    write(voiceAddress(3, kPitch), 0x0400);
    write(address(kKeyOffLow), 0x0008);
    render(500);
    EXPECT_EQ(freeze(0, record.data()), 1);
    EXPECT_TRUE(render(2048) == afterSave);
}

TEST_F(Freeze, RestorePlaysTheRecordsXaBlockOnlyUpToAFullMonoSector) {
    write(address(kMainVolumeLeft), 0x3FFF);
    write(address(kMainVolumeRight), 0x3FFF);
    write(address(kCdVolumeLeft), 0x7FFF);
    write(address(kCdVolumeRight), 0x7FFF);
    struct Case {
        int32_t sampleCount;
        int loudFrames;
    };
    // After the lead-in, frame 0 of a block starting from silence is silent.
    const Case cases[] = {{4032, 4031}, {0, 0}, {4033, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleCount);
        Record record(kRecordBytes);
        ASSERT_EQ(freeze(1, record.data()), 1);
        putXaBlock(record, 44100, 0, c.sampleCount);
        EXPECT_EQ(freeze(0, record.data()), 1);
        EXPECT_EQ(loudFrames(render(4400)), c.loudFrames);
    }
}

// Every field of the record is the host's to spoil; none may lead the
// restore or the XA replay outside memory (the sanitizer build checks).
TEST_F(Freeze, AnyRecordRestores) {
    std::vector<Record> records;
    records.emplace_back(kRecordBytes, 0xFF);
    for (uint32_t seed : {11u, 12u}) {
        std::mt19937 random(seed);
        Record bytes(kRecordBytes);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        records.push_back(std::move(bytes));
    }
    struct Shape {
        int32_t rate, stereo, count;
    };
    const Shape shapes[] = {{44100, 7, 4032},    {-44100, 0, 4032}, {1, 0, 4032},      {44100, 1, -5},
                            {44100, -1, 100},    {INT_MAX, 1, 4032}, {37800, 1, 4032}, {44100, 0, INT_MIN},
                            {INT_MIN, INT_MIN, -1}};
    for (const Shape& s : shapes) {
        Record record(kRecordBytes, 0);
        putXaBlock(record, s.rate, s.stereo, s.count);
        records.push_back(std::move(record));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(freeze(0, records[i].data()), 1);
        quiet([&] { render(256); });
        read(address(kStatus));
    }
}

} // namespace
