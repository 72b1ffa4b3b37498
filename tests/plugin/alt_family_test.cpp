// The SPU_ family as a host of the second convention drives it: dlopen, one
// host record, DMA by channel parameters, PCM blocks and a fetched clock.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/registers.h"

namespace {

using namespace quorvel::reg;

constexpr uint32_t kReflectionVolume = address(reverbOffset(quorvel::reverb_reg::reflectionVolume));
constexpr size_t kHostRamBytes = 0x200000;
constexpr uint32_t kChipToHost = 0x01000200;
constexpr uint32_t kHostToChip = 0x01000201;
constexpr uint8_t kUntouched = 0xEE;

// The host's record as a row of pointer-sized fields; on a 32-bit host the
// notification and the window sit at bytes 44 and 48.
struct HostRecord {
    // Eleven pointers come before the window's neighbour ends: ramBase and the ten unused ones
    // take 11 * 4 = 44 bytes on a 32-bit host, which puts memoryChanged at 44 and window at 48.
    uint8_t* ramBase;
    void* unused[10];
    void (*memoryChanged)(uint32_t start, uint32_t end);
    void* window;
};
// With 8-byte pointers the first operand is already true, so the offsets are checked on 32-bit
// builds alone.
static_assert(sizeof(void*) != 4 || (offsetof(HostRecord, memoryChanged) == 44 && offsetof(HostRecord, window) == 48));

struct Notification {
    uint32_t start;
    uint32_t end;
    bool dataStillToCome;   // the first byte of the range was not yet written
    bool lockFree;          // another thread got through the global lock meanwhile
};

// What the notification saw; it is a plain function, so the test's state is global.
std::vector<Notification> notifications;
// Null when a test does not care about the order of notice and data; dataStillToCome is then
// false.
const uint8_t* watchedByte = nullptr;
void* plugin = nullptr;
// Global because a future from std::async blocks in its destructor until the task ends. Were it
// local to the notification and the global lock held there, the callback could not return to
// release the lock, and the test would hang instead of failing.
std::future<void> otherThread;

// Runs inside SPU_DmaExec. It starts a register read on a second thread, which needs the global
// lock, and gives it two seconds; a read that has not finished by then is recorded as lockFree
// false. The watched byte is sampled after that wait, still before the callback returns.
void noteMemoryChanged(uint32_t start, uint32_t end) {
    using Read = unsigned short(unsigned long);
    auto* read = reinterpret_cast<Read*>(dlsym(plugin, "SPUreadRegister"));
    otherThread = std::async(std::launch::async, [read] { read(voiceAddress(0, kPitch)); });
    const bool lockFree = otherThread.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    notifications.push_back({start, end, watchedByte != nullptr && *watchedByte == kUntouched, lockFree});
}

int pseCallbacks = 0;
void countPseCallback() { ++pseCallbacks; }

// Each test gets a freshly loaded plug-in, opened on a host record that points at this fixture's
// RAM. The helpers look up exports by name and swallow what the plug-in prints.
class AltFamily : public testing::Test {
protected:
    // Host-driven clock, so nothing mixes behind the test's back; SDL's dummy
    // driver as the device; the CPU wait on, so the clock's cycles show.
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X characters in place, so configHome holds the real path
        // afterwards.
        configHome = testing::TempDir() + "quorvel-alt-XXXXXX";
        ASSERT_NE(mkdtemp(configHome.data()), nullptr);
        ASSERT_EQ(mkdir((configHome + "/spuQuorvel").c_str(), 0700), 0);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens the plug-in.
        std::ofstream(configHome + "/spuQuorvel/spuQuorvel.cfg")
            << "AudioDevice=1\nAudioOutMethod=2\nSoundBufferSize=64\nSPUIRQWaitCPUAction=1\n";
        if (const char* before = std::getenv("XDG_CONFIG_HOME")) savedConfigHome = before;
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Suites after this one in the same process keep their own settings.
    static void TearDownTestSuite() {
        std::filesystem::remove_all(configHome);
        // Empty stands for a variable that was not set, so it is removed rather than restored.
        if (savedConfigHome.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        }
    }
    static inline std::string configHome;
    static inline std::string savedConfigHome;

