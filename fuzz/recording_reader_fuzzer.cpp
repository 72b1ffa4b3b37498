// The recording reader (recorder/recording_format.h) over hostile files, as
// quorvel play and info meet them. An input whose first byte is even is the
// events of a recording behind a snapshot of zeros (its next four bytes the
// duration), since no input reaches the snapshot's half megabyte; an odd one
// is the whole file, for the files too short to hold a snapshot. Every
// record the reader hands out must lie inside the file, follow the one
// before it and hold what its counts say; a bad one ends the read with a
// message.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "recorder/recording_format.h"

namespace {

using namespace quorvel::recording;

// A zero snapshot with the given duration, then the events.
class EventsBehindASnapshot final : public ByteSource {
public:
    EventsBehindASnapshot(const uint8_t* duration, const uint8_t* events, size_t size)
        : events_(events), size_(size) {
        std::memcpy(duration_, duration, 4);
    }
    uint64_t size() const override { return kEventsOffset + size_; }
    bool read(void* into, size_t count) override {
        if (count > size() - at_) return false;
        auto* out = static_cast<uint8_t*>(into);
        for (size_t done = 0; done < count;) {
            const uint64_t at = at_ + done;
            size_t piece;
            if (at < kDurationOffset) {
                piece = static_cast<size_t>(std::min<uint64_t>(count - done, kDurationOffset - at));
                std::memset(out + done, 0, piece);
            } else if (at < kEventsOffset) {
                piece = static_cast<size_t>(std::min<uint64_t>(count - done, kEventsOffset - at));
                std::memcpy(out + done, duration_ + (at - kDurationOffset), piece);
            } else {
                piece = count - done;
                std::memcpy(out + done, events_ + (at - kEventsOffset), piece);
            }
            done += piece;
        }
        at_ += count;
        return true;
    }

private:
    uint8_t duration_[4];
    const uint8_t* events_;
    size_t size_;
    uint64_t at_ = 0;
};

void readAll(ByteSource& source) {
    Reader reader(source);
    Snapshot snapshot;
    std::string error;
    if (!reader.readSnapshot(snapshot, error)) {
        if (error.empty() || source.size() >= kEventsOffset) __builtin_trap();
        return;
    }
    if (reader.offset() != kEventsOffset || snapshot.soundRam.size() != kSoundRamBytes ||
        snapshot.registers.size() != kRegisterBytes) {
        __builtin_trap();
    }
    Event event;
    int32_t lastTime = 0;
    for (;;) {
        const uint64_t before = reader.offset();
        const Reader::Status status = reader.next(event, error);
        if (status == Reader::Status::kEnd) {
            if (before != source.size()) __builtin_trap();
            return;
        }
        if (status == Reader::Status::kBad) {
            if (error.empty()) __builtin_trap();
            return;
        }
        // The record as handed out is the record as stored, end to end.
        if (event.offset != before || reader.offset() != before + event.bytes() || reader.offset() > source.size())
            __builtin_trap();
        if (event.time < lastTime) __builtin_trap();
        lastTime = event.time;
        switch (event.type) {
        case EventType::kDmaWrite:
            if (event.data.size() != uint64_t{event.count} * 2) __builtin_trap();
            break;
        case EventType::kCddaSector:
            if (event.data.size() != event.count) __builtin_trap();
            break;
        case EventType::kXaSector:
            if (event.data.size() != kXaBlockBytes) __builtin_trap();
            break;
        default:
            if (!event.data.empty()) __builtin_trap();
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        MemorySource whole(data + 1, size - 1);
        readAll(whole);
        return 0;
    }
    uint8_t duration[4] = {};
    std::memcpy(duration, data + 1, std::min<size_t>(4, size - 1));
    const size_t header = std::min<size_t>(5, size);
    EventsBehindASnapshot behind(duration, data + header, size - header);
    readAll(behind);
    return 0;
}
