// The recorder against a file that fills up or fails: records reach the file
// a buffer at a time and always whole, a failed write stops the recording
// once and finishes the file, and a recording's start waits for a quiet
// data port.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/registers.h"
#include "recorder/consistent_start.h"
#include "recorder/event_recorder.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

constexpr size_t kEvents = 524804;

// What reached the fake file, kept past the recorder that owns the file.
struct FakeDisk {
    std::string bytes;
    size_t capacity = SIZE_MAX;   // an append past it writes what fits, then fails
    bool durationFails = false;
    int appends = 0;
    bool closed = false;
};

class FakeFile final : public RecordingFile {
public:
    explicit FakeFile(FakeDisk& disk) : disk_(disk) {}
    bool append(const void* bytes, size_t count) override {
        ++disk_.appends;
        const size_t room = disk_.capacity - std::min(disk_.capacity, disk_.bytes.size());
        disk_.bytes.append(static_cast<const char*>(bytes), std::min(count, room));
        return count <= room;
    }
    bool truncate(uint64_t size) override {
        disk_.bytes.resize(size);
        return true;
    }
    bool writeAt(uint64_t offset, const void* bytes, size_t count) override {
        if (disk_.durationFails || offset + count > disk_.bytes.size()) return false;
        std::memcpy(disk_.bytes.data() + offset, bytes, count);
        return true;
    }
    bool close() override {
        disk_.closed = true;
        return true;
    }
    std::string lastError() const override { return "No space left on device"; }

private:
    FakeDisk& disk_;
};

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class RecorderOnFakeFile : public testing::Test {
protected:
    void start() {
        recorder = std::make_unique<EventRecorder>(std::make_unique<FakeFile>(disk), "fake.spu");
        ASSERT_TRUE(recorder->start(*chip.spu));
    }
    // Register writes at samples first, first + 1, ...
    void writes(int count, int32_t first) {
        for (int i = 0; i < count; ++i) {
            chip.spu->sampleCounter = first + i;
            recorder->recordRegisterWrite(0x1F801D80, static_cast<uint16_t>(i));
        }
    }

    test::TestChip chip;
    FakeDisk disk;
    std::unique_ptr<EventRecorder> recorder;
};

TEST_F(RecorderOnFakeFile, GathersRecordsIntoBufferSizedWrites) {
    start();
    const int afterSnapshot = disk.appends;
    writes(1000, 0);
    EXPECT_EQ(disk.appends, afterSnapshot);
    recorder->stop();
    EXPECT_EQ(disk.appends, afterSnapshot + 1);
    EXPECT_EQ(disk.bytes.size(), kEvents + 11000);
    EXPECT_EQ(le32(disk.bytes, 524800), 999u);
    EXPECT_TRUE(disk.closed);
}

// Fills the buffer once (written), then fails on the second buffer, or on a
// block bigger than the buffer that goes to the file on its own.
TEST_F(RecorderOnFakeFile, AFailedWriteKeepsWholeRecordsAndStopsOnce) {
    constexpr int kPerBuffer = EventRecorder::kBufferBytes / 11;
    struct Case {
        const char* name;
        bool bigBlock;
    };
    for (const Case c : {Case{"second buffer", false}, Case{"block past the buffer", true}}) {
        SCOPED_TRACE(c.name);
        disk = FakeDisk{};
        chip.spu->sampleCounter = 0;
        disk.capacity = kEvents + kPerBuffer * 11 + 5000;
        start();
        writes(kPerBuffer, 0);
        const int32_t lost = kPerBuffer + 10;
        chip.spu->sampleCounter = lost;
        testing::internal::CaptureStderr();
        if (c.bigBlock) {
            std::vector<uint16_t> words(EventRecorder::kBufferBytes, 0x5555);
            recorder->recordDmaWrite(words.data(), static_cast<int>(words.size()));
        } else {
            writes(kPerBuffer, lost);
        }
        writes(10, 2 * kPerBuffer + lost);
        recorder->stop();
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(recorder->recording());
        EXPECT_EQ(disk.bytes.size(), kEvents + kPerBuffer * 11u);
        EXPECT_EQ(le32(disk.bytes, 524800), static_cast<uint32_t>(lost));
        EXPECT_TRUE(disk.closed);
        EXPECT_NE(said.find("recording into fake.spu stopped: writing failed (No space left on device)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST_F(RecorderOnFakeFile, ASnapshotThatCannotBeWrittenStartsNothing) {
    disk.capacity = 1000;
    recorder = std::make_unique<EventRecorder>(std::make_unique<FakeFile>(disk), "fake.spu");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(recorder->start(*chip.spu));
    recorder->recordRegisterWrite(0x1F801D80, 1);
    recorder.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot record into fake.spu: writing the snapshot failed"), std::string::npos) << said;
    EXPECT_EQ(disk.bytes.size(), 1000u);
}

TEST_F(RecorderOnFakeFile, ADurationThatCannotBeWrittenIsSaid) {
    start();
    disk.durationFails = true;
    testing::internal::CaptureStderr();
    recorder.reset();   // the destructor finishes a running recording
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("fake.spu has no duration"), std::string::npos) << said;
    EXPECT_TRUE(disk.closed);
}

// A lock whose clock moves 1 ms per poll; each time it is taken again the
// "host" may finish its transfer.
class PollingLock final : public IntakeLock {
public:
    explicit PollingLock(std::function<void(int)> host) : host_(std::move(host)) {}
    void leave() override { ++left; }
    void yield() override {}
    void take() override { host_(left); }
    uint32_t nowMs() override { return clock++; }

    int left = 0;
    uint32_t clock = 0xFFFFFFF0;   // across the wrap

private:
    std::function<void(int)> host_;
};

TEST(ConsistentStart, WaitsForTheDataPortThenNormalises) {
    struct Case {
        const char* name;
        int finishesAfter;   // polls until the host's transfer is done; -1: never
        bool settles;
        int polls;
    };
    const Case cases[] = {
        {"quiet at once", 0, true, 0},
        {"quiet after three polls", 3, true, 3},
        {"never quiet", -1, false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestChip chip;
        chip.write(reg::address(reg::H_SPUctrl), reg::kControlDmaWrite);
        if (c.finishesAfter != 0) chip.write(reg::address(reg::kDataPort), 0x1234);   // a word in the FIFO
        PollingLock lock([&](int polls) {
            if (polls == c.finishesAfter) chip.spu->fifoCount = 0;
        });
        EXPECT_EQ(settleTransfer(*chip.spu, lock), c.settles);
        EXPECT_EQ(lock.left, c.polls);
        // Normalised only when it settled: transfer mode 0 in control and mirror.
        const uint16_t mode = c.settles ? 0 : reg::kControlDmaWrite;
        EXPECT_EQ(chip.spu->control & reg::kControlTransferMode, mode);
        EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(reg::H_SPUctrl)] & reg::kControlTransferMode, mode);
    }
}

} // namespace
} // namespace quorvel