    // Fn is the export's plain function type. The arguments are converted to its parameter types
    // at the call, so Fn has to match the export's real signature.
    template <typename Fn, typename... Args>
    auto call(const char* name, Args... args) {
        auto* fn = reinterpret_cast<Fn*>(dlsym(plugin, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn(args...);
    }
    // Returns what the body printed. GoogleTest allows one stdout capture at a time, so the body
    // must not use write, read, render or another helper that calls quiet itself.
    template <typename Body>
    std::string quiet(Body body) {
        testing::internal::CaptureStdout();
        body();
        return testing::internal::GetCapturedStdout();
    }

    void SetUp() override {
        plugin = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin, nullptr) << dlerror();
        notifications.clear();
        watchedByte = nullptr;
        ram.assign(kHostRamBytes, kUntouched);
        // Taken after assign, which may move the vector's storage. The vector must not be resized
        // while the plug-in is open.
        host.ramBase = ram.data();
        host.memoryChanged = noteMemoryChanged;
        ASSERT_EQ(open(), 0);
    }
    void TearDown() override {
        // The second thread runs code inside the plug-in, so it has to be finished before dlclose
        // unmaps it. After a get() the future is no longer valid and there is nothing to wait for.
        if (otherThread.valid()) otherThread.wait();
        if (!plugin) return;
        quiet([&] { call<long()>("SPU_Close"); });
        dlclose(plugin);
        plugin = nullptr;
    }

    long open() {
        // A value the tests never expect, so a result that was not filled in cannot pass for
        // success.
        long result = -2;
        quiet([&] { result = call<long(void*)>("SPU_Open", &host); });
        return result;
    }
    void write(unsigned long address, unsigned long value) {
        quiet([&] { call<void(unsigned long, unsigned long)>("SPU_Write", address, value); });
    }
    unsigned long read(unsigned long address) {
        unsigned long value = 0;
        quiet([&] { value = call<unsigned long(unsigned long)>("SPU_Read", address); });
        return value;
    }
    void dmaExec(uint32_t address, uint32_t blockControl, uint32_t channelControl) {
        quiet([&] { call<long(uint32_t, uint32_t, uint32_t)>("SPU_DmaExec", address, blockControl, channelControl); });
    }
    // Sound RAM as the chip holds it, through the PSEmu export.
    std::vector<unsigned short> chipWords(uint32_t byteAddress, int count) {
        // The register counts in units of eight bytes, so byteAddress should be a multiple of 8:
        // 0x2000 is written as 0x400.
        write(address(kTransferAddress), byteAddress / 8);
        std::vector<unsigned short> words(static_cast<size_t>(count));
        quiet([&] { call<void(unsigned short*, int)>("SPUreadDMAMem", words.data(), count); });
        return words;
    }
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
        // SPUrender takes its length in bytes: a frame is two 16-bit samples, so 4400 frames are
        // 17,600 bytes.
        quiet([&] { call<void(short*, int)>("SPUrender", out.data(), frames * 4); });
        return out;
    }

    std::vector<uint8_t> ram;
    HostRecord host{};
};

TEST_F(AltFamily, DmaExecMovesBlockSizeTimesCountHalfwordsAtTheMaskedHostAddress) {
    struct Case {
        uint32_t address, blockControl;
        size_t offset;
        int halfwords;
    };
    // The low half of blockControl is the block size in 32-bit words, the high half the number of
    // blocks: 0x00040010 is 16 * 4 = 64 words, or 128 halfwords. The offset is the address's low
    // 21 bits, so 0x801FFF80 becomes 0x1FFF80, where 0x80 bytes, or 64 halfwords, remain before
    // the end of RAM.
    const Case cases[] = {
        {0x80100000, 0x00040010, 0x100000, 128},
        {0x00000400, 0x00010001, 0x400, 2},
        {0x00000800, 0x00000010, 0x800, 0},          // no blocks
        {0x80100001, 0x00040010, 0x100001, 128},     // odd: byte for byte all the same
        {0x801FFF80, 0x00040010, 0x1FFF80, 64},      // clipped at the end of host RAM
        {0xFFFFFFFE, 0x00010010, 0x1FFFFE, 1},
    };
    // Moves on by 0x1000 per case, far more than the 256 bytes of the longest transfer, so the
    // halfword behind the data is still zero from the start.
    uint32_t chipAddress = 0x1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const size_t bytes = 2 * static_cast<size_t>(c.halfwords);
        std::fill(ram.begin(), ram.end(), kUntouched);
        // Seven is odd, so the 256 bytes of the longest transfer all differ, and a shifted or
        // swapped byte shows.
        for (size_t i = 0; i < bytes; ++i) ram[c.offset + i] = static_cast<uint8_t>(i * 7 + 1);

        write(address(kTransferAddress), chipAddress / 8);
        dmaExec(c.address, c.blockControl, kHostToChip);
        const std::vector<unsigned short> chip = chipWords(chipAddress, c.halfwords + 1);
        for (int i = 0; i < c.halfwords; ++i) {
            const auto want = static_cast<unsigned short>(ram[c.offset + 2 * i] | ram[c.offset + 2 * i + 1] << 8);
            ASSERT_EQ(chip[i], want) << "halfword " << i;
        }
        EXPECT_EQ(chip[c.halfwords], 0) << "one halfword too many reached the chip";
        EXPECT_TRUE(notifications.empty());

        // Wipes the source, so the comparison below can succeed only if the transfer back rewrites
        // it.
        std::memset(ram.data() + c.offset, kUntouched, bytes);
        write(address(kTransferAddress), chipAddress / 8);
        dmaExec(c.address, c.blockControl, kChipToHost);
        for (int i = 0; i < c.halfwords; ++i) {
            ASSERT_EQ(ram[c.offset + 2 * i] | ram[c.offset + 2 * i + 1] << 8, chip[i]) << "halfword " << i;
        }
        // The two clipped cases end exactly at the end of host RAM and have no byte behind them to
        // check.
        if (c.offset + bytes < kHostRamBytes) {
            EXPECT_EQ(ram[c.offset + bytes], kUntouched);
        }
        EXPECT_EQ(ram[c.offset - 1], kUntouched);
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].start, c.address);
        // The range keeps the host's unmasked address but the clipped length. With no blocks,
        // start equals end; for 0xFFFFFFFE the sum wraps round to 0.
        EXPECT_EQ(notifications[0].end, c.address + static_cast<uint32_t>(bytes));
        notifications.clear();
        chipAddress += 0x1000;
    }
}

