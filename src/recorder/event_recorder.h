#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recorder/recording_file.h"
#include "recorder/recording_format.h"

namespace quorvel {

class SPU;

// Writes what the host does to the chip into one recording file: the
// snapshot at the start, then one record per event stamped with the chip's
// sample time, and the duration at the stop. Every call runs under the global
// lock. Records gather in a buffer and reach the file a buffer at a time,
// never cut: when a write fails the file is cut back to its last whole
// record, finished, and the recording stops there, said once on standard
// error; the host notices nothing.
class EventRecorder {
public:
    static constexpr size_t kBufferBytes = 256 * 1024;

    // path names the file in what the recorder tells the user.
    EventRecorder(std::unique_ptr<RecordingFile> file, std::string path);
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;
    // Finishes a recording still running, so no exit leaves a file without
    // its duration.
    ~EventRecorder();

    // Writes the snapshot of the chip. False, said on standard error, when
    // it cannot be written; nothing is recorded then.
    bool start(const SPU& spu);
    // Writes the duration and closes the file. Does nothing once stopped.
    void stop();
    // False before start, after stop, and after a failed write stopped it.
    bool recording() const { return running_; }

    void recordRegisterWrite(uint32_t address, uint16_t value);
    void recordRegisterRead(uint32_t address);
    void recordDmaWrite(const uint16_t* words, int count);
    void recordDmaRead(int count);
    void recordXaSector(const void* block);
    void recordCddaSector(const void* bytes, int byteCount);

private:
    int32_t now() const;
    // One record: header, fixed fields, then the payload.
    void record(recording::EventType type, const uint8_t* fields, size_t fieldBytes, const void* payload,
                size_t payloadBytes);
    bool flush();
    // A write failed: cut the file back to its whole records and finish it
    // with the time up to which it is complete.
    void fail(const std::string& what, int32_t completeUntil);
    // Writes the duration and closes; report says a failure of either (a
    // failed write has already said why the recording ends).
    void finish(int32_t duration, bool report);

    const SPU* spu_ = nullptr;
    std::unique_ptr<RecordingFile> file_;
    int32_t startTime_ = 0;

    std::string path_;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    int32_t firstBufferedTime_ = 0;
    uint64_t written_ = 0;   // bytes in the file, all of them whole records
    bool running_ = false;
};

} // namespace quorvel
