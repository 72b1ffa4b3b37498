/*
 * Writes a recording: a snapshot of sound RAM and registers, a duration field, then timed events.
 * The public record functions encode their fields and pass them to record, which gathers events in
 * buffer_ until flush appends them to the file. written_ marks the end of the last whole data in
 * the file, and a failed write cuts the file back to it. A normal stop and a failure both end in
 * finish, after which further events are ignored.
 */
#include "recorder/event_recorder.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "core/sample_math.h"
#include "core/spu.h"

namespace quorvel {

namespace rec = recording;

// Host words and the XaBlock go into the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);
// start appends soundRam by the format's size and fills a format-sized register array from the
// mirror, two bytes per entry; a mismatch would run past one of them.
static_assert(SPU::kRamBytes == rec::kSoundRamBytes);
static_assert(SPU::kSavedMirrorEntries * 2 == rec::kRegisterBytes);

EventRecorder::EventRecorder(std::unique_ptr<RecordingFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

// Dropping the recorder is what completes the file. The stop still reads the SPU's sample counter,
// so the SPU must outlive a running recorder.
EventRecorder::~EventRecorder() { stop(); }

// Until running_ is set at the end, stop and record do nothing, so a failed start leaves nothing
// for the destructor to finish.
bool EventRecorder::start(const SPU& spu) {
    spu_ = &spu;
    startTime_ = spu.sampleCounter;
    uint8_t registers[rec::kRegisterBytes];
    for (int i = 0; i < SPU::kSavedMirrorEntries; ++i) rec::putLe16(registers + 2 * i, spu.mirror[i]);
    // The duration stays 0 until the stop writes it.
    const uint8_t duration[4] = {};
    if (!file_->append(spu.soundRam, rec::kSoundRamBytes) || !file_->append(registers, sizeof registers) ||
        !file_->append(duration, sizeof duration)) {
        std::fprintf(stderr, "spuQuorvel: cannot record into %s: writing the snapshot failed: %s\n", path_.c_str(),
                     file_->lastError().c_str());
        file_->close();
        return false;
    }
    written_ = rec::kEventsOffset;
    buffer_.resize(kBufferBytes);
    running_ = true;
    return true;
}

void EventRecorder::stop() {
    if (!running_) return;
    // If the flush fails, fail has already finished the file with its own, earlier duration, so
    // finish must not run again here.
    const int32_t duration = now();
    if (flush()) finish(duration, true);
}

int32_t EventRecorder::now() const { return wrapSub(spu_->sampleCounter, startTime_); }

void EventRecorder::recordRegisterWrite(uint32_t address, uint16_t value) {
    uint8_t fields[6];
    // putLe32 returns the position after its four bytes, so the value lands in bytes 4 and 5.
    rec::putLe16(rec::putLe32(fields, address), value);
    record(rec::EventType::kRegisterWrite, fields, sizeof fields, nullptr, 0);
}

void EventRecorder::recordRegisterRead(uint32_t address) {
    uint8_t fields[4];
    rec::putLe32(fields, address);
    record(rec::EventType::kRegisterRead, fields, sizeof fields, nullptr, 0);
}

// A count below 1 (or no words at all) moves nothing, so it is kept as 0:
// the record stays readable and replays the same.
void EventRecorder::recordDmaWrite(const uint16_t* words, int count) {
    const uint32_t n = words != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0;
    uint8_t fields[4];
    rec::putLe32(fields, n);
    record(rec::EventType::kDmaWrite, fields, sizeof fields, words, size_t{n} * 2);
}

// Only the word count is kept, not the data that was read.
void EventRecorder::recordDmaRead(int count) {
    uint8_t fields[4];
    rec::putLe32(fields, count > 0 ? static_cast<uint32_t>(count) : 0);
    record(rec::EventType::kDmaRead, fields, sizeof fields, nullptr, 0);
}

// No length field is stored, since the block has a fixed size.
void EventRecorder::recordXaSector(const void* block) {
    record(rec::EventType::kXaSector, nullptr, 0, block, rec::kXaBlockBytes);
}

void EventRecorder::recordCddaSector(const void* bytes, int byteCount) {
    // This count is in bytes, while recordDmaWrite stores words: 3 words there give a count of 3
    // and 6 payload bytes.
    const uint32_t n = bytes != nullptr && byteCount > 0 ? static_cast<uint32_t>(byteCount) : 0;
    uint8_t fields[4];
    rec::putLe32(fields, n);
    record(rec::EventType::kCddaSector, fields, sizeof fields, bytes, n);
}

void EventRecorder::record(rec::EventType type, const uint8_t* fields, size_t fieldBytes, const void* payload,
                           size_t payloadBytes) {
    if (!running_) return;
    const int32_t time = now();
    const size_t total = rec::kEventHeaderBytes + fieldBytes + payloadBytes;
    // A record larger than the whole buffer also passes here, so earlier events reach the file
    // before it and the order holds. A failed flush has already ended the recording.
    if (buffered_ + total > buffer_.size() && !flush()) return;

    // The 8 spare bytes must hold the largest set of fields; a register write uses 6.
    uint8_t head[rec::kEventHeaderBytes + 8];
    uint8_t* end = rec::putEventHeader(head, time, type);
    if (fieldBytes != 0) std::memcpy(end, fields, fieldBytes);
    const size_t headBytes = rec::kEventHeaderBytes + fieldBytes;

    if (total <= buffer_.size()) {
        // Remembers the oldest event not yet in the file. If the flush fails, the file is complete
        // only up to that time.
        if (buffered_ == 0) firstBufferedTime_ = time;
        std::memcpy(buffer_.data() + buffered_, head, headBytes);
        if (payloadBytes != 0) std::memcpy(buffer_.data() + buffered_ + headBytes, payload, payloadBytes);
        buffered_ += total;
        return;
    }
    // A record larger than the buffer goes to the file on its own, whole or
    // not at all.
    if (!file_->append(head, headBytes) || !file_->append(payload, payloadBytes)) {
        fail(file_->lastError(), time);
        return;
    }
    // Raised only after both appends succeed. If the header went in but the payload did not, fail
    // cuts the file back to before the header.
    written_ += total;
}

bool EventRecorder::flush() {
    if (buffered_ == 0) return true;
    if (!file_->append(buffer_.data(), buffered_)) {
        fail(file_->lastError(), firstBufferedTime_);
        return false;
    }
    written_ += buffered_;
    buffered_ = 0;
    return true;
}

// Ends the recording after a failed append. Emptying the buffer gives up its events; truncating to
// written_ removes a half-written record, and completeUntil becomes the duration, so the file ends
// with the last whole event.
void EventRecorder::fail(const std::string& what, int32_t completeUntil) {
    buffered_ = 0;
    const bool cut = file_->truncate(written_);
    std::fprintf(stderr,
                 "spuQuorvel: recording into %s stopped: writing failed (%s); the file holds the events before "
                 "sample %ld%s\n",
                 path_.c_str(), what.c_str(), static_cast<long>(completeUntil),
                 cut ? "" : ", and its last record may be cut short");
    finish(completeUntil, false);
}

// Writes the duration over the zeros start left, then closes the file even if that write failed.
// fail passes report as false because it has already printed its own message.
void EventRecorder::finish(int32_t duration, bool report) {
    running_ = false;
    uint8_t field[4];
    rec::putLe32(field, static_cast<uint32_t>(duration));
    const bool written = file_->writeAt(rec::kDurationOffset, field, sizeof field);
    // The reason is saved before close, which could replace the last error.
    const std::string why = written ? std::string() : file_->lastError();
    const bool closed = file_->close();
    if (!report) return;
    if (!written) {
        std::fprintf(stderr, "spuQuorvel: the recording %s has no duration: writing it failed: %s\n", path_.c_str(),
                     why.c_str());
    } else if (!closed) {
        std::fprintf(stderr, "spuQuorvel: closing the recording %s failed: %s\n", path_.c_str(),
                     file_->lastError().c_str());
    }
}

} // namespace quorvel