TEST_F(AltFamily, OnlyChipToHostNotifiesOnceBeforeTheDataAndOutsideTheLock) {
    std::vector<unsigned short> words(128);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<unsigned short>(0x8000 + i);
    write(address(kTransferAddress), 0x2000 / 8);
    quiet([&] { call<void(unsigned short*, int)>("SPUwriteDMAMem", words.data(), 128); });

    // SetUp filled this byte with kUntouched, and the first word, 0x8000, stores 0x00 here, so the
    // arrival of the data is visible.
    watchedByte = &ram[0x100000];
    write(address(kTransferAddress), 0x2000 / 8);
    dmaExec(0x80100000, 0x00040010, kChipToHost);
    // Waits for the register read to finish, and rethrows if it failed.
    otherThread.get();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].start, 0x80100000u);
    EXPECT_EQ(notifications[0].end, 0x80100100u);
    EXPECT_TRUE(notifications[0].dataStillToCome);
    EXPECT_TRUE(notifications[0].lockFree) << "the notification ran under the global lock";
    EXPECT_EQ(ram[0x100000], 0x00);
    EXPECT_EQ(ram[0x100001], 0x80);

    // Neither the other direction nor an unknown channel control notifies;
    // the unknown one moves nothing either.
    dmaExec(0x80100000, 0x00040010, kHostToChip);
    // The earlier transfer left its words here; without the wipe, a stray write of the same data
    // would go unnoticed.
    std::memset(ram.data() + 0x100000, kUntouched, 256);
    for (uint32_t control : {0x01000000u, 0x01000202u, 0x11000200u, 0u}) dmaExec(0x80100000, 0x00040010, control);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(ram[0x100000], kUntouched);
}

TEST_F(AltFamily, PlayStreamQueuesTheSectorAsMonoOrStereoAndNothingWithoutRateOrChannels) {
    write(address(kMainVolumeLeft), 0x3FFF);
    write(address(kMainVolumeRight), 0x3FFF);
    write(address(kCdVolumeLeft), 0x7FFF);
    write(address(kCdVolumeRight), 0x7FFF);
    struct Case {
        int frequency, channels;
        int loudFrames;   // the block's first frame rises from silence
    };
    // 4032 samples make 2016 stereo or 4032 mono frames, and the silent first one is not counted:
    // 2015 and 4031.
    const Case cases[] = {{44100, 2, 2015}, {44100, 1, 4031}, {0, 2, 0}, {44100, 0, 0}, {44100, 3, 0},
                          {44100, -1, 0},   {-44100, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.channels << " channels");
        // Exactly the 8,064 bytes a host hands over: left +1000, right -1000 in stereo.
        std::vector<int16_t> pcm(4032);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = c.channels == 2 && i % 2 ? -1000 : 1000;
        call<long(void*, int, int)>("SPU_PlayStream", pcm.data(), c.frequency, c.channels);

        // Longer than the longest block of 4032 frames, so a case leaves nothing queued for the
        // next.
        const std::vector<int16_t> out = render(4400);
        int loud = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            if (out[i] == 0 && out[i + 1] == 0) continue;
            ++loud;
            EXPECT_GT(out[i], 0);
            if (c.channels == 2) {
                EXPECT_LT(out[i + 1], 0);
            }
        }
        EXPECT_EQ(loud, c.loudFrames);
    }
    // No expectation follows: the null block has to return without being read.
    call<long(void*, int, int)>("SPU_PlayStream", nullptr, 44100, 2);
}

TEST_F(AltFamily, AboutFillsExactlyTheInformationRecord) {
    // The record is 4 + 64 + 64 + 1024 = 1156 bytes; the 64 behind it keep their 0xAA unless the
    // call writes too far.
    std::vector<uint8_t> info(1156 + 64, 0xAA);
    call<void(void*)>("SPU_About", info.data());
    EXPECT_EQ(info[0], 0x02);
    EXPECT_EQ(info[1], 0x50);
    EXPECT_EQ(info[2], 0x01);
    EXPECT_EQ(info[3], 0x01);
    struct Text {
        size_t offset, size;
    };
    for (const Text& t : {Text{4, 64}, Text{68, 64}, Text{132, 1024}}) {
        const char* text = reinterpret_cast<const char*>(info.data() + t.offset);
        const size_t length = strnlen(text, t.size);
        ASSERT_LT(length, t.size) << "no terminating zero at " << t.offset;
        for (size_t i = length; i < t.size; ++i) ASSERT_EQ(text[i], 0) << "padding at " << t.offset + i;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(&info[4]), "Keldaran");
    EXPECT_STREQ(reinterpret_cast<const char*>(&info[68]), "Quorvel SPU Plugin");
    // rfind with position 0 matches at the start alone, so this is a prefix test.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[132])).rfind("https://", 0), 0u);
    for (size_t i = 1156; i < info.size(); ++i) ASSERT_EQ(info[i], 0xAA) << "byte " << i;
}

TEST_F(AltFamily, OpenAndCloseBracketARunAndTheEmptyEntriesTouchNothing) {
    write(kReflectionVolume, 0x1ABCD);
    EXPECT_EQ(read(kReflectionVolume), 0xABCDul) << "16 bits, zero-extended";

    std::vector<uint8_t> state(64, 0xFF);
    call<void(void*)>("SPU_SaveState", state.data());
    call<void(void*)>("SPU_LoadState", state.data());
    EXPECT_EQ(state, std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(read(kReflectionVolume), 0xABCDul);

    long closed = -2;
    quiet([&] { closed = call<long()>("SPU_Close"); });
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(read(kReflectionVolume), 0ul) << "the second open starts from a reset chip";
}

// The host's interrupt word is nowhere in its record, so the adapter that
// SPU_Open registers does nothing; it still takes the place of a PSEmu
// callback. With the CPU wait on, the hand-over holds the Mixer, which then
// reports the samples each call of the time adapter adds.
TEST_F(AltFamily, TimeAdapterAddsOneVideoFrameOfCyclesAndTheInterruptAdapterIsSilent) {
    // SetUp has already opened the plug-in. The callback has to be registered between this close
    // and the next open for the open to replace it.
    quiet([&] { call<long()>("SPU_Close"); });
    call<void(void (*)())>("SPUregisterCallback", countPseCallback);
    ASSERT_EQ(open(), 0);

    write(address(H_SPUirqAddr), 0x3000 / 8);
    write(address(H_SPUctrl), kControlIrqEnable);
    // The transfer begins 8 bytes below the IRQ address, and one block of two words is four
    // halfwords, so it runs right up to 0x3000. The IRQ must be enabled before it starts.
    write(address(kTransferAddress), 0x2FF8 / 8);
    dmaExec(0x1000, 0x00010002, kHostToChip);   // its fourth halfword ends at the IRQ address
    render(1);

    using Clock = void (*)();
    const Clock frame = call<Clock()>("SPU_GetCallBack");
    ASSERT_NE(frame, nullptr);
    // One video frame at 60 Hz is 44100 / 60 = 735 samples. The second call reports the running
    // total, not its own share.
    EXPECT_EQ(quiet(frame), "SPU::WaitCPUAction 735 samples\n");
    EXPECT_EQ(quiet(frame), "SPU::WaitCPUAction 1470 samples\n");
    EXPECT_EQ(pseCallbacks, 0);
    EXPECT_EQ(read(address(kStatus)) & 0x0040, 0x0040ul) << "the chip's IRQ flag, for a host that polls";
}

} // namespace
